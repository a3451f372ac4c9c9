// Fixtures of the widget library tests: the library's globals afresh for every test, program
// ends recorded; the GL fixture adds a display engine with a font of 8 x 16 cells whose glyphs
// are green blocks (so that ink stands out against every dialog colour).
#pragma once
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error_state.h"
#include "core/hooks.h"
#include "gfx2d/fonts.h"
#include "gfx2d/primitives.h"
#include "gfx2d/png_jpeg_image.h"
#include "gfx2d/sprite_store.h"
#include "kzgui/drawing.h"
#include "kzgui/layout.h"
#include "kzgui/properties.h"
#include "kzgui/records.h"
#include "shell/display_engine.h"
#include "shell/frame.h"
#include "shell/runtime.h"
#include "shell/settings.h"
#include "tests/gfx2d/engine_fixture.h"
#include "tests/gfx2d/gl_readback.h"
#include "tests/shell/fake_clock.h"
#include "tests/shell/main_window_events.h"

namespace kzguitest {

constexpr uint32_t kBack = 0x404040;  // the cleared screen
constexpr uint32_t kInk = 0x00FF00;   // glyph pixels of the test font
// Glyph ink of the test font: columns 1-5 and rows 4-11 of the cell, so the proportional
// advance of a glyph is 6 pixels.
constexpr int kInkLeft = 1, kInkRight = 5, kInkTop = 4, kInkBottom = 11;

// The default colours of a dialog.
constexpr uint32_t kBright = 0xFFFFFF, kNorm = 0xC0C0C0, kHoverBright = 0xFFF0A0,
                   kHoverNorm = 0xFF9040;

class KzguiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KZgui = KZguiGlobals{};
    g_errorState.code = 0;
    ends_ = 0;
    g_coreHooks.endProgram = [](EndKind kind) {
      ++ends_;
      lastEnd_ = kind;
    };
  }
  void TearDown() override {
    KZgui = KZguiGlobals{};
    g_coreHooks.endProgram = nullptr;
  }
  static inline int ends_ = 0;
  static inline EndKind lastEnd_ = EndKind::Normal;
};

// The GL state that widget drawing must leave as it found it.
struct GlDrawState {
  GLint viewport[4];
  GLboolean blend, texture2d;
  GLint boundTexture;
  GLfloat colour[4];

  static GlDrawState Read() {
    GlDrawState s{};
    glGetIntegerv(GL_VIEWPORT, s.viewport);
    s.blend = glIsEnabled(GL_BLEND);
    s.texture2d = glIsEnabled(GL_TEXTURE_2D);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &s.boundTexture);
    glGetFloatv(GL_CURRENT_COLOR, s.colour);
    return s;
  }
};

inline void ExpectSameState(const GlDrawState& a, const GlDrawState& b) {
  for (int i = 0; i < 4; ++i) EXPECT_EQ(a.viewport[i], b.viewport[i]) << "viewport " << i;
  EXPECT_EQ(a.blend, b.blend);
  EXPECT_EQ(a.texture2d, b.texture2d);
  if (a.texture2d && b.texture2d) {
    EXPECT_EQ(a.boundTexture, b.boundTexture);
  }
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(a.colour[i], b.colour[i]) << "colour " << i;
}

class GlKzguiTest : public gfxtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    KZgui = KZguiGlobals{};
    MakeTestFont();
    engine_->Reset2DState();
    gfxtest::ClearBack(kBack);
  }
  void TearDown() override {
    KZgui = KZguiGlobals{};
    EngineTest::TearDown();
  }

  void MakeTestFont() {
    ImageBuffer image;
    ASSERT_TRUE(image.Resize(128, 256));
    for (int k = 33; k < 127; ++k)
      for (int y = kInkTop; y <= kInkBottom; ++y)
        for (int x = kInkLeft; x <= kInkRight; ++x) {
          uint8_t* p = image.Pixel((k % 16) * 8 + x, (k / 16) * 16 + y);
          p[1] = 255;
          p[3] = 255;
        }
    const std::string path = Path("font.png");
    ASSERT_TRUE(WritePngImage(path.c_str(), image.pixels.get(), 128, 256));
    ASSERT_TRUE(LoadFont(*engine_, 0, path.c_str()));
    CurrentFont = 0;
  }

  // Sprite n of w x h opaque pixels of one colour.
  static void MakeSprite(int n, int w, int h, uint32_t colour) {
    RtArray<int32_t> pixels;
    pixels.Allocate(w * h, 0, 0, 0);
    for (int i = 0; i < w * h; ++i) pixels.At(i) = int32_t(0xFF000000u | colour);
    ASSERT_EQ(CreateSpriteFromPixels(pixels, n, w, h), 1);
  }

  // A dialog on the stack with the default colours and widget height.
  GuiDialog& PushDialog() {
    KZgui_push_dialog(0, 0, 400, 300, 0);
    return ActiveDialog();
  }
  GuiWidget& Widget(const char* id) {
    GuiDialog& d = ActiveDialog();
    return d.widgets.At(KZgui_find_widget(d, id, 0));
  }
  // The widget drawn as the row layout draws it: in a viewport on its rectangle at (x, y).
  void Draw(const char* id, int x, int y) {
    GuiWidget& w = Widget(id);
    SetViewportRect(x, y, w.WIDTH, w.HEIGHT);
    kzgui_draw_widget(ActiveDialog(), w, 0);
  }

  static uint32_t Pixel(int x, int y) { return gfxtest::BackPixel(x, y); }
  // The pixels of the rectangle that have the colour, as (x, y) pairs.
  static std::vector<std::pair<int, int>> PixelsOf(uint32_t colour, int x0, int y0, int w, int h) {
    std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x0, 480 - y0 - h, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    std::vector<std::pair<int, int>> out;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint8_t* p = &rgba[(size_t(h - 1 - y) * size_t(w) + size_t(x)) * 4];
        if ((uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16) == colour)
          out.emplace_back(x0 + x, y0 + y);
      }
    return out;
  }
};

// The runtime driven frame by frame as a program drives it: the main window shown with the
// input object, one KZshow and one showscreen per frame, input pushed as SDL events into the
// platform layer. The frame clock is faked, so the frame limiter waits for nothing real.
class GlKzguiFrames : public GlKzguiTest {
 protected:
  void SetUp() override {
    GlKzguiTest::SetUp();
    shelltest::FakeClock::Install();
    MainWindowHandle = engine_->window;
    engine_->EnterWindowedMode();
    MakeInput();
  }
  void TearDown() override {
    g_testFrameHook = nullptr;
    shelltest::FakeClock::Remove();
    GlKzguiTest::TearDown();
  }

  // The flip that takes the input pushed since the last step, then one KZshow: the frame it
  // draws is in the back buffer afterwards.
  static void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) {
      showscreen();
      KZshow(0);
    }
  }
  static void MoveTo(int x, int y) { shelltest::PushMotion(x, y); }
  static void Press(int x, int y) {
    shelltest::PushMotion(x, y);
    shelltest::PushButton(true, SDL_BUTTON_LEFT, x, y);
  }
  static void Release(int x, int y) {
    shelltest::PushMotion(x, y);
    shelltest::PushButton(false, SDL_BUTTON_LEFT, x, y);
  }
  // The press frame and the release frame: CLICKED of the widget there reads 1 afterwards.
  static void Click(int x, int y) {
    Press(x, y);
    Step();
    Release(x, y);
    Step();
  }
  // A key pressed and released, seen as down by the next frame.
  static void Tap(SDL_Scancode key) {
    shelltest::Tap(key);
    Step();
  }

  static std::string Get(const char* id, const char* property) {
    return KZgui_get$(id, property).str();
  }
  static double Number(const char* id, const char* property) { return KZgui_get(id, property); }
};

}  // namespace kzguitest
