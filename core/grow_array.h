// The runtime's internal growable list: grown in fixed steps, never geometrically.
#pragma once
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

template <typename T>
class GrowArray {
 public:
  T* data = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;
  int32_t step = 128;
  int32_t initial = 512;

  GrowArray() = default;
  GrowArray(int32_t step_, int32_t initial_) : step(step_), initial(initial_) {}
  GrowArray(const GrowArray&) = delete;
  GrowArray& operator=(const GrowArray&) = delete;
  GrowArray(GrowArray&& o) noexcept { *this = std::move(o); }
  GrowArray& operator=(GrowArray&& o) noexcept {
    if (this != &o) {
      Clear(true);
      std::swap(data, o.data);
      std::swap(count, o.count);
      std::swap(capacity, o.capacity);
      step = o.step;
      initial = o.initial;
    }
    return *this;
  }
  ~GrowArray() { Clear(true); }

  // Makes room for more than n elements unless there already is. On failure the old storage
  // and its elements stay and the result is false.
  bool Reserve(int n) {
    if (n < capacity) return true;
    int64_t cap = initial >= n ? int64_t(initial) : int64_t(step) * (int64_t(n) / step + 1);
    if (cap <= 0 || cap > INT32_MAX || uint64_t(cap) > SIZE_MAX / sizeof(T)) return false;
    T* fresh = new (std::nothrow) T[size_t(cap)];
    if (!fresh) return false;
    for (int32_t i = 0; i < count; ++i) fresh[i] = data[i];
    delete[] data;
    data = fresh;
    capacity = int32_t(cap);
    return true;
  }

  // Appends; when no storage can be had the value is dropped and the elements stay.
  void Append(const T& value) {
    if (count >= capacity && !Reserve(count + 1)) return;
    data[count] = value;
    ++count;
  }

  void Clear(bool freeStorage) {
    count = 0;
    if (freeStorage) {
      delete[] data;  // destroys the elements, the last first
      data = nullptr;
      capacity = 0;
    }
  }

  T& operator[](int32_t i) { return data[i]; }
  const T& operator[](int32_t i) const { return data[i]; }
  T* begin() { return data; }
  T* end() { return data + count; }
  const T* begin() const { return data; }
  const T* end() const { return data + count; }
};
