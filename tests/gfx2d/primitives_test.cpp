/*
 * Tests the 2D primitive commands (filled rectangles, lines, points) and the screen, viewport,
 * orientation, clear colour and frame-rate commands by drawing into the back buffer and reading it
 * back. The fixture clears to kBack. ExpectArea compares every pixel of a box against a predicate,
 * so both the drawn shape and its untouched border are checked. Several tests also read GL state
 * (alpha test, current colour, viewport) to check what the commands leave behind for later
 * drawing. Globals such as g_shellHooks and Engine3DPointer are set by the tests directly.
 */
#include <GL/gl.h>

#include <cmath>
#include <functional>

#include "gfx2d/primitives.h"
#include "gfx2d/render_state.h"
#include "gfx2d/sprite_store.h"
#include "shell/display_engine.h"
#include "shell/frame.h"
#include "shell/hooks.h"
#include "shell/settings.h"
#include "tests/gfx2d/engine_fixture.h"
#include "tests/gfx2d/gl_readback.h"

using gfxtest::BackPixel;

namespace {

// kKey is the colour key: a rectangle writes it with alpha 0, and points and lines drawn in it
// under the alpha test leave nothing.
constexpr uint32_t kBack = 0x404040, kKey = 0x8000FF;

class GlPrimitives : public gfxtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    gfxtest::ClearBack(kBack);
  }
  // Bounds are inclusive; the predicate says which pixels must hold the colour and every other
  // pixel in the box must still be kBack, while ASSERT stops the scan at the first wrong pixel and
  // names it.
  void ExpectArea(int x0, int y0, int x1, int y1, const std::function<bool(int, int)>& inside,
                  uint32_t colour) {
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x)
        ASSERT_EQ(BackPixel(x, y), inside(x, y) ? colour : kBack) << x << "," << y;
  }
  static bool AlphaTestOn() { return glIsEnabled(GL_ALPHA_TEST) == GL_TRUE; }
  static float AlphaRef() {
    GLfloat v = -1;
    glGetFloatv(GL_ALPHA_TEST_REF, &v);
    return v;
  }
  static void CurrentColour(GLfloat c[4]) { glGetFloatv(GL_CURRENT_COLOR, c); }
};

// The shadow-pass hook adds 1 for each call that switches the pass off and 100 for each that
// switches it on, so a value of 3 means three off-calls and none on.
int g_shadowPasses = 0;

}  // namespace

TEST_F(GlPrimitives, RectanglesExtendLeftAndUpForNegativeSizes) {
  // A negative width runs leftwards from x and includes it: x = 10 with width -5 covers 6 to 10.
  FillRect2D(10, 10, -5, 3, 0x0000FF);
  ExpectArea(3, 8, 13, 14, [](int x, int y) { return x >= 6 && x <= 10 && y >= 10 && y <= 12; },
             0x0000FF);
  // Likewise a height of -3 from y = 50 covers rows 48 to 50.
  FillRect2D(50, 50, 4, -3, 0x00FF00);
  ExpectArea(48, 45, 56, 52, [](int x, int y) { return x >= 50 && x <= 53 && y >= 48 && y <= 50; },
             0x00FF00);
  FillRect2D(100, 100, 0, 5, 0xFF0000);  // no area
  EXPECT_EQ(BackPixel(100, 100), kBack);
  GLfloat c[4];
  // Neither of the last two colours asked for has any red, so red 1 here shows the rectangle
  // command does not leave its own colour as the current one.
  CurrentColour(c);
  EXPECT_EQ(c[0], 1.0f);
  EXPECT_EQ(c[3], 1.0f);
}

TEST_F(GlPrimitives, KeyColourRectangleIsWrittenWithAlphaZero) {
  ASSERT_TRUE(AlphaTestOn());
  FillRect2D(100, 100, 10, 10, kKey);
  // The key colour itself is written; on a buffer with alpha bits its alpha byte is 0.
  EXPECT_EQ(ReadScreenPixel(105, 105), int32_t(kKey));
  GLint alphaBits = 0;
  glGetIntegerv(GL_ALPHA_BITS, &alphaBits);
  if (alphaBits > 0) {
    uint8_t p[4] = {};
    // GL rows count from the bottom of the 480-high window, so logical row 105 is GL row 374.
    glReadPixels(105, 479 - 105, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    EXPECT_EQ(p[3], 0);
  }
  EXPECT_TRUE(AlphaTestOn());
  // The rectangle switched the alpha test back on with the default threshold.
  EXPECT_FLOAT_EQ(AlphaRef(), 0.05f);

  // With the test switched off by a threshold of 1, the rectangle restores the stored 0.05.
  SetAlphaTestThreshold(0.3);
  // A threshold of 1.0 switches the test off but keeps 0.3 stored, and the next key rectangle
  // restores that.
  SetAlphaTestThreshold(1.0);
  ASSERT_FALSE(AlphaTestOn());
  FillRect2D(0, 0, 2, 2, kKey);
  EXPECT_TRUE(AlphaTestOn());
  EXPECT_FLOAT_EQ(AlphaRef(), 0.3f);

  // Points and lines in the key colour leave no trace while the test is on.
  DrawPoint2D(200, 200, kKey);
  DrawLine2D(200, 210, 220, 210, kKey);
  EXPECT_EQ(BackPixel(200, 200), kBack);
  EXPECT_EQ(BackPixel(210, 210), kBack);
}

TEST_F(GlPrimitives, LinesIncludeBothEndPoints) {
  // Six pixels, x 0 to 5; the wider box checks that nothing else is touched.
  DrawLine2D(0, 0, 5, 0, 0xFFFFFF);
  ExpectArea(0, 0, 7, 1, [](int x, int y) { return y == 0 && x <= 5; }, 0xFFFFFF);
  DrawLine2D(20, 10, 20, 15, 0x00FFFF);
  ExpectArea(19, 8, 21, 17, [](int x, int y) { return x == 20 && y >= 10 && y <= 15; }, 0x00FFFF);
  gfxtest::ClearBack(kBack);
  // Drawn from the far end back, and still covering every diagonal pixel from 30 to 35.
  DrawLine2D(35, 35, 30, 30, 0xFF00FF);
  for (int i = 30; i <= 35; ++i) EXPECT_EQ(BackPixel(i, i), 0xFF00FFu) << i;
  DrawPoint2D(300, 200, 0xFF0000);
  ExpectArea(298, 198, 302, 202, [](int x, int y) { return x == 300 && y == 200; }, 0xFF0000);
}

TEST_F(GlPrimitives, PrimitivesTakeTheDrawAlpha) {
  // A negative alpha blends normally at 0.5, so red 255 over black reads about 127.
  SetBlendAlpha(-0.5);
  gfxtest::ClearBack(0);
  FillRect2D(10, 10, 4, 4, 0x0000FF);
  const uint32_t p = BackPixel(11, 11);
  EXPECT_NEAR(double(p & 0xFF), 127.0, 1.0);  // alpha byte 127 over black
  GLfloat c[4];
  CurrentColour(c);
  // The draw alpha stays as the current colour's alpha, and texturing stays off for untextured
  // primitives.
  EXPECT_FLOAT_EQ(c[3], 0.5f);
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
}

TEST_F(GlPrimitives, PixelReadsDropTheTopByteInBothFormats) {
  FillRect2D(5, 5, 3, 3, 0x123456);
  for (uint8_t bgra : {uint8_t(1), uint8_t(0)}) {
    // Both pixel-read paths return 0x00BBGGRR with the top byte cleared.
    engine_->bgraSupported = bgra;
    EXPECT_EQ(ReadScreenPixel(6, 6), 0x123456) << int(bgra);
  }
  // Points outside the screen read as 0.
  EXPECT_EQ(ReadScreenPixel(5000, 5000), 0);
  EXPECT_EQ(ReadScreenPixel(-3, 2), 0);
}

TEST_F(GlPrimitives, OrientationTurnsTheLogicalScreen) {
  // Each case traces logical point (10, 20) and a 30 x 40 box. In orientation 1 the window x is
  // 639 minus the logical y, 639 - 20 = 619, and the window y is the logical x, 10. Extents are
  // signed, negative where the window axis runs against the logical one.
  const struct {
    int orientation;
    int width, height;   // logical screen
    int wx, wy;          // window pixel of logical (10, 20)
    int dw, dh;          // window extent of a logical 30 x 40
  } cases[] = {
      {0, 640, 480, 10, 20, 30, 40},
      {1, 480, 640, 619, 10, -40, 30},
      {2, 640, 480, 629, 459, -30, -40},
      {3, 480, 640, 20, 469, 40, -30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.orientation);
    SetOrientation(c.orientation);
    EXPECT_EQ(QueryOrientation(), c.orientation);
    int32_t w = 0, h = 0;
    QueryScreenSize(w, h);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    double dw = 0, dh = 0;
    QueryScreenSizeReal(dw, dh);
    EXPECT_EQ(dw, double(c.width));
    int32_t vx, vy, vw, vh;
    QueryViewportRect(vx, vy, vw, vh);
    EXPECT_EQ(vw, c.width);
    EXPECT_EQ(vh, c.height);

    gfxtest::ClearBack(kBack);
    DrawPoint2D(10, 20, 0x00FF00);
    EXPECT_EQ(BackPixel(c.wx, c.wy), 0x00FF00u);
    EXPECT_EQ(ReadScreenPixel(10, 20), 0x00FF00);
    int lx = 0, ly = 0;
    // WindowToLogical inverts the mapping exactly.
    engine_->WindowToLogical(c.wx, c.wy, &lx, &ly);
    EXPECT_EQ(lx, 10);
    EXPECT_EQ(ly, 20);
    int rx, ry, rw, rh;
    LogicalToWindowRect(*engine_, 10, 20, 30, 40, &rx, &ry, &rw, &rh);
    EXPECT_EQ(rx, c.wx);
    EXPECT_EQ(ry, c.wy);
    EXPECT_EQ(rw, c.dw);
    EXPECT_EQ(rh, c.dh);
  }
  // The logical top-left corner of a turned screen.
  int lx = 0, ly = 0;
  SetOrientation(1);
  engine_->WindowToLogical(0, 0, &lx, &ly);
  // In orientation 1 window x 0 is logical y 639 - 0 = 639.
  EXPECT_EQ(ly, 639);
  SetOrientation(3);
  engine_->WindowToLogical(0, 0, &lx, &ly);
  // In orientation 3 window y 0 is logical x 479 - 0 = 479.
  EXPECT_EQ(lx, 479);

  SetOrientation(7);
  // Out-of-range orientations are clamped to 0..3, not wrapped: -2 gives 0, not 2.
  EXPECT_EQ(QueryOrientation(), 3);
  SetOrientation(-2);
  EXPECT_EQ(QueryOrientation(), 0);
}

TEST_F(GlPrimitives, ViewportCommandsFinishTheShadowPassFirst) {
  g_shadowPasses = 0;
  // The 3D engine's shadow pass is finished (switched off), and only with an engine.
  g_shellHooks.setShadowPass = [](Vantrel3D*, bool on) { g_shadowPasses += on ? 100 : 1; };
  SetViewportRect(0, 0, 0, 0);
  // No 3D engine is set, so the hook is not called.
  EXPECT_EQ(g_shadowPasses, 0);
  static int engine3D;
  // Any non-null pointer counts; the hook here never uses it.
  Engine3DPointer = reinterpret_cast<Vantrel3D*>(&engine3D);
  SetViewportRect(10, 20, 100, 50);
  EXPECT_EQ(g_shadowPasses, 1);
  int32_t x, y, w, h;
  QueryViewportRect(x, y, w, h);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 20);
  EXPECT_EQ(w, 100);
  EXPECT_EQ(h, 50);
  const int32_t* copy = GetViewportRect(*engine_);
  EXPECT_EQ(copy[0], 10);
  EXPECT_EQ(copy[3], 50);
  GLint vp[4];
  glGetIntegerv(GL_VIEWPORT, vp);
  EXPECT_EQ(vp[0], 10);
  // GL measures the viewport from the bottom: 480 - 50 - 20 = 410.
  EXPECT_EQ(vp[1], 480 - 50 - 20);
  // Drawing lands inside the viewport, in its own coordinates.
  gfxtest::ClearBack(kBack);
  // Logical (0, 0) is the viewport's top-left corner, window (10, 20).
  DrawPoint2D(0, 0, 0xFFFFFF);
  EXPECT_EQ(BackPixel(10, 20), 0xFFFFFFu);

  // A width of 0 gives the whole screen again.
  SetViewportRect(5, 5, 0, 7);
  double dx, dy, dw, dh;
  QueryViewportRectReal(dx, dy, dw, dh);
  EXPECT_EQ(dx, 0.0);
  EXPECT_EQ(dw, 640.0);
  EXPECT_EQ(dh, 480.0);
  SetOrientation(1);
  // Three off-calls: two viewport rectangles set while a 3D engine exists and one orientation
  // change.
  EXPECT_EQ(g_shadowPasses, 3);
}

TEST_F(GlPrimitives, ClearColourAndTheBackgroundSlot) {
  FillRect2D(0, 0, 10, 10, 0x0000FF);
  // The value -1 stops clearing at each frame and leaves the picture as it is.
  SetClearColour(-1);
  EXPECT_EQ(engine_->clearColourEachFrame, 0);
  EXPECT_EQ(BackPixel(5, 5), 0x0000FFu);  // the picture stays

  GLuint tile = 0;
  glGenTextures(1, &tile);
  glBindTexture(GL_TEXTURE_2D, tile);
  ASSERT_TRUE(glIsTexture(tile));
  engine_->backgrounds[0].columns = 1;
  engine_->backgrounds[0].rows = 1;
  engine_->backgrounds[0].tiles[0] = tile;
  // A real colour clears the whole back buffer at once and frees background slot 0, deleting its
  // tile texture.
  SetClearColour(0x00FF00);
  EXPECT_EQ(engine_->clearColourEachFrame, 1);
  EXPECT_EQ(BackPixel(5, 5), 0x00FF00u);  // cleared at once
  EXPECT_EQ(BackPixel(600, 400), 0x00FF00u);
  EXPECT_EQ(engine_->backgrounds[0].columns, 0);
  EXPECT_EQ(engine_->backgrounds[0].tiles[0], 0u);
  EXPECT_FALSE(glIsTexture(tile));

  // The frame flip clears with it.
  FillRect2D(0, 0, 10, 10, 0x0000FF);
  // PresentFrame clears with the stored colour as well.
  engine_->PresentFrame(nullptr);
  EXPECT_EQ(BackPixel(5, 5), 0x00FF00u);
}

TEST_F(GlPrimitives, ColourKeyProbeRestoresThePixelAndTheState) {
  FillRect2D(0, 0, 10, 10, 0x0000FF);
  SetBlendAlpha(-1.0);
  // The probe returns the colour key and leaves the drawn pixel, blending and the alpha test as
  // they were.
  EXPECT_EQ(ReadBackColourKey(*engine_), int32_t(kKey));
  EXPECT_EQ(BackPixel(4, 4), 0x0000FFu);
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  EXPECT_TRUE(AlphaTestOn());

  SetColourKey(0);
  FillRect2D(0, 0, 10, 10, 0x00FF00);
  EXPECT_EQ(ReadBackColourKey(*engine_), 0);
  EXPECT_EQ(BackPixel(4, 4), 0x00FF00u);
}

TEST_F(GlPrimitives, ScreenQueriesAndFrameRate) {
  // A render target's sprite gives the screen size while it is current.
  ImageBuffer image;
  ASSERT_TRUE(image.Resize(100, 50));
  ASSERT_TRUE(CreateSpriteFromImage(*engine_, 7, image, false));
  // While render target 2 is current, the screen size is its sprite's image size.
  engine_->renderTargets[2].sprite = 7;
  engine_->currentRenderTarget = 2;
  int32_t w = 0, h = 0;
  QueryScreenSize(w, h);
  EXPECT_EQ(w, 100);
  EXPECT_EQ(h, 50);
  engine_->currentRenderTarget = -1;

  QueryDesktopSize(w, h);
  EXPECT_EQ(w, ProjectSettings.desktopWidth);
  EXPECT_EQ(h, ProjectSettings.desktopHeight);
  EXPECT_GT(w, 0);
  double dw = 0, dh = 0;
  QueryDesktopSizeReal(dw, dh);
  EXPECT_EQ(dh, double(h));
  EXPECT_EQ(QueryFullscreen(), 0);
  NoOpScreenCommand();

  // The rate is cut to a whole number before the period is taken: 59.9 gives 1000 / 59.
  SetFramesPerSecond(59.9);
  EXPECT_DOUBLE_EQ(engine_->framePeriod, 1000.0 / 59);
  SetFramesPerSecond(0.5);
  EXPECT_DOUBLE_EQ(engine_->framePeriod, 2.0);
  // NaN leaves the period as it was.
  SetFramesPerSecond(std::nan(""));
  EXPECT_DOUBLE_EQ(engine_->framePeriod, 2.0);
  SetFramesPerSecond(30);
  EXPECT_DOUBLE_EQ(engine_->framePeriod, 1000.0 / 30);

  const struct {
    double now, before, delta;
  } deltas[] = {{116.5, 100.0, 16.5}, {100.0, 100.0, 1.0}, {90.0, 100.0, 1.0}};
  for (const auto& d : deltas) {
    FrameTimes.thisFrame = d.now;
    FrameTimes.previousFrame = d.before;
    EXPECT_DOUBLE_EQ(QueryFrameDelta(), d.delta) << d.now;
  }
}
