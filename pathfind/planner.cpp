#include "pathfind/planner.h"

#include <climits>
#include <cstdlib>
#include <new>

#include "core/math_random.h"

Planner::~Planner() {
  Clear();
  delete[] grid;
}

bool Planner::Setup(const PathRequest& r) {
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

  if (!factory.Allocate(r.poolSize ? uint32_t(r.poolSize) : n)) return false;
  if (!open.Resize(r.openCapacity ? uint32_t(r.openCapacity) : n)) return false;
  closed.Resize(uint32_t(r.hashBits));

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

bool AStarPlanner::Search() {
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
      // Each rounding to float is part of the result: costs and keys are stored as floats.
      const float stepCost = s.diagonal ? v * factor : v;
      const float cost = current->cost + stepCost;
      const double h = double(std::abs(goalX - nx)) + double(std::abs(goalY - ny));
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
    if (open.At(mid)->key > node->key) lo = mid + 1;
    else hi = mid;
  }
  return open.InsertAt(lo, node);
}

// The pool or the open list ran full: the search ends without a result. Every node taken stays
// accounted for, so that Clear winds the pool back: the current node goes into the closed table,
// a node that found no place in the open list is given back.
bool AStarPlanner::Stop(Node* current, bool orphan) {
  if (orphan) factory.GiveBack();
  closed.Insert(current);
  finished = true;
  result = nullptr;
  return false;
}
