// Loading a 2025-face mesh file (a torus of 45 x 45 quads in strips, as the speed test's
// largest test mesh) with LoadMeshFile, and the whole object load (triangle lists and bounds
// too), against reading the same bytes into a vector of floats with one fread; and drawing
// 1000 copies of it with one light and a texture through the 3D commands, against bare GL
// drawing the same vertices from client memory with the same state and matrices, frame by
// frame in turn; the speed test's shadow mode on that scene against the scene alone; and
// object sets of 2000 to 16000 meshes against the same loads by hand in one pass. Both
// sides of each pair give the same result (the drawing sides the same pixels, the shadow frame
// the plain picture with the shadow colour over some of it), which is checked before timing.
// The ratios are printed at the end.
#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "files/ini_document.h"
#include "files/pack_resolver.h"
#include "gfx2d/gfx2d.h"
#include "gfx2d/sprite_store.h"
#include "gfx3d/engine3d.h"
#include "gfx3d/gfx3d.h"
#include "gfx3d/mesh_file.h"
#include "gfx3d/render3d.h"
#include "platform/process.h"
#include "tools/media_meshes.h"
#include "shell/display_engine.h"
#include "shell/gl_state.h"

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

// Object sets listing n meshes ("1=m1.kzd", ...; files that are not there, so that the time
// goes to the listing and not to the meshes' storage), against the same work done by hand in
// one pass over the parsed document: each pair of the objects section, in file order,
// resolved in the set's folder and handed to the mesh reader.
std::string g_folder;
std::string SetPath(int64_t n) { return g_folder + "/set" + std::to_string(n) + ".set"; }

void WriteSets() {
  for (int64_t n = 2000; n <= 16000; n *= 2) {
    std::string text = ";KZW\r\n[objects]\r\ncount=" + std::to_string(n) + "\r\n";
    for (int64_t i = 1; i <= n; ++i) text += std::to_string(i) + "=m" + std::to_string(i) + ".kzd\r\n";
    std::FILE* out = std::fopen(SetPath(n).c_str(), "wb");
    if (!out) continue;
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
  }
}

void LoadSetByHand(const std::string& path, ObjectSlot& slot) {
  slot.Release();
  IniDocument doc;
  doc.Load(RtString(path.c_str()));
  const IniSection& objects = doc.sections[0];
  slot.meshes.Reserve(objects.pairs.count - 1);
  const RtString folder((g_folder + "/").c_str());
  char name[kMaxPath];
  for (const IniPair& pair : objects.pairs) {
    if (pair.key == "count") continue;
    MeshObjectX& mesh = slot.meshes[slot.meshes.count++];
    const RtString joined = folder + pair.value;
    if (!ResolveFileName(DataResolver, joined.c_str(), name, true)) name[0] = 0;
    LoadMeshFile(mesh, name);
    mesh.BuildTriangles();
    mesh.ComputeBounds();
  }
  slot.inUse = 1;
}

// n meshes, none of which loaded.
bool EmptyMeshes(const ObjectSlot& slot, int64_t n) {
  if (slot.meshes.count != n) return false;
  for (const MeshObjectX& mesh : slot.meshes)
    if (mesh.frames.count != 0) return false;
  return true;
}

void BM_LoadObjectSet(benchmark::State& st) {
  Vantrel3D engine(nullptr);
  const std::string path = SetPath(st.range(0));
  if (!engine.LoadObject(path.c_str(), 0) || !EmptyMeshes(*engine.Slot(0), st.range(0))) {
    st.SkipWithError("not the listed meshes");
    return;
  }
  for (auto _ : st) {
    engine.LoadObject(path.c_str(), 0);
    benchmark::DoNotOptimize(engine.Slot(0)->meshes.data);
  }
}

void BM_LoadObjectSetByHand(benchmark::State& st) {
  ObjectSlot slot;
  const std::string path = SetPath(st.range(0));
  LoadSetByHand(path, slot);
  if (!EmptyMeshes(slot, st.range(0))) {
    st.SkipWithError("not the listed meshes");
    return;
  }
  for (auto _ : st) {
    LoadSetByHand(path, slot);
    benchmark::DoNotOptimize(slot.meshes.data);
  }
}

BENCHMARK(BM_LoadObjectSet)->Arg(2000)->Arg(4000)->Arg(8000)->Arg(16000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadObjectSetByHand)
    ->Arg(2000)
    ->Arg(4000)
    ->Arg(8000)
    ->Arg(16000)
    ->Unit(benchmark::kMillisecond);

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

// The drawn scene: 1000 tori in a 40 x 25 grid, each turned about y, seen from z = 1700
// with a 60 degree field of view, lit by one white directional light, textured with sprite 0.
constexpr int kCopies = 1000, kColumns = 40, kWidth = 640, kHeight = 480;
constexpr float kSpacing = 60.0f, kCameraZ = 1700.0f, kNear = 10.0f, kFar = 4000.0f;
constexpr float kLightDirection[3] = {-0.3f, -0.5f, -1.0f};

float CopyX(int i) { return (float(i % kColumns) - (kColumns - 1) * 0.5f) * kSpacing; }
float CopyY(int i) { return (float(i / kColumns) - (kCopies / kColumns - 1) * 0.5f) * kSpacing; }
float CopyAngle(int i) { return float((i * 37) % 360); }

void DrawCopies() {
  for (int i = 0; i < kCopies; ++i) {
    SetTranslation(CopyX(i), CopyY(i), 0);
    AddRotation(CopyAngle(i), 0, 1, 0);
    DrawObjectFrame(0, 0);
  }
}

// The engine: what a program's frame does.
void DrawEngineScene() {
  DisplayEngine->Reset2DState();
  Begin3DMode(kNear, kFar, 60);
  glClear(GL_COLOR_BUFFER_BIT);
  SetCameraLookAt(0, 0, kCameraZ, 0, 0, 0);
  SetLightSource(0, 0xFFFFFF, 0, 0, 0, kLightDirection[0], kLightDirection[1],
                 kLightDirection[2], 180);
  SetFaceCulling(1);
  SetObjectTextures(0, -1);
  DrawCopies();
}

void DrawEngineFrame() {
  DrawEngineScene();
  glFinish();
}

// The shadow mode of the speed test on the same scene: after the scene, the effect light -3
// above the grid and every torus drawn again as its shadow volume; the end of 3D mode lays the
// shadow colour where the stencil is set. Without shadows the frame ends the same way.
constexpr float kShadowLight[3] = {0, 600, 900};
constexpr uint32_t kShadowColour = 0x400000;

void DrawShadowFrame(bool shadows) {
  DrawEngineScene();
  if (shadows) {
    SetLightSource(-3, int(kShadowColour), kShadowLight[0], kShadowLight[1], kShadowLight[2], 0, 0,
                   0, 360);
    DrawCopies();
  }
  End3DMode();
  glFinish();
}

// The matrices of the scene as the engine makes them, taken once before timing: bare GL is
// spared composing them.
struct SceneMatrices {
  float projection[16], view[16];
  std::vector<float> models;  // 16 per copy
};
SceneMatrices g_matrices;

void TakeSceneMatrices() {
  Begin3DMode(kNear, kFar, 60);
  SetCameraLookAt(0, 0, kCameraZ, 0, 0, 0);
  glGetFloatv(GL_PROJECTION_MATRIX, g_matrices.projection);
  std::memcpy(g_matrices.view, Engine3DPointer->view, sizeof g_matrices.view);
  g_matrices.models.resize(size_t(kCopies) * 16);
  for (int i = 0; i < kCopies; ++i) {
    SetTranslation(CopyX(i), CopyY(i), 0);
    AddRotation(CopyAngle(i), 0, 1, 0);
    Engine3DPointer->ComposeLevelMatrix();
    std::memcpy(&g_matrices.models[size_t(i) * 16], Engine3DPointer->LevelMatrix(),
                16 * sizeof(float));
  }
  End3DMode();
}

// Bare GL: the same state set directly, the same vertex records from client memory, the same
// matrices.
void DrawBareGlFrame(const MeshObjectX& mesh, GLuint texture) {
  const GLsizei stride = sizeof(MeshVertex);
  const MeshVertex* v = mesh.frames[0].triangles.data;
  const GLsizei n = mesh.frames[0].triangles.count;
  glViewport(0, 0, kWidth, kHeight);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(g_matrices.projection);
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(g_matrices.view);
  float light[4] = {-kLightDirection[0], -kLightDirection[1], -kLightDirection[2], 0};
  const float length = std::sqrt(light[0] * light[0] + light[1] * light[1] + light[2] * light[2]);
  for (int k = 0; k < 3; ++k) light[k] /= length;
  const float white[4] = {1, 1, 1, 1}, black[4] = {0, 0, 0, 1};
  glLightfv(GL_LIGHT0, GL_POSITION, light);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
  glLightfv(GL_LIGHT0, GL_SPECULAR, black);
  glLightf(GL_LIGHT0, GL_SPOT_CUTOFF, 180);
  glEnable(GL_LIGHT0);
  glEnable(GL_LIGHTING);
  glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
  glEnable(GL_COLOR_MATERIAL);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glEnable(GL_CULL_FACE);
  glFrontFace(GL_CW);
  glDisable(GL_FOG);
  glDisable(GL_BLEND);
  glShadeModel(GL_SMOOTH);
  GlExtensions.glActiveTextureARB(GL_TEXTURE1_ARB);
  glDisable(GL_TEXTURE_2D);
  GlExtensions.glActiveTextureARB(GL_TEXTURE0_ARB);
  glBindTexture(GL_TEXTURE_2D, texture);
  glEnable(GL_TEXTURE_2D);
  glColor4f(1, 1, 1, 1);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glVertexPointer(3, GL_FLOAT, stride, &v->x);
  glNormalPointer(GL_FLOAT, stride, &v->nx);
  glTexCoordPointer(2, GL_FLOAT, stride, &v->u);
  for (int i = 0; i < kCopies; ++i) {
    glPushMatrix();
    glMultMatrixf(&g_matrices.models[size_t(i) * 16]);
    glDrawArrays(GL_TRIANGLES, 0, n);
    glPopMatrix();
  }
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisable(GL_COLOR_MATERIAL);
  glFinish();
  ForgetGlStateCache();  // the engine's side must not trust its cache after this
}

std::vector<uint8_t> Picture() {
  std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}

// A hash of the back buffer's pixels.
uint64_t PictureHash() {
  uint64_t h = 1469598103934665603ull;
  for (uint8_t b : Picture()) h = (h ^ b) * 1099511628211ull;
  return h;
}

const MeshObjectX& DrawnMesh() { return Engine3DPointer->Slot(0)->meshes[0]; }
GLuint DrawnTexture() { return DisplayEngine->sprites[0].texture; }

// Two frames per iteration in alternating order (a first in every other pair), each timed on
// its own: the software driver competes with whatever else runs on the machine, and pairs drawn
// close together see the same load. The mean time of each and the median over the pairs of a's
// time divided by b's.
struct PairTimes {
  double aMs, bMs, ratio;
};
template <typename DrawA, typename DrawB>
PairTimes TimeInPairs(benchmark::State& st, const DrawA& a, const DrawB& b) {
  using Clock = std::chrono::steady_clock;
  auto timed = [](const auto& draw) {
    const Clock::time_point start = Clock::now();
    draw();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  };
  std::vector<double> ratios;
  double aMs = 0, bMs = 0;
  for (auto _ : st) {
    double ta, tb;
    if (ratios.size() % 2 == 0) {
      ta = timed(a);
      tb = timed(b);
    } else {
      tb = timed(b);
      ta = timed(a);
    }
    aMs += ta;
    bMs += tb;
    ratios.push_back(ta / tb);
  }
  std::sort(ratios.begin(), ratios.end());
  const size_t n = ratios.size();
  const double median = n % 2 ? ratios[n / 2] : (ratios[n / 2 - 1] + ratios[n / 2]) / 2;
  return {aMs / double(n), bMs / double(n), median};
}

// The speed of the engine as a share of bare GL's: bare GL's time divided by the engine's.
void BM_DrawEngineAndBareGl(benchmark::State& st) {
  const PairTimes t = TimeInPairs(
      st, [] { DrawBareGlFrame(DrawnMesh(), DrawnTexture()); }, [] { DrawEngineFrame(); });
  st.counters["engine_ms"] = t.bMs;
  st.counters["bare_gl_ms"] = t.aMs;
  st.counters["speed"] = t.ratio;
  st.SetItemsProcessed(int64_t(st.iterations()) * kCopies * 2);
}

BENCHMARK(BM_DrawEngineAndBareGl)->Unit(benchmark::kMillisecond)->Iterations(15);

// The cost of the shadow mode: the shadow frame's time divided by the plain one's.
void BM_DrawShadowsAndPlain(benchmark::State& st) {
  const PairTimes t =
      TimeInPairs(st, [] { DrawShadowFrame(true); }, [] { DrawShadowFrame(false); });
  st.counters["shadow_ms"] = t.aMs;
  st.counters["plain_ms"] = t.bMs;
  st.counters["shadow_cost"] = t.ratio;
  st.SetItemsProcessed(int64_t(st.iterations()) * kCopies * 2);
}

BENCHMARK(BM_DrawShadowsAndPlain)->Unit(benchmark::kMillisecond)->Iterations(5);

// The shadow frame holds the plain frame's picture, with the shadow colour laid at half
// strength over some of it and nothing else changed.
bool ShadowsOverThePlainPicture() {
  const auto first = std::chrono::steady_clock::now();
  DrawShadowFrame(true);  // the first shadow draw builds the torus's edge table
  const double firstMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - first).count();
  const std::vector<uint8_t> shadowed = Picture();
  DrawShadowFrame(false);
  const std::vector<uint8_t> plain = Picture();
  const int shade[3] = {int(kShadowColour & 0xFF), int((kShadowColour >> 8) & 0xFF),
                        int((kShadowColour >> 16) & 0xFF)};
  size_t darkened = 0;
  for (size_t i = 0; i < plain.size(); i += 4) {
    if (std::memcmp(&plain[i], &shadowed[i], 3) == 0) continue;
    for (int k = 0; k < 3; ++k)
      if (std::abs(int(shadowed[i + k]) - (int(plain[i + k]) + shade[k]) / 2) > 1) return false;
    ++darkened;
  }
  std::printf("shadows: %zu of %d pixels darkened (first shadow frame with the edge table: %.0f ms)\n",
              darkened, kWidth * kHeight, firstMs);
  return darkened > 0;
}

// The display and the 3D engine as the start-up makes them, the torus in slot 0 and a
// checkered texture in sprite 0; then both drawing sides must give the same picture.
bool SetUpDrawing() {
  RegisterGfx2D();
  RegisterGfx3D();
  if (!MakeDisplayEngine().CreateWindowAndContext(1, kWidth, kHeight, 0, 0, 0, false))
    return false;
  MakeEngine3D(*DisplayEngine);
  if (!Engine3DPointer || !Engine3DPointer->LoadObject(g_meshPath.c_str(), 0)) return false;
  ImageBuffer image;
  if (!image.Resize(64, 64)) return false;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      uint8_t* p = image.Pixel(x, y);
      const bool dark = ((x / 8) + (y / 8)) % 2 != 0;
      p[0] = dark ? 90 : 250, p[1] = dark ? 60 : 220, p[2] = dark ? 40 : 120, p[3] = 255;
    }
  if (!CreateSpriteFromImage(*DisplayEngine, 0, image, false)) return false;
  TakeSceneMatrices();
  DrawEngineFrame();
  const uint64_t engine = PictureHash();
  DrawBareGlFrame(DrawnMesh(), DrawnTexture());
  const uint64_t bare = PictureHash();
  if (engine != bare) {
    std::fprintf(stderr, "the engine and bare GL draw different pictures\n");
    return false;
  }
  std::printf("drawing: %d copies, the same picture on both sides (hash %016llx)\n", kCopies,
              static_cast<unsigned long long>(engine));
  if (!ShadowsOverThePlainPicture()) {
    std::fprintf(stderr, "the shadow frame changes more than the shadowed pixels\n");
    return false;
  }
  return true;
}

void TearDownDrawing() {
  DeleteEngine3D();
  DeleteDisplayEngine();
}

// Keeps each benchmark's time per iteration and its counters, for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration) continue;
      times_[r.run_name.function_name] = r.GetAdjustedRealTime();
      times_[r.run_name.str()] = r.GetAdjustedRealTime();
      for (const auto& [name, counter] : r.counters)
        counters_[r.run_name.function_name + "/" + name] = counter;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintRatio(const char* what, const char* baseline) const {
    auto a = times_.find(what), b = times_.find(baseline);
    if (a != times_.end() && b != times_.end() && b->second > 0)
      std::printf("ratio %s / %s: %.2f\n", what, baseline, a->second / b->second);
  }
  // A ratio that the benchmark measured itself, as its counter.
  void PrintCounter(const char* label, const std::string& what, const char* counter) const {
    auto c = counters_.find(what + "/" + counter);
    if (c != counters_.end()) std::printf("%s (median of pairs): %.2f\n", label, double(c->second));
  }

 private:
  std::map<std::string, double> times_;
  std::map<std::string, benchmark::Counter> counters_;
};

}  // namespace

int main(int argc, char** argv) {
  // The software GL driver makes and frees large blocks per draw; fresh mappings for each would
  // make frame times swing between runs.
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  std::string pattern = plat::TempFolder() + "marnovi-bench-XXXXXX";
  if (!mkdtemp(pattern.data())) return 1;
  const std::string dir = pattern;
  setenv("TMPDIR", dir.c_str(), 1);
  g_meshPath = dir + "/2025Surfaces.kzd";
  g_folder = dir;
  WriteSets();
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

  if (!SetUpDrawing()) {
    TearDownDrawing();
    return 1;
  }

  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio("BM_LoadMeshFile", "BM_FreadFloats");
  reporter.PrintRatio("BM_LoadObject", "BM_FreadFloats");
  for (int n = 2000; n <= 16000; n *= 2) {
    const std::string arg = "/" + std::to_string(n);
    reporter.PrintRatio(("BM_LoadObjectSet" + arg).c_str(), ("BM_LoadObjectSetByHand" + arg).c_str());
  }
  reporter.PrintCounter("speed of the engine's drawing / bare GL's", "BM_DrawEngineAndBareGl",
                        "speed");
  reporter.PrintCounter("ratio shadow frame / plain frame", "BM_DrawShadowsAndPlain",
                        "shadow_cost");
  benchmark::Shutdown();
  TearDownDrawing();

  unlink(g_meshPath.c_str());
  for (int n = 2000; n <= 16000; n *= 2) unlink(SetPath(n).c_str());
  unlink((dir + "/ErrorLog.txt").c_str());
  rmdir(dir.c_str());
  return 0;
}
