/*
 * Tests FindGridPath against small cost grids. Cells costing zero or less, once converted to
 * float, are walls. The result is written as a [n][2] array that runs from the start to the goal,
 * with the x of each row in column 0 and its y in column 1. Each test checks the returned cell
 * count and what happens to the output array: on a refusal an int path is left as it was and a
 * double path is emptied to [0][2], while "no path" empties both. The fixture checks that neither
 * outcome sets the error state.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <limits>
#include <utility>
#include <vector>

#include "core/error_state.h"
#include "pathfind/path_command.h"

namespace {

using Cells = std::vector<std::pair<int, int>>;

// A cost array dimensioned [width][height] from costs given row by row.
template <typename T>
RtArray<T> Costs(int width, int height, std::initializer_list<double> rows) {
  // Value i goes to x = i % width, y = i / width; with width 4, the sixth value (i = 5) lands at
  // (1, 1).
  RtArray<T> a;
  a.Allocate(width, height, 0, 0);
  int i = 0;
  for (double v : rows) {
    a.At(i % width, i / width, 0, 0) = T(v);
    ++i;
  }
  return a;
}

template <typename T>
Cells Rows(RtArray<T>& path) {
  // Row i of the path becomes the pair (x, y), read from columns 0 and 1.
  Cells cells;
  for (int32_t i = 0; i < path.Extent(0); ++i)
    cells.push_back({int(path.At(i, 0, 0, 0)), int(path.At(i, 1, 0, 0))});
  return cells;
}

class PathCommand : public ::testing::Test {
 protected:
  // The error state is cleared before each test, and TearDown expects it to still be 0, so even
  // refused calls must not raise an error.
  void SetUp() override { ClearError(); }
  void TearDown() override { EXPECT_EQ(GetErrorCode(), 0); }
};

TEST_F(PathCommand, RowsOfColumnAndRowFromStartToGoal) {
  // Only the top row and the right column are open: the path is forced.
  const auto rows = {1.0, 1.0, 1.0, 1.0,
                     0.0, 0.0, 0.0, 1.0};
  const Cells expected = {{3, 1}, {3, 0}, {2, 0}, {1, 0}, {0, 0}};
  RtArray<double> costs = Costs<double>(4, 2, rows);
  RtArray<int32_t> path;
  // The start (3, 1) lies under the only open cell of the bottom row, so the route is up and then
  // left along the top: 5 cells.
  ASSERT_EQ(FindGridPath(costs, path, 0.5, 3, 1, 0, 0), 5);
  EXPECT_EQ(path.Extent(0), 5);
  EXPECT_EQ(path.Extent(1), 2);
  // The output is reshaped to a two-dimensional [5][2] array.
  EXPECT_EQ(path.ndims, 2);
  // Column 0 holds the x of every row, column 1 (one whole column further) the y.
  const int32_t xs[] = {3, 3, 2, 1, 0}, ys[] = {1, 0, 0, 0, 0};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(path.data[i], xs[i]);
    EXPECT_EQ(path.data[5 + i], ys[i]);
  }

  RtArray<double> asDoubles;
  ASSERT_EQ(FindGridPath(costs, asDoubles, 0.5, 3, 1, 0, 0), 5);
  EXPECT_EQ(asDoubles.Extent(1), 2);
  EXPECT_EQ(Rows(asDoubles), expected);

  RtArray<int32_t> intCosts = Costs<int32_t>(4, 2, rows);
  RtArray<int32_t> fromInts;
  ASSERT_EQ(FindGridPath(intCosts, fromInts, 0.5, 3, 1, 0, 0), 5);
  EXPECT_EQ(Rows(fromInts), expected);

  // Two neighbours: two rows, the start first.
  ASSERT_EQ(FindGridPath(costs, path, 0.5, 1, 0, 0, 0), 2);
  // Returns 2 cells, so start and goal are both included.
  EXPECT_EQ(Rows(path), (Cells{{1, 0}, {0, 0}}));
}

TEST_F(PathCommand, IntCostsGiveTheSamePathsAsDoubles) {
  // 5 x 4 with walls and mixed costs; the int array holds the same values.
  const auto rows = {3.0, 1.0, 7.0, 1.0, 2.0,
                     1.0, 0.0, 9.0, 0.0, 1.0,
                     4.0, 1.0, 1.0, 5.0, 1.0,
                     1.0, 8.0, 0.0, 1.0, 6.0};
  RtArray<double> d = Costs<double>(5, 4, rows);
  RtArray<int32_t> i = Costs<int32_t>(5, 4, rows);
  // All values are whole numbers, so the int and double grids turn into the same floats and must
  // give identical paths for every weight.
  for (double weight : {0.0, 0.3, 0.5, 1.0}) {
    RtArray<int32_t> a, b;
    const int32_t n = FindGridPath(d, a, weight, 0, 0, 4, 3);
    EXPECT_GT(n, 0);
    EXPECT_EQ(FindGridPath(i, b, weight, 0, 0, 4, 3), n);
    EXPECT_EQ(Rows(a), Rows(b)) << weight;
  }
}

TEST_F(PathCommand, RefusalsLeaveTheIntPathAndEmptyTheDoublePath) {
  RtArray<double> costs = Costs<double>(3, 2, {1, 1, 1, 1, 1, 1});
  // Every value is zero or less once converted to float (1e-60 becomes 0), so the whole grid is
  // walls.
  RtArray<double> walls = Costs<double>(3, 2, {0, -1, 0, -2, 1e-60, 0});
  RtArray<double> line;
  // A one-dimensional array: it has no second dimension to hold a grid.
  line.Allocate(6, 0, 0, 0);
  for (int k = 0; k < 6; ++k) line.At(k) = 1.0;
  // A header promising more cells than its storage holds, and sizes whose product needs 64 bits.
  RtArray<double> short1 = Costs<double>(3, 2, {1, 1, 1, 1, 1, 1});
  // The header claims 3 × 1000 cells while the storage holds 6.
  short1.dim2 = 1000;
  RtArray<double> huge = Costs<double>(3, 2, {1, 1, 1, 1, 1, 1});
  // 70000 × 70000 = 4.9e9 cells, more than an int32 can count.
  huge.dim1 = 70000;
  huge.dim2 = 70000;
  struct Bad {
    RtArray<double>* costs;
    int sx, sy, gx, gy;
  } bad[] = {
      {&costs, 1, 1, 1, 1},  {&costs, -1, 0, 2, 1}, {&costs, 3, 0, 2, 1}, {&costs, 0, -1, 2, 1},
      {&costs, 0, 2, 2, 1},  {&costs, 0, 0, -1, 1}, {&costs, 0, 0, 3, 1}, {&costs, 0, 0, 2, -1},
      {&costs, 0, 0, 2, 2},  {&walls, 0, 0, 2, 1},  {&line, 0, 0, 2, 0},  {&short1, 0, 0, 2, 1},
      {&huge, 0, 0, 2, 1},
  };
  for (const Bad& b : bad) {
    RtArray<int32_t> path;
    path.Allocate(2, 2, 0, 0);
    // A marker value that shows whether a refused call wrote into the int path.
    path.At(1, 1, 0, 0) = 42;
    int32_t* storage = path.data;
    EXPECT_EQ(FindGridPath(*b.costs, path, 0.5, b.sx, b.sy, b.gx, b.gy), 0);
    EXPECT_EQ(path.data, storage);
    EXPECT_EQ(path.Extent(0), 2);
    EXPECT_EQ(path.At(1, 1, 0, 0), 42);

    RtArray<double> rows;
    rows.Allocate(2, 2, 0, 0);
    EXPECT_EQ(FindGridPath(*b.costs, rows, 0.5, b.sx, b.sy, b.gx, b.gy), 0);
    // The double path is emptied to [0][2] instead of being left alone.
    EXPECT_EQ(rows.Extent(0), 0);
    EXPECT_EQ(rows.Extent(1), 2);
  }
  // The headers are restored to what their storage really holds before the arrays are destroyed.
  short1.dim2 = 2;
  huge.dim1 = 3;
  huge.dim2 = 2;

  // The int overload refuses the same way.
  RtArray<int32_t> intCosts = Costs<int32_t>(3, 2, {1, 1, 1, 1, 1, 1});
  RtArray<int32_t> path;
  path.Allocate(1, 2, 0, 0);
  // Start equal to goal is refused with int costs too, and the path keeps its single row.
  EXPECT_EQ(FindGridPath(intCosts, path, 0.5, 0, 0, 0, 0), 0);
  EXPECT_EQ(path.Extent(0), 1);
  intCosts.dim2 = 5000;
  EXPECT_EQ(FindGridPath(intCosts, path, 0.5, 0, 0, 2, 1), 0);
  EXPECT_EQ(path.Extent(0), 1);
  intCosts.dim2 = 2;
}

TEST_F(PathCommand, NoPathEmptiesThePathArray) {
  // The goal (2, 0) is a wall.
  RtArray<double> costs = Costs<double>(3, 2, {1, 1, 0, 1, 1, 1});
  RtArray<int32_t> path;
  path.Allocate(3, 2, 0, 0);
  EXPECT_EQ(FindGridPath(costs, path, 0.5, 0, 0, 2, 0), 0);
  // Unlike a refusal, an int path is emptied completely to [0][0] when no path exists.
  EXPECT_EQ(path.Extent(0), 0);
  EXPECT_EQ(path.Extent(1), 0);
  EXPECT_EQ(path.total, 0);
  RtArray<double> rows;
  EXPECT_EQ(FindGridPath(costs, rows, 0.5, 0, 0, 2, 0), 0);
  EXPECT_EQ(rows.Extent(0), 0);
  EXPECT_EQ(rows.Extent(1), 2);
}

TEST_F(PathCommand, WeightOutsideZeroToOneIsClamped) {
  // Straight on through the 8s is nearest, round by the bottom row cheapest.
  RtArray<double> costs = Costs<double>(5, 2, {1, 8, 8, 8, 1, 1, 1, 1, 1, 1});
  const Cells cheapest = {{0, 0}, {0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {4, 0}};
  const Cells nearest = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}};
  const std::pair<double, Cells> cases[] = {
      {-5.0, cheapest}, {0.0, cheapest}, {7.0, nearest}, {1.0, nearest},
      {std::numeric_limits<double>::quiet_NaN(), nearest}};
  for (const auto& [weight, cells] : cases) {
    RtArray<int32_t> path;
    FindGridPath(costs, path, weight, 0, 0, 4, 0);
    EXPECT_EQ(Rows(path), cells) << weight;
  }
}

TEST_F(PathCommand, CostsAreComparedAsFloats) {
  // 1e-50 is positive as a double but 0 as a float: a wall.
  RtArray<double> costs = Costs<double>(3, 2, {1, 1e-50, 1, 1, 1, 1});
  RtArray<int32_t> path;
  EXPECT_EQ(FindGridPath(costs, path, 0.5, 0, 0, 2, 0), 5);
  // The path goes around the wall at (1, 0) through the bottom row.
  EXPECT_EQ(Rows(path), (Cells{{0, 0}, {0, 1}, {1, 1}, {2, 1}, {2, 0}}));
}

TEST_F(PathCommand, OnlyTheFirstLayerOfADeeperArrayCounts) {
  // Layer 0 is open, layer 1 all walls.
  RtArray<int32_t> costs;
  // A [3][1][2] array: layer 1 is never written, so its cells stay 0, which makes them walls.
  costs.Allocate(3, 1, 2, 0);
  for (int x = 0; x < 3; ++x) costs.At(x, 0, 0, 0) = 1;
  RtArray<int32_t> path;
  EXPECT_EQ(FindGridPath(costs, path, 0.5, 0, 0, 2, 0), 3);
  RtArray<double> deep;
  deep.Allocate(2, 2, 3, 0);
  for (int k = 0; k < 4; ++k) deep.data[k] = 1.0;
  // Of the 2 × 2 × 3 values, only the first four (layer 0) are open. Three cells from (0, 0) to
  // (1, 1) means the path takes only side steps, not diagonals.
  EXPECT_EQ(FindGridPath(deep, path, 0.5, 0, 0, 1, 1), 3);
}

}  // namespace
