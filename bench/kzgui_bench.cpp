// One frame of a dialog of 40 widgets (16 buttons, 10 check boxes, 10 sliders, 4 lists, some
// of them hovered or selected) drawn through the widget library, each widget in a viewport on
// its rectangle as the row layout draws it, against the same boxes, lines, knobs and texts
// drawn with the 2D commands directly from coordinates worked out once. Both sides must draw
// the same picture: the run compares a hash of the read-back screen before it measures, and
// prints the ratio of the frame rates at the end.
//
// Then radio groups of 100, 1000 and 4000 items, each drawn in a viewport of the screen's
// height, against the same spine, bullet, hover outline and item texts drawn directly; the
// items beyond the viewport are drawn on both sides, as the radio draws every item.
#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/rt_string.h"
#include "gfx2d/fonts.h"
#include "gfx2d/gfx2d.h"
#include "gfx2d/polygon_batch.h"
#include "gfx2d/primitives.h"
#include "gfx2d/render_state.h"
#include "gfx2d/text.h"
#include "kzgui/drawing.h"
#include "kzgui/properties.h"
#include "kzgui/records.h"
#include "kzgui/widgets.h"
#include "platform/process.h"
#include "shell/display_engine.h"
#include "shell/runtime.h"
#include "shell/shell.h"

namespace {

constexpr int kWidth = 640, kHeight = 480, kWarmUpFrames = 10;
constexpr int32_t kBright = 0xFFFFFF, kNorm = 0xC0C0C0, kHoverBright = 0xFFF0A0,
                  kHoverNorm = 0xFF9040;

// Where each widget of the creation order lies on the screen.
std::vector<std::pair<int, int>> g_places;

void BuildDialog() {
  KZgui_push_dialog(0, 0, kWidth, kHeight, 0);
  for (int i = 0; i < 16; ++i)
    KZgui_add_button(RtString("b") + i, RtString("Button ") + i, 72, 20);
  for (int i = 0; i < 10; ++i) {
    KZgui_add_checkbox(RtString("c") + i, RtString("Option ") + i, 0, 0);
    KZgui_set(RtString("c") + i, "SELECT", RtString(i % 2));
  }
  for (int i = 0; i < 10; ++i) KZgui_add_slider(RtString("s") + i, i / 9.0, 120, 20);
  for (int i = 0; i < 4; ++i) {
    const RtString id = RtString("l") + i;
    KZgui_add_list(id, "alpha|beta|gamma|delta", 100, 0);
    KZgui_set(id, "SELECT", RtString(i));
  }
  GuiDialog& d = ActiveDialog();
  for (int i = 0; i < d.widgets.Extent(0); ++i) d.widgets.At(i).scrollRange = 0;  // all fits
  KZgui_set("b3", "HOVER", "1");
  KZgui_set("c2", "HOVER", "1");
  KZgui_set("s5", "HOVER", "1");
  KZgui_set("l1", "HOVER", "2");
  // Rows from the top left, 4 pixels apart.
  int x = 4, y = 4, rowHeight = 0;
  for (int k = 0; k < d.order.Extent(0); ++k) {
    const GuiWidget& w = d.widgets.At(d.order.At(k).index);
    if (x + w.WIDTH > kWidth - 4) {
      x = 4;
      y += rowHeight + 4;
      rowHeight = 0;
    }
    g_places.emplace_back(x, y);
    x += w.WIDTH + 4;
    rowHeight = std::max(rowHeight, w.HEIGHT);
  }
}

void KzguiFrame() {
  DisplayEngine->Reset2DState();
  FillRect2D(0, 0, kWidth, kHeight, kBright);
  GuiDialog& d = ActiveDialog();
  for (int k = 0, n = d.order.Extent(0); k < n; ++k) {
    GuiWidget& w = d.widgets.At(d.order.At(k).index);
    SetViewportRect(g_places[size_t(k)].first, g_places[size_t(k)].second, w.WIDTH, w.HEIGHT);
    kzgui_draw_widget(d, w, 0);
  }
  SetViewportRect(0, 0, 0, 0);
  glFinish();
}

// The direct side: each widget as a list of 2D commands with fixed arguments, in the order
// the widget's look draws them.
struct Op {
  enum Kind { kBox, kLine, kText, kKnob } kind;
  int32_t c1, c2;  // a box in two colours (equal: a plain rectangle); a line in c1
  int x, y, w, h;  // box; line from (x, y) to (w, h); text at (x, y); knob of height h
  double kx;       // knob centre
  RtString text;
  bool bold;
};
// Each widget's commands in its own viewport, as the row layout sets it.
struct DirectWidget {
  int x, y, w, h;
  std::vector<Op> ops;
};
std::vector<DirectWidget> g_direct;
bool g_strips = true;  // whether the two-colour boxes are shaded strips (glDrawRangeElements)

void AddBox(std::vector<Op>& ops, int32_t c1, int32_t c2, int x, int y, int w, int h) {
  ops.push_back({Op::kBox, c1, c2, x, y, w, h, 0, RtString(), false});
}
void AddText(std::vector<Op>& ops, const RtString& text, int x, int y, bool bold) {
  ops.push_back({Op::kText, 0, 0, x, y, 0, 0, 0, text, bold});
}
void AddOutline(std::vector<Op>& ops, int x, int y, int w, int h, int32_t c) {
  const int lines[4][4] = {{x + 1, y + h - 1, x + w - 2, y + h - 1},
                           {x + w - 1, y + 1, x + w - 1, y + h - 2},
                           {x + 1, y, x + w - 2, y},
                           {x, y + 1, x, y + h - 2}};
  for (const auto& l : lines)
    ops.push_back({Op::kLine, c, c, l[0], l[1], l[2], l[3], 0, RtString(), false});
}

void BuildDirect() {
  int32_t fw = 0, fh = 0;
  QueryFontCellSize(fw, fh);
  GuiDialog& dialog = ActiveDialog();
  for (int k = 0, n = dialog.order.Extent(0); k < n; ++k) {
    const GuiWidget& w = dialog.widgets.At(dialog.order.At(k).index);
    const int X = 0, Y = 0, W = w.WIDTH, H = w.HEIGHT;
    const bool hovered = w.HOVER > 0;
    std::vector<Op> ops;
    const std::string type = w.TYPE.str();
    if (type == "BUTTON") {
      const int32_t b = hovered ? kHoverBright : kBright, nn = hovered ? kHoverNorm : kNorm;
      AddBox(ops, b, nn, X + 1, Y + 1, W - 2, H - 2);
      AddText(ops, w.TEXT, X + (W - MeasureTextWidth(w.TEXT, 1)) / 2, Y + (H - fh) / 2, false);
      AddOutline(ops, X, Y, W, H, nn);
    } else if (type == "CHECKBOX") {
      if (w.HOVER) AddOutline(ops, X + 1, Y + 1, W - 1, fh - 1, kHoverBright);
      AddText(ops, w.TEXT, X + int(1.7 * fw + 1), Y + 1, w.SELECT != 0);
      const int32_t b = w.SELECT ? kHoverBright : kBright, nn = w.SELECT ? kHoverNorm : kNorm;
      AddBox(ops, b, nn, X + 3, Y + 3, fh - 4, fh - 4);
      AddOutline(ops, X + 2, Y + 2, fh - 2, fh - 2, nn);
    } else if (type == "SLIDER") {
      const int32_t groove = hovered ? kHoverNorm : kNorm;
      AddBox(ops, groove, groove, X, Y + H / 2, W, 3);
      const int kh = std::min(H - 2, 24);
      ops.push_back({Op::kKnob, 0, 0, 0, Y + (H - kh) / 2, 0, kh,
                     X + w.TEXT.ToDouble() * (W - 12) + 6, RtString(), false});
      AddOutline(ops, X, Y, W, H, w.HOVER == 0 ? kNorm : kHoverNorm);
    } else if (type == "LIST") {
      const char* items[] = {"alpha", "beta", "gamma", "delta"};
      const int lh = std::max(fh, KZgui.defaultHeight);
      for (int i = 0; i < 4; ++i) {
        const int y = Y + i * lh;
        const bool hover = i == w.HOVER, selected = i == w.SELECT;
        if (selected)
          AddBox(ops, hover ? kHoverBright : kHoverNorm, hover ? kHoverNorm : kHoverBright, X, y,
                 W - 1, lh - 1);
        else if (hover)
          AddOutline(ops, X + 1, y, W - 2, lh - 1, kHoverBright);
        AddText(ops, items[i], X + 4, y, selected);
      }
      AddOutline(ops, X, Y, W, H, kNorm);
    }
    g_direct.push_back({g_places[size_t(k)].first, g_places[size_t(k)].second, W, H,
                        std::move(ops)});
  }
}

void DirectBox(const Op& b) {
  if (b.c1 == b.c2) {
    FillRect2D(b.x, b.y, b.w, b.h, b.c2);
    return;
  }
  const double x = b.x, y = b.y, w = b.w, h = b.h;
  if (!g_strips) {
    FillRect2D(b.x, b.y, b.w, int(0.35 * h), b.c1);
    FillRect2D(b.x, int(y + 0.35 * h), b.w, int(0.65 * h + 0.99), b.c2);
    return;
  }
  BeginPolygonBatch(-1, kBatchTriangleStrip);
  AddPolygonVertex(x + w, y, 0, 0, b.c1);
  AddPolygonVertex(x, y, 0, 0, b.c1);
  AddPolygonVertex(x + w, y + 0.35 * h, 0, 0, b.c2);
  AddPolygonVertex(x, y + 0.35 * h, 0, 0, b.c2);
  AddPolygonVertex(x + w, y + h, 0, 0, b.c2);
  AddPolygonVertex(x, y + h, 0, 0, b.c2);
  EndPolygonBatch();
}

void DrawDirect(const DirectWidget& d) {
  SetViewportRect(d.x, d.y, d.w, d.h);
  for (const Op& op : d.ops) {
    switch (op.kind) {
      case Op::kBox: DirectBox(op); break;
      case Op::kLine: DrawLine2D(op.x, op.y, op.w, op.h, op.c1); break;
      case Op::kText:
        if (op.bold) {
          SetBlendAlpha(-0.5);
          DrawText2D(op.text, op.x + 1, op.y, 1);
          SetBlendAlpha(0);
        }
        DrawText2D(op.text, op.x, op.y, 1);
        break;
      case Op::kKnob:
        BeginPolygonBatch(-1, kBatchTriangleFan);
        AddPolygonVertex(op.kx, op.y + 1, 0, 0, kHoverBright);
        AddPolygonVertex(op.kx - 5, op.y + 3, 0, 0, kHoverNorm);
        AddPolygonVertex(op.kx - 5, op.y + op.h - 1, 0, 0, kHoverNorm);
        AddPolygonVertex(op.kx, op.y + op.h + 1, 0, 0, kHoverBright);
        AddPolygonVertex(op.kx + 5, op.y + op.h - 1, 0, 0, kHoverNorm);
        AddPolygonVertex(op.kx + 5, op.y + 3, 0, 0, kHoverNorm);
        EndPolygonBatch();
        break;
    }
  }
}

void DirectFrame() {
  DisplayEngine->Reset2DState();
  FillRect2D(0, 0, kWidth, kHeight, kBright);
  for (const DirectWidget& d : g_direct) DrawDirect(d);
  SetViewportRect(0, 0, 0, 0);
  glFinish();
}

// Radio groups: one widget each, drawn through the library or as the same commands.
constexpr int kRadioSizes[] = {100, 1000, 4000};
constexpr int kRadioWidth = 200;
GuiDialog g_radioDialog;  // the colours; the radios are drawn outside the dialog stack
std::vector<GuiWidget> g_radios;
std::vector<DirectWidget> g_directRadios;

void BuildRadios() {
  g_radioDialog.COL_BRIGHT = kBright;
  g_radioDialog.COL_NORM = kNorm;
  g_radioDialog.COL_HOVER_BRIGHT = kHoverBright;
  g_radioDialog.COL_HOVER_NORM = kHoverNorm;
  int32_t fw = 0, fh = 0;
  QueryFontCellSize(fw, fh);
  const int f = std::max(12, fw), g = std::max(12, fh), lh = std::max(g, KZgui.defaultHeight);
  const int t = (lh - g) / 2;
  for (const int n : kRadioSizes) {
    GuiWidget w;
    w.TYPE = "RADIO";
    std::vector<RtString> items;
    for (int i = 0; i < n; ++i) {
      items.push_back(RtString("item ") + i);
      if (i > 0) w.TEXT += "|";
      w.TEXT += items.back();
    }
    w.WIDTH = kRadioWidth;
    w.HEIGHT = n * lh;
    w.COUNT = n;  // as the previous frame left it
    w.SELECT = 1;
    w.HOVER = 2;
    g_radios.push_back(w);
    std::vector<Op> ops;
    AddBox(ops, kNorm, kNorm, g / 2 - 1, t + 1, 3, n * lh + g - lh - 4);
    for (int i = 0; i < n && i <= 9999; ++i) {
      const int y = t + lh * i;
      if (i == w.SELECT) {
        AddBox(ops, kHoverBright, kHoverNorm, 3, y + 2, g - 6, g - 6);
        AddOutline(ops, 2, y + 1, g - 4, g - 4, kHoverNorm);
      }
      if (i == w.HOVER) AddOutline(ops, 0, y - (lh - g) / 2, kRadioWidth - 1, lh - 1, kHoverBright);
      AddText(ops, items[size_t(i)], int(1.7 * f), y, i == w.SELECT);
    }
    g_directRadios.push_back({0, 0, kRadioWidth, kHeight, std::move(ops)});
  }
}

void RadioFrame(size_t k, bool direct) {
  DisplayEngine->Reset2DState();
  FillRect2D(0, 0, kWidth, kHeight, kBright);
  if (direct) {
    DrawDirect(g_directRadios[k]);
  } else {
    SetViewportRect(0, 0, kRadioWidth, kHeight);
    kzgui_draw_widget(g_radioDialog, g_radios[k], 0);
  }
  SetViewportRect(0, 0, 0, 0);
  glFinish();
}

// FNV-1a over the read-back screen, and the number of pixels that are not the background.
uint64_t ScreenHash(int* drawn) {
  std::vector<uint8_t> rgba(size_t(kWidth) * kHeight * 4);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  uint64_t h = 14695981039346656037ull;
  *drawn = 0;
  for (size_t i = 0; i < rgba.size(); i += 4) {
    for (size_t c = 0; c < 3; ++c) h = (h ^ rgba[i + c]) * 1099511628211ull;
    *drawn += !(rgba[i] == 0xFF && rgba[i + 1] == 0xFF && rgba[i + 2] == 0xFF);
  }
  return h;
}

bool g_samePicture = false;
// Frames and seconds of every run of each side, repetitions summed.
double g_frames[2] = {0, 0}, g_seconds[2] = {0, 0};

void BM_DialogFrame(benchmark::State& st) {
  const bool direct = st.range(0) != 0;
  if (!g_samePicture) {
    st.SkipWithError("the two sides draw different pictures");
    return;
  }
  for (int i = 0; i < kWarmUpFrames; ++i) direct ? DirectFrame() : KzguiFrame();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : st) direct ? DirectFrame() : KzguiFrame();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  g_frames[direct ? 1 : 0] += double(st.iterations());
  g_seconds[direct ? 1 : 0] += seconds;
  st.counters["fps"] = benchmark::Counter(double(st.iterations()), benchmark::Counter::kIsRate);
  st.SetLabel(direct ? "2D commands directly" : "KZgui widgets");
}

BENCHMARK(BM_DialogFrame)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

bool g_sameRadios = false;

void BM_RadioFrame(benchmark::State& st) {
  const size_t k = size_t(st.range(0));
  const bool direct = st.range(1) != 0;
  if (!g_sameRadios) {
    st.SkipWithError("the two sides draw different radio groups");
    return;
  }
  for (auto _ : st) RadioFrame(k, direct);
  st.SetLabel(std::to_string(kRadioSizes[k]) +
              (direct ? " items, 2D commands directly" : " items, KZgui"));
}

BENCHMARK(BM_RadioFrame)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  std::string pattern = plat::TempFolder() + "marnovi-bench-XXXXXX";
  if (!mkdtemp(pattern.data())) return 1;
  const std::string dir = pattern;
  setenv("TMPDIR", dir.c_str(), 1);
  RegisterGfx2D();
  RegisterShell();
  if (!MakeDisplayEngine().CreateWindowAndContext(1, kWidth, kHeight, 0, 0, 0, false)) return 1;
  InstallBuiltinFont(*DisplayEngine, 0);
  CurrentFont = 0;

  BuildDialog();
  int kzguiDrawn = 0, directDrawn = 0;
  KzguiFrame();
  const uint64_t kzguiHash = ScreenHash(&kzguiDrawn);
  g_strips = KZgui.drawRangeElements == 1;
  BuildDirect();
  DirectFrame();
  const uint64_t directHash = ScreenHash(&directDrawn);
  g_samePicture = kzguiHash == directHash && kzguiDrawn > 0;
  std::printf("picture: %d pixels drawn, hash %016llx (KZgui) and %016llx (direct): %s\n",
              kzguiDrawn, static_cast<unsigned long long>(kzguiHash),
              static_cast<unsigned long long>(directHash), g_samePicture ? "same" : "DIFFERENT");
  BuildRadios();
  g_sameRadios = true;
  for (size_t k = 0; k < g_radios.size(); ++k) {
    RadioFrame(k, false);
    const uint64_t radio = ScreenHash(&kzguiDrawn);
    RadioFrame(k, true);
    const uint64_t plain = ScreenHash(&directDrawn);
    const bool same = radio == plain && kzguiDrawn > 0 && g_radios[k].COUNT == kRadioSizes[k];
    std::printf("radio of %d items: %d pixels drawn, %s\n", kRadioSizes[k], kzguiDrawn,
                same ? "same" : "DIFFERENT");
    g_sameRadios = g_sameRadios && same;
  }

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_seconds[0] > 0 && g_seconds[1] > 0) {
    const double kzgui = g_frames[0] / g_seconds[0], direct = g_frames[1] / g_seconds[1];
    std::printf("KZgui %.0f fps, direct %.0f fps: KZgui runs at %.2f of the direct rate\n",
                kzgui, direct, kzgui / direct);
  }

  KZgui = KZguiGlobals{};
  DeleteDisplayEngine();
  unlink((dir + "/ErrorLog.txt").c_str());
  rmdir(dir.c_str());
  g_radios.clear();
  g_radioDialog = GuiDialog();
  return g_samePicture && g_sameRadios ? 0 : 1;
}
