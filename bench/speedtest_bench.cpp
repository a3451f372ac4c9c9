// Frames of the speed test's scene: the sky box, the floor, the light line and 1000 copies of
// the first test object, drawn by the program's own view drawing in each of the six light
// modes, against bare GL drawing the same meshes from vertex buffers of its own with the same
// state, matrices and textures, frame by frame in turn. The runtime is started as the program
// starts it, with the frame limiter off and the program's Media/; the scene stands still (no
// animation step), and neither side presents its frame or draws the dialog. Where bare GL has
// the same state to set (light modes 0 "Ambient Light", 1 "Spot Light" and 5 "Off") both sides
// must draw the same picture, which is checked before timing; in the effect modes (bump map,
// cel shading, shadows) bare GL draws the scene in the fixed-function state of mode 5, so their
// ratio is the price of the effect. The ratios are printed at the end.
#include <GL/gl.h>
#include <GL/glext.h>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/math_random.h"
#include "files/process_strings.h"
#include "gfx2d/primitives.h"
#include "gfx2d/render_state.h"
#include "gfx3d/engine3d.h"
#include "gfx3d/render3d.h"
#include "platform/process.h"
#include "platform/window.h"
#include "shell/display_engine.h"
#include "shell/gl_state.h"
#include "shell/runtime.h"
#include "shell/settings.h"
#include "speedtest/main_routine.h"
#include "speedtest/program.h"
#include "speedtest/speedtest.h"

namespace {

constexpr int kObjects = 1000, kWidth = 640, kHeight = 480;
constexpr const char* kModeNames[6] = {"Ambient Light", "Spot Light", "Bump Map",
                                       "Cell Shading",  "Shadows",    "Off"};

SpeedTestState* g_state = nullptr;

bool SameStateAsBareGl(int mode) { return mode == 0 || mode == 1 || mode == 5; }

// The program's side: its pass up to the dialog, without the animation step.
void DrawEngineFrame() {
  glClear(GL_COLOR_BUFFER_BIT);  // the frame flip's clear
  SetTextureSmoothing(0);
  for (int32_t i = 0; i < g_state->views.Extent(0); ++i)
    draw_camera_view(*g_state, g_state->views.At(i));
  End3DMode();
  SetViewportRect(0, 0, 0, 0);
  glFinish();
}

// One mesh as bare GL draws it: its frame-0 triangles in a buffer of its own.
struct BareMesh {
  GLuint buffer = 0;
  GLsizei count = 0;
  bool colours = false;
  GLuint texture = 0;
};

// The scene as the engine composes it, taken once before timing: bare GL is spared composing
// matrices and testing spheres against the frustum.
struct BareScene {
  float projection[16], view[16];
  GLint viewport[4];
  float skyModel[16], floorModel[16];
  std::vector<float> models;  // 16 per object inside the frustum
  float lineFrom[3], lineTo[3];
  BareMesh sky, floor, object;
  float lightPosition[4], lightDirection[4], lightColour[4];
  float cutoff;
};
BareScene g_bare;

BareMesh MakeBareMesh(const MeshObjectX& mesh, int sprite) {
  BareMesh b;
  const auto& gl = GlExtensions;
  const GrowArray<MeshVertex>& t = mesh.frames[0].triangles;
  b.count = GLsizei(t.count - t.count % 3);
  b.colours = mesh.usesColours != 0;
  b.texture = DisplayEngine->sprites[sprite].texture;
  gl.glGenBuffersARB(1, &b.buffer);
  gl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, b.buffer);
  gl.glBufferDataARB(GL_ARRAY_BUFFER_ARB, GLsizeiptrARB(size_t(b.count) * sizeof(MeshVertex)),
                     t.data, GL_STATIC_DRAW_ARB);
  gl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
  return b;
}

void ComposedModel(float out[16]) {
  Engine3DPointer->ComposeLevelMatrix();
  std::memcpy(out, Engine3DPointer->LevelMatrix(), 16 * sizeof(float));
}

// Runs the view's set-up and camera as the program does, then the same transforms, and keeps
// what bare GL needs.
void TakeBareScene(int mode) {
  SpeedTestState& s = *g_state;
  const CameraView& v = s.views.At(0);
  Vantrel3D& e = *Engine3DPointer;
  SetViewportRect(v.x, v.y, v.width, v.height);
  Begin3DMode(0.1, s.viewDistance, s.fieldOfView);
  const double cosine = CosDeg(v.angle), sine = SinDeg(v.angle);
  SetCameraLookAt(cosine * 450, 120, sine * 450, cosine, 100, sine);
  glGetFloatv(GL_PROJECTION_MATRIX, g_bare.projection);
  glGetIntegerv(GL_VIEWPORT, g_bare.viewport);
  std::memcpy(g_bare.view, e.view, sizeof g_bare.view);
  SetTranslation(0, 0, 0);
  ComposedModel(g_bare.skyModel);
  ComposedModel(g_bare.floorModel);
  const LightSettings& l = s.light;
  const float from[3] = {float(l.x), float(l.y), float(l.z)};
  const float to[3] = {float(l.dx), float(l.dy), float(l.dz)};
  std::memcpy(g_bare.lineFrom, from, sizeof from);
  std::memcpy(g_bare.lineTo, to, sizeof to);

  // The lights of modes 0 and 1, as GL takes them.
  if (mode == 0) {
    const float* p = e.cameraPosition;
    const float length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    for (int i = 0; i < 3; ++i) g_bare.lightPosition[i] = p[i] / length;
    g_bare.lightPosition[3] = 0;
    const float white[4] = {1, 1, 1, 1};
    std::memcpy(g_bare.lightColour, white, sizeof white);
    g_bare.cutoff = 180;
  } else if (mode == 1) {
    const float p[4] = {float(l.x), float(l.y), float(l.z), 1};
    std::memcpy(g_bare.lightPosition, p, sizeof p);
    const float d[3] = {float(l.dx), float(l.dy), float(l.dz)};
    const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (int i = 0; i < 3; ++i) g_bare.lightDirection[i] = d[i] / length;
    g_bare.lightDirection[3] = 0;
    const float yellow[4] = {1, 1, 0, 1};
    std::memcpy(g_bare.lightColour, yellow, sizeof yellow);
    g_bare.cutoff = float(l.cutoff);
  }

  // The objects inside the frustum, by the engine's own test.
  g_bare.models.clear();
  const MeshObjectX& mesh = e.Slot(s.testSlot)->meshes[0];
  for (int32_t i = 0; i < s.objects.Extent(0); ++i) {
    const SceneObject& o = s.objects.At(i);
    SetTranslation(o.x, o.y, o.z);
    SetScaling(o.scaleX, o.scaleY, o.scaleZ);
    AddRotation(o.rotationX, 1, 0, 0);
    AddRotation(o.rotationY, 0, 1, 0);
    AddRotation(o.rotationZ, 0, 0, 1);
    float m[16], centre[3];
    ComposedModel(m);
    const float* at = mesh.frames[0].centre;
    for (int k = 0; k < 3; ++k)
      centre[k] = m[k] * at[0] + m[4 + k] * at[1] + m[8 + k] * at[2] + m[12 + k];
    if (e.SphereInFrustum(centre[0], centre[1], centre[2], mesh.frames[0].radius))
      g_bare.models.insert(g_bare.models.end(), m, m + 16);
  }
  End3DMode();
  SetViewportRect(0, 0, 0, 0);
}

void BindTexture(GLuint texture) {
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
}

void DrawBareMesh(const BareMesh& b, const float* model, bool normals) {
  const auto& gl = GlExtensions;
  const GLsizei stride = sizeof(MeshVertex);
  gl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, b.buffer);
  glVertexPointer(3, GL_FLOAT, stride, reinterpret_cast<const void*>(offsetof(MeshVertex, x)));
  glTexCoordPointer(2, GL_FLOAT, stride, reinterpret_cast<const void*>(offsetof(MeshVertex, u)));
  if (normals) {
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(GL_FLOAT, stride, reinterpret_cast<const void*>(offsetof(MeshVertex, nx)));
  }
  if (b.colours) {
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(4, GL_FLOAT, stride, reinterpret_cast<const void*>(offsetof(MeshVertex, r)));
  }
  glColor4f(1, 1, 1, 1);
  glEnable(GL_COLOR_MATERIAL);
  glPushMatrix();
  glMultMatrixf(model);
  glDrawArrays(GL_TRIANGLES, 0, b.count);
  glPopMatrix();
  glDisable(GL_COLOR_MATERIAL);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  gl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
}

// Bare GL: the same meshes, textures and state, set directly.
void DrawBareGlFrame(int mode) {
  const auto& gl = GlExtensions;
  const BareScene& b = g_bare;
  glClear(GL_COLOR_BUFFER_BIT);
  glViewport(b.viewport[0], b.viewport[1], b.viewport[2], b.viewport[3]);
  glClear(GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(b.projection);
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(b.view);
  glDisable(GL_LIGHTING);
  glDisable(GL_FOG);
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glShadeModel(GL_SMOOTH);
  gl.glActiveTextureARB(GL_TEXTURE1_ARB);
  glDisable(GL_TEXTURE_2D);
  gl.glActiveTextureARB(GL_TEXTURE0_ARB);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);

  BindTexture(b.sky.texture);
  DrawBareMesh(b.sky, b.skyModel, false);
  glClear(GL_DEPTH_BUFFER_BIT);
  BindTexture(b.floor.texture);
  DrawBareMesh(b.floor, b.floorModel, false);

  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_COLOR_MATERIAL);
  glEnable(GL_LINE_SMOOTH);
  glLineWidth(4);
  glColor3f(1, 0, 0);
  glBegin(GL_LINES);
  glVertex3fv(b.lineFrom);
  glVertex3fv(b.lineTo);
  glEnd();
  glLineWidth(1);
  glDisable(GL_COLOR_MATERIAL);
  glDisable(GL_LINE_SMOOTH);
  glColor4f(1, 1, 1, 1);

  const bool lit = mode == 0 || mode == 1;
  if (lit) {
    const float black[4] = {0, 0, 0, 1};
    glLightf(GL_LIGHT0, GL_SPOT_CUTOFF, b.cutoff);
    glLightfv(GL_LIGHT0, GL_POSITION, b.lightPosition);
    if (mode == 1) glLightfv(GL_LIGHT0, GL_SPOT_DIRECTION, b.lightDirection);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, b.lightColour);
    glLightfv(GL_LIGHT0, GL_SPECULAR, mode == 1 ? b.lightColour : black);
    glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
    glEnable(GL_LIGHT0);
    glEnable(GL_LIGHTING);
  } else {
    glDisable(GL_LIGHT0);
  }
  glEnable(GL_TEXTURE_2D);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  BindTexture(b.object.texture);
  for (size_t i = 0; i < b.models.size(); i += 16) DrawBareMesh(b.object, &b.models[i], lit);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisable(GL_LIGHTING);
  glFinish();
  ForgetGlStateCache();  // the engine's side must not trust its cache after this
}

// A hash of the back buffer's pixels.
uint64_t PictureHash() {
  std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  uint64_t h = 1469598103934665603ull;
  for (uint8_t b : pixels) h = (h ^ b) * 1099511628211ull;
  return h;
}

// Light mode `mode`, its bare scene, and for the modes of the same state the same picture on
// both sides.
bool PrepareMode(int mode) {
  g_state->light.mode = mode;
  TakeBareScene(mode);
  DrawEngineFrame();
  const uint64_t engine = PictureHash();
  DrawBareGlFrame(mode);
  const uint64_t bare = PictureHash();
  if (SameStateAsBareGl(mode) && engine != bare) {
    std::fprintf(stderr, "mode %d: the program and bare GL draw different pictures\n", mode);
    return false;
  }
  std::printf("mode %d (%s): %zu of %d objects in the view, %s\n", mode, kModeNames[mode],
              g_bare.models.size() / 16, kObjects,
              SameStateAsBareGl(mode) ? "the same picture on both sides"
                                      : "bare GL without the effect");
  return true;
}

// One program frame and one bare GL frame per iteration, in alternating order, each timed on
// its own; the speed of the program as a share of bare GL's is the median over the pairs.
void BM_SceneFrames(benchmark::State& st) {
  const int mode = int(st.range(0));
  if (!PrepareMode(mode)) {
    st.SkipWithError("different pictures");
    return;
  }
  using Clock = std::chrono::steady_clock;
  auto timed = [](const auto& draw) {
    const Clock::time_point start = Clock::now();
    draw();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  };
  auto engine = [] { DrawEngineFrame(); };
  auto bare = [mode] { DrawBareGlFrame(mode); };
  std::vector<double> shares;
  double engineMs = 0, bareMs = 0;
  for (auto _ : st) {
    double e, b;
    if (shares.size() % 2 == 0) {
      e = timed(engine);
      b = timed(bare);
    } else {
      b = timed(bare);
      e = timed(engine);
    }
    engineMs += e;
    bareMs += b;
    shares.push_back(b / e);
  }
  std::sort(shares.begin(), shares.end());
  const size_t n = shares.size();
  st.counters["program_fps"] = 1000.0 * double(n) / engineMs;
  st.counters["bare_gl_fps"] = 1000.0 * double(n) / bareMs;
  st.counters["speed"] = n % 2 ? shares[n / 2] : (shares[n / 2 - 1] + shares[n / 2]) / 2;
}

BENCHMARK(BM_SceneFrames)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->Iterations(101);

// Keeps each mode's counters for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
      Counters c;
      for (const char* name : {"program_fps", "bare_gl_fps", "speed"}) {
        auto it = r.counters.find(name);
        if (it != r.counters.end()) c[name] = it->second;
      }
      counters_[r.run_name.args] = c;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintRatios() const {
    for (int mode = 0; mode < 6; ++mode) {
      auto it = counters_.find(std::to_string(mode));
      if (it == counters_.end()) continue;
      const Counters& c = it->second;
      std::printf("mode %d %-14s program %6.1f fps, bare GL %6.1f fps, speed %.2f%s\n", mode,
                  kModeNames[mode], c.at("program_fps"), c.at("bare_gl_fps"), c.at("speed"),
                  SameStateAsBareGl(mode) ? " (goal 0.90)" : " (bare GL without the effect)");
    }
  }

 private:
  using Counters = std::map<std::string, double>;
  std::map<std::string, Counters> counters_;
};

}  // namespace

int main(int argc, char** argv) {
  // The software GL driver makes and frees large blocks per draw; fresh mappings for each would
  // make frame times swing between runs.
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  std::string pattern = plat::TempFolder() + "marnovi-bench-XXXXXX";
  if (!mkdtemp(pattern.data())) return 1;
  const std::string dir = pattern;
  setenv("TMPDIR", dir.c_str(), 1);

  // The runtime as the program starts it, with the frame limiter off; then the program's
  // folder with its Media/ as the current one.
  WireLibraries();
  apply_project_settings();
  ProjectSettings.framesPerSecond = 0;
  if (!StartRuntime(plat::GetModuleInstance(), 1, GetAppName()) || chdir(SPEEDTEST_FOLDER) != 0) {
    std::fprintf(stderr, "the runtime did not start\n");
    return 1;
  }
  SeedRandom(20120427);
  static SpeedTestState state;
  g_state = &state;
  set_up_speed_test(state);
  set_object_count(state, kObjects);
  SelectMipmappedTextures(0);  // as every frame flip leaves it
  Vantrel3D& e = *Engine3DPointer;
  if (state.testSlot < 0 || !e.Slot(0)->inUse || !e.Slot(1)->inUse ||
      !e.Slot(state.testSlot)->inUse) {
    std::fprintf(stderr, "the media did not load from %s/Media\n", SPEEDTEST_FOLDER);
    return 1;
  }
  // The engine builds the lists it draws on the first draw of a mesh: bare GL takes them after.
  DrawEngineFrame();
  g_bare.sky = MakeBareMesh(e.Slot(1)->meshes[0], 10);
  g_bare.floor = MakeBareMesh(e.Slot(0)->meshes[0], 0);
  g_bare.object = MakeBareMesh(e.Slot(state.testSlot)->meshes[0], 1);
  std::printf("scene: %d objects of %s (%d triangles each), view angle %.0f\n", kObjects,
              state.meshNames.At(state.testObject).c_str(), CountObjectTriangles(state.testSlot),
              state.views.At(0).angle);

  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();

  for (GLuint b : {g_bare.sky.buffer, g_bare.floor.buffer, g_bare.object.buffer})
    GlExtensions.glDeleteBuffersARB(1, &b);
  ShutdownRuntime();
  unlink((dir + "/ErrorLog.txt").c_str());
  rmdir(dir.c_str());
  return 0;
}
