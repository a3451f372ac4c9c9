// The runtime's internal growable list: its capacity grows in fixed steps, never geometrically.
// The storage behind the capacity grows geometrically, so that a step that still fits it only
// counts the elements already there, and a list grown to n elements moves each one a few times
// at most instead of n / step times.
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
      std::swap(room_, o.room_);
      step = o.step;
      initial = o.initial;
    }
    return *this;
  }
  ~GrowArray() { Clear(true); }

  // Makes room for more than n elements unless there already is. The elements in use move into
  // a new storage when the current one cannot take the new capacity. On failure the old storage
  // and its elements stay and the result is false.
  bool Reserve(int n) {
    if (n < capacity) return true;
    int64_t cap = initial >= n ? int64_t(initial) : int64_t(step) * (int64_t(n) / step + 1);
    if (cap <= 0 || cap > INT32_MAX || uint64_t(cap) > SIZE_MAX / sizeof(T)) return false;
    if (cap > capacity && cap <= room_) {
      capacity = int32_t(cap);
      return true;
    }
    int64_t room = cap > capacity ? cap : room_;  // the same capacity again: a new storage
    if (room < int64_t(room_) * 2) room = int64_t(room_) * 2;
    if (room > INT32_MAX || uint64_t(room) > SIZE_MAX / sizeof(T)) room = cap;
    T* fresh = new (std::nothrow) T[size_t(room)];
    if (!fresh) return false;
    for (int32_t i = 0; i < count; ++i) fresh[i] = std::move(data[i]);
    delete[] data;
    data = fresh;
    capacity = int32_t(cap);
    room_ = int32_t(room);
    return true;
  }

  // Appends; when no storage can be had the value is dropped and the elements stay. The value
  // may be an element of this array.
  void Append(const T& value) {
    if (count >= capacity) {
      if (Holds(&value)) {
        T keep;  // the storage may be replaced
        keep = value;
        Append(std::move(keep));
        return;
      }
      if (!Reserve(count + 1)) return;
    }
    data[count] = value;
    ++count;
  }
  void Append(T&& value) {
    if (count >= capacity) {
      if (Holds(&value)) {
        T keep;
        keep = std::move(value);
        Append(std::move(keep));
        return;
      }
      if (!Reserve(count + 1)) return;
    }
    data[count] = std::move(value);
    ++count;
  }

  void Clear(bool freeStorage) {
    count = 0;
    if (freeStorage) {
      delete[] data;  // destroys the elements, the last first
      data = nullptr;
      capacity = 0;
      room_ = 0;
    }
  }

  T& operator[](int32_t i) { return data[i]; }
  const T& operator[](int32_t i) const { return data[i]; }
  T* begin() { return data; }
  T* end() { return data + count; }
  const T* begin() const { return data; }
  const T* end() const { return data + count; }

 private:
  bool Holds(const T* p) const {
    auto a = reinterpret_cast<uintptr_t>(p), d = reinterpret_cast<uintptr_t>(data);
    return data && a >= d && a < d + uintptr_t(room_) * sizeof(T);
  }

  int32_t room_ = 0;  // elements in the storage behind capacity
};
