#include <functional>

#include "gfx2d/sprite_collision.h"
#include "gfx2d/sprite_draw.h"
#include "gfx2d/sprite_store.h"
#include "tests/gfx2d/engine_fixture.h"
#include "tests/gfx2d/image_fixtures.h"

namespace {

class GlCollision : public gfxtest::EngineTest {
 protected:
  // A w x h sprite, opaque where solid(x, y), else the colour key.
  void Make(int n, int w, int h, const std::function<bool(int, int)>& solid) {
    ImageBuffer image;
    ASSERT_TRUE(image.Resize(w, h));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        gfxtest::SetPixel(image, x, y, solid(x, y) ? 0xFF00FF00u : 0xFF8000FFu);
    // Keyed the way a loaded BMP is: the key pixels transparent.
    for (int i = 0; i < w * h; ++i)
      if (image.pixels[i * 4] == 0xFF && image.pixels[i * 4 + 1] == 0) image.pixels[i * 4 + 3] = 0;
    ASSERT_TRUE(CreateSpriteFromImage(*engine_, n, image, false));
  }
  static bool Full(int, int) { return true; }
};

}  // namespace

TEST_F(GlCollision, BoxesAndSolidPixels) {
  Make(1, 10, 10, Full);
  Make(2, 10, 10, Full);
  // Only the top-left pixel of sprite 3 is solid.
  Make(3, 10, 10, [](int x, int y) { return x == 0 && y == 0; });
  const struct {
    int a, xA, yA, b, xB, yB, hit;
  } cases[] = {
      {1, 0, 0, 2, 10, 0, 0},   // boxes touching at x
      {1, 0, 0, 2, 0, 10, 0},   // boxes touching at y
      {1, 0, 0, 2, 9, 9, 1},    // one pixel of overlap, solid in both
      {1, 0, 0, 2, -9, -9, 1},
      {1, 0, 0, 2, 20, 20, 0},  // apart
      {1, 0, 0, 3, 9, 9, 1},    // sprite 3's solid pixel over sprite 1's corner
      {1, 0, 0, 3, 8, 9, 1},
      {3, 0, 0, 1, 1, 0, 0},    // sprite 1 overlaps only keyed pixels of 3
      {3, 0, 0, 3, 0, 0, 1},
      {3, 0, 0, 3, 1, 1, 0},
      {1, 0, 0, -1, 0, 0, 0},   // numbers outside the table never collide
      {1, 0, 0, 70000, 0, 0, 0},
      {1, 0, 0, 50, 0, 0, 0},   // a free sprite has no box
  };
  for (const auto& c : cases)
    EXPECT_EQ(SpritesCollide(c.a, c.xA, c.yA, c.b, c.xB, c.yB), c.hit)
        << c.a << " at " << c.xA << "," << c.yA << " with " << c.b << " at " << c.xB << ","
        << c.yB;
  EXPECT_NE(engine_->alphaMasks[1], nullptr);
  EXPECT_EQ(engine_->alphaMasks[50], nullptr);
}

TEST_F(GlCollision, ReloadedSpriteBuildsANewMask) {
  Make(1, 16, 16, Full);
  Make(2, 16, 16, Full);
  EXPECT_EQ(SpritesCollide(1, 0, 0, 2, 8, 8), 1);
  ASSERT_NE(engine_->alphaMasks[2], nullptr);
  // Sprite 2 again, solid only in its right half.
  Make(2, 16, 16, [](int x, int) { return x >= 8; });
  EXPECT_EQ(engine_->alphaMasks[2], nullptr);
  EXPECT_EQ(SpritesCollide(1, 0, 0, 2, 8, 8), 0);
  EXPECT_EQ(SpritesCollide(1, 0, 0, 2, 0, 8), 1);
}

TEST_F(GlCollision, FramesCollideByTheirOwnPixels) {
  // A sheet of two 8 x 8 frames side by side: frame 0 empty, frame 1 solid.
  Make(1, 16, 8, [](int x, int) { return x >= 8; });
  SetSpriteFrameSize(1, 8, 8);
  Make(2, 8, 8, Full);
  EXPECT_EQ(FramesCollide(1, 0, 0, 0, 2, 0, 4, 4), 0);
  EXPECT_EQ(FramesCollide(1, 1, 0, 0, 2, 0, 4, 4), 1);
  EXPECT_EQ(FramesCollide(1, 1, 0, 0, 2, 0, 8, 0), 0);  // boxes touch
  // A sprite without a frame size takes its whole image, whatever the frame number.
  EXPECT_EQ(FramesCollide(2, 0, 8, 0, 2, 5, 15, 7), 1);
  // Frames below the image lie outside the mask: never solid, never read outside it.
  EXPECT_EQ(FramesCollide(1, 9, 0, 0, 2, 0, 4, 4), 0);
  EXPECT_EQ(FramesCollide(1, -3, 0, 0, 2, 0, 4, 4), 0);
}

TEST_F(GlCollision, MaskReadsStayInsideTheMask) {
  Make(1, 16, 16, Full);
  Make(2, 16, 16, Full);
  EXPECT_EQ(SpritesCollide(1, 0, 0, 2, 0, 0), 1);
  // The record now claims a much larger image than the texture the mask was read from.
  engine_->sprites[1].imageWidth = 2000;
  engine_->sprites[1].imageHeight = 2000;
  engine_->sprites[1].textureWidth = 2048;
  EXPECT_EQ(SpritesCollide(1, 0, 0, 2, 1000, 1000), 0);
  EXPECT_EQ(SpritesCollide(1, 0, 0, 2, 0, 1984), 1);  // the mask's rows at the image's bottom
}

// The pixel test itself, over the rectangle it is given: only pixels inside it count, an
// empty rectangle never collides, and both box tests reach it with positions that do not wrap
// at the ends of the int range.
TEST_F(GlCollision, PixelsCollideProbesOnlyItsRectangle) {
  Make(1, 10, 10, Full);
  // Sprite 2 is solid only in its column 7.
  Make(2, 10, 10, [](int x, int) { return x == 7; });
  const struct {
    int oxB, x0, y0, x1, y1;
    bool hit;
  } cases[] = {
      {0, 0, 0, 10, 10, true},   // the whole overlap
      {0, 0, 0, 7, 10, false},   // stops short of column 7
      {0, 7, 3, 8, 4, true},     // one pixel, the solid one
      {0, 8, 0, 10, 10, false},  // right of it
      {0, 7, 0, 7, 10, false},   // empty: x0 = x1
      {0, 0, 5, 10, 5, false},   // empty: y0 = y1
      {-5, 2, 0, 3, 10, true},   // sprite 2 moved: its column 7 at X = 2
      {-5, 1, 0, 2, 10, false},  // its column 6
  };
  for (const auto& c : cases)
    EXPECT_EQ(PixelsCollide(*engine_, 1, 0, 0, 2, c.oxB, 0, c.x0, c.y0, c.x1, c.y1), c.hit)
        << c.oxB << ": " << c.x0 << "," << c.y0 << " to " << c.x1 << "," << c.y1;
  const int far = 2147483647 - 5;  // boxes reach past INT_MAX
  EXPECT_EQ(SpritesCollide(1, far, far, 2, far, far), 1);
  SetSpriteFrameSize(2, 5, 5);
  EXPECT_EQ(FramesCollide(1, 0, far, far, 2, 1, far - 2, far), 1);  // frame 1: columns 5-9
  EXPECT_EQ(FramesCollide(1, 0, far, far, 2, 0, far, far), 0);      // frame 0: columns 0-4
}
