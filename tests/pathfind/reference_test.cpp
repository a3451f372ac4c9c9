// The planner and the path command against the reference copy of the earlier planner, on random
// grids of many sizes, cost patterns, weights and neighbour modes: the same path, the same float
// cost, the same open list (order, keys and costs) and the same closed table, chain by chain.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "pathfind/path_command.h"
#include "pathfind/planner.h"
#include "reference_search.h"

namespace {

uint32_t Bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

// One node as a caller sees it: its cell, its parent's cell, its cost and its key (not for the
// start node, whose key is never set).
struct NodeView {
  int x, y, px, py;
  uint32_t cost, key;
  bool operator==(const NodeView& o) const {
    return x == o.x && y == o.y && px == o.px && py == o.py && cost == o.cost && key == o.key;
  }
};

template <typename N>
NodeView View(const N* n) {
  const bool start = !n->parent;
  return {n->x,       n->y, start ? -1 : n->parent->x, start ? -1 : n->parent->y, Bits(n->cost),
          start ? 0u : Bits(n->key)};
}

struct Outcome {
  bool setup = false, searched = false, finished = false;
  std::vector<std::pair<int, int>> path;
  uint32_t cost = 0;
  int32_t length = 0, open = 0, closed = 0, taken = 0;
  std::vector<NodeView> openList, closedWalk;  // front to back; buckets in cursor order

  bool operator==(const Outcome& o) const {
    return setup == o.setup && searched == o.searched && finished == o.finished &&
           path == o.path && cost == o.cost && length == o.length && open == o.open &&
           closed == o.closed && taken == o.taken && openList == o.openList &&
           closedWalk == o.closedWalk;
  }
};

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  os << "setup " << o.setup << " searched " << o.searched << " path " << o.path.size()
     << " cost " << std::hex << o.cost << std::dec << " open " << o.open << " closed " << o.closed
     << " taken " << o.taken << " finished " << o.finished;
  return os;
}

template <typename P>
Outcome Observe(P& p, bool searched) {
  Outcome o;
  o.setup = true;
  o.searched = searched;
  o.finished = p.finished;
  for (auto* n = p.result; n; n = n->parent) o.path.insert(o.path.begin(), {n->x, n->y});
  o.cost = Bits(p.GetPathCost());
  o.length = p.GetPathLength();
  o.open = p.CountOpenNodes();
  o.closed = p.CountClosedNodes();
  o.taken = p.factory.nextFree;
  for (uint32_t i = 0; i < p.open.Size(); ++i) o.openList.push_back(View(p.open.At(i)));
  typename decltype(p.closed)::Cursor c(&p.closed);
  for (auto* n = c.First(); n; n = c.Next()) o.closedWalk.push_back(View(n));
  return o;
}

// Setup, Start, Search; then Clear and the same search once more, which must repeat itself.
template <typename P, typename R>
Outcome RunSearch(P& p, const R& r, bool twice) {
  if (!p.Setup(r)) return Outcome{};
  p.Start();
  bool searched = p.Search();
  Outcome first = Observe(p, searched);
  if (twice) {
    p.Clear();
    EXPECT_EQ(p.factory.nextFree, 0);
    p.Start();
    searched = p.Search();
    EXPECT_EQ(Observe(p, searched), first);
  }
  return first;
}

struct Case {
  int width, height;
  std::vector<double> costs;
  int sx, sy, gx, gy;
  float weight;
  bool allowDiagonal, diagonalCostSqrt2;
  int32_t poolSize, hashBits;
  std::string text;
};

// Cost patterns: few distinct values make many equal keys, which the tie order decides.
std::vector<double> MakeCosts(std::mt19937& rng, int cells, int pattern) {
  std::vector<double> c(size_t(cells), 1.0);
  const int walls = int(rng() % 50);
  for (double& v : c) {
    const bool wall = int(rng() % 100) < walls;
    switch (pattern) {
      case 0:  // all equal
        v = wall ? 0.0 : 3.0;
        break;
      case 1:  // a few small integers
        v = wall ? -double(rng() % 2) : double(1 + rng() % 3);
        break;
      case 2:  // 1 to 8: normalised costs that add up exactly
        v = wall ? 0.0 : double(1 + rng() % 8);
        break;
      case 3:  // any positive double
        v = wall ? -1.5 : 1e-3 + double(rng() % 1000000) / 997.0;
        break;
      default:  // wide range, some too small for a float
        v = wall ? 1e-50 : std::ldexp(1.0 + double(rng() % 1000) / 1000.0, int(rng() % 40) - 20);
        break;
    }
  }
  return c;
}

Case MakeCase(std::mt19937& rng, int round) {
  static const int kSides[][2] = {{2, 1},  {1, 5},   {3, 3},   {4, 7},  {8, 8},  {13, 5},
                                  {16, 16}, {17, 31}, {32, 32}, {40, 3}, {1, 90}, {64, 64},
                                  {50, 70}, {100, 100}, {127, 33}, {200, 4}};
  Case c;
  const auto& side = kSides[rng() % (sizeof kSides / sizeof kSides[0])];
  c.width = side[0];
  c.height = side[1];
  const int cells = c.width * c.height;
  const int pattern = int(rng() % 5);
  c.costs = MakeCosts(rng, cells, pattern);
  c.sx = int(rng() % c.width);
  c.sy = int(rng() % c.height);
  if (rng() % 3 == 0) {  // corner to corner, the long way
    c.sx = c.sy = 0;
    c.gx = c.width - 1;
    c.gy = c.height - 1;
  } else {
    c.gx = int(rng() % c.width);
    c.gy = int(rng() % c.height);
  }
  if (c.gx == c.sx && c.gy == c.sy) c.gx = (c.gx + 1) % c.width, c.gy = (c.gy + 1) % c.height;
  static const float kWeights[] = {0.0f, 0.1f, 0.25f, 0.5f, 0.5f, 0.75f, 0.9f, 1.0f, -1.0f, 3.0f};
  c.weight = round % 7 == 6 ? float(rng() % 1000) / 999.0f : kWeights[rng() % 10];
  const int mode = int(rng() % 3);
  c.allowDiagonal = mode != 0;
  c.diagonalCostSqrt2 = mode != 2;
  static const int32_t kBits[] = {8, 8, 8, 0, 3, 12, 14, 15};
  c.hashBits = kBits[rng() % 8];
  if (cells > 300 && c.hashBits < 8) c.hashBits = 8;  // one long chain makes the reference slow
  c.poolSize = rng() % 8 == 0 ? int32_t(1 + rng() % uint32_t(cells)) : 0;
  std::ostringstream os;
  os << "round " << round << ": " << c.width << "x" << c.height << " pattern " << pattern << " ("
     << c.sx << "," << c.sy << ")->(" << c.gx << "," << c.gy << ") weight " << c.weight
     << " mode " << mode << " bits " << c.hashBits << " pool " << c.poolSize;
  c.text = os.str();
  return c;
}

template <typename R>
R RequestOf(const Case& c) {
  R r{};
  r.startX = c.sx;
  r.startY = c.sy;
  r.goalX = c.gx;
  r.goalY = c.gy;
  r.diagonalCostSqrt2 = c.diagonalCostSqrt2;
  r.allowDiagonal = c.allowDiagonal;
  r.poolSize = c.poolSize;
  r.hashBits = c.hashBits;
  r.weight = c.weight;
  r.width = c.width;
  r.height = c.height;
  r.costs = c.costs.data();
  return r;
}

TEST(ReferenceSearch, PlannerMatchesOnRandomGrids) {
  std::mt19937 rng(38);
  AStarPlanner reused;  // set up again for every grid
  int paths = 0;
  for (int round = 0; round < 400; ++round) {
    const Case c = MakeCase(rng, round);
    SCOPED_TRACE(c.text);
    reference::AStarPlanner ref;
    const Outcome expected = RunSearch(ref, RequestOf<reference::PathRequest>(c), false);
    AStarPlanner fresh;
    ASSERT_EQ(RunSearch(fresh, RequestOf<PathRequest>(c), round % 4 == 0), expected);
    ASSERT_EQ(RunSearch(reused, RequestOf<PathRequest>(c), false), expected);
    if (!expected.path.empty()) ++paths;
  }
  EXPECT_GT(paths, 200);
}

// The command's path against the reference planner with the command's request; the planner run
// with what the command asks for instead (a pool and an open list of one more than the passable
// cells) must match the reference in everything else too.
TEST(ReferenceSearch, CommandMatchesOnRandomGrids) {
  std::mt19937 rng(3838);
  int paths = 0;
  for (int round = 0; round < 300; ++round) {
    Case c = MakeCase(rng, round);
    c.allowDiagonal = false;
    c.diagonalCostSqrt2 = true;
    c.poolSize = 0;
    c.hashBits = 8;
    SCOPED_TRACE(c.text);
    const double weight = round % 5 == 0 ? std::numeric_limits<double>::quiet_NaN() : c.weight;
    c.weight = std::isnan(weight) ? 1.0f : float(std::fmax(0.0, std::fmin(weight, 1.0)));

    reference::AStarPlanner ref;
    const Outcome expected = RunSearch(ref, RequestOf<reference::PathRequest>(c), false);
    int32_t passable = 0;
    for (double v : c.costs) passable += !(float(v) <= 0.0f);
    PathRequest r = RequestOf<PathRequest>(c);
    if (passable < c.width * c.height) r.poolSize = r.openCapacity = passable + 1;
    AStarPlanner planner;
    ASSERT_EQ(RunSearch(planner, r, false), expected);

    RtArray<double> costs;
    costs.Allocate(c.width, c.height, 0, 0);
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) costs.At(x, y, 0, 0) = c.costs[size_t(y * c.width + x)];
    RtArray<int32_t> path;
    const int32_t n = FindGridPath(costs, path, weight, c.sx, c.sy, c.gx, c.gy);
    ASSERT_EQ(n, int32_t(expected.path.size()));
    std::vector<std::pair<int, int>> rows;
    for (int32_t i = 0; i < n; ++i) rows.push_back({path.At(i, 0, 0, 0), path.At(i, 1, 0, 0)});
    ASSERT_EQ(rows, expected.path);
    if (n) ++paths;
  }
  EXPECT_GT(paths, 150);
}

// A few larger grids with long open lists: few distinct costs, so many keys tie.
TEST(ReferenceSearch, PlannerMatchesOnLargerGrids) {
  std::mt19937 rng(256);
  const struct {
    int side, pattern;
    float weight;
    bool diagonal;
  } grids[] = {{256, 1, 0.5f, false}, {200, 2, 0.7f, true}, {180, 0, 0.0f, true}};
  for (const auto& g : grids) {
    Case c;
    c.width = c.height = g.side;
    c.costs = MakeCosts(rng, g.side * g.side, g.pattern);
    c.costs.front() = c.costs.back() = 1.0;
    c.sx = c.sy = 0;
    c.gx = c.gy = g.side - 1;
    c.weight = g.weight;
    c.allowDiagonal = c.diagonalCostSqrt2 = g.diagonal;
    c.poolSize = 0;
    c.hashBits = 8;
    SCOPED_TRACE(g.side);
    reference::AStarPlanner ref;
    const Outcome expected = RunSearch(ref, RequestOf<reference::PathRequest>(c), false);
    AStarPlanner p;
    ASSERT_EQ(RunSearch(p, RequestOf<PathRequest>(c), false), expected);
  }
}

// Costs a float cannot order: a NaN cell is passable at a NaN cost, and a cost above the float
// range makes the largest cost infinite, every finite cell 1 and itself NaN.
TEST(ReferenceSearch, PlannerMatchesWithCostsThatAreNotNumbers) {
  std::mt19937 rng(99);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (int round = 0; round < 60; ++round) {
    Case c = MakeCase(rng, round);
    for (double& v : c.costs)
      if (rng() % 10 == 0) v = round % 2 ? nan : 1e300;
    SCOPED_TRACE(c.text);
    reference::AStarPlanner ref;
    const Outcome expected = RunSearch(ref, RequestOf<reference::PathRequest>(c), false);
    AStarPlanner planner;
    ASSERT_EQ(RunSearch(planner, RequestOf<PathRequest>(c), true), expected);
  }
}

// The same search over the sorted list itself: the grid gets two rows more, walls and one cell
// that is not a number, which no node reaches but which keeps the planner from ordering by a
// heap. Open lists and pools too small for the search must give the same results both ways.
TEST(ReferenceSearch, HeapAndSortedListAgreeWhenTheOpenListFills) {
  std::mt19937 rng(77);
  int leftOut = 0;
  for (int round = 0; round < 300; ++round) {
    Case c = MakeCase(rng, round);
    const int cells = c.width * c.height;
    const int32_t open = int32_t(1 + rng() % uint32_t(std::min(cells, 24)));
    if (rng() % 4 == 0) c.poolSize = int32_t(1 + rng() % uint32_t(cells));
    SCOPED_TRACE(c.text + " open " + std::to_string(open));
    PathRequest r = RequestOf<PathRequest>(c);
    r.openCapacity = open;
    AStarPlanner heap;
    const Outcome expected = RunSearch(heap, r, round % 3 == 0);

    Case sorted = c;
    sorted.costs.resize(size_t(cells + 2 * c.width), 0.0);
    sorted.costs[size_t(cells + c.width)] = std::numeric_limits<double>::quiet_NaN();
    PathRequest rs = RequestOf<PathRequest>(sorted);
    rs.height = c.height + 2;
    rs.openCapacity = open;
    AStarPlanner list;
    ASSERT_EQ(RunSearch(list, rs, round % 3 == 0), expected);

    r.openCapacity = 0;
    AStarPlanner roomy;
    const Outcome unlimited = RunSearch(roomy, r, false);
    if (!expected.path.empty() && !(unlimited == expected)) ++leftOut;
  }
  EXPECT_GT(leftOut, 50);  // goals found although the full open list changed the search
}

// Insertion numbers numbered again from 0 keep the order of the open list.
TEST(ReferenceSearch, NumberingAgainKeepsTheOrder) {
  std::mt19937 rng(5);
  for (int round = 0; round < 100; ++round) {
    const Case c = MakeCase(rng, round);
    if (c.width * c.height > 2000) continue;  // numbering again at every insertion is slow
    SCOPED_TRACE(c.text);
    reference::AStarPlanner ref;
    const Outcome expected = RunSearch(ref, RequestOf<reference::PathRequest>(c), false);
    AStarPlanner p;
    p.heap.renumberAt = 1 + rng() % 40;
    ASSERT_EQ(RunSearch(p, RequestOf<PathRequest>(c), false), expected);
  }
}

// Calls outside the order construct, Setup, Start, Search, Clear: Start again without Clear,
// Search twice, Start twice. The planner goes on from what its lists hold, as before.
TEST(ReferenceSearch, CallsOutsideTheUsualOrderMatch) {
  std::mt19937 rng(11);
  for (int round = 0; round < 120; ++round) {
    const Case c = MakeCase(rng, round);
    SCOPED_TRACE(c.text);
    reference::AStarPlanner ref;
    AStarPlanner p;
    if (!ref.Setup(RequestOf<reference::PathRequest>(c))) continue;
    ASSERT_TRUE(p.Setup(RequestOf<PathRequest>(c)));
    const int order = round % 3;
    for (int step = 0; step < 3; ++step) {
      const bool start = order == 0 || (order == 1 && step == 0) || (order == 2 && step < 2);
      if (start) {
        ref.Start();
        p.Start();
      }
      if (order == 2 && step == 0) continue;  // two Starts, then Search
      const bool a = ref.Search(), b = p.Search();
      ASSERT_EQ(Observe(p, b), Observe(ref, a)) << "step " << step;
    }
  }
}

}  // namespace
