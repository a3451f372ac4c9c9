#include "pathfind/path_command.h"

#include "core/math_random.h"
#include "pathfind/planner.h"

namespace {
// The array's first layer holds width x height cells.
template <typename T>
bool HoldsGrid(const RtArray<T>& a) {
  const int32_t w = a.Extent(0), h = a.Extent(1);
  return a.data && w > 0 && h > 0 && (long long)w * h <= a.total;
}
}  // namespace

int32_t FindGridPath(RtArray<double>& costs, RtArray<int32_t>& path, double weight,
                     int32_t startX, int32_t startY, int32_t goalX, int32_t goalY) {
  if (!HoldsGrid(costs)) return 0;
  AStarPlanner planner;
  PathRequest r{};
  r.startX = startX;
  r.startY = startY;
  r.goalX = goalX;
  r.goalY = goalY;
  r.diagonalCostSqrt2 = true;
  r.allowDiagonal = false;
  // A cell has at most one node, and the start cell may be a wall: one node more than there are
  // passable cells is all the search can take, and the open list never holds them all.
  const int32_t cells = costs.Extent(0) * costs.Extent(1);
  int32_t passable = 0;
  for (int32_t i = 0; i < cells; ++i) passable += !(float(costs.data[i]) <= 0.0f);
  r.poolSize = passable < cells ? passable + 1 : 0;
  r.openCapacity = r.poolSize;
  r.hashBits = 8;
  r.weight = float(Max(0.0, Min(weight, 1.0)));
  r.width = costs.Extent(0);
  r.height = costs.Extent(1);
  r.costs = costs.data;
  if (!planner.Setup(r)) return 0;

  planner.Start();
  planner.Search();
  const int32_t n = planner.GetPathLength();
  if (n == 0) {
    path.Allocate(0, 0, 0, 0);
    return 0;
  }
  if (!path.Allocate(n, 2, 0, 0)) return 0;
  int32_t row = n - 1;
  for (const Node* p = planner.result; p; p = p->parent, --row) {
    path.At(row, 0, 0, 0) = p->x;
    path.At(row, 1, 0, 0) = p->y;
  }
  return path.Extent(0);  // no Clear: the planner's end frees the nodes all the same
}

int32_t FindGridPath(RtArray<double>& costs, RtArray<double>& path, double weight,
                     int32_t startX, int32_t startY, int32_t goalX, int32_t goalY) {
  RtArray<int32_t> rows;
  const int32_t result = FindGridPath(costs, rows, weight, startX, startY, goalX, goalY);
  const int32_t m = rows.Extent(0);
  if (!path.Allocate(m, 2, 0, 0)) return 0;
  for (int32_t i = 0; i < m; ++i) {
    path.At(i, 0, 0, 0) = rows.At(i, 0, 0, 0);
    path.At(i, 1, 0, 0) = rows.At(i, 1, 0, 0);
  }
  return result;
}

int32_t FindGridPath(RtArray<int32_t>& costs, RtArray<int32_t>& path, double weight,
                     int32_t startX, int32_t startY, int32_t goalX, int32_t goalY) {
  if (!HoldsGrid(costs)) return 0;
  const int32_t w = costs.Extent(0), h = costs.Extent(1);
  RtArray<double> grid;
  if (!grid.Allocate(w, h, 0, 0)) return 0;
  const long long cells = (long long)w * h;
  for (long long i = 0; i < cells; ++i) grid.data[i] = costs.data[i];
  return FindGridPath(grid, path, weight, startX, startY, goalX, goalY);
}
