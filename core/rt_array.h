// The dialect's array: a header of up to four dimensions over one block of elements, with
// bounds-checked access. The first index varies fastest.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <utility>

#include "core/error_state.h"
#include "core/numeric.h"
#include "core/rt_string.h"

// Per-element-type rules. Record types of other libraries specialise ArrayTraits, usually by
// deriving from RecordArrayTraits<step>:
//   template <> struct ArrayTraits<SceneObject> : RecordArrayTraits<8> {};
template <int32_t Step>
struct RecordArrayTraits {
  static constexpr int32_t kStep = Step;             // capacities are rounded to this step
  static constexpr bool kStorageWhenEmpty = false;   // zero elements still get a block of kStep
  static constexpr bool kResizeByIndices = false;    // ResizeKeep keeps indices, else positions
  static constexpr bool kReportAllSizes = false;     // bounds report shows every used size
};

template <typename T>
struct ArrayTraits : RecordArrayTraits<64> {};

struct NumberArrayTraits {
  static constexpr int32_t kStep = 8;
  static constexpr bool kStorageWhenEmpty = true;
  static constexpr bool kResizeByIndices = true;
  static constexpr bool kReportAllSizes = false;
};
template <> struct ArrayTraits<double> : NumberArrayTraits {};
template <> struct ArrayTraits<int32_t> : NumberArrayTraits {};
template <> struct ArrayTraits<uint8_t> : RecordArrayTraits<64> {
  static constexpr bool kReportAllSizes = true;
};

namespace rtarray_detail {
// Writes the "bounds: " / "access: " lines for the first `count` sizes and indices.
void ReportBounds(const int32_t* sizes, const int32_t* indices, int count);
// Error 9 and the end of the program (returns when the end is already under way).
void FailBounds();
// Error 7 and the end of the program.
void FailStorage();
// Error 8 (push onto an array with a second dimension) and the end of the program.
void FailPush();
bool StorageAllowed(uint64_t bytes);
}  // namespace rtarray_detail

// Test seam: storage blocks above this many bytes fail as if memory were exhausted.
// A negative limit (the default) means no limit.
void SetArrayStorageLimit(i64 bytes);

template <typename T>
class RtArray {
 public:
  using Traits = ArrayTraits<T>;

  T* data = nullptr;
  int32_t stride2 = 0;
  int32_t stride3 = 0;
  int32_t stride4 = 0;
  int32_t dim1 = 0;
  int32_t dim2 = 0;
  int32_t dim3 = 0;
  int32_t dim4 = 0;
  int32_t total = 0;
  int32_t ndims = 0;
  int32_t capacity = 0;

  RtArray() = default;
  RtArray(const RtArray& other) { Assign(other); }
  RtArray(RtArray&& other) noexcept { SwapWith(other); }
  RtArray& operator=(const RtArray& other) {
    Assign(other);
    return *this;
  }
  RtArray& operator=(RtArray&& other) noexcept {
    if (this != &other) {
      RtArray gone;
      gone.SwapWith(other);
      SwapWith(gone);
    }
    return *this;
  }
  ~RtArray() { delete[] data; }  // every element of the storage, the last first

  // Sizes the array to a x b x c x d (0 = dimension not in use); the elements in use get their
  // fresh value. Storage is replaced when it is too small, or always when a <= 0. False when the
  // storage could not be had (error 7 and the end); the array is then unchanged.
  bool Allocate(int32_t a, int32_t b, int32_t c, int32_t d) { return Size(a, b, c, d, false); }
  // As Allocate, but a replaced storage holds exactly the elements in use. Numbers only.
  bool AllocateExact(int32_t a, int32_t b, int32_t c, int32_t d) {
    static_assert(Traits::kResizeByIndices, "exact sizing is for number arrays");
    return Size(a, b, c, d, true);
  }

  // Resizes keeping the elements that still fit (by indices for numbers, by storage position
  // otherwise); they move into the new storage. a <= 0 empties the array and keeps its storage.
  bool ResizeKeep(int32_t a, int32_t b, int32_t c, int32_t d);

  // Becomes a copy of other: same sizes, same elements.
  bool Assign(const RtArray& other) {
    if (this == &other) return true;
    if (!Allocate(other.dim1, other.dim2, other.dim3, other.dim4)) return false;
    for (int32_t i = 0; i < total; ++i) data[i] = other.data[i];
    return true;
  }

  // Allocate(n, 0, 0, 0) and element i := values[i].
  void FillFrom(int32_t n, const T* values);

  // dim1..dim4 for i = 0..3 as stored, 0 for any other i.
  int32_t Extent(int32_t i) const {
    switch (i) {
      case 0: return dim1;
      case 1: return dim2;
      case 2: return dim3;
      case 3: return dim4;
      default: return 0;
    }
  }

  // One-index access; a negative index counts from the end of the first dimension once. An
  // array has storage whenever dim1 > 0, so the index test alone tells.
  T& At(int32_t a) {
    if (a < 0) a += dim1;
    if (__builtin_expect(uint32_t(a) < uint32_t(dim1), 1)) return data[a];
    return FailAccess1(a);
  }
  // Four-index access; only the first index counts from the end. The tests of the later
  // indices come first (in a loop over the first index they do not change); total > 0 means
  // there is storage, and a negative position fails as a large unsigned one.
  T& At(int32_t a, int32_t b, int32_t c, int32_t d) {
    if (a < 0) a += dim1;
    const i64 pos = PositionOf(a, b, c, d);
    if (__builtin_expect(InDimension(b, dim2), 1) &&
        __builtin_expect(int(InDimension(c, dim3)) & int(InDimension(d, dim4)), 1) &&
        __builtin_expect(uint32_t(a) < uint32_t(dim1), 1) &&
        __builtin_expect(uint64_t(pos) < uint64_t(uint32_t(total)), 1))
      return data[pos];
    return FailAccess4(a, b, c, d);
  }

  // The "bounds: " and "access: " lines for the indices (the first one already adjusted).
  void ReportBounds(int32_t a, int32_t b, int32_t c, int32_t d) const {
    const int32_t sizes[4] = {dim1, dim2, dim3, dim4};
    const int32_t indices[4] = {a, b, c, d};
    int count = 1;
    if (Traits::kReportAllSizes && dim2 > 0) {
      count = 2;
      if (dim3 > 0) count = dim4 > 0 ? 4 : 3;
    }
    rtarray_detail::ReportBounds(sizes, indices, count);
  }

  // Appends a copy of value (which may be an element of this array). Error 8 on an array whose
  // second dimension is in use.
  void Push(const T& value);

  // Removes element i (negative counts from the end); later elements move down by assignment.
  void RemoveAt(int32_t i);

  // Checks positions b, then a, and calls fn(&element a, &element b).
  template <typename Fn>
  void ApplyPair(int32_t a, int32_t b, Fn&& fn) {
    if (b < 0) b += dim1;
    if (!data || b < 0 || b >= dim1) {
      ReportBounds(b, 0, 0, 0);
      rtarray_detail::FailBounds();
      return;
    }
    if (a < 0) a += dim1;
    if (!data || a < 0 || a >= dim1) {
      ReportBounds(a, 0, 0, 0);
      rtarray_detail::FailBounds();
      return;
    }
    fn(&data[a], &data[b]);
  }

  // The element type's assignment as a function of two element pointers (target first).
  static void AssignElement(T* target, const T* source) { *target = *source; }

 private:
  static constexpr int32_t kStep = Traits::kStep;

  void SwapWith(RtArray& o) noexcept {
    std::swap(data, o.data);
    std::swap(stride2, o.stride2);
    std::swap(stride3, o.stride3);
    std::swap(stride4, o.stride4);
    std::swap(dim1, o.dim1);
    std::swap(dim2, o.dim2);
    std::swap(dim3, o.dim3);
    std::swap(dim4, o.dim4);
    std::swap(total, o.total);
    std::swap(ndims, o.ndims);
    std::swap(capacity, o.capacity);
  }

  bool Size(int32_t a, int32_t b, int32_t c, int32_t d, bool exact);

  // A later index is 0 or more, and below the size when the size is not 0.
  static bool InDimension(int32_t i, int32_t n) { return (i >= 0) & ((n == 0) | (i < n)); }
  i64 PositionOf(int32_t a, int32_t b, int32_t c, int32_t d) const {
    return i64(a) + i64(b) * stride2 + i64(c) * stride3 + i64(d) * stride4;
  }

  bool InStorage(const T* p) const {
    std::less<const T*> less;
    return data && !less(p, data) && less(p, data + capacity);
  }

  // What a failed access refers to: a spare element that the caller may use without harm.
  static T& Spare() {
    static T spare;
    spare = T();
    return spare;
  }

  __attribute__((noinline, cold)) T& FailAccess1(int32_t a) {
    ReportBounds(a, 0, 0, 0);
    rtarray_detail::FailBounds();
    return Spare();
  }
  __attribute__((noinline, cold)) T& FailAccess4(int32_t a, int32_t b, int32_t c, int32_t d) {
    ReportBounds(a, b, 0, 0);
    ReportBounds(a, b, c, 0);
    ReportBounds(a, b, c, d);
    rtarray_detail::FailBounds();
    return Spare();
  }

  static int32_t Clamp32(i64 v) {
    return v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : int32_t(v));
  }
};

template <typename T>
bool RtArray<T>::Size(int32_t a, int32_t b, int32_t c, int32_t d, bool exact) {
  bool replace = false;
  if (a <= 0) {
    a = 0;
    replace = true;
  }
  auto one = [](int32_t v) { return v > 1 ? i64(v) : i64(1); };
  const i64 n = i64(a) * one(b) * one(c) * one(d);
  if (n > INT32_MAX) {
    rtarray_detail::FailStorage();
    return false;
  }
  if (replace || capacity < n) {
    i64 cap;
    if (exact) cap = n;
    else if (n == 0 && !Traits::kStorageWhenEmpty) cap = 0;
    else cap = n / kStep * kStep + kStep;
    T* fresh = nullptr;
    if (cap > 0) {
      if (cap > INT32_MAX || !rtarray_detail::StorageAllowed(uint64_t(cap) * sizeof(T)) ||
          !(fresh = new (std::nothrow) T[size_t(cap)]())) {
        rtarray_detail::FailStorage();
        return false;
      }
    }
    delete[] data;
    data = fresh;
    capacity = int32_t(cap);
  } else {
    for (i64 i = 0; i < n; ++i) data[i] = T();
  }
  dim1 = a;
  dim2 = b;
  dim3 = c;
  dim4 = d;
  stride2 = a;
  stride3 = Clamp32(i64(a) * b);
  stride4 = Clamp32(i64(a) * b * c);
  total = int32_t(n);
  ndims = d != 0 ? 4 : c != 0 ? 3 : b != 0 ? 2 : a > 0 ? 1 : 0;
  return true;
}

template <typename T>
bool RtArray<T>::ResizeKeep(int32_t a, int32_t b, int32_t c, int32_t d) {
  if (a <= 0) {
    stride2 = stride3 = stride4 = 0;
    dim1 = dim2 = dim3 = dim4 = 0;
    total = ndims = 0;
    return true;
  }
  RtArray fresh;
  if (!fresh.Allocate(a, b, c, d)) return false;
  // The old storage goes once the elements are over, so they move rather than copy. Every
  // position copied lies inside both arrays, so the elements move on the raw storage; only
  // arrays with a negative size, whose accesses fail, take the tested access.
  auto lesser = [](int32_t x, int32_t y) { return x < y ? x : y; };
  const int32_t m1 = lesser(dim1, a);
  if (Traits::kResizeByIndices) {
    const bool tested = (dim2 | dim3 | dim4 | b | c | d) < 0;
    auto move = [&](int32_t i, int32_t j, int32_t k, int32_t l) {
      if (tested) fresh.At(i, j, k, l) = std::move(At(i, j, k, l));
      else fresh.data[fresh.PositionOf(i, j, k, l)] = std::move(data[PositionOf(i, j, k, l)]);
    };
    const int32_t m2 = lesser(dim2, b), m3 = lesser(dim3, c), m4 = lesser(dim4, d);
    for (int32_t i = 0; i < m1; ++i) {
      if (m2 == 0) {
        move(i, 0, 0, 0);
        continue;
      }
      for (int32_t j = 0; j < m2; ++j) {
        if (m3 == 0) {
          move(i, j, 0, 0);
          continue;
        }
        for (int32_t k = 0; k < m3; ++k) {
          if (m4 == 0) {
            move(i, j, k, 0);
            continue;
          }
          for (int32_t l = 0; l < m4; ++l) move(i, j, k, l);
        }
      }
    }
  } else {
    for (int32_t i = 0; i < m1; ++i) fresh.data[i] = std::move(data[i]);
  }
  SwapWith(fresh);  // the old storage goes with `fresh`
  return true;
}

template <typename T>
void RtArray<T>::FillFrom(int32_t n, const T* values) {
  if (n > 0 && InStorage(values)) {
    RtArray copy;  // the values live in the storage that Allocate may replace
    if (!copy.Allocate(n, 0, 0, 0)) return;
    for (int32_t i = 0; i < n; ++i) copy.data[i] = values[i];
    FillFrom(n, copy.data);
    return;
  }
  if (!Allocate(n, 0, 0, 0)) return;
  for (int32_t i = 0; i < n; ++i) data[i] = values[i];  // all inside the n elements just sized
}

template <typename T>
void RtArray<T>::Push(const T& value) {
  if (dim2 != 0) {
    rtarray_detail::FailPush();
    return;
  }
  const i64 n = i64(dim1) + 1;
  if (n < capacity && total < capacity) {  // room without a new block
    dim1 = int32_t(n);
    ++total;
    At(dim1 - 1) = value;
    return;
  }
  if (n > INT32_MAX) {
    rtarray_detail::FailStorage();
    return;
  }
  if (InStorage(&value)) {
    T keep(value);  // the storage is about to be replaced
    if (ResizeKeep(int32_t(n), 0, 0, 0)) At(dim1 - 1) = keep;
    return;
  }
  if (ResizeKeep(int32_t(n), 0, 0, 0)) At(dim1 - 1) = value;
}

template <typename T>
void RtArray<T>::RemoveAt(int32_t i) {
  if (i < 0) i += dim1;
  if (!data || i < 0 || i >= dim1) {
    ReportBounds(i, 0, 0, 0);
    rtarray_detail::FailBounds();
    return;
  }
  if (dim2 == 0) {
    for (int32_t j = i; j < dim1 - 1; ++j) data[j] = data[j + 1];
  } else {
    for (int32_t j = i; j < dim1 - 1; ++j) ApplyPair(j, j + 1, AssignElement);
  }
  --dim1;
  --total;
}

// Comparison for SortStringRange: only the sign of the result, cut to an int, counts.
using StringCompareFn = double (*)(const RtString& a, const RtString& b);

// Sorts first..last (both included) in place by swapping the string records. A null compare
// sorts by byte order. The pivot is whatever lies at the last position of the range.
void SortStringRange(RtString* first, RtString* last, StringCompareFn compare);
