// The open list while a search runs: a binary heap ordered by key and, among equal keys, by the
// order of insertion. The sorted open list puts a node in front of the nodes of an equal key and
// expands its back node next, so it yields the lowest key first and the earliest inserted among
// equal keys: the heap yields the nodes in exactly that order. Each cell's state says where its
// node is, so finding it is one lookup.
//
// The heap lives in the open list's own two buffers: entry i is the 8-byte word i of `items`
// (its order) with the word i of `scratch` (its cell and node). The words are read and written as
// bytes, never as pointers. When the search ends the heap is sorted in place and the open list
// gets its nodes back as pointers, in the sorted list's order.
#pragma once
#include <cstdint>
#include <cstring>

#include "pathfind/fixed_deque.h"
#include "pathfind/nodes.h"

// What a search knows of one cell: whether it has a node and where (in the heap, or closed), and
// for a closed node what points at it in its chain, so that it is unlinked in one step. Every
// cell is unknown (all zero) outside a search.
struct CellState {
  uint32_t where;   // 0 unknown; kClosed | index of the node in the pool; else heap position + 1
  uint32_t before;  // closed: 1 + pool index of the node whose `next` is this one; 0: the head
};
constexpr uint32_t kClosed = 0x80000000u;

class OpenHeap {
 public:
  struct Entry {
    uint64_t order;  // the key as an ordered integer above, the insertion number below
    uint32_t cell;
    uint32_t node;  // index in the pool
  };
  static_assert(sizeof(Node*) == 8, "an entry takes one pointer slot of each buffer");

  // Takes the empty open list's buffers as storage, over `cellStates`; holds at most as many
  // entries as the open list has slots.
  void Reset(FixedDeque<Node*>& open, CellState* cellStates) {
    orders = reinterpret_cast<unsigned char*>(open.items);
    tags = reinterpret_cast<unsigned char*>(open.scratch);
    cells = cellStates;
    size = 0;
    limit = open.capacity;
    seq = 0;
  }
  uint32_t Size() const { return size; }
  bool Full() const { return size >= limit; }
  uint32_t NodeAt(uint32_t position) const { return Load(position).node; }

  // Adds the cell's node under `key` as the newest of its key and records where it is.
  void Push(uint32_t cell, uint32_t node, float key) {
    const Entry e{Order(key), cell, node};  // first: numbering again moves the entries
    SiftUp(size++, e);
  }

  // The entry at `position` takes `key` as the newest of its key: a node removed and inserted
  // again goes in front of the nodes of an equal key.
  void Update(uint32_t position, float key) {
    const uint32_t cell = Load(position).cell;
    const uint64_t order = Order(key);
    position = cells[cell].where - 1;  // numbering again may have moved it
    Entry e = Load(position);
    const uint64_t old = e.order;
    e.order = order;
    if (order < old) SiftUp(position, e);
    else SiftDown(position, e);
  }

  // Removes the lowest key (the earliest inserted among equals) and returns it. The heap must
  // not be empty.
  Entry Pop() {
    const Entry top = Load(0);
    if (--size) SiftDown(0, Load(size));
    return top;
  }

  // Empties the heap into `open` as the sorted list holds the nodes: the highest key at the
  // front, the lowest at the back, among equal keys the newest nearest the front.
  void MoveTo(FixedDeque<Node*>& open, Node* const* nodes) {
    const uint32_t n = size;
    SortDescending();
    open.Clear();
    for (uint32_t i = 0; i < n; ++i) open.PushBack(nodes[Load(i).node]);  // overwrites word i
  }

  // Insertion numbers have 32 bits: when the next one would reach this, the entries are
  // numbered again from 0 in their order. Tests lower it.
  uint32_t renumberAt = UINT32_MAX;

 private:
  unsigned char* orders = nullptr;
  unsigned char* tags = nullptr;
  CellState* cells = nullptr;
  uint32_t size = 0;
  uint32_t limit = 0;
  uint32_t seq = 0;  // the next insertion number

  Entry Load(uint32_t i) const {
    Entry e;
    uint64_t tag;
    std::memcpy(&e.order, orders + 8 * size_t(i), 8);
    std::memcpy(&tag, tags + 8 * size_t(i), 8);
    e.cell = uint32_t(tag);
    e.node = uint32_t(tag >> 32);
    return e;
  }
  void Store(uint32_t i, const Entry& e) {
    const uint64_t tag = uint64_t(e.node) << 32 | e.cell;
    std::memcpy(orders + 8 * size_t(i), &e.order, 8);
    std::memcpy(tags + 8 * size_t(i), &tag, 8);
  }
  uint64_t OrderAt(uint32_t i) const {
    uint64_t order;
    std::memcpy(&order, orders + 8 * size_t(i), 8);
    return order;
  }

  uint64_t Order(float key) {
    if (seq >= renumberAt) Renumber();
    key += 0.0f;  // -0 becomes +0: equal keys stay equal
    uint32_t bits;
    std::memcpy(&bits, &key, 4);
    bits ^= uint32_t(int32_t(bits) >> 31) | 0x80000000u;  // floats in integer order
    return uint64_t(bits) << 32 | seq++;
  }

  // Pops every entry into the slot the heap gives up, so the entries end highest first. The
  // heap is empty afterwards.
  void SortDescending() {
    while (size > 1) {
      const Entry top = Load(0);
      const uint32_t last = --size;
      SiftDown(0, Load(last));
      Store(last, top);
    }
    size = 0;
  }

  void Renumber() {
    const uint32_t n = size;
    SortDescending();
    for (uint32_t i = 0; i < n / 2; ++i) {  // lowest first: a sorted array is a heap
      const Entry a = Load(i), b = Load(n - 1 - i);
      Store(i, b);
      Store(n - 1 - i, a);
    }
    for (uint32_t i = 0; i < n; ++i) {
      Entry e = Load(i);
      e.order = (e.order & ~uint64_t(UINT32_MAX)) | i;
      Place(i, e);
    }
    size = n;
    seq = n;
  }

  void Place(uint32_t at, const Entry& e) {
    Store(at, e);
    cells[e.cell].where = at + 1;
  }

  void SiftUp(uint32_t at, const Entry e) {
    while (at > 0) {
      const uint32_t parent = (at - 1) / 2;
      if (OrderAt(parent) <= e.order) break;
      Place(at, Load(parent));
      at = parent;
    }
    Place(at, e);
  }

  void SiftDown(uint32_t at, const Entry e) {
    for (;;) {
      uint32_t child = 2 * at + 1;
      if (child >= size) break;
      if (child + 1 < size && OrderAt(child + 1) < OrderAt(child)) ++child;
      if (OrderAt(child) >= e.order) break;
      Place(at, Load(child));
      at = child;
    }
    Place(at, e);
  }
};
