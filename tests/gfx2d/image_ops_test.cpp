#include <algorithm>
#include <climits>
#include <iterator>

#include "gfx2d/image_buffer.h"
#include "tests/gfx2d/image_fixtures.h"

using gfxtest::PixelAt;
using gfxtest::SetPixel;

TEST(ImageBuffer, ResizeKeepsALargeEnoughBlockAndZeroesIt) {
  ImageBuffer image;
  EXPECT_EQ(image.hasRealAlpha, 1);
  ASSERT_TRUE(image.Resize(4, 4));
  EXPECT_EQ(image.capacity, 64);
  uint8_t* block = image.pixels.get();
  SetPixel(image, 1, 1, 0x11223344);
  image.hasRealAlpha = 0;
  ASSERT_TRUE(image.Resize(2, 3));  // smaller: same block, flag untouched
  EXPECT_EQ(image.pixels.get(), block);
  EXPECT_EQ(image.capacity, 64);
  EXPECT_EQ(image.hasRealAlpha, 0);
  for (int i = 0; i < 24; ++i) EXPECT_EQ(image.pixels[i], 0);
  ASSERT_TRUE(image.Resize(5, 5));  // larger: a new block of exactly that size, flag 1
  EXPECT_EQ(image.capacity, 100);
  EXPECT_EQ(image.hasRealAlpha, 1);
  image.Clear();
  EXPECT_EQ(image.pixels.get(), nullptr);
  EXPECT_EQ(image.capacity, 0);
  EXPECT_EQ(image.width, 0);
}

TEST(ImageBuffer, ResizeRefusesSizesThatDoNotFit) {
  ImageBuffer image;
  ASSERT_TRUE(image.Resize(2, 2));
  EXPECT_FALSE(image.Resize(-1, 4));
  EXPECT_EQ(image.pixels.get(), nullptr);
  EXPECT_FALSE(image.Resize(65536, 65536));  // 16 GB
  EXPECT_FALSE(image.Resize(INT_MAX, 2));
  EXPECT_EQ(image.width, 0);
}

TEST(ImageBuffer, ResizeWithoutClearingLeavesThePixels) {
  ImageBuffer image;
  ASSERT_TRUE(image.Resize(2, 2));
  SetPixel(image, 1, 1, 0x12345678);
  ASSERT_TRUE(image.Resize(1, 4, false));  // the block is large enough and stays
  EXPECT_EQ(PixelAt(image, 0, 3), 0x12345678u);
  ASSERT_TRUE(image.Resize(1, 4));
  EXPECT_EQ(PixelAt(image, 0, 3), 0u);
}

TEST(BleedImageColours, AveragesOpaqueInteriorNeighbours) {
  ImageBuffer image;
  ASSERT_TRUE(image.Resize(4, 4));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) SetPixel(image, x, y, 0xFF000000u | uint32_t(x * 10 + y));
  // A transparent corner: of its three neighbours only the diagonal (1, 1) is off the border.
  SetPixel(image, 0, 0, 0x00AAAAAA);
  // A transparent interior pixel: (1, 1) and (2, 1) are interior, the others lie on the
  // border; (2, 2) is transparent too.
  SetPixel(image, 2, 2, 0x00555555);
  SetPixel(image, 1, 2, 0x00555555);
  BleedImageColours(image);
  EXPECT_EQ(PixelAt(image, 0, 0), 11u);          // (1,1) = 11, alpha stays 0
  EXPECT_EQ(PixelAt(image, 2, 2), (11u + 21) / 2);  // from (1,1) and (2,1) only
  EXPECT_EQ(PixelAt(image, 1, 2), (11u + 21) / 2);  // (2,2) was transparent, never counts
  EXPECT_EQ(PixelAt(image, 3, 3), 0xFF000021u);
}

TEST(BleedImageColours, PixelWithoutOpaqueInteriorNeighboursTurnsBlack) {
  ImageBuffer image;
  ASSERT_TRUE(image.Resize(2, 2));  // every neighbour lies on the border
  SetPixel(image, 0, 0, 0x00ABCDEF);
  SetPixel(image, 1, 0, 0xFF102030);
  SetPixel(image, 0, 1, 0xFF102030);
  SetPixel(image, 1, 1, 0xFF102030);
  BleedImageColours(image);
  EXPECT_EQ(PixelAt(image, 0, 0), 0u);
  EXPECT_EQ(PixelAt(image, 1, 1), 0xFF102030u);
}

// Rows longer than the runs of pixels the bleed passes over at once: transparent pixels at
// the edges of runs, alone in a run, in the short tail of a row, and rows with none.
TEST(BleedImageColours, WideRowsFindEveryTransparentPixel) {
  const int w = 200, h = 5;
  ImageBuffer image;
  ASSERT_TRUE(image.Resize(w, h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) SetPixel(image, x, y, 0xFF808000u | uint32_t(x % 7 * 30 + y));
  const int xs[] = {1, 63, 64, 127, 128, 150, 191, 192, 198};
  for (int x : xs) SetPixel(image, x, 2, 0x00ABCDEF);
  BleedImageColours(image);
  for (int x : xs) {
    // The opaque neighbours off the border; in row 2 the transparent ones do not count.
    uint32_t sum = 0, n = 0;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const int nx = x + dx, ny = 2 + dy;
        if ((dx == 0 && dy == 0) || nx <= 0 || nx >= w - 1) continue;
        if (ny == 2 && std::find(std::begin(xs), std::end(xs), nx) != std::end(xs)) continue;
        sum += uint32_t(nx % 7 * 30 + ny);
        ++n;
      }
    EXPECT_EQ(PixelAt(image, x, 2), 0x00808000u | sum / n) << x;
  }
  EXPECT_EQ(PixelAt(image, 0, 2), 0xFF808002u);
  EXPECT_EQ(PixelAt(image, 199, 4), 0xFF808000u | uint32_t(199 % 7 * 30 + 4));
}

TEST(MakeNormalMap, FlatHeightsPointStraightUp) {
  ImageBuffer image;
  ASSERT_TRUE(image.Resize(3, 2));
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) SetPixel(image, x, y, uint32_t(x * 40) << 24 | 0x777777u);
  MakeNormalMap(image);
  EXPECT_EQ(image.capacity, 24);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      EXPECT_EQ(PixelAt(image, x, y), uint32_t(x * 40) << 24 | 0xFF7F7Fu);
}

TEST(MakeNormalMap, SlopesTiltTheNormalAndWrapAtTheEdges) {
  ImageBuffer image;
  ASSERT_TRUE(image.Resize(4, 1));
  // Blue rises to the right, then drops back at the wrap.
  for (int x = 0; x < 4; ++x) SetPixel(image, x, 0, 0xFF000000u | uint32_t(x * 85) << 16);
  MakeNormalMap(image);
  // Pixel 1: left 85/255 (x=0: 0), right x=2: 170/255; the rows above and below are itself.
  // nx = 4 * (0 - 2/3) = -8/3, ny = 0, len = sqrt(64/9 + 1) = 2.848..., s = 0.3511.
  const uint8_t* p = image.Pixel(1, 0);
  EXPECT_EQ(p[0], 8);    // (-0.9363 + 1) * 127.5
  EXPECT_EQ(p[1], 127);  // ny 0
  EXPECT_EQ(p[2], 172);  // (0.3511 + 1) * 127.5
  // Pixel 0 sees x=3 (255) on its left through the wrap: nx = 4 * (1 - 1/3) = 8/3.
  EXPECT_EQ(image.Pixel(0, 0)[0], 246);
}

TEST(UpscaleImage2x, EveryPixelBecomesASquare) {
  ImageBuffer image;
  ASSERT_TRUE(image.Resize(1, 1));
  SetPixel(image, 0, 0, 0x80402010);
  UpscaleImage2x(image);
  ASSERT_EQ(image.width, 2);
  ASSERT_EQ(image.height, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) EXPECT_EQ(PixelAt(image, x, y), 0x80402010u);

  ASSERT_TRUE(image.Resize(2, 1));
  SetPixel(image, 0, 0, 1);
  SetPixel(image, 1, 0, 2);
  UpscaleImage2x(image);
  ASSERT_EQ(image.width, 4);
  EXPECT_EQ(PixelAt(image, 1, 1), 1u);
  EXPECT_EQ(PixelAt(image, 2, 0), 2u);
  EXPECT_EQ(PixelAt(image, 3, 1), 2u);
}
