// Loading a 2025-face mesh file (a torus of 45 x 45 quads in strips, as the speed test's
// largest test mesh) with LoadMeshFile, and the whole object load (triangle lists and bounds
// too), against reading the same bytes into a vector of floats with one fread, in one run.
// The ratios are printed at the end.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "gfx3d/engine3d.h"
#include "gfx3d/mesh_file.h"
#include "platform/process.h"
#include "tools/media_meshes.h"

namespace {

constexpr int kSides = 45;  // quads around the tube and around the ring, as mkmedia makes it
std::string g_meshPath;
size_t g_fileBytes = 0;

// Baseline: the file's bytes into floats with one fread.
void BM_FreadFloats(benchmark::State& st) {
  std::vector<float> floats;
  for (auto _ : st) {
    std::FILE* f = std::fopen(g_meshPath.c_str(), "rb");
    if (!f) {
      st.SkipWithError("mesh missing");
      break;
    }
    floats.resize((g_fileBytes + 3) / 4);
    const size_t got = std::fread(floats.data(), 1, g_fileBytes, f);
    std::fclose(f);
    if (got != g_fileBytes) st.SkipWithError("short read");
    benchmark::DoNotOptimize(floats.data());
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(g_fileBytes));
}

// The reader: file, header, palette, texture coordinates and vertex records into the mesh.
void BM_LoadMeshFile(benchmark::State& st) {
  MeshObjectX mesh;
  for (auto _ : st) {
    if (!LoadMeshFile(mesh, g_meshPath.c_str())) st.SkipWithError("load failed");
    benchmark::DoNotOptimize(mesh.frames.data);
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(g_fileBytes));
}

// The object load: the reader, then the triangle lists, the drawn copy and the bounds.
void BM_LoadObject(benchmark::State& st) {
  Vantrel3D engine(nullptr);
  for (auto _ : st) {
    if (!engine.LoadObject(g_meshPath.c_str(), 0)) st.SkipWithError("load failed");
    benchmark::DoNotOptimize(engine.Slot(0)->meshes.data);
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(g_fileBytes));
}

BENCHMARK(BM_FreadFloats)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadMeshFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadObject)->Unit(benchmark::kMicrosecond);

// Both sides hold the same numbers: the positions the reader gives are the floats at the
// records' places in the bytes that fread delivers.
bool SameResult() {
  std::vector<uint8_t> bytes(g_fileBytes);
  std::FILE* f = std::fopen(g_meshPath.c_str(), "rb");
  if (!f) return false;
  const bool read = std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
  std::fclose(f);
  MeshObjectX mesh;
  if (!read || !LoadMeshFile(mesh, g_meshPath.c_str()) || mesh.frames.count != 1) return false;
  const size_t first = 24 + 4 * size_t(mesh.palette.count) + 8 * size_t(mesh.frames[0].vertices.count) + 4;
  for (int32_t i = 0; i < mesh.frames[0].vertices.count; ++i) {
    float p[3];
    std::memcpy(p, bytes.data() + first + 14 * size_t(i), 12);
    const MeshVertex& v = mesh.frames[0].vertices[i];
    if (p[0] != v.x || p[1] != v.y || p[2] != v.z) return false;
  }
  return true;
}

// Keeps each benchmark's time per iteration, for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration) times_[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintRatio(const char* what, const char* baseline) const {
    auto a = times_.find(what), b = times_.find(baseline);
    if (a != times_.end() && b != times_.end() && b->second > 0)
      std::printf("ratio %s / %s: %.2f\n", what, baseline, a->second / b->second);
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  std::string pattern = plat::TempFolder() + "marnovi-bench-XXXXXX";
  if (!mkdtemp(pattern.data())) return 1;
  const std::string dir = pattern;
  setenv("TMPDIR", dir.c_str(), 1);
  g_meshPath = dir + "/2025Surfaces.kzd";
  MeshObjectX torus;
  MakeTorusMesh(torus, kSides);
  if (!SaveMeshFile(torus, g_meshPath.c_str())) return 1;
  torus.BuildTriangles();
  std::FILE* f = std::fopen(g_meshPath.c_str(), "rb");
  if (!f) return 1;
  std::fseek(f, 0, SEEK_END);
  g_fileBytes = size_t(std::ftell(f));
  std::fclose(f);
  std::printf("mesh: %d faces, %d triangles, %zu bytes\n", kSides * kSides,
              torus.frames[0].triangles.count / 3, g_fileBytes);
  if (!SameResult()) {
    std::fprintf(stderr, "the reader and fread disagree\n");
    return 1;
  }

  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio("BM_LoadMeshFile", "BM_FreadFloats");
  reporter.PrintRatio("BM_LoadObject", "BM_FreadFloats");
  benchmark::Shutdown();

  unlink(g_meshPath.c_str());
  unlink((dir + "/ErrorLog.txt").c_str());
  rmdir(dir.c_str());
  return 0;
}
