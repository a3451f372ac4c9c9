/*
 * Reference A* search over a grid of costs, together with its node pool, chained node hash table
 * and cursor. Setup checks the request, converts the costs to a float grid (walls become -1, open
 * cells are scaled into (1, 2]) and sizes the pool, the open list and the closed table. Start puts
 * the start node on the open list, and Search repeatedly pops the lowest key from the back of the
 * sorted open list and expands its neighbours, moving nodes between the open list and the closed
 * table. GetPathLength follows parent links back from the goal node. Clear returns every node held
 * by the open list or the closed table to the pool.
 */
#include "reference_search.h"

#include <climits>
#include <cstdlib>
#include <new>

#include "core/math_random.h"

namespace reference {

bool NodeFactory::Allocate(uint32_t n) {
  // nodeCount is an int32_t, so a count above INT32_MAX is refused along with 0.
  if (n == 0 || n > uint32_t(INT32_MAX)) return false;
  // The old pool is freed before the new one is tried, so a failed Allocate leaves no pool at all.
  FreeNodes();
  nodes = new (std::nothrow) Node*[n];
  if (!nodes) return false;
  for (uint32_t i = 0; i < n; ++i) {
    nodes[i] = new (std::nothrow) Node();
    if (!nodes[i]) {
      // Records only the nodes already built, so FreeNodes deletes exactly those.
      nodeCount = int32_t(i);
      FreeNodes();
      return false;
    }
  }
  nodeCount = int32_t(n);
  return true;
}

void NodeFactory::FreeNodes() {
  // With nodes null and nodeCount 0, neither the loop nor delete[] does anything.
  for (int32_t i = nodeCount - 1; i >= 0; --i) delete nodes[i];
  delete[] nodes;
  nodes = nullptr;
  nodeCount = 0;
  nextFree = 0;
}

// Starts with a single null bucket.
NodeHashTable::NodeHashTable() : buckets(new Node*[1]()) {}

NodeHashTable& NodeHashTable::operator=(const NodeHashTable& other) {
  // Without this check, FreeBuckets would delete the very array CopyFrom is about to read.
  if (this != &other) {
    FreeBuckets();
    CopyFrom(other);
  }
  return *this;
}

void NodeHashTable::CopyFrom(const NodeHashTable& other) {
  bits = other.bits;
  // Overwrites buckets without freeing it, which is why operator= calls FreeBuckets first. Only
  // the head pointers are copied; the nodes are shared.
  buckets = new Node*[BucketCount()];
  std::copy(other.buckets, other.buckets + BucketCount(), buckets);
}

void NodeHashTable::FreeBuckets() {
  delete[] buckets;
  buckets = nullptr;
}

uint32_t NodeHashTable::Resize(uint32_t newBits) {
  // Limited to 24 and rounded down to an even count: 25 gives 24, 7 gives 6. The old chains are
  // dropped without touching their nodes.
  newBits = std::min(newBits, 24u) & ~1u;
  FreeBuckets();
  buckets = new (std::nothrow) Node*[size_t(1) << newBits]();
  if (!buckets) {  // one bucket still makes a working table
    newBits = 0;
    buckets = new Node*[1]();
  }
  bits = int32_t(newBits);
  return newBits;
}

bool NodeHashTable::Insert(Node* node) {
  if (!node) return false;
  // Nodes are only compared by identity within their bucket, so two nodes of the same cell are
  // both accepted; the new node becomes the head of the chain.
  Node*& head = buckets[BucketOf(node->x, node->y)];
  for (Node* n = head; n; n = n->next)
    if (n == node) return false;
  node->next = head;
  head = node;
  return true;
}

int32_t NodeHashTable::Count() const {
  int32_t count = 0;
  Cursor c(const_cast<NodeHashTable*>(this));  // only walks
  for (Node* n = c.First(); n; n = c.Next()) ++count;
  return count;
}

void NodeHashTable::Clear() { std::fill(buckets, buckets + BucketCount(), nullptr); }

void NodeHashTable::ClearAndRelease(NodeFactory& factory) {
  Cursor c(this);
  // One GiveBack per node found; the pool only moves its counter back, so which node is returned
  // does not matter.
  for (c.First(); c.current;) {
    c.RemoveAndAdvance();
    factory.GiveBack();
  }
  Clear();
}

Node* NodeHashTable::Cursor::Find(int32_t x, int32_t y) {
  if (!table) return nullptr;
  const uint32_t b = table->BucketOf(x, y);
  // Walks through the links rather than the nodes, so that Remove can unlink by writing through
  // link without knowing the previous node. On a miss, link is left at the null end of the chain.
  Node** at = &table->buckets[b];
  while (*at && ((*at)->x != x || (*at)->y != y)) at = &(*at)->next;
  bucket = int32_t(b);
  link = at;
  current = *at;
  return current;
}

Node* NodeHashTable::Cursor::FirstFrom(uint32_t b) {
  for (const uint32_t n = table->BucketCount(); b < n; ++b) {
    if (table->buckets[b]) {
      bucket = int32_t(b);
      link = &table->buckets[b];
      current = *link;
      return current;
    }
  }
  // No non-empty bucket from b onward: the cursor is left with no position.
  current = nullptr;
  link = nullptr;
  return nullptr;
}

Node* NodeHashTable::Cursor::First() { return table ? FirstFrom(0) : nullptr; }

Node* NodeHashTable::Cursor::Next() {
  if (!current) return nullptr;
  if (current->next) {
    link = &current->next;
    current = current->next;
    return current;
  }
  return FirstFrom(uint32_t(bucket) + 1);
}

Node* NodeHashTable::Cursor::Remove() {
  if (!current) return nullptr;
  *link = current->next;
  return current;
}

Node* NodeHashTable::Cursor::RemoveAndAdvance() {
  if (!current) return nullptr;
  Node* gone = current;
  *link = gone->next;  // `link` now points at the following node of the same chain, if any
  if (gone->next) current = gone->next;
  else FirstFrom(uint32_t(bucket) + 1);
  return gone;
}

Planner::~Planner() {
  Clear();
  delete[] grid;
}

bool Planner::Setup(const PathRequest& r) {
  // Multiplied in long long so the product cannot overflow before it is compared with INT32_MAX
  // (70000 × 70000 gives 4.9e9).
  const long long cells = (long long)r.width * r.height;
  if (r.width <= 0 || r.height <= 0 || cells > INT32_MAX || !r.costs) return false;
  if (r.poolSize < 0 || r.openCapacity < 0) return false;
  if (r.startX < 0 || r.startX >= r.width || r.startY < 0 || r.startY >= r.height) return false;
  if (r.goalX < 0 || r.goalX >= r.width || r.goalY < 0 || r.goalY >= r.height) return false;
  if (r.startX == r.goalX && r.startY == r.goalY) return false;

  FreeGrid();
  const uint32_t n = uint32_t(cells);
  grid = new (std::nothrow) float[n];
  if (!grid) return false;
  float max = 0.0f;
  for (uint32_t i = 0; i < n; ++i) {  // row by row, as the costs lie
    const float v = float(r.costs[i]);
    if (v <= 0.0f) {
      grid[i] = -1.0f;
    } else {
      grid[i] = v;
      if (v > max) max = v;
    }
  }
  if (!(max > 0.0f)) return false;
  for (uint32_t i = 0; i < n; ++i)
    if (grid[i] > 0.0f) grid[i] = float(double(grid[i]) / double(max) + 1.0);

  // A size of 0 means one node (or one open-list place) per cell.
  if (!factory.Allocate(r.poolSize ? uint32_t(r.poolSize) : n)) return false;
  if (!open.Resize(r.openCapacity ? uint32_t(r.openCapacity) : n)) return false;
  closed.Resize(uint32_t(r.hashBits));

  request = r;
  request.weight = float(Max(0.0, Min(double(r.weight), 1.0)));  // not a number becomes 1
  result = nullptr;
  // The planner counts as finished until Start is called.
  finished = true;
  return true;
}

void Planner::Start() {
  finished = false;
  result = nullptr;
}

void Planner::Clear() {
  for (uint32_t i = 0, n = open.Size(); i < n; ++i)
    if (open.At(i)) factory.GiveBack();
  open.Clear();
  closed.ClearAndRelease(factory);
  result = nullptr;
  finished = true;
}

int32_t Planner::GetPathLength() const {
  int32_t n = 0;
  // Counts the cells from the goal back to the start, whose parent is null.
  for (const Node* p = result; p; p = p->parent) ++n;
  return n;
}

void Planner::FreeGrid() {
  if (!grid) return;
  delete[] grid;
  grid = nullptr;
  result = nullptr;
  request = PathRequest{};
}

void AStarPlanner::Start() {
  Planner::Start();
  Node* node = factory.Take();
  // With the pool empty, the open list stays empty and Search ends at once without a result.
  if (!node) return;
  node->cost = 0.0f;
  node->parent = nullptr;
  node->x = request.startX;
  node->y = request.startY;
  if (!open.PushBack(node)) factory.GiveBack();
}

namespace {
struct Step {
  int dx, dy;
  bool diagonal;
};
// The order here sets the order in which neighbours are expanded, and with it which of two equal
// keys goes into the open list first.
const Step kSteps[8] = {{-1, -1, true}, {0, -1, false}, {1, -1, true}, {1, 0, false},
                        {-1, 0, false}, {-1, 1, true},  {0, 1, false}, {1, 1, true}};
}  // namespace

bool AStarPlanner::Search() {
  NodeHashTable::Cursor cursor(&closed);
  const float factor = request.diagonalCostSqrt2 ? kDiagonalFactor : 1.0f;
  const float weight = request.weight;
  const int32_t width = request.width, height = request.height;
  const int32_t goalX = request.goalX, goalY = request.goalY;

  while (!open.IsEmpty()) {
    // The open list is sorted from high to low, so Back holds the lowest key.
    Node* current = open.Back();
    open.PopBack();
    const int32_t x = current->x, y = current->y;
    if (x == goalX && y == goalY) {
      closed.Insert(current);
      finished = true;
      result = current;
      return true;
    }
    for (const Step& s : kSteps) {
      if (s.diagonal && !request.allowDiagonal) continue;
      const int32_t nx = x + s.dx, ny = y + s.dy;
      if (nx < 0 || nx >= width || ny < 0 || ny >= height) continue;
      const float v = grid[size_t(ny) * size_t(width) + size_t(nx)];
      if (v == -1.0f) continue;
      // Each rounding to float is part of the result: costs and keys are stored as floats.
      const float stepCost = s.diagonal ? v * factor : v;
      const float cost = current->cost + stepCost;
      const double h = double(std::abs(goalX - nx)) + double(std::abs(goalY - ny));
      // Blends cost and distance as (1 - w)·cost + w·h: with cost 2.25, h 3 and w 0.5, the key is
      // 2.625; w 0 uses the cost alone and w 1 the Manhattan distance alone.
      const float key = float(double(cost) + double(weight) * (h - double(cost)));

      Node* node = cursor.Find(nx, ny);
      if (node) {
        if (!(cost < node->cost)) continue;
        cursor.Remove();  // reopened
      } else {
        uint32_t i = open.Size();
        while (i > 0 && (open.At(i - 1)->x != nx || open.At(i - 1)->y != ny)) --i;
        if (i > 0) {
          node = open.At(i - 1);
          if (!(cost < node->cost)) continue;
          // Removed here and put back below at the position of its new key.
          open.RemoveAt(i - 1);
        } else {
          node = factory.Take();
          if (!node) return Stop(current, false);
          node->x = nx;
          node->y = ny;
        }
      }
      node->parent = current;
      node->cost = cost;
      node->key = key;
      if (!InsertOpen(node)) return Stop(current, true);
    }
    closed.Insert(current);
  }
  finished = open.IsEmpty();
  result = nullptr;
  return true;
}

// Keeps the open list sorted from the highest key at the front to the lowest at the back; a
// node goes in front of the nodes of an equal key, so among equal keys the earliest inserted is
// expanded first.
bool AStarPlanner::InsertOpen(Node* node) {
  uint32_t lo = 0, hi = open.Size();
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    // With keys [5, 3, 3, 1], a new key of 3 stops at lo = 1, in front of the existing 3s.
    if (open.At(mid)->key > node->key) lo = mid + 1;
    else hi = mid;
  }
  return open.InsertAt(lo, node);
}

// The pool or the open list ran full: the search ends without a result. Every node taken stays
// accounted for, so that Clear winds the pool back: the current node goes into the closed table,
// a node that found no place in the open list is given back.
bool AStarPlanner::Stop(Node* current, bool orphan) {
  // The node taken for the neighbour never reached the open list, so it goes back to the pool.
  if (orphan) factory.GiveBack();
  closed.Insert(current);
  finished = true;
  result = nullptr;
  return false;
}

}  // namespace reference
