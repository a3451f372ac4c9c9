#include <GL/gl.h>

#include <algorithm>
#include <vector>

#include "core/error_state.h"
#include "gfx2d/background_slots.h"
#include "gfx2d/png_jpeg_image.h"
#include "gfx2d/primitives.h"
#include "gfx2d/render_state.h"
#include "gfx2d/sprite_draw.h"
#include "gfx2d/sprite_readback.h"
#include "gfx2d/sprite_store.h"
#include "shell/frame.h"
#include "tests/gfx2d/engine_fixture.h"
#include "tests/gfx2d/gl_readback.h"
#include "tests/gfx2d/image_fixtures.h"
#include "tests/shell/fake_clock.h"

using gfxtest::BackPixel;
using shelltest::FakeClock;

namespace {

constexpr uint32_t kBack = 0x404040, kKey = 0x8000FF;

// Colour of picture pixel (x, y) of the test pictures (0x00BBGGRR).
uint32_t PictureColour(int x, int y) {
  return uint32_t(x & 0xFF) | uint32_t(y & 0xFF) << 8 | uint32_t(((x / 256) * 50 + (y / 256) * 30) & 0xFF) << 16;
}

class GlBackground : public gfxtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    FramebufferAlphaBits = 0;
    gfxtest::ClearBack(kBack);
  }
  void TearDown() override {
    FramebufferAlphaBits = -1;
    SetFadeFrameFlip(nullptr);
    FakeClock::Remove();
    EngineTest::TearDown();
  }
  std::string WritePicture(const std::string& name, int w, int h) {
    ImageBuffer image;
    EXPECT_TRUE(image.Resize(w, h));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) gfxtest::SetPixel(image, x, y, 0xFF000000u | PictureColour(x, y));
    const std::string path = Path(name);
    EXPECT_TRUE(WritePngImage(path.c_str(), image.pixels.get(), w, h));
    return path;
  }
  // A pattern that tells every position apart within 256 pixels.
  static void DrawPattern() {
    for (int y = 0; y < 480; y += 16)
      for (int x = 0; x < 640; x += 16) FillRect2D(x, y, 16, 16, int((x & 0xFF) | (y & 0xFF) << 8 | 0x40 << 16));
  }
  void ExpectPattern(int x, int y) {
    EXPECT_EQ(BackPixel(x, y), uint32_t(x & 0xF0) | uint32_t(y & 0xF0) << 8 | 0x40u << 16)
        << x << "," << y;
  }
  const BackgroundSlot& Slot(int n) const { return engine_->backgrounds[n]; }
};

std::vector<float> g_fadeAlphas;

}  // namespace

TEST_F(GlBackground, ScreenCaptureIsOneTileAndRepaintsTheScreenOnBothPaths) {
  for (uint8_t bgra : {uint8_t(1), uint8_t(0)}) {
    engine_->bgraSupported = bgra;
    gfxtest::ClearBack(kBack);
    DrawPattern();
    CaptureScreenToBackground(*engine_, 3);
    const BackgroundSlot& s = Slot(3);
    ASSERT_EQ(s.columns, 1);
    ASSERT_EQ(s.rows, 1);
    EXPECT_EQ(s.tileTextureWidths[0], 1024);
    EXPECT_EQ(s.tileTextureHeights[0], 1024);
    EXPECT_EQ(s.tileImageWidths[0], 640);
    EXPECT_EQ(s.tileImageHeights[0], 480);
    EXPECT_EQ(gfxtest::TexLevel(s.tiles[0], 0, GL_TEXTURE_WIDTH), 1024);
    const uint32_t tile = s.tiles[0];
    gfxtest::ClearBack(0);
    SetBlendAlpha(-0.5);
    DrawBackgroundSlot(*engine_, 3);
    for (auto [x, y] : {std::pair{0, 0}, std::pair{639, 479}, std::pair{200, 17}, std::pair{17, 300}})
      ExpectPattern(x, y);
    // Drawn opaque; afterwards blending is off with draw alpha 1 and the alpha test as stored.
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(engine_->drawAlpha, 1.0f);
    EXPECT_TRUE(glIsEnabled(GL_ALPHA_TEST));
    // A second capture reuses the tile.
    CaptureScreenToBackground(*engine_, 3);
    EXPECT_EQ(Slot(3).tiles[0], tile);
  }
  FreeBackgroundSlot(*engine_, 3);
  EXPECT_EQ(Slot(3).columns, 0);
  EXPECT_EQ(Slot(3).tiles[0], 0u);
}

TEST_F(GlBackground, PicturesAreCutInto512PixelTiles) {
  engine_ = MakeEngine(1024, 640);
  const std::string path = WritePicture("big.png", 1000, 600);
  ASSERT_TRUE(LoadBackgroundSlot(*engine_, 1, path.c_str()));
  const BackgroundSlot& s = Slot(1);
  EXPECT_EQ(s.columns, 2);
  EXPECT_EQ(s.rows, 2);
  for (int k : {0, 1, 8, 9}) {
    EXPECT_NE(s.tiles[k], 0u) << k;
    EXPECT_EQ(s.tileImageWidths[k], 512) << k;
  }
  gfxtest::ClearBack(kBack);
  DrawBackgroundSlot(*engine_, 1);
  for (auto [x, y] : {std::pair{0, 0}, std::pair{511, 511}, std::pair{512, 0}, std::pair{999, 100},
                      std::pair{10, 512}, std::pair{700, 599}})
    EXPECT_EQ(BackPixel(x, y, 640), PictureColour(x, y)) << x << "," << y;
  // Beyond the picture a partial tile is black.
  EXPECT_EQ(BackPixel(1010, 100, 640), 0u);
  EXPECT_EQ(BackPixel(100, 620, 640), 0u);

  // A picture wider than 8 tiles keeps its first 8 columns.
  ASSERT_TRUE(LoadBackgroundSlot(*engine_, 1, WritePicture("wide.png", 4200, 16).c_str()));
  EXPECT_EQ(Slot(1).columns, 8);
  EXPECT_EQ(Slot(1).rows, 1);
  // A file that cannot be read leaves the slot as it was.
  EXPECT_FALSE(LoadBackgroundSlot(*engine_, 1, Path("missing.png").c_str()));
  EXPECT_EQ(Slot(1).columns, 8);
  EXPECT_FALSE(LoadBackgroundSlot(*engine_, 8, path.c_str()));
}

TEST_F(GlBackground, FrameBackgroundCommands) {
  const std::string path = WritePicture("back.png", 300, 200);
  LoadBackgroundImage(RtString(path.c_str()));
  EXPECT_EQ(g_errorState.code, 0);
  EXPECT_EQ(Slot(0).columns, 1);
  EXPECT_EQ(BackPixel(100, 50), PictureColour(100, 50));  // drawn at once
  // Every frame flip starts with it.
  FillRect2D(0, 0, 640, 480, 0x00FF00);
  engine_->PresentFrame(nullptr);
  EXPECT_EQ(BackPixel(100, 50), PictureColour(100, 50));
  EXPECT_EQ(BackPixel(400, 50), 0u);

  // Names that do not resolve or do not load: error 3, frames cleared to black.
  for (const char* bad : {"nothing.png", "bad.png"}) {
    LoadBackgroundImage(RtString(path.c_str()));
    gfxtest::WriteBytes(Path("bad.png"), "not a picture");
    LoadBackgroundImage(RtString(Path(bad).c_str()));
    EXPECT_EQ(g_errorState.code, 3) << bad;
    EXPECT_EQ(Slot(0).columns, 0) << bad;
    EXPECT_EQ(engine_->clearColourEachFrame, 1) << bad;
    EXPECT_EQ(BackPixel(100, 50), 0u) << bad;
  }

  // The screen as background, until the clear colour is set: -1 stops clearing altogether.
  FillRect2D(0, 0, 640, 480, 0x0000FF);
  UseScreenAsBackground();
  FillRect2D(0, 0, 640, 480, 0x00FF00);
  engine_->PresentFrame(nullptr);
  EXPECT_EQ(BackPixel(300, 300), 0x0000FFu);
  SetClearColour(-1);
  EXPECT_EQ(Slot(0).columns, 0);
  EXPECT_EQ(engine_->clearColourEachFrame, 0);
}

TEST_F(GlBackground, FadeBlendsTheOldScreenIntoThePictureAndKeepsIt) {
  const std::string path = WritePicture("next.png", 640, 480);
  FakeClock::Install();
  g_fadeAlphas.clear();
  // Each flip records the picture's weight and takes 25 ms.
  SetFadeFrameFlip([] {
    g_fadeAlphas.push_back(DisplayEngine->drawAlpha);
    FakeClock::Advance(25.0);
  });
  FillRect2D(0, 0, 640, 480, 0x0000FF);
  FadeToBackgroundImage(RtString(path.c_str()), 100);
  EXPECT_EQ(g_errorState.code, 0);
  // Weights 0.1, 0.25, 0.5 and 0.75 of the picture, then the end state's frame (weight 1).
  ASSERT_EQ(g_fadeAlphas.size(), 5u);
  EXPECT_NEAR(g_fadeAlphas[0], 0.1, 1e-6);
  EXPECT_NEAR(g_fadeAlphas[1], 0.25, 0.01);
  EXPECT_NEAR(g_fadeAlphas[3], 0.75, 0.01);
  EXPECT_EQ(g_fadeAlphas[4], 1.0f);
  EXPECT_EQ(Slot(0).columns, 1);
  EXPECT_EQ(Slot(1).columns, 0);
  EXPECT_EQ(Slot(2).columns, 0);
  gfxtest::ClearBack(0);
  DrawBackgroundSlot(*engine_, 0);
  EXPECT_EQ(BackPixel(123, 45), PictureColour(123, 45));

  // A long uptime does not coarsen the deadline: the same number of steps.
  const size_t steps = g_fadeAlphas.size();
  FakeClock::SetMs(1e9 - 68);
  g_fadeAlphas.clear();
  FadeToBackgroundImage(RtString(path.c_str()), 100);
  EXPECT_EQ(g_fadeAlphas.size(), steps);

  // No time at all: one step, then the end.
  g_fadeAlphas.clear();
  FadeToBackgroundImage(RtString(path.c_str()), 0);
  EXPECT_EQ(g_fadeAlphas.size(), 2u);

  // A name that does not resolve: error 3 and no fade.
  g_fadeAlphas.clear();
  FadeToBackgroundImage(RtString("nowhere.png"), 100);
  EXPECT_EQ(g_errorState.code, 3);
  EXPECT_TRUE(g_fadeAlphas.empty());
  EXPECT_EQ(Slot(0).columns, 0);
}

TEST_F(GlBackground, FadeStepsAddBothPictures) {
  const std::string path = WritePicture("next.png", 640, 480);
  FillRect2D(0, 0, 640, 480, 0xC8C8C8);
  static std::vector<uint32_t> shown;
  shown.clear();
  FakeClock::Install();
  SetFadeFrameFlip([] {
    shown.push_back(BackPixel(0, 0));
    FakeClock::Advance(200.0);
  });
  FadeToBackgroundImage(RtString(path.c_str()), 1000);
  ASSERT_GE(shown.size(), 2u);
  // The first frame: 0.9 of the old grey and 0.1 of the picture's black corner.
  EXPECT_NEAR(double(shown[0] & 0xFF), 180.0, 2.0);
  EXPECT_EQ(shown.back(), 0u);
}

TEST_F(GlBackground, GrabsIntoSprites) {
  DrawPattern();
  EXPECT_EQ(CaptureScreenToSprite(9, 100, 40, 100, 50), 1);
  const SpriteRecord& s = engine_->sprites[9];
  gfxtest::ExpectSpriteSizes(s, 100, 50, 128, 64, 0.78125f, 0.78125f);
  EXPECT_EQ(s.mipmappedTexture, 0u);
  const uint32_t texture = s.texture;
  gfxtest::ClearBack(0);
  DrawSpriteAt(9, 100, 40);
  for (auto [x, y] : {std::pair{100, 40}, std::pair{199, 89}, std::pair{150, 60}}) ExpectPattern(x, y);
  EXPECT_EQ(BackPixel(99, 40), 0u);
  EXPECT_EQ(BackPixel(200, 40), 0u);

  // Same size again: the texture is reused; frame size and mask are dropped.
  SetSpriteFrameSize(9, 10, 10);
  engine_->alphaMasks[9].reset(new uint8_t[64]());
  CaptureScreenToSprite(9, 0, 0, 90, 40);
  EXPECT_EQ(s.texture, texture);
  EXPECT_EQ(s.frameWidth, 0);
  EXPECT_EQ(engine_->alphaMasks[9], nullptr);
  // No area frees the sprite; numbers outside the table and huge sides change nothing.
  EXPECT_EQ(CaptureScreenToSprite(9, 0, 0, 0, 10), 1);
  EXPECT_EQ(s.imageWidth, 0);
  EXPECT_EQ(CaptureScreenToSprite(-1, 0, 0, 10, 10), 1);
  EXPECT_EQ(CaptureScreenToSprite(70000, 0, 0, 10, 10), 1);
  EXPECT_EQ(CaptureScreenToSprite(9, 0, 0, 100000, 10), 1);
  EXPECT_EQ(s.imageWidth, 0);
}

TEST_F(GlBackground, GrabsWithoutAlphaBitsMakeTheKeyTransparent) {
  FillRect2D(0, 0, 64, 64, 0x00FF00);
  FillRect2D(10, 10, 8, 8, int(kKey));
  CaptureScreenToSprite(9, 0, 0, 32, 32);
  ImageBuffer image;
  ASSERT_TRUE(ReadSpriteImage(*engine_, 9, image));
  EXPECT_EQ(gfxtest::PixelAt(image, 12, 12) >> 24, 0u);
  EXPECT_EQ(gfxtest::PixelAt(image, 2, 2), 0xFF00FF00u);
  EXPECT_EQ(BackPixel(4, 4), 0x00FF00u);  // the probe's pixel is restored

  // Without a colour key every colour is kept.
  SetColourKey(-1);
  CaptureScreenToSprite(9, 0, 0, 32, 32);
  ASSERT_TRUE(ReadSpriteImage(*engine_, 9, image));
  EXPECT_EQ(gfxtest::PixelAt(image, 12, 12), 0xFF000000u | kKey);
  EXPECT_EQ(BackPixel(4, 4), 0x00FF00u);
}

TEST_F(GlBackground, GrabsInTurnedOrientationsKeepTheLogicalPicture) {
  for (int orientation : {1, 2, 3}) {
    SetOrientation(orientation);
    gfxtest::ClearBack(0);
    FillRect2D(20, 30, 40, 20, 0x0000FF);
    FillRect2D(20, 30, 5, 3, 0x00FF00);  // marks the logical top-left corner
    CaptureScreenToSprite(9, 20, 30, 40, 20);
    gfxtest::ClearBack(0);
    DrawSpriteAt(9, 100, 100);
    EXPECT_EQ(ReadScreenPixel(101, 101), 0x00FF00) << orientation;
    EXPECT_EQ(ReadScreenPixel(106, 101), 0x0000FF) << orientation;
    EXPECT_EQ(ReadScreenPixel(138, 118), 0x0000FF) << orientation;
    EXPECT_EQ(ReadScreenPixel(141, 118), 0) << orientation;
    EXPECT_EQ(engine_->sprites[9].textureWidth, 64) << orientation;
    EXPECT_EQ(engine_->sprites[9].textureHeight, 32) << orientation;
  }
  SetOrientation(0);
}

// The display teardown that runs is the 2D library's, through the shell's hook: every slot is
// emptied and its tiles leave the context, the whole 8 x 8 grid of a full slot and no more of
// one whose counts claim more.
TEST_F(GlBackground, TheDisplayTeardownFreesEveryBackgroundSlot) {
  struct Fill {
    int slot, columns, rows;
  } fills[] = {{0, 1, 1}, {4, 2, 1}, {7, 8, 8}, {5, 9, 12}};
  std::vector<GLuint> tiles;
  for (const Fill& f : fills) {
    BackgroundSlot& s = engine_->backgrounds[f.slot];
    s.columns = uint8_t(f.columns);
    s.rows = uint8_t(f.rows);
    for (int c = 0; c < std::min(f.columns, 8); ++c)
      for (int r = 0; r < std::min(f.rows, 8); ++r) {
        GLuint t = 0;
        glGenTextures(1, &t);
        glBindTexture(GL_TEXTURE_2D, t);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        s.tiles[c * 8 + r] = t;
        tiles.push_back(t);
      }
  }
  const plat::Hglrc context = engine_->context;
  EXPECT_EQ(engine_->DestroyDisplay(), 0);
  for (int n = 0; n < kBackgroundSlots; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(Slot(n).columns, 0);
    EXPECT_EQ(Slot(n).rows, 0);
    for (int k = 0; k < kBackgroundTiles; ++k) EXPECT_EQ(Slot(n).tiles[k], 0u) << k;
  }
  ASSERT_TRUE(engine_->CreateWindowAndContext(1, 64, 64, 0, 60, 0, false));
  ASSERT_EQ(engine_->context, context);
  for (GLuint t : tiles) EXPECT_EQ(glIsTexture(t), GL_FALSE) << t;
}
