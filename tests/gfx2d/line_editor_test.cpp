// The one-line text editor of the input commands drawing with the fonts: the first text as a
// fixed-width strip, then each frame the text so far with the blinking cursor, read back from
// the frame before it is presented. Typing comes as pushed SDL events; frames run on the
// clock seams.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfx2d/fonts.h"
#include "gfx2d/primitives.h"
#include "gfx2d/text.h"
#include "shell/hooks.h"
#include "shell/input_commands.h"
#include "shell/settings.h"
#include "tests/gfx2d/engine_fixture.h"
#include "tests/gfx2d/gl_readback.h"
#include "tests/shell/fake_clock.h"

using gfxtest::BackPixel;
using shelltest::FakeClock;

namespace {
constexpr uint32_t kBack = 0x302010;
constexpr int kX = 40, kY = 50;

// The columns right of kX with ink in the text's row band, as the frame holds them now.
int InkWidth() {
  int right = -1;
  for (int x = kX; x < kX + 120; ++x)
    for (int y = kY; y < kY + 8; ++y)
      if (BackPixel(x, y) != kBack) right = x - kX;
  return right + 1;
}

struct Seen {
  std::vector<std::string> texts;
  std::vector<int> widths;
  int stripWidth = -1;
};
Seen g_seen;

void Tap(SDL_Scancode sc) {
  SDL_Event e{};
  e.key.windowID = SDL_GetWindowID(plat::SdlWindowOf(MainWindowHandle));
  e.key.keysym.scancode = sc;
  e.type = SDL_KEYDOWN;
  SDL_PushEvent(&e);
  e.type = SDL_KEYUP;
  SDL_PushEvent(&e);
}

class GlLineEditor : public gfxtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    FakeClock::Install();
    MainWindowHandle = engine_->window;
    engine_->EnterWindowedMode();
    MakeInput();
    InstallBuiltinFont(*engine_, 0);
    CurrentFont = 0;
    SetClearColour(int(kBack));
    g_seen = Seen{};
    // The editor's drawing goes through the 2D library; each frame is read before it shows.
    g_shellHooks.drawTextStrip = [](OpenGLVantrel& e, int font, const char* text, float x,
                                    float y, float z, int proportional) {
      DrawTextStrip(e, font, text, x, y, z, proportional);
      g_seen.stripWidth = InkWidth();
    };
    g_shellHooks.drawText2D = [](const RtString& text, double x, double y, int proportional) {
      DrawText2D(text, x, y, proportional);
      g_seen.texts.push_back(text.data);
      g_seen.widths.push_back(InkWidth());
      if (g_seen.texts.size() == 24) Tap(SDL_SCANCODE_RETURN);
    };
  }
  void TearDown() override {
    FakeClock::Remove();
    EngineTest::TearDown();
  }
};
}  // namespace

TEST_F(GlLineEditor, DrawsTheTextAndTheBlinkingCursor) {
  RtString text("x");
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  e.text.windowID = SDL_GetWindowID(plat::SdlWindowOf(MainWindowHandle));
  SDL_strlcpy(e.text.text, "ab", sizeof e.text.text);
  SDL_PushEvent(&e);
  InputLine(text, kX, kY, 0);
  EXPECT_EQ(std::string(text.data), "xab");

  // One glyph of the built-in font is 8 pixels wide with its outline inside the cell.
  EXPECT_GT(g_seen.stripWidth, 0);
  EXPECT_LE(g_seen.stripWidth, 8);
  ASSERT_EQ(g_seen.texts.size(), 24u);
  EXPECT_EQ(g_seen.texts[0], "xa");
  EXPECT_EQ(g_seen.texts[1], "xab");
  EXPECT_GT(g_seen.widths[0], g_seen.stripWidth);
  EXPECT_GT(g_seen.widths[1], g_seen.widths[0]);
  // The 21st quiet frame shows the cursor after the text, one cell further right.
  EXPECT_EQ(g_seen.texts[21], "xab");
  EXPECT_EQ(g_seen.texts[22], "xab_");
  EXPECT_EQ(g_seen.widths[21], g_seen.widths[1]);
  EXPECT_GT(g_seen.widths[22], g_seen.widths[21]);
  EXPECT_LE(g_seen.widths[22], g_seen.widths[21] + 8);
  EXPECT_EQ(engine_->backgrounds[3].columns, 0);  // the editor's background slot is free again
}

namespace {
constexpr uint32_t kMarker = 0x0000C0;  // red
constexpr uint32_t kScribble = 0xC00000;  // blue
int g_frames = 0;
int g_restored = 0;
}  // namespace

// Without a per-frame clear, the screen the editor found is captured once and drawn again
// under the text on every frame: a scribble over it is gone by the next frame.
TEST_F(GlLineEditor, RedrawsTheCapturedScreenUnderTheText) {
  SetClearColour(-1);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  FillRect(*engine_, 300, 200, 40, 30, int32_t(kMarker));
  g_frames = 0;
  g_restored = 0;
  g_shellHooks.drawText2D = [](const RtString& text, double x, double y, int proportional) {
    DrawText2D(text, x, y, proportional);
    if (BackPixel(310, 210) == kMarker) ++g_restored;
    FillRect(*DisplayEngine, 300, 200, 40, 30, int32_t(kScribble));
    if (++g_frames == 5) Tap(SDL_SCANCODE_RETURN);
  };
  RtString text("q");
  InputLine(text, kX, kY, 0);
  EXPECT_EQ(g_frames, 5);
  EXPECT_EQ(g_restored, 5);
  EXPECT_EQ(engine_->backgrounds[3].columns, 0);
}
