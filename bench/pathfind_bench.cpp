// The path command against a textbook A* over a binary heap (std::priority_queue), on the same
// 256 x 256 grid with 30% walls, from one corner to the other, in one run. Both take the program's
// cost array, normalise it the same way and return the path; the costs of their paths must agree.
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

constexpr int kSide = 256;
constexpr int kGoal = kSide - 1;
constexpr double kWeight = 0.5;  // keys (g + h) / 2: the order of g + h

// Cells cost 1 to 8, so the normalised costs (1.125 to 2 in steps of 1/8) add up exactly and
// equally cheap paths have equal float costs.
RtArray<double> MakeGrid(uint32_t seed) {
  std::mt19937 rng(seed);
  RtArray<double> costs;
  costs.Allocate(kSide, kSide, 0, 0);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x)
      costs.At(x, y, 0, 0) = rng() % 100 < 30 ? 0.0 : double(1 + rng() % 8);
  costs.At(0, 0, 0, 0) = 1.0;
  costs.At(kGoal, kGoal, 0, 0) = 8.0;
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
  for (int c = goal; c != -1; c = parent[size_t(c)]) out.path.insert(out.path.begin(), c);
}

// The cost of a path the command returned, added up step by step as the planner does.
float CostOf(const RtArray<double>& costs, RtArray<int32_t>& path) {
  float max = 0.0f;
  for (int i = 0; i < costs.total; ++i) max = std::max(max, float(costs.data[i]));
  float sum = 0.0f;
  for (int32_t i = 1; i < path.Extent(0); ++i) {
    const float v = float(costs.data[path.At(i, 0, 0, 0) + path.At(i, 1, 0, 0) * kSide]);
    sum += float(double(v) / double(max) + 1.0);
  }
  return sum;
}

RtArray<double> g_costs;

void BM_FindGridPath(benchmark::State& st) {
  RtArray<int32_t> path;
  for (auto _ : st) {
    if (FindGridPath(g_costs, path, kWeight, 0, 0, kGoal, kGoal) == 0) st.SkipWithError("no path");
    benchmark::DoNotOptimize(path.data);
  }
}

void BM_TextbookAStar(benchmark::State& st) {
  Textbook t;
  for (auto _ : st) {
    TextbookAStar(g_costs, 0, 0, kGoal, kGoal, t);
    if (t.path.empty()) st.SkipWithError("no path");
    benchmark::DoNotOptimize(t.path.data());
  }
}

BENCHMARK(BM_FindGridPath)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextbookAStar)->Unit(benchmark::kMillisecond);

// Prints the table as usual and keeps each benchmark's time for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}
  std::map<std::string, double> times;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (!r.error_occurred && r.run_type == Run::RT_Iteration)
        times[r.run_name.function_name] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  // The first grid from seed 1 on whose corners are joined.
  Textbook reference;
  for (uint32_t seed = 1;; ++seed) {
    g_costs = MakeGrid(seed);
    TextbookAStar(g_costs, 0, 0, kGoal, kGoal, reference);
    if (!reference.path.empty()) {
      std::printf("grid: seed %u, %d x %d, 30%% walls\n", seed, kSide, kSide);
      break;
    }
  }
  RtArray<int32_t> path;
  const int32_t rows = FindGridPath(g_costs, path, kWeight, 0, 0, kGoal, kGoal);
  const float cost = CostOf(g_costs, path);
  AStarPlanner planner;
  PathRequest r{};
  r.goalX = r.goalY = kGoal;
  r.diagonalCostSqrt2 = true;
  r.hashBits = 8;
  r.weight = float(kWeight);
  r.width = r.height = kSide;
  r.costs = g_costs.data;
  planner.Setup(r);
  planner.Start();
  planner.Search();
  std::printf("FindGridPath: %d cells, cost %.3f, %d nodes closed, %d left open\n", rows, cost,
              planner.CountClosedNodes(), planner.CountOpenNodes());
  std::printf("textbook A*:  %zu cells, cost %.3f, %d cells expanded\n", reference.path.size(),
              reference.cost, reference.expanded);
  if (rows == 0 || cost != reference.cost || planner.GetPathCost() != cost) {
    std::printf("the two searches disagree on the cheapest path\n");
    return 1;
  }

  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const auto a = reporter.times.find("BM_FindGridPath"), b = reporter.times.find("BM_TextbookAStar");
  if (a != reporter.times.end() && b != reporter.times.end() && b->second > 0.0)
    std::printf("FindGridPath / textbook A*: %.2f\n", a->second / b->second);
  return 0;
}
