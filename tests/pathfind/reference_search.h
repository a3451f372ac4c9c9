// The planner as it was before it was made fast, copied unchanged into its own namespace: the
// reference the fast planner and the path command must match bit for bit (path cells, cost,
// open and closed counts). Only the includes and the namespace differ from the original.
#pragma once
#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>

namespace reference {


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

  void FreeStorage() {
    if (items) delete[] scratch;
    delete[] items;
    items = scratch = nullptr;
    capacity = 0;
    head = tail = 0;
    empty = true;
  }
};


struct Node {
  Node* parent;  // the node this one was reached from; none for the start node
  int32_t x;
  int32_t y;
  float key;   // ordering value of the open list
  float cost;  // accumulated cost from the start
  Node* next;  // next node of the same closed-table bucket
};

// Hands out nodes in array order; giving back only winds the counter back, so a holder gives
// back one unit per node it holds.
class NodeFactory {
 public:
  int32_t nodeCount = 0;
  Node** nodes = nullptr;  // every node a separate allocation owned here
  int32_t nextFree = 0;

  NodeFactory() = default;
  NodeFactory(const NodeFactory&) = delete;
  NodeFactory& operator=(const NodeFactory&) = delete;
  virtual ~NodeFactory() { FreeNodes(); }

  // Replaces the pool by n fresh nodes. n = 0 refuses and keeps the old pool; so does an n that
  // no 32-bit count holds. False also when the memory could not be had (the pool is then empty).
  bool Allocate(uint32_t n);
  // The next node, or none when the pool is exhausted.
  Node* Take() {
    if (nodes && uint32_t(nextFree) < uint32_t(nodeCount)) return nodes[nextFree++];
    return nullptr;
  }
  void GiveBack() {
    if (nextFree != 0) --nextFree;
  }

 private:
  void FreeNodes();
};

class NodeHashTable {
 public:
  Node** buckets;    // 2^bits chain heads; the nodes are not owned
  int32_t bits = 0;  // even, 0 to 24

  // A position in one table: finds a node by its cell and can unlink it again.
  struct Cursor {
    NodeHashTable* table;
    int32_t bucket = 0;
    Node* current = nullptr;
    Node** link = nullptr;  // the pointer that points at `current`

    explicit Cursor(NodeHashTable* t) : table(t) {}
    // The first node of the cell's chain with these coordinates, or none.
    Node* Find(int32_t x, int32_t y);
    Node* First();
    Node* Next();
    // Unlinks the current node and returns it; the cursor still names it afterwards.
    Node* Remove();
    // Moves on to the following node, unlinks the one left and returns that.
    Node* RemoveAndAdvance();

   private:
    Node* FirstFrom(uint32_t b);
  };

  NodeHashTable();
  // Copies share the chains and their nodes; only the bucket heads are copied.
  NodeHashTable(const NodeHashTable& other) { CopyFrom(other); }
  NodeHashTable& operator=(const NodeHashTable& other);
  virtual ~NodeHashTable() { FreeBuckets(); }

  // Drops every chain and makes 2^bits empty buckets, bits limited to 24 and made even. Returns
  // the bits used (0 when a large bucket array could not be had).
  uint32_t Resize(uint32_t newBits);
  uint32_t BucketOf(int32_t x, int32_t y) const {
    const uint32_t s = uint32_t(bits) / 2, m = (1u << s) - 1;
    return (uint32_t(x) & m) | ((uint32_t(y) & m) << s);
  }
  // False for none and for a node already in its chain.
  bool Insert(Node* node);
  int32_t Count() const;
  void Clear();
  // One GiveBack per node in the table, then every bucket empty.
  void ClearAndRelease(NodeFactory& factory);

 private:
  uint32_t BucketCount() const { return 1u << bits; }
  void CopyFrom(const NodeHashTable& other);
  void FreeBuckets();
};


struct PathRequest {
  int32_t startX;
  int32_t startY;
  int32_t goalX;
  int32_t goalY;
  bool diagonalCostSqrt2;  // a diagonal step costs the entered cell's cost times kDiagonalFactor
  bool allowDiagonal;      // the four diagonal neighbours are expanded too
  int32_t poolSize;        // nodes in the pool; 0 means width x height
  int32_t openCapacity;    // slots of the open list; 0 means width x height
  int32_t hashBits;        // index bits of the closed table
  float weight;            // heuristic weight, 0 to 1
  int32_t width;
  int32_t height;
  const double* costs;  // width x height costs, cell (x, y) at y * width + x; not owned
};

// The float written 1.4142137, one unit in the last place above the float nearest to the
// square root of 2.
constexpr float kDiagonalFactor = 1.4142137f;

class Planner {
 public:
  bool finished = true;  // no search under way
  NodeFactory factory;
  PathRequest request{};
  float* grid = nullptr;  // normalised costs: -1 for a wall, else above 1 up to 2
  FixedDeque<Node*> open{0};  // sorted by key, the lowest at the back
  NodeHashTable closed;
  Node* result = nullptr;  // the goal node once reached; the path runs back through `parent`

  Planner() = default;
  Planner(const Planner&) = delete;
  Planner& operator=(const Planner&) = delete;
  virtual ~Planner();

  // Validates the request and prepares grid, pool, open list and closed table. False refuses:
  // a start or goal outside the grid, start equal to goal, a grid of no cells, of more cells than
  // a 32-bit count holds or without a positive cost, a negative pool or open size, or memory
  // that could not be had. Nothing may be searched until a Setup succeeds.
  bool Setup(const PathRequest& r);
  virtual void Start();
  // Runs the search. True when it finished (result set when the goal was reached); false when
  // it had to stop because the pool or the open list ran full (no result).
  virtual bool Search() = 0;
  // Gives the nodes back to the pool and forgets the search; frees nothing.
  virtual void Clear();

  float GetPathCost() const { return result ? result->cost : -1.0f; }
  int32_t GetPathLength() const;
  int32_t CountOpenNodes() const { return int32_t(open.Size()); }
  int32_t CountClosedNodes() const { return closed.Count(); }
  void FreeGrid();
};

class AStarPlanner : public Planner {
 public:
  // Seeds the open list with the start node.
  void Start() override;
  bool Search() override;

 private:
  bool InsertOpen(Node* node);
  bool Stop(Node* current, bool orphan);
};

}  // namespace reference
