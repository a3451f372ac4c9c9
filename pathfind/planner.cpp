#include "pathfind/planner.h"

#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/math_random.h"

// Winding the pool back and emptying the lists would change nothing that outlives the planner:
// the members free what they own.
Planner::~Planner() {
  delete[] grid;
  std::free(cells);
}

bool Planner::Setup(const PathRequest& r) {
  const long long total = (long long)r.width * r.height;
  if (r.width <= 0 || r.height <= 0 || total > INT32_MAX || !r.costs) return false;
  if (r.poolSize < 0 || r.openCapacity < 0) return false;
  if (r.startX < 0 || r.startX >= r.width || r.startY < 0 || r.startY >= r.height) return false;
  if (r.goalX < 0 || r.goalX >= r.width || r.goalY < 0 || r.goalY >= r.height) return false;
  if (r.startX == r.goalX && r.startY == r.goalY) return false;

  FreeGrid();
  const uint32_t n = uint32_t(total);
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

  if (!factory.Allocate(r.poolSize ? uint32_t(r.poolSize) : n)) return false;
  if (!open.Resize(r.openCapacity ? uint32_t(r.openCapacity) : n)) return false;
  closed.Resize(uint32_t(r.hashBits));
  std::free(cells);
  cells = static_cast<CellState*>(std::calloc(n, sizeof(CellState)));  // every cell unknown
  cellCount = cells ? n : 0;
  if (!cells) return false;

  request = r;
  request.weight = float(Max(0.0, Min(double(r.weight), 1.0)));  // not a number becomes 1
  result = nullptr;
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
  if (!node) return;
  node->cost = 0.0f;
  // Its key is never compared while it is the only open node; should a second Start queue one
  // behind it, it compares as 0, as the nodes of a fresh pool once did.
  node->key = 0.0f;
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
const Step kSteps[8] = {{-1, -1, true}, {0, -1, false}, {1, -1, true}, {1, 0, false},
                        {-1, 0, false}, {-1, 1, true},  {0, 1, false}, {1, 1, true}};
}  // namespace

bool AStarPlanner::Search() { return Indexed() ? SearchIndexed() : SearchSorted(); }

// The indexed search gives what the sorted one gives when the search starts as Start leaves it
// (one node open, the one taken last, and none closed), the pool is one block in its order, and
// every key it computes is a number. Anything else goes the sorted way.
bool AStarPlanner::Indexed() const {
  const PathRequest& r = request;
  if (!grid || !cells || r.width <= 0 || r.height <= 0) return false;
  if (uint64_t(r.width) * uint64_t(r.height) != cellCount) return false;
  if (open.Size() != 1 || !closed.buckets) return false;
  const Node* seed = open.items[open.head];
  if (factory.nextFree < 1 || factory.nodes[factory.nextFree - 1] != seed) return false;
  if (seed->cost != 0.0f) return false;
  if (seed->x < 0 || seed->x >= r.width || seed->y < 0 || seed->y >= r.height) return false;
  for (uint32_t b = 0, n = 1u << closed.bits; b < n; ++b)
    if (closed.buckets[b]) return false;
  const Node* base = factory.nodes[0];
  for (int32_t i = 0; i < factory.nodeCount; ++i)
    if (factory.nodes[i] != base + i) return false;
  // Costs far from the grid's 1 to 2 (or not numbers) could make a key that is not a number.
  bool ordered = true;
  for (uint32_t i = 0; i < cellCount; ++i) ordered &= std::fabs(grid[i]) <= 1048576.0f;
  return ordered;
}

// As NodeHashTable::Insert for a node in no chain: the node becomes its bucket's head.
void AStarPlanner::LinkClosed(Node* node, uint32_t index, size_t cell) {
  Node*& head = closed.buckets[closed.BucketOf(node->x, node->y)];
  Node* const old = head;
  node->next = old;
  head = node;
  cells[cell].before = 0;
  if (old) cells[size_t(old->y) * size_t(request.width) + size_t(old->x)].before = index + 1;
}

// As NodeHashTable::Cursor::Find and Remove, the cell having no other node in the table.
void AStarPlanner::UnlinkClosed(Node* node, size_t cell) {
  const uint32_t before = cells[cell].before;
  Node* const after = node->next;
  if (before) factory.nodes[0][before - 1].next = after;
  else closed.buckets[closed.BucketOf(node->x, node->y)] = after;
  if (after) cells[size_t(after->y) * size_t(request.width) + size_t(after->x)].before = before;
}

bool AStarPlanner::SearchIndexed() {
  const float factor = request.diagonalCostSqrt2 ? kDiagonalFactor : 1.0f;
  const double weight = request.weight;
  const int32_t width = request.width, height = request.height;
  const int32_t goalX = request.goalX, goalY = request.goalY;
  struct Move {
    int32_t dx, dy;
    ptrdiff_t offset;
    bool diagonal;
  } moves[8];
  int moveCount = 0;
  for (const Step& s : kSteps)
    if (!s.diagonal || request.allowDiagonal)
      moves[moveCount++] = {s.dx, s.dy, ptrdiff_t(s.dy) * width + s.dx, s.diagonal};

  Node* const base = factory.nodes[0];  // node i of the pool is base + i
  uint32_t index = uint32_t(factory.nextFree - 1);
  const uint32_t firstTaken = index;
  Node* current = base + index;
  open.PopBack();
  heap.Reset(open, cells);
  size_t cell = size_t(current->y) * size_t(width) + size_t(current->x);
  cells[cell].where = kClosed | index;

  for (;;) {
    const int32_t x = current->x, y = current->y;
    if (x == goalX && y == goalY) {
      LinkClosed(current, index, cell);
      EndIndexed(firstTaken);
      finished = true;
      result = current;
      return true;
    }
    const float g = current->cost;
    for (int k = 0; k < moveCount; ++k) {
      const Move& m = moves[k];
      const int32_t nx = x + m.dx, ny = y + m.dy;
      if (uint32_t(nx) >= uint32_t(width) || uint32_t(ny) >= uint32_t(height)) continue;
      const size_t next = size_t(ptrdiff_t(cell) + m.offset);
      const float v = grid[next];
      if (v == -1.0f) continue;
      // Each rounding to float is part of the result: costs and keys are stored as floats.
      const float stepCost = m.diagonal ? v * factor : v;
      const float cost = g + stepCost;
      const uint32_t where = cells[next].where;
      uint32_t taken;
      if (where) {
        taken = where & kClosed ? where & ~kClosed : heap.NodeAt(where - 1);
        if (!(cost < base[taken].cost)) continue;
        if (where & kClosed) {
          if (heap.Full()) continue;  // no room to reopen it: it stays closed as it was
          UnlinkClosed(base + taken, next);
        }
      } else {
        if (!factory.Take()) {
          EndIndexed(firstTaken);
          return Stop(current);
        }
        if (heap.Full()) {  // left out; the cell may be reached again later
          factory.GiveBack();
          continue;
        }
        taken = uint32_t(factory.nextFree - 1);
        base[taken].x = nx;
        base[taken].y = ny;
      }
      const double h = double(std::abs(goalX - nx)) + double(std::abs(goalY - ny));
      const float key = float(double(cost) + weight * (h - double(cost)));
      Node& node = base[taken];
      node.parent = current;
      node.cost = cost;
      node.key = key;
      if (where && !(where & kClosed)) heap.Update(where - 1, key);
      else heap.Push(uint32_t(next), taken, key);
    }
    LinkClosed(current, index, cell);
    if (heap.Size() == 0) break;
    const OpenHeap::Entry e = heap.Pop();
    cell = e.cell;
    index = e.node;
    current = base + index;
    cells[cell].where = kClosed | index;
  }
  EndIndexed(firstTaken);
  finished = open.IsEmpty();
  result = nullptr;
  return true;
}

// Leaves the open nodes in the open list, sorted, and every cell unknown again.
void AStarPlanner::EndIndexed(uint32_t firstTaken) {
  heap.MoveTo(open, factory.nodes);
  const uint32_t taken = uint32_t(factory.nextFree) - firstTaken;
  if (taken > cellCount / 8) {
    std::memset(static_cast<void*>(cells), 0, size_t(cellCount) * sizeof(CellState));
    return;
  }
  const size_t width = size_t(request.width);
  for (uint32_t i = firstTaken; i < uint32_t(factory.nextFree); ++i) {
    const Node* n = factory.nodes[i];
    cells[size_t(n->y) * width + size_t(n->x)] = CellState{0, 0};
  }
}

// The search over the sorted open list itself, for any start.
bool AStarPlanner::SearchSorted() {
  NodeHashTable::Cursor cursor(&closed);
  const float factor = request.diagonalCostSqrt2 ? kDiagonalFactor : 1.0f;
  const float weight = request.weight;
  const int32_t width = request.width, height = request.height;
  const int32_t goalX = request.goalX, goalY = request.goalY;

  while (!open.IsEmpty()) {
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
      const float stepCost = s.diagonal ? v * factor : v;
      const float cost = current->cost + stepCost;
      const double h = double(std::abs(goalX - nx)) + double(std::abs(goalY - ny));
      const float key = float(double(cost) + double(weight) * (h - double(cost)));

      Node* node = cursor.Find(nx, ny);
      if (node) {
        if (!(cost < node->cost)) continue;
        if (open.Size() >= open.capacity) continue;  // no room to reopen it: it stays closed
        cursor.Remove();
      } else {
        uint32_t i = open.Size();
        while (i > 0 && (open.At(i - 1)->x != nx || open.At(i - 1)->y != ny)) --i;
        if (i > 0) {
          node = open.At(i - 1);
          if (!(cost < node->cost)) continue;
          open.RemoveAt(i - 1);  // which makes room for it again
        } else {
          node = factory.Take();
          if (!node) return Stop(current);
          node->x = nx;
          node->y = ny;
        }
      }
      node->parent = current;
      node->cost = cost;
      node->key = key;
      if (!InsertOpen(node)) factory.GiveBack();  // a new node with no room: left out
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
    if (open.At(mid)->key > node->key) lo = mid + 1;
    else hi = mid;
  }
  return open.InsertAt(lo, node);
}

// The pool ran dry: the search ends without a result. Every node taken stays accounted for, so
// that Clear winds the pool back: the current node goes into the closed table, the open nodes
// into the open list.
bool AStarPlanner::Stop(Node* current) {
  closed.Insert(current);
  finished = true;
  result = nullptr;
  return false;
}
