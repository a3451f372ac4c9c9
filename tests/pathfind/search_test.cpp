#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <ostream>
#include <queue>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "pathfind/path_command.h"
#include "pathfind/planner.h"

namespace {

using Cells = std::vector<std::pair<int, int>>;

PathRequest Request(const std::vector<double>& costs, int width, int height, int sx, int sy,
                    int gx, int gy, float weight = 0.5f) {
  PathRequest r{};
  r.startX = sx;
  r.startY = sy;
  r.goalX = gx;
  r.goalY = gy;
  r.diagonalCostSqrt2 = true;
  r.hashBits = 8;
  r.weight = weight;
  r.width = width;
  r.height = height;
  r.costs = costs.data();
  return r;
}

Cells PathOf(const Planner& p) {
  Cells cells;
  for (const Node* n = p.result; n; n = n->parent) cells.insert(cells.begin(), {n->x, n->y});
  return cells;
}

// Runs the command on the same costs, dimensioned [width][height].
Cells CommandPath(const std::vector<double>& costs, int width, int height, double weight, int sx,
                  int sy, int gx, int gy) {
  RtArray<double> grid;
  grid.Allocate(width, height, 0, 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) grid.At(x, y, 0, 0) = costs[size_t(y * width + x)];
  RtArray<int32_t> path;
  const int32_t n = FindGridPath(grid, path, weight, sx, sy, gx, gy);
  Cells cells;
  for (int32_t i = 0; i < n; ++i) cells.push_back({path.At(i, 0, 0, 0), path.At(i, 1, 0, 0)});
  return cells;
}

struct GridCase {
  const char* name;
  int width, height;
  std::vector<double> costs;  // row by row
  int sx, sy, gx, gy;
  float weight;
  bool allowDiagonal, diagonalCostSqrt2;
  Cells path;  // empty: no path
  float cost;  // -1: no path
};

// Normalised costs are v / max + 1: the dearest cells cost 2. With costs of 1 and 8 the cells
// cost 1.125 and 2, so sums stay exact. Keys are g + weight * (h - g), h the Manhattan distance.
const GridCase kCases[] = {
    // Every cell costs 3/3 + 1 = 2; four steps.
    {"straight", 5, 1, {3, 3, 3, 3, 3}, 0, 0, 4, 0, 0.5f, false, true,
     {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}, 8.0f},
    // (5/5 + 1) + (1/5 + 1): the start cell's own cost is not counted.
    {"middle cell", 3, 1, {1, 5, 1}, 0, 0, 2, 0, 0.5f, false, true, {{0, 0}, {1, 0}, {2, 0}}, 3.2f},
    // Equal costs, keys (g + h) / 2: (1, 0) and (0, 1) both get 2.5 and the first inserted,
    // (1, 0), is expanded first; (2, 0) and (1, 1) then get 3, and (2, 1) reached from (2, 0)
    // keeps that parent when (1, 1) offers the same cost 6. Four steps of 2.
    {"four neighbours, ties first in first out", 3, 3, {1, 1, 1, 1, 1, 1, 1, 1, 1}, 0, 0, 2, 2,
     0.5f, false, true, {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}}, 8.0f},
    // Diagonal steps cost 2 * 1.4142137 = 2.82842731 each: key 2.41421366 at (1, 1) beats the
    // 2.5 of the straight neighbours, and (2, 2) at key 2.82842731 beats every other node.
    {"diagonal, factor 1.4142137", 3, 3, {1, 1, 1, 1, 1, 1, 1, 1, 1}, 0, 0, 2, 2, 0.5f, true,
     true, {{0, 0}, {1, 1}, {2, 2}}, 5.65685463f},
    // Without the factor a diagonal step costs 2, like a straight one.
    {"diagonal, plain", 3, 3, {1, 1, 1, 1, 1, 1, 1, 1, 1}, 0, 0, 2, 2, 0.5f, true, false,
     {{0, 0}, {1, 1}, {2, 2}}, 4.0f},
    // The middle column is a wall but for its bottom cell: six steps of 2.
    {"detour around a wall", 3, 3, {1, 0, 1, 1, 0, 1, 1, 1, 1}, 0, 0, 2, 0, 0.5f, false, true,
     {{0, 0}, {0, 1}, {0, 2}, {1, 2}, {2, 2}, {2, 1}, {2, 0}}, 12.0f},
    // (2, 2) is closed in by the walls (2, 1) and (1, 2) ...
    {"goal walled in", 3, 3, {1, 1, 1, 1, 1, 0, 1, 0, 1}, 0, 0, 2, 2, 0.5f, false, true, {}, -1.0f},
    // ... but a diagonal step between two walls is allowed: 2 * 2.82842731.
    {"diagonal between walls", 3, 3, {1, 1, 1, 1, 1, 0, 1, 0, 1}, 0, 0, 2, 2, 0.5f, true, true,
     {{0, 0}, {1, 1}, {2, 2}}, 5.65685463f},
    // Weight 0. The middle cell costs 2/7 + 1 = 1.28571427, the goal 1/7 + 1 = 1.14285719, the
    // rest 2. Each product with 1.4142137 and each sum is rounded to a float: 1.81827474 +
    // 1.61624420 = 3.43451881 (without the rounding of the product: 3.43451905).
    {"diagonal steps rounded one by one", 3, 3, {7, 7, 7, 7, 2, 7, 7, 7, 1}, 0, 0, 2, 2, 0.0f, true,
     true, {{0, 0}, {1, 1}, {2, 2}}, 3.43451881f},
    {"goal is a wall", 3, 1, {1, 1, 0}, 0, 0, 2, 0, 0.5f, false, true, {}, -1.0f},
    // A wall as start cell still starts the path; both steps cost 1/1 + 1.
    {"start is a wall", 3, 1, {0, 1, 1}, 0, 0, 2, 0, 0.5f, false, true,
     {{0, 0}, {1, 0}, {2, 0}}, 4.0f},
    // Row 0 is 1 8 8 8 1 over a row of 1s. Straight on: 2 + 2 + 2 + 1.125 = 7.125; round by row 1:
    // six steps of 1.125 = 6.75. Weight 0 orders by cost and finds the round way ...
    {"weight 0: cheapest", 5, 2, {1, 8, 8, 8, 1, 1, 1, 1, 1, 1}, 0, 0, 4, 0, 0.0f, false, true,
     {{0, 0}, {0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {4, 0}}, 6.75f},
    // ... as 0.5 does (h never overestimates: every step costs more than 1) ...
    {"weight 0.5: cheapest", 5, 2, {1, 8, 8, 8, 1, 1, 1, 1, 1, 1}, 0, 0, 4, 0, 0.5f, false, true,
     {{0, 0}, {0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {4, 0}}, 6.75f},
    // ... while 1 orders by distance alone: each straight cell is one nearer the goal.
    {"weight 1: nearest first", 5, 2, {1, 8, 8, 8, 1, 1, 1, 1, 1, 1}, 0, 0, 4, 0, 1.0f, false,
     true, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}, 7.125f},
    // Weight 1, keys = h. From (3, 2): (3, 1) (key 3, cost 2) and (2, 2) (key 3, cost 1.125);
    // (3, 1) goes first and closes (2, 1) at cost 4 after queueing (2, 0) at 5.125. Then (2, 2)
    // reaches (2, 1) for 3.125: the closed node is reopened under (2, 2), and from it (2, 0),
    // still open, drops to 4.25 and takes (2, 1) as parent. On by (1, 0) 5.375, (0, 0) 6.5 and
    // (0, 1) 8.5.
    // Diagonal steps cost what straight ones do. From (1, 3): (0, 2) (key 1.857) before (1, 2)
    // (key 2.357); (0, 2) closes (0, 1) at 5/7 + 1 + 6/7 + 1 = 3.5714285 (key 2.286). (1, 2) then
    // reaches (0, 1) diagonally for the same sum: a closed node keeps its parent on a tie.
    {"closed node at equal cost", 2, 4, {6, 0, 6, 7, 5, 5, 0, 1}, 1, 3, 0, 0, 0.5f, true, false,
     {{1, 3}, {0, 2}, {0, 1}, {0, 0}}, 5.42857122f},
    {"reopened closed node", 4, 3, {1, 1, 1, 1, 8, 0, 8, 8, 1, 0, 1, 8}, 3, 2, 0, 1, 1.0f, false,
     true, {{3, 2}, {2, 2}, {2, 1}, {2, 0}, {1, 0}, {0, 0}, {0, 1}}, 8.5f},
};

void PrintTo(const GridCase& c, std::ostream* os) { *os << c.name; }

class GridCases : public ::testing::TestWithParam<GridCase> {};

TEST_P(GridCases, PathAndCost) {
  const GridCase& c = GetParam();
  // Only the ratio of the costs counts: doubled costs give the same search.
  for (double scale : {1.0, 2.0}) {
    std::vector<double> costs = c.costs;
    for (double& v : costs) v *= scale;
    AStarPlanner p;
    PathRequest r = Request(costs, c.width, c.height, c.sx, c.sy, c.gx, c.gy, c.weight);
    r.allowDiagonal = c.allowDiagonal;
    r.diagonalCostSqrt2 = c.diagonalCostSqrt2;
    ASSERT_TRUE(p.Setup(r));
    p.Start();
    EXPECT_FALSE(p.finished);
    EXPECT_TRUE(p.Search());
    EXPECT_TRUE(p.finished);
    EXPECT_EQ(PathOf(p), c.path);
    EXPECT_EQ(p.GetPathLength(), int32_t(c.path.size()));
    EXPECT_EQ(p.GetPathCost(), c.cost);
    if (!c.allowDiagonal) {
      EXPECT_EQ(CommandPath(costs, c.width, c.height, c.weight, c.sx, c.sy, c.gx, c.gy), c.path);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Grids, GridCases, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<GridCase>& info) {
                           std::string s;
                           for (const char* p = info.param.name; *p; ++p)
                             s += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return s;
                         });

TEST(Planner, DiagonalFactorIsTheFloatAboveTheNearestToRootTwo) {
  uint32_t bits = 0, nearest = 0;
  const float root = float(std::sqrt(2.0));
  std::memcpy(&bits, &kDiagonalFactor, 4);
  std::memcpy(&nearest, &root, 4);
  EXPECT_EQ(bits, 0x3FB504F4u);
  EXPECT_EQ(bits, nearest + 1);
}

// Equal costs and weight 0: the neighbours of the start all get the same key and are expanded
// in the order they were visited, (x-1, y-1), (x, y-1), (x+1, y-1), (x+1, y), (x-1, y),
// (x-1, y+1), (x, y+1), (x+1, y+1); a cell two steps away keeps as parent the first of them that
// reached it, since an equal cost never changes a parent.
TEST(Planner, NeighbourOrderDecidesAmongEqualPaths) {
  struct Goal {
    int gx, gy, mx, my;  // goal and the middle cell of its path
  };
  std::vector<double> plus(9, 1.0);
  const Goal straight[] = {{0, 0, 1, 0}, {2, 0, 1, 0}, {2, 2, 2, 1}, {0, 2, 0, 1}};
  for (const Goal& g : straight) {
    AStarPlanner p;
    ASSERT_TRUE(p.Setup(Request(plus, 3, 3, 1, 1, g.gx, g.gy, 0.0f)));
    p.Start();
    p.Search();
    EXPECT_EQ(PathOf(p), (Cells{{1, 1}, {g.mx, g.my}, {g.gx, g.gy}})) << g.gx << "," << g.gy;
  }
  std::vector<double> square(25, 1.0);
  const Goal diagonal[] = {{0, 0, 1, 1}, {1, 0, 1, 1}, {2, 0, 1, 1}, {3, 0, 2, 1}, {4, 0, 3, 1},
                           {4, 1, 3, 1}, {4, 2, 3, 1}, {4, 3, 3, 2}, {4, 4, 3, 3}, {3, 4, 2, 3},
                           {2, 4, 1, 3}, {1, 4, 1, 3}, {0, 4, 1, 3}, {0, 3, 1, 2}, {0, 2, 1, 1},
                           {0, 1, 1, 1}};
  for (const Goal& g : diagonal) {
    AStarPlanner p;
    PathRequest r = Request(square, 5, 5, 2, 2, g.gx, g.gy, 0.0f);
    r.allowDiagonal = true;
    r.diagonalCostSqrt2 = false;
    ASSERT_TRUE(p.Setup(r));
    p.Start();
    p.Search();
    EXPECT_EQ(PathOf(p), (Cells{{2, 2}, {g.mx, g.my}, {g.gx, g.gy}})) << g.gx << "," << g.gy;
    EXPECT_EQ(p.GetPathCost(), 4.0f);
  }
}

// The key is taken in double and rounded once. Costs 1 7 over 9 0, weight 0.1 (the float
// 0.100000001): (1, 0) costs 7/9 + 1 = 1.77777779, h 2, key 1.77777779 + 0.1 * 0.22222221 =
// 1.80000001, the float 1.80000007; the goal (0, 1) costs 2, key 2 - 0.1 * 2 = 1.79999999, the
// float 1.79999995. The goal is the lower and is expanded right after the start. (Rounded at
// every step both keys would be 1.79999995, and the earlier (1, 0) would go first.)
TEST(Planner, KeyIsRoundedOnceFromDouble) {
  std::vector<double> costs = {1, 7, 9, 0};
  AStarPlanner p;
  ASSERT_TRUE(p.Setup(Request(costs, 2, 2, 0, 0, 0, 1, 0.1f)));
  p.Start();
  p.Search();
  EXPECT_EQ(PathOf(p), (Cells{{0, 0}, {0, 1}}));
  EXPECT_EQ(p.CountClosedNodes(), 2);
  ASSERT_EQ(p.CountOpenNodes(), 1);
  EXPECT_EQ(p.open.At(0)->key, 1.80000007f);
}

TEST(Planner, NoPathLeavesTheReachedCellsClosed) {
  // The goal walled in: the six cells outside the walls are closed, nothing stays open.
  std::vector<double> costs = {1, 1, 1, 1, 1, 0, 1, 0, 1};
  AStarPlanner p;
  ASSERT_TRUE(p.Setup(Request(costs, 3, 3, 0, 0, 2, 2)));
  p.Start();
  EXPECT_TRUE(p.Search());
  EXPECT_EQ(p.result, nullptr);
  EXPECT_EQ(p.GetPathCost(), -1.0f);
  EXPECT_EQ(p.GetPathLength(), 0);
  EXPECT_EQ(p.CountOpenNodes(), 0);
  EXPECT_EQ(p.CountClosedNodes(), 6);
  p.Clear();
  EXPECT_EQ(p.factory.nextFree, 0);
}

TEST(Planner, ClearWindsThePoolBackForAnotherSearch) {
  // The reopening case: nine nodes taken, (3, 0) still open and eight closed.
  std::vector<double> costs = {1, 1, 1, 1, 8, 0, 8, 8, 1, 0, 1, 8};
  AStarPlanner p;
  ASSERT_TRUE(p.Setup(Request(costs, 4, 3, 3, 2, 0, 1, 1.0f)));
  EXPECT_EQ(p.factory.nodeCount, 12);
  EXPECT_EQ(p.open.capacity, 12u);
  EXPECT_EQ(p.closed.bits, 8);
  p.Start();
  p.Search();
  EXPECT_EQ(p.factory.nextFree, 9);
  EXPECT_EQ(p.CountOpenNodes(), 1);
  EXPECT_EQ(p.CountClosedNodes(), 8);
  const Cells first = PathOf(p);
  p.Clear();
  EXPECT_EQ(p.factory.nextFree, 0);
  EXPECT_EQ(p.result, nullptr);
  EXPECT_TRUE(p.finished);
  EXPECT_EQ(p.CountOpenNodes() + p.CountClosedNodes(), 0);
  p.Start();
  p.Search();
  EXPECT_EQ(PathOf(p), first);
  EXPECT_EQ(p.GetPathCost(), 8.5f);

  // A new request replaces grid, pool and tables.
  std::vector<double> line = {2, 2, 2};
  PathRequest r = Request(line, 3, 1, 2, 0, 0, 0);
  r.poolSize = 7;
  r.openCapacity = 5;
  r.hashBits = 3;
  ASSERT_TRUE(p.Setup(r));
  EXPECT_EQ(p.factory.nodeCount, 7);
  EXPECT_EQ(p.factory.nextFree, 0);
  EXPECT_EQ(p.open.capacity, 5u);
  EXPECT_EQ(p.closed.bits, 2);
  EXPECT_EQ(p.result, nullptr);
  p.Start();
  p.Search();
  EXPECT_EQ(PathOf(p), (Cells{{2, 0}, {1, 0}, {0, 0}}));
  // Destroyed while nodes are out: the pool frees them all.
}

TEST(Planner, SetupRefusals) {
  std::vector<double> costs(12, 1.0);
  struct Bad {
    int w, h, sx, sy, gx, gy;
  } bad[] = {
      {4, 3, 1, 1, 1, 1},   {4, 3, -1, 0, 3, 2}, {4, 3, 4, 0, 3, 2}, {4, 3, 0, -1, 3, 2},
      {4, 3, 0, 3, 3, 2},   {4, 3, 0, 0, -1, 2}, {4, 3, 0, 0, 4, 2}, {4, 3, 0, 0, 3, -1},
      {4, 3, 0, 0, 3, 3},   {0, 3, 0, 0, 0, 1},  {4, 0, 0, 0, 1, 0}, {-4, -3, 0, 0, 1, 0},
      {70000, 70000, 0, 0, 1, 0},  // 4.9e9 cells: no 32-bit count
      {65536, 32768, 0, 0, 1, 0},  // exactly 2^31 cells
  };
  for (const Bad& b : bad) {
    AStarPlanner p;
    EXPECT_FALSE(p.Setup(Request(costs, b.w, b.h, b.sx, b.sy, b.gx, b.gy)))
        << b.w << "x" << b.h << " " << b.sx << "," << b.sy << " -> " << b.gx << "," << b.gy;
    EXPECT_EQ(p.grid, nullptr);
    EXPECT_EQ(p.factory.nodeCount, 0);
  }
  AStarPlanner p;
  PathRequest r = Request(costs, 4, 3, 0, 0, 3, 2);
  r.costs = nullptr;
  EXPECT_FALSE(p.Setup(r));
  r = Request(costs, 4, 3, 0, 0, 3, 2);
  r.poolSize = -1;
  EXPECT_FALSE(p.Setup(r));
  r.poolSize = 0;
  r.openCapacity = -1;
  EXPECT_FALSE(p.Setup(r));

  // No positive cost (a cost too small for a float counts as 0).
  std::vector<double> walls = {0, -3, 1e-50, -0.0};
  EXPECT_FALSE(p.Setup(Request(walls, 2, 2, 0, 0, 1, 1)));
}

TEST(Planner, RefusedSetupKeepsTheLastRequest) {
  std::vector<double> costs = {1, 1, 1};
  AStarPlanner p;
  ASSERT_TRUE(p.Setup(Request(costs, 3, 1, 0, 0, 2, 0)));
  EXPECT_FALSE(p.Setup(Request(costs, 3, 1, 1, 0, 1, 0)));
  EXPECT_EQ(p.request.goalX, 2);
  p.Start();
  p.Search();
  EXPECT_EQ(p.GetPathLength(), 3);
}

TEST(Planner, WeightIsClampedIntoZeroToOne) {
  std::vector<double> costs = {1, 1};
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::pair<float, float> weights[] = {{-5.0f, 0.0f}, {7.0f, 1.0f}, {nan, 1.0f},
                                             {0.25f, 0.25f}, {-0.0f, 0.0f}};
  for (auto [given, used] : weights) {
    AStarPlanner p;
    ASSERT_TRUE(p.Setup(Request(costs, 2, 1, 0, 0, 1, 0, given)));
    EXPECT_EQ(p.request.weight, used) << given;
  }
}

// A pool smaller than the search needs ends it without a path, and every node still goes back
// to the pool.
TEST(Planner, PoolRunDryEndsWithoutAPath) {
  std::vector<double> costs(9, 1.0);
  AStarPlanner p;
  PathRequest r = Request(costs, 3, 3, 1, 1, 2, 2);
  r.poolSize = 3;  // the start has four neighbours
  ASSERT_TRUE(p.Setup(r));
  p.Start();
  EXPECT_FALSE(p.Search());
  EXPECT_TRUE(p.finished);
  EXPECT_EQ(p.result, nullptr);
  EXPECT_EQ(p.GetPathLength(), 0);
  EXPECT_EQ(p.GetPathCost(), -1.0f);
  EXPECT_EQ(p.CountOpenNodes(), 2);
  EXPECT_EQ(p.CountClosedNodes(), 1);
  p.Clear();
  EXPECT_EQ(p.factory.nextFree, 0);

  // Room for exactly what the search needs is enough.
  std::vector<double> line = {1, 1, 1, 1};
  r = Request(line, 4, 1, 0, 0, 3, 0);
  r.poolSize = 4;
  r.openCapacity = 1;
  ASSERT_TRUE(p.Setup(r));
  p.Start();
  EXPECT_TRUE(p.Search());
  EXPECT_EQ(p.GetPathLength(), 4);
}

// The same grid with two rows more below it: walls, and one cell that is not a number. No node
// ever reaches them, so the search is the same, but the planner cannot order such a grid's keys
// by a heap and searches over the sorted list itself.
std::vector<double> WithUnreachableNaN(std::vector<double> costs, int width) {
  costs.resize(costs.size() + size_t(2 * width), 0.0);
  costs[costs.size() - size_t(width)] = std::numeric_limits<double>::quiet_NaN();
  return costs;
}

struct OpenListCase {
  const char* name;
  int width, height;
  std::vector<double> costs;
  int sx, sy, gx, gy;
  float weight;
  int32_t openCapacity;
  Cells path;
  float cost;
  int32_t open, closed, taken;
};

// A node that finds the open list full is left out and the search goes on; every node stays
// accounted for.
TEST(Planner, FullOpenListLeavesANodeOutAndTheSearchGoesOn) {
  const OpenListCase cases[] = {
      // Every cell costs 2, keys (g + h) / 2. From (1, 1): (1, 0) 2.5, (2, 1) 1.5, (0, 1) 2.5 fill
      // the three slots and (1, 2) is left out (its node goes back to the pool). (2, 1) then
      // queues (2, 0) at 3 and leaves (2, 2) out; (1, 0) queues (0, 0) at 4; (0, 1) queues (0, 2)
      // at 3; (2, 0) finds nothing new; (0, 2) reaches (1, 2) again (3.5), which reaches (2, 2)
      // (4); (0, 0), queued before it at 4, goes first. Four steps round: 8 instead of 4.
      {"new nodes left out", 3, 3, {1, 1, 1, 1, 1, 1, 1, 1, 1}, 1, 1, 2, 2, 0.5f, 3,
       {{1, 1}, {0, 1}, {0, 2}, {1, 2}, {2, 2}}, 8.0f, 0, 9, 9},
      // Costs 2 and 1.125, weight 1: keys are h. Two slots. (2, 1) (cost 2) queues (1, 1) at
      // 3.125 and leaves the goal out; (1, 1) queues (0, 1) and leaves (1, 2) out; (1, 0) queues
      // (0, 0) and then reaches (1, 1) for 2.25, but with (0, 1) and (0, 0) open there is no
      // room to reopen it: it stays closed at 3.125 under (2, 1), and the path runs on from
      // there: 2 + 1.125 + 1.125 + 2 + 1.125 + 1.125.
      {"closed node not reopened", 3, 3, {8, 1, 1, 1, 1, 8, 8, 1, 1}, 2, 0, 2, 2, 1.0f, 2,
       {{2, 0}, {2, 1}, {1, 1}, {0, 1}, {0, 2}, {1, 2}, {2, 2}}, 8.5f, 1, 8, 9},
  };
  for (const OpenListCase& c : cases) {
    for (bool sorted : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (sorted ? ", sorted list" : ", heap"));
      const std::vector<double> costs = sorted ? WithUnreachableNaN(c.costs, c.width) : c.costs;
      AStarPlanner p;
      PathRequest r = Request(costs, c.width, c.height + (sorted ? 2 : 0), c.sx, c.sy, c.gx, c.gy,
                              c.weight);
      r.openCapacity = c.openCapacity;
      ASSERT_TRUE(p.Setup(r));
      p.Start();
      EXPECT_TRUE(p.Search());
      EXPECT_TRUE(p.finished);
      EXPECT_EQ(PathOf(p), c.path);
      EXPECT_EQ(p.GetPathCost(), c.cost);
      EXPECT_EQ(p.CountOpenNodes(), c.open);
      EXPECT_EQ(p.CountClosedNodes(), c.closed);
      EXPECT_EQ(p.factory.nextFree, c.taken);
      const Node* middle = NodeHashTable::Cursor(&p.closed).Find(1, 1);
      ASSERT_NE(middle, nullptr);
      if (c.weight == 1.0f) {  // the closed node kept its cost and parent
        EXPECT_EQ(middle->cost, 3.125f);
        EXPECT_EQ(middle->parent->x, 2);
        EXPECT_EQ(middle->parent->y, 1);
      }
      p.Clear();
      EXPECT_EQ(p.factory.nextFree, 0);
    }
  }
}

TEST(Planner, StartWithoutSetupFindsNothing) {
  AStarPlanner p;
  p.Start();
  EXPECT_TRUE(p.Search());
  EXPECT_EQ(p.result, nullptr);
  EXPECT_EQ(p.CountOpenNodes(), 0);
}

// Dijkstra over the same normalised costs, each step's sum rounded to a float as the planner
// does: float addition is monotone, so both find the same cheapest float sum.
float ReferenceCost(const std::vector<float>& grid, int w, int h, int sx, int sy, int gx, int gy) {
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<float> best(grid.size(), inf);
  using Entry = std::pair<float, int>;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> queue;
  best[size_t(sy * w + sx)] = 0.0f;
  queue.push({0.0f, sy * w + sx});
  while (!queue.empty()) {
    auto [g, cell] = queue.top();
    queue.pop();
    if (g > best[size_t(cell)]) continue;
    if (cell == gy * w + gx) return g;
    const int x = cell % w, y = cell / w;
    const int dx[] = {0, 1, -1, 0}, dy[] = {-1, 0, 0, 1};
    for (int k = 0; k < 4; ++k) {
      const int nx = x + dx[k], ny = y + dy[k];
      if (nx < 0 || nx >= w || ny < 0 || ny >= h) continue;
      const float v = grid[size_t(ny * w + nx)];
      if (v < 0.0f) continue;
      const float ng = g + v;
      if (ng < best[size_t(ny * w + nx)]) {
        best[size_t(ny * w + nx)] = ng;
        queue.push({ng, ny * w + nx});
      }
    }
  }
  return -1.0f;
}

TEST(Planner, WeightZeroFindsTheCheapestPathOnRandomGrids) {
  std::mt19937 rng(2024);
  int found = 0;
  for (int round = 0; round < 200; ++round) {
    const int w = 1 + int(rng() % 64), h = 2 + int(rng() % 63);
    const int wallPercent = int(rng() % 45);
    std::vector<double> costs(size_t(w * h));
    for (double& c : costs) {
      const int roll = int(rng() % 100);
      c = roll < wallPercent ? -double(rng() % 3) : 0.001 + double(rng() % 100000) / 1000.0;
    }
    std::vector<float> grid(costs.size());
    float max = 0.0f;
    for (double c : costs) max = std::max(max, float(c));
    for (size_t i = 0; i < costs.size(); ++i)
      grid[i] = float(costs[i]) > 0.0f ? float(double(float(costs[i])) / max + 1.0) : -1.0f;
    const int sx = int(rng() % w), sy = int(rng() % h);
    int gx = int(rng() % w), gy = int(rng() % h);
    if (gx == sx && gy == sy) gy = (gy + 1) % h;

    AStarPlanner p;
    PathRequest r = Request(costs, w, h, sx, sy, gx, gy, 0.0f);
    r.diagonalCostSqrt2 = round % 2 == 0;  // without diagonal steps the factor changes nothing
    if (max <= 0.0f) {
      EXPECT_FALSE(p.Setup(r));
      continue;
    }
    ASSERT_TRUE(p.Setup(r));
    p.Start();
    ASSERT_TRUE(p.Search());
    const float expected = ReferenceCost(grid, w, h, sx, sy, gx, gy);
    ASSERT_EQ(p.GetPathCost(), expected) << "round " << round;
    const Cells cells = CommandPath(costs, w, h, 0.0, sx, sy, gx, gy);
    ASSERT_EQ(cells, PathOf(p)) << "round " << round;
    if (expected < 0.0f) continue;
    ++found;
    ASSERT_EQ(cells.front(), std::make_pair(sx, sy));
    ASSERT_EQ(cells.back(), std::make_pair(gx, gy));
    float sum = 0.0f;
    for (size_t i = 1; i < cells.size(); ++i) {
      const auto [x0, y0] = cells[i - 1];
      const auto [x1, y1] = cells[i];
      ASSERT_EQ(std::abs(x1 - x0) + std::abs(y1 - y0), 1) << "round " << round;
      const float v = grid[size_t(y1 * w + x1)];
      ASSERT_GT(v, 0.0f) << "round " << round;
      sum += v;
    }
    EXPECT_EQ(sum, expected) << "round " << round;
  }
  EXPECT_GT(found, 100);  // most grids have a path
}

}  // namespace
