#include <GL/gl.h>

#include <climits>
#include <functional>
#include <string>

#include "gfx2d/png_jpeg_image.h"
#include "gfx2d/render_state.h"
#include "gfx2d/sprite_draw.h"
#include "gfx2d/sprite_store.h"
#include "tests/gfx2d/engine_fixture.h"
#include "tests/gfx2d/gl_readback.h"
#include "tests/gfx2d/image_fixtures.h"

using gfxtest::BackPixel;

TEST(SpriteFrames, RectanglesCountRowByRowFromTheTopLeft) {
  SpriteRecord r{};
  r.imageWidth = 64;
  r.imageHeight = 32;
  r.textureWidth = 64;
  r.textureHeight = 32;
  r.frameWidth = 16;
  r.frameHeight = 16;
  const struct {
    int f;
    FrameRect want;
  } cases[] = {
      {0, {0.0f, 0.25f, 0.5f, 1.0f}},   {3, {0.75f, 1.0f, 0.5f, 1.0f}},
      {4, {0.0f, 0.25f, 0.0f, 0.5f}},   {9, {0.25f, 0.5f, -0.5f, 0.0f}},  // below the image
      {-1, {-0.25f, 0.0f, 0.5f, 1.0f}},  // truncated division
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.f);
    FrameRect t;
    ASSERT_TRUE(SpriteFrameRect(r, c.f, &t));
    EXPECT_FLOAT_EQ(t.s0, c.want.s0);
    EXPECT_FLOAT_EQ(t.s1, c.want.s1);
    EXPECT_FLOAT_EQ(t.t0, c.want.t0);
    EXPECT_FLOAT_EQ(t.t1, c.want.t1);
  }
  // A frame wider than the image: the frame number is the column.
  r.frameWidth = 100;
  FrameRect t;
  ASSERT_TRUE(SpriteFrameRect(r, 2, &t));
  EXPECT_FLOAT_EQ(t.s0, 200.0f / 64);
  EXPECT_FLOAT_EQ(t.t0, 0.5f);
  // Negative sizes are taken as they are, whatever the frame number.
  r.imageWidth = 10;
  r.frameWidth = -10;
  EXPECT_TRUE(SpriteFrameRect(r, INT_MIN, &t));
  r.frameHeight = 0;
  EXPECT_FALSE(SpriteFrameRect(r, 0, &t));
  // A free sprite's record (texture sides 0) gives no division by zero.
  SpriteRecord free{};
  free.frameWidth = free.frameHeight = 8;
  ASSERT_TRUE(SpriteFrameRect(free, 1, &t));
  EXPECT_EQ(t.s0, 0.0f);
}

namespace {

constexpr uint32_t kBack = 0x404040, kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000,
                   kWhite = 0xFFFFFF;

class GlSpriteDraw : public gfxtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    SetTextureSmoothing(0);
    gfxtest::ClearBack(kBack);
  }

  // A w x h sprite of four quadrants: red top-left, green top-right, blue bottom-left, white
  // bottom-right.
  void FourColours(int n, int w, int h) {
    ImageBuffer image;
    ASSERT_TRUE(image.Resize(w, h));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const bool right = x >= w / 2, bottom = y >= h / 2;
        const uint32_t c = bottom ? (right ? kWhite : kBlue) : (right ? kGreen : kRed);
        gfxtest::SetPixel(image, x, y, 0xFF000000u | c);
      }
    ASSERT_TRUE(CreateSpriteFromImage(*engine_, n, image, false));
  }

  // Every pixel of the rectangle (x0, y0)-(x1, y1) against the expected colour.
  void ExpectArea(int x0, int y0, int x1, int y1, const std::function<uint32_t(int, int)>& want) {
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) ASSERT_EQ(BackPixel(x, y), want(x, y)) << x << "," << y;
  }

  // The quadrant colours of a square [left, left + side) x [top, top + side).
  static std::function<uint32_t(int, int)> Quadrants(int left, int top, int side, uint32_t tl,
                                                     uint32_t tr, uint32_t bl, uint32_t br) {
    return [=](int x, int y) {
      if (x < left || y < top || x >= left + side || y >= top + side) return kBack;
      const bool right = x >= left + side / 2, bottom = y >= top + side / 2;
      return bottom ? (right ? br : bl) : (right ? tr : tl);
    };
  }
};

}  // namespace

TEST_F(GlSpriteDraw, PlainSpriteLandsAtItsCorner) {
  FourColours(1, 8, 8);
  DrawSpriteAt(1, 100, 100);
  ExpectArea(98, 98, 109, 109, Quadrants(100, 100, 8, kRed, kGreen, kBlue, kWhite));
  EXPECT_EQ(gfxtest::TexParam(engine_->sprites[1].texture, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
  SetTextureSmoothing(1);
  DrawSpriteAt(1, 200, 100);
  EXPECT_EQ(gfxtest::TexParam(engine_->sprites[1].texture, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
}

TEST_F(GlSpriteDraw, StretchedWithNegativeWidthIsMirroredLeftOfX) {
  FourColours(1, 8, 8);
  DrawSpriteStretched(1, 100, 100, -16, 16);
  ExpectArea(82, 98, 101, 117, [](int x, int y) {
    if (x < 84 || x > 99 || y < 100 || y > 115) return kBack;
    const bool left = x >= 92, top = y < 108;  // the image's left half lies next to x
    return top ? (left ? kRed : kGreen) : (left ? kBlue : kWhite);
  });
}

TEST_F(GlSpriteDraw, ZoomGrowsAboutTheCentre) {
  FourColours(2, 10, 10);
  DrawSpriteZoomed(2, 100, 100, 2.0, 2.0);
  ExpectArea(93, 93, 116, 116, Quadrants(95, 95, 20, kRed, kGreen, kBlue, kWhite));
  // Shrinking: half size about the same centre.
  gfxtest::ClearBack(kBack);
  DrawSpriteZoomed(2, 100, 100, 0.5, 0.5);
  // 5 x 5 from (102, 102); pixel 104 samples the texel edge and is left out.
  const struct {
    int x, y;
    uint32_t colour;
  } points[] = {{101, 101, kBack}, {102, 102, kRed},  {103, 103, kRed},   {105, 102, kGreen},
                {102, 106, kBlue}, {106, 106, kWhite}, {107, 107, kBack}, {106, 101, kBack}};
  for (const auto& p : points) EXPECT_EQ(BackPixel(p.x, p.y), p.colour) << p.x << "," << p.y;
}

TEST_F(GlSpriteDraw, RotationTurnsCounterClockwiseAboutTheCentre) {
  FourColours(1, 8, 8);
  const struct {
    double angle, zoom;
    int left, side;
    uint32_t tl, tr, bl, br;
  } cases[] = {
      {90, 1, 100, 8, kGreen, kWhite, kRed, kBlue},  // the top edge goes to the left
      {180, 1, 100, 8, kWhite, kBlue, kGreen, kRed},
      {0, 2, 96, 16, kRed, kGreen, kBlue, kWhite},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.angle);
    gfxtest::ClearBack(kBack);
    if (c.zoom == 1) DrawSpriteRotated(1, 100, 100, c.angle);
    else DrawSpriteRotoZoom(1, 100, 100, c.angle, c.zoom);
    ExpectArea(94, 94, 113, 113, Quadrants(c.left, c.left, c.side, c.tl, c.tr, c.bl, c.br));
  }
  GLint depth = 0;
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
  EXPECT_EQ(depth, 1);
}

TEST_F(GlSpriteDraw, AnimationFramesOfASheet) {
  // A 64 x 32 sheet of 16 x 16 frames, each frame one colour.
  const uint32_t colours[8] = {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFF00,
                               0xFF00FF, 0x00FFFF, 0x808080, 0xFFFFFF};
  ImageBuffer sheet;
  ASSERT_TRUE(sheet.Resize(64, 32));
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x) gfxtest::SetPixel(sheet, x, y, 0xFF000000u | colours[(y / 16) * 4 + x / 16]);
  const std::string path = Path("sheet.png");
  ASSERT_TRUE(WritePngImage(path.c_str(), sheet.pixels.get(), 64, 32));
  LoadAnimatedSprite(RtString(path.c_str()), 3, 16, 16);
  ASSERT_EQ(engine_->sprites[3].frameWidth, 16);

  DrawSpriteFrame(3, 5, 200, 200);
  ExpectArea(198, 198, 217, 217, [&](int x, int y) {
    return x >= 200 && x < 216 && y >= 200 && y < 216 ? colours[5] : kBack;
  });
  DrawSpriteFrame(3, 2, 300, 100);
  EXPECT_EQ(BackPixel(300, 100), colours[2]);
  EXPECT_EQ(BackPixel(315, 115), colours[2]);

  DrawSpriteFrameRotoZoom(3, 6, 400, 300, 0.0, 1.0);
  ExpectArea(398, 298, 417, 317, [&](int x, int y) {
    return x >= 400 && x < 416 && y >= 300 && y < 316 ? colours[6] : kBack;
  });
  DrawSpriteFrameRotoZoom(3, 4, 400, 100, 90.0, 2.0);
  EXPECT_EQ(BackPixel(392, 92), colours[4]);
  EXPECT_EQ(BackPixel(423, 123), colours[4]);
  EXPECT_EQ(BackPixel(391, 91), kBack);

  // Stretched: the far edges reach 0.1 pixel beyond x + w and y + h.
  DrawSpriteFrameStretched(3, 1, 10, 400, 32, 8);
  ExpectArea(8, 398, 44, 410, [&](int x, int y) {
    return x >= 10 && x <= 41 && y >= 400 && y <= 407 ? colours[1] : kBack;
  });
}

TEST_F(GlSpriteDraw, FreeSpritesAndFramelessSpritesDrawNothing) {
  DrawSpriteAt(9, 50, 50);  // a free sprite: a quad without area
  EXPECT_EQ(BackPixel(50, 50), kBack);
  FourColours(4, 8, 8);
  DrawSpriteFrame(4, 0, 50, 50);  // no frame size
  DrawSpriteFrameStretched(4, 0, 50, 50, 8, 8);
  DrawSpriteFrameRotoZoom(4, 0, 50, 50, 0, 1);
  EXPECT_EQ(BackPixel(52, 52), kBack);
  SetSpriteFrameSize(9, 8, 8);  // the free sprite keeps its record
  EXPECT_EQ(engine_->sprites[9].frameWidth, 0);
  SetSpriteFrameSize(4, 4, 0);
  DrawSpriteFrame(4, 0, 50, 50);
  EXPECT_EQ(BackPixel(52, 52), kBack);
  // The frame size survives the freeing of the sprite.
  SetSpriteFrameSize(4, 4, 4);
  DeleteSprite(*engine_, 4);
  EXPECT_EQ(engine_->sprites[4].frameWidth, 4);
  // A failed load leaves the frame size alone.
  LoadAnimatedSprite(RtString("missing.png"), 4, 2, 2);
  EXPECT_EQ(g_errorState.code, 3);
  EXPECT_EQ(engine_->sprites[4].frameHeight, 4);

  // Numbers outside the table touch nothing.
  for (int n : {-1, kSpriteTableSize, INT_MIN}) {
    DrawSpriteAt(n, 0, 0);
    DrawSpriteStretched(n, 0, 0, 4, 4);
    DrawSpriteZoomed(n, 0, 0, 2, 2);
    DrawSpriteRotoZoom(n, 0, 0, 45, 2);
    SetSpriteFrameSize(n, 4, 4);
    DrawSpriteFrame(n, 0, 0, 0);
    DrawSpriteFrameRotoZoom(n, 0, 0, 0, 45, 2);
    DrawSpriteFrameStretched(n, 0, 0, 0, 4, 4);
  }
  EXPECT_EQ(BackPixel(1, 1), kBack);
}
