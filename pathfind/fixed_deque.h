// A double-ended queue of fixed capacity over a ring buffer that can also insert and remove at
// any index. It never grows: an operation that would need more room fails instead.
#pragma once
#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>

template <typename T>
class FixedDeque {
 public:
  T* items = nullptr;    // the ring
  T* scratch = nullptr;  // same size; InsertAt and RemoveAt build the new contents here
  uint32_t capacity = 0;
  uint32_t head = 0;  // slot of the first element
  uint32_t tail = 0;  // slot after the last element
  bool empty = true;  // head == tail means empty when set, full when clear

  explicit FixedDeque(uint32_t cap) { Make(cap); }
  FixedDeque(const FixedDeque&) = delete;
  FixedDeque& operator=(const FixedDeque&) = delete;
  virtual ~FixedDeque() { FreeStorage(); }

  // Drops every element and makes storage for `cap` slots. False when the storage could not be
  // had; the deque then has capacity 0.
  bool Resize(uint32_t cap) {
    FreeStorage();
    return Make(cap);
  }

  // Frees the storage: the deque is then empty with capacity 0 (nothing goes in) until Resize.
  void FreeStorage() {
    if (items) delete[] scratch;
    delete[] items;
    items = scratch = nullptr;
    capacity = 0;
    head = tail = 0;
    empty = true;
  }

  // Empties the deque; the storage stays.
  void Clear() {
    head = tail = 0;
    empty = true;
  }

  uint32_t Size() const {
    if (empty) return 0;
    if (tail > head) return tail - head;
    return capacity - head + tail;
  }
  bool IsEmpty() const { return empty; }

  // Element i, 0 being the front; i must be below Size().
  T& At(uint32_t i) { return items[Slot(i)]; }
  // The last element; the deque must not be empty.
  T& Back() { return items[tail ? tail - 1 : capacity - 1]; }

  bool PushBack(const T& value) {
    if (Full()) return false;
    empty = false;
    items[tail] = value;
    tail = tail + 1 == capacity ? 0 : tail + 1;
    return true;
  }
  bool PushFront(const T& value) {
    if (Full()) return false;
    head = head ? head - 1 : capacity - 1;
    empty = false;
    items[head] = value;
    return true;
  }
  // The pops drop the element without handing it out: read it first with Back or At(0).
  bool PopBack() {
    if (empty) return false;
    tail = tail ? tail - 1 : capacity - 1;
    if (tail == head) empty = true;
    return true;
  }
  bool PopFront() {
    if (empty) return false;
    head = head + 1 == capacity ? 0 : head + 1;
    if (head == tail) empty = true;
    return true;
  }

  // Inserts before element `index` (index == Size() appends).
  bool InsertAt(uint32_t index, const T& value) {
    const uint32_t size = Size();
    if (index > size) return false;
    const uint32_t p = Slot(index);
    if (p == tail) return PushBack(value);
    if (p == head) return PushFront(value);
    if (Full()) return false;
    CopyRun(0, index, scratch);
    scratch[index] = value;
    CopyRun(index, size - index, scratch + index + 1);
    std::swap(items, scratch);
    head = 0;
    tail = size + 1 == capacity ? 0 : size + 1;
    empty = false;
    return true;
  }

  // Removes element `index`.
  bool RemoveAt(uint32_t index) {
    if (empty) return false;
    const uint32_t size = Size();
    if (index >= size) return false;
    const uint32_t p = Slot(index);
    if (p == (tail ? tail - 1 : capacity - 1)) return PopBack();
    if (p == head) return PopFront();
    CopyRun(0, index, scratch);
    CopyRun(index + 1, size - index - 1, scratch + index);
    std::swap(items, scratch);
    head = 0;
    tail = size - 1;
    return true;
  }

 private:
  // A deque without storage counts as full, so nothing is ever written into it.
  bool Full() const { return capacity == 0 || (head == tail && !empty); }

  uint32_t Slot(uint32_t i) const {
    const uint64_t s = uint64_t(head) + i;
    return uint32_t(s >= capacity ? s - capacity : s);
  }

  // Copies elements first .. first + n - 1 to out, in at most two blocks along the wrap.
  void CopyRun(uint32_t first, uint32_t n, T* out) const {
    if (n == 0) return;
    const uint32_t s = Slot(first);
    const uint32_t run = std::min(n, capacity - s);
    for (uint32_t i = 0; i < run; ++i) out[i] = items[s + i];
    for (uint32_t i = run; i < n; ++i) out[i] = items[i - run];
  }

  bool Make(uint32_t cap) {
    capacity = cap;
    head = tail = 0;
    empty = true;
    if (cap == 0) return true;
    items = new (std::nothrow) T[cap];
    scratch = items ? new (std::nothrow) T[cap] : nullptr;
    if (scratch) return true;
    FreeStorage();
    return false;
  }
};
