// The path command against a textbook A* over a binary heap (std::priority_queue), corner to
// corner on the same grids in one run: 256 x 256 and 1024 x 1024 with 30% walls and costs 1 to 8,
// and 4096 x 4096 without walls and costs 1 to 4, all at weight 0.5. Both take the program's cost
// array, normalise it the same way and return the path; before anything is timed, both paths are
// checked to be paths of the grid and to cost the same (a case whose searches disagree reports an
// error instead of times).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <queue>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "pathfind/path_command.h"
#include "pathfind/planner.h"

namespace {

constexpr double kWeight = 0.5;  // keys (g + h) / 2: the order of g + h

struct GridCase {
  int side;
  int wallPercent;
  int maxCost;  // cells cost 1 to maxCost: normalised costs in steps of 1 / maxCost add up exactly
  uint32_t seed = 0;  // the first seed from 1 on whose corners are joined
  RtArray<double> costs;
};

GridCase g_cases[] = {{256, 30, 8, 0, {}}, {1024, 30, 8, 0, {}}, {4096, 0, 4, 0, {}}};

RtArray<double> MakeGrid(const GridCase& c, uint32_t seed) {
  std::mt19937 rng(seed);
  RtArray<double> costs;
  costs.Allocate(c.side, c.side, 0, 0);
  for (int y = 0; y < c.side; ++y)
    for (int x = 0; x < c.side; ++x)
      costs.At(x, y, 0, 0) =
          int(rng() % 100) < c.wallPercent ? 0.0 : double(1 + rng() % uint32_t(c.maxCost));
  costs.At(0, 0, 0, 0) = 1.0;
  costs.At(c.side - 1, c.side - 1, 0, 0) = double(c.maxCost);
  return costs;
}

struct Textbook {
  std::vector<int> path;  // cell indices, start first
  float cost = -1.0f;
  int expanded = 0;
};

// A* as the textbook has it: f = g + h with the Manhattan h, a binary heap with stale entries
// skipped, g and parent per cell.
void TextbookAStar(const RtArray<double>& costs, int sx, int sy, int gx, int gy, Textbook& out) {
  const int w = costs.Extent(0), h = costs.Extent(1), n = w * h;
  std::vector<float> grid(static_cast<size_t>(n));
  float max = 0.0f;
  for (int i = 0; i < n; ++i) {
    const float v = float(costs.data[i]);
    grid[size_t(i)] = v > 0.0f ? v : -1.0f;
    if (v > max) max = v;
  }
  for (float& v : grid)
    if (v > 0.0f) v = float(double(v) / double(max) + 1.0);

  const float inf = std::numeric_limits<float>::infinity();
  std::vector<float> g(static_cast<size_t>(n), inf);
  std::vector<int> parent(static_cast<size_t>(n), -1);
  std::vector<char> closed(static_cast<size_t>(n), 0);
  using Entry = std::pair<float, int>;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
  const int start = sy * w + sx, goal = gy * w + gx;
  g[size_t(start)] = 0.0f;
  open.push({float(std::abs(gx - sx) + std::abs(gy - sy)), start});
  out.path.clear();
  out.cost = -1.0f;
  out.expanded = 0;
  while (!open.empty()) {
    const int cell = open.top().second;
    open.pop();
    if (closed[size_t(cell)]) continue;
    closed[size_t(cell)] = 1;
    ++out.expanded;
    if (cell == goal) break;
    const int x = cell % w, y = cell / w;
    const int dx[] = {0, 1, -1, 0}, dy[] = {-1, 0, 0, 1};
    for (int k = 0; k < 4; ++k) {
      const int nx = x + dx[k], ny = y + dy[k];
      if (nx < 0 || nx >= w || ny < 0 || ny >= h) continue;
      const int next = ny * w + nx;
      const float v = grid[size_t(next)];
      if (v < 0.0f || closed[size_t(next)]) continue;
      const float ng = g[size_t(cell)] + v;
      if (ng < g[size_t(next)]) {
        g[size_t(next)] = ng;
        parent[size_t(next)] = cell;
        open.push({ng + float(std::abs(gx - nx) + std::abs(gy - ny)), next});
      }
    }
  }
  if (!closed[size_t(goal)]) return;
  out.cost = g[size_t(goal)];
  for (int c = goal; c != -1; c = parent[size_t(c)]) out.path.push_back(c);
  std::reverse(out.path.begin(), out.path.end());
}

// The cost of a path given as cells, added up step by step as the planner does; -1 when it is
// not a path from corner to corner through passable neighbours.
float CostOf(const RtArray<double>& costs, const std::vector<std::pair<int, int>>& cells) {
  const int side = costs.Extent(0);
  float max = 0.0f;
  for (int i = 0; i < costs.total; ++i) max = std::max(max, float(costs.data[i]));
  if (cells.empty() || cells.front() != std::make_pair(0, 0) ||
      cells.back() != std::make_pair(side - 1, side - 1))
    return -1.0f;
  float sum = 0.0f;
  for (size_t i = 1; i < cells.size(); ++i) {
    const auto [x0, y0] = cells[i - 1];
    const auto [x, y] = cells[i];
    const float v = float(costs.data[size_t(y) * size_t(side) + size_t(x)]);
    if (std::abs(x - x0) + std::abs(y - y0) != 1 || !(v > 0.0f)) return -1.0f;
    sum += float(double(v) / double(max) + 1.0);
  }
  return sum;
}

// Runs both searches once on the case's grid and checks that they agree.
bool Check(GridCase& c, int index) {
  const int goal = c.side - 1;
  Textbook reference;
  for (uint32_t seed = 1;; ++seed) {
    c.costs = MakeGrid(c, seed);
    TextbookAStar(c.costs, 0, 0, goal, goal, reference);
    if (!reference.path.empty()) {
      c.seed = seed;
      break;
    }
  }
  RtArray<int32_t> path;
  const int32_t rows = FindGridPath(c.costs, path, kWeight, 0, 0, goal, goal);
  std::vector<std::pair<int, int>> cells, textbookCells;
  for (int32_t i = 0; i < rows; ++i) cells.push_back({path.At(i, 0, 0, 0), path.At(i, 1, 0, 0)});
  for (int cell : reference.path) textbookCells.push_back({cell % c.side, cell / c.side});
  const float cost = CostOf(c.costs, cells);

  AStarPlanner planner;
  PathRequest r{};
  r.goalX = r.goalY = goal;
  r.diagonalCostSqrt2 = true;
  r.hashBits = 8;
  r.weight = float(kWeight);
  r.width = r.height = c.side;
  r.costs = c.costs.data;
  planner.Setup(r);
  planner.Start();
  planner.Search();
  std::printf("case %d: %d x %d, %d%% walls, costs 1 to %d, seed %u\n", index, c.side, c.side,
              c.wallPercent, c.maxCost, c.seed);
  std::printf("  FindGridPath: %d cells, cost %.3f, %d nodes closed, %d left open\n", rows, cost,
              planner.CountClosedNodes(), planner.CountOpenNodes());
  std::printf("  textbook A*:  %zu cells, cost %.3f, %d cells expanded\n", reference.path.size(),
              reference.cost, reference.expanded);
  if (rows == 0 || cost != reference.cost || planner.GetPathCost() != cost ||
      CostOf(c.costs, textbookCells) != reference.cost) {
    std::printf("  the two searches disagree on the cheapest path\n");
    return false;
  }
  return true;
}


// The case's grid, made and checked once before the first benchmark that uses it; none when the
// searches disagree.
const RtArray<double>* Grid(int index) {
  static int checked[3] = {0, 0, 0};  // 1 agreed, -1 disagreed
  if (!checked[index]) checked[index] = Check(g_cases[index], index) ? 1 : -1;
  return checked[index] > 0 ? &g_cases[index].costs : nullptr;
}

void BM_FindGridPath(benchmark::State& st) {
  RtArray<double>* costs = const_cast<RtArray<double>*>(Grid(int(st.range(0))));
  if (!costs) {
    st.SkipWithError("the searches disagree");
    return;
  }
  const int goal = costs->Extent(0) - 1;
  RtArray<int32_t> path;
  for (auto _ : st) {
    if (FindGridPath(*costs, path, kWeight, 0, 0, goal, goal) == 0) st.SkipWithError("no path");
    benchmark::DoNotOptimize(path.data);
  }
}

void BM_TextbookAStar(benchmark::State& st) {
  const RtArray<double>* costs = Grid(int(st.range(0)));
  if (!costs) {
    st.SkipWithError("the searches disagree");
    return;
  }
  const int goal = costs->Extent(0) - 1;
  Textbook t;
  for (auto _ : st) {
    TextbookAStar(*costs, 0, 0, goal, goal, t);
    if (t.path.empty()) st.SkipWithError("no path");
    benchmark::DoNotOptimize(t.path.data());
  }
}

// The argument is the case's index; the largest grid takes seconds per search.
BENCHMARK(BM_FindGridPath)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextbookAStar)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindGridPath)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextbookAStar)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);

// Prints the table as usual and keeps each benchmark's time (the median when repeated) for
// the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}
  std::map<std::string, double> times;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      const std::string name = r.run_name.function_name + "/" + r.run_name.args;
      if (r.run_type == Run::RT_Iteration && !times.count(name + "/median"))
        times[name] = r.GetAdjustedRealTime();
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
        times[name] = r.GetAdjustedRealTime(), times[name + "/median"] = 1;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  for (int i = 0; i < 3; ++i) {
    const std::string arg = "/" + std::to_string(i);
    const auto a = reporter.times.find("BM_FindGridPath" + arg);
    const auto b = reporter.times.find("BM_TextbookAStar" + arg);
    if (a != reporter.times.end() && b != reporter.times.end() && b->second > 0.0)
      std::printf("%d x %d: FindGridPath / textbook A*: %.2f\n", g_cases[i].side,
                  g_cases[i].side, a->second / b->second);
  }
  return 0;
}
