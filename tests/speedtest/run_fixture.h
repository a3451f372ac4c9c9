// The speed test run in this process as the executable runs it (the libraries wired, WinMain,
// the start-up, the program's set-up and frame loop), with a fixed random seed and a fake
// clock. A script drives it from the shell's test frame hook, one step per frame: a step
// pushes SDL events, reads widgets through the widget library and pixels from the frame just
// drawn. The program is left by throwing from the hook once the script has run out, or from
// the end handler when the program ends itself.
#pragma once
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/hooks.h"
#include "core/math_random.h"
#include "core/string_funcs.h"
#include "gfx2d/fonts.h"
#include "gfx2d/text.h"
#include "kzgui/properties.h"
#include "kzgui/records.h"
#include "platform/window.h"
#include "shell/frame.h"
#include "shell/hooks.h"
#include "shell/runtime.h"
#include "speedtest/program.h"
#include "speedtest/speedtest.h"
#include "tests/shell/fake_clock.h"
#include "tests/shell/main_window_events.h"
#include "tests/shell/shell_fixture.h"

namespace speedtest_test {

constexpr uint32_t kSeed = 20120427;
constexpr int kWidth = 640, kHeight = 480;

// Thrown to leave the program's endless loop.
struct Leave {};

// One frame's picture, read from the back buffer; pixels counted from the top left, as
// 0x00BBGGRR.
class Picture {
 public:
  static Picture Grab() {
    Picture p;
    p.rgba_.resize(size_t(kWidth) * kHeight * 4);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, p.rgba_.data());
    return p;
  }
  uint32_t At(int x, int y) const {
    const uint8_t* q = &rgba_[(size_t(kHeight - 1 - y) * kWidth + size_t(x)) * 4];
    return uint32_t(q[0]) | uint32_t(q[1]) << 8 | uint32_t(q[2]) << 16;
  }
  // The pixels of the rectangle for which `keep` holds.
  int Count(int x0, int y0, int w, int h, const std::function<bool(uint32_t)>& keep) const {
    int n = 0;
    for (int y = y0; y < y0 + h; ++y)
      for (int x = x0; x < x0 + w; ++x) n += keep(At(x, y)) ? 1 : 0;
    return n;
  }

 private:
  std::vector<uint8_t> rgba_;
};

// Whether two colours differ by at most `tolerance` in every channel.
inline bool Near(uint32_t a, uint32_t b, int tolerance = 1) {
  for (int i = 0; i < 3; ++i) {
    const int d = int((a >> (8 * i)) & 0xFF) - int((b >> (8 * i)) & 0xFF);
    if (d > tolerance || d < -tolerance) return false;
  }
  return true;
}

class GlSpeedTest : public shelltest::ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    KZgui = KZguiGlobals{};
    WireLibraries();
    ends_.clear();
    g_coreHooks.endProgram = [](EndKind kind) {
      ends_.push_back(kind);
      throw Leave{};
    };
    g_shellHooks.runMainProgram = [] {
      SeedRandom(kSeed);
      run_main_program();
    };
    shelltest::FakeClock::Install();
  }
  void TearDown() override {
    g_testFrameHook = nullptr;
    ShutdownRuntime();
    KZgui = KZguiGlobals{};
    shelltest::FakeClock::Remove();
    ShellFixture::TearDown();
  }

  // Runs the program from its start until the script has run out or the program ended.
  void Run() {
    frame_ = 0;
    g_testFrameHook = [this] {
      ++frame_;
      if (steps_.empty()) throw Leave{};
      const std::function<void()> step = std::move(steps_.front());
      steps_.pop_front();
      step();
    };
    try {
      WinMain(plat::GetModuleInstance(), 0, "", 1);
      ADD_FAILURE() << "the main routine returned";
    } catch (const Leave&) {
    }
    g_testFrameHook = nullptr;
    EXPECT_TRUE(steps_.empty()) << steps_.size() << " steps left";
  }

  // Script steps, one frame each.
  void Do(std::function<void()> step) { steps_.push_back(std::move(step)); }
  void Wait(int frames) {
    for (int i = 0; i < frames; ++i) Do([] {});
  }
  // A press and a release at the point, then the two frames after which the event's effect
  // is drawn: the next step sees it in the frame of its hook.
  void ClickAt(std::function<std::pair<int, int>()> where) {
    auto point = std::make_shared<std::pair<int, int>>();
    Do([where, point] {
      *point = where();
      shelltest::PushMotion(point->first, point->second);
      shelltest::PushButton(true, SDL_BUTTON_LEFT, point->first, point->second);
    });
    Do([point] {
      shelltest::PushMotion(point->first, point->second);
      shelltest::PushButton(false, SDL_BUTTON_LEFT, point->first, point->second);
    });
    Do([point] { shelltest::PushMotion(point->first, 470); });  // off the widget
    Wait(1);
  }
  void Click(const char* id) {
    const std::string name = id;
    ClickAt([name] { return Centre(name.c_str()); });
  }
  // Item `item` of a radio group.
  void ClickItem(const char* id, int item) {
    const std::string name = id;
    ClickAt([name, item] {
      return std::make_pair(Int(name.c_str(), "XPOS") + 8,
                            Int(name.c_str(), "YPOS") + 16 * item + 8);
    });
  }
  // The caption of page `page` of the tab bar, then a frame in which the page is laid out.
  void ClickPage(int page) {
    ClickAt([page] {
      static RtArray<RtString> pages, parts;
      const int32_t n = SplitString(KZgui_get$("tab", "TEXT"), pages, RtString("|"), true);
      int x = Int("tab", "XPOS");
      int32_t fw = 0, fh = 0;
      QueryFontCellSize(fw, fh);
      for (int32_t i = 0; i < n && i < page; ++i) {
        SplitString(pages.At(i), parts, RtString(","), true);
        x += std::max(16, MeasureTextWidth(parts.At(0), 1) + fw);
      }
      return std::make_pair(x + 6, Int("tab", "YPOS") + 8);
    });
  }
  // A slider dragged from its knob to the fraction t of its range (0 the left end, 1 the
  // right), then released.
  void Drag(const char* id, double t) {
    const std::string name = id;
    auto at = std::make_shared<std::pair<int, int>>();
    Do([name, at] {
      const GuiWidget& w = Widget(name.c_str());
      const double v = (KZgui_get(name.c_str(), "TEXT") - w.MINVAL) / (w.MAXVAL - w.MINVAL);
      *at = {w.XPOS + 5 + int(v * (w.WIDTH - 9)), w.YPOS + w.HEIGHT / 2};
      shelltest::PushMotion(at->first, at->second);
      shelltest::PushButton(true, SDL_BUTTON_LEFT, at->first, at->second);
    });
    Do([name, t, at] {
      const GuiWidget& w = Widget(name.c_str());
      at->first = w.XPOS + (t <= 0 ? 2 : t >= 1 ? w.WIDTH + 4 : 5 + int(t * (w.WIDTH - 9)));
      shelltest::PushMotion(at->first, at->second);
    });
    Do([at] {
      shelltest::PushMotion(at->first, at->second);
      shelltest::PushButton(false, SDL_BUTTON_LEFT, at->first, at->second);
    });
    Wait(2);
  }

  static const GuiWidget& Widget(const char* id) {
    GuiDialog& d = ActiveDialog();
    return d.widgets.At(KZgui_find_widget(d, id, 0));
  }
  static std::string Get(const char* id, const char* property) {
    return KZgui_get$(id, property).str();
  }
  static int Int(const char* id, const char* property) { return int(KZgui_get(id, property)); }
  static std::pair<int, int> Centre(const char* id) {
    return {Int(id, "XPOS") + Int(id, "WIDTH") / 2, Int(id, "YPOS") + Int(id, "HEIGHT") / 2};
  }

  static inline std::vector<EndKind> ends_;
  int frame_ = 0;

 private:
  std::deque<std::function<void()>> steps_;
};

}  // namespace speedtest_test
