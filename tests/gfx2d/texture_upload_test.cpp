/*
 * Turns an image, or a rectangle of it, into GL textures, tested in two layers. The pure functions
 * are checked on buffers: TextureSideFor picks a power-of-two side of at least 16, PlanUpload
 * clips the rectangle and sizes the texture, BuildUploadCanvas copies the rectangle upside down
 * into a transparent canvas, and SquareMipCanvas then NextMipLevel shrink that canvas level by
 * level. The GlTextureUpload tests read back what UploadImageTexture made and compare it byte for
 * byte with those functions' output, so the GL path and the pure path must stay in step.
 */
#include <GL/gl.h>

#include <vector>

#include "gfx2d/texture_upload.h"
#include "tests/gfx2d/image_fixtures.h"
#include "tests/support/gl_fixture.h"

using gfxtest::PixelAt;
using gfxtest::SetPixel;

namespace {

// Pixel (x, y) = x | y << 8 | 0x40 << 16, opaque.
void Number(ImageBuffer& image, int w, int h) {
  // Byte 0 of each pixel holds x and byte 1 holds y, so a texel read back names the image pixel it
  // came from.
  ASSERT_TRUE(image.Resize(w, h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) SetPixel(image, x, y, 0xFF400000u | uint32_t(y) << 8 | uint32_t(x));
}

}  // namespace

TEST(TextureSide, SmallestPowerOfTwoFromSixteen) {
  // 0 and 1 both give the minimum of 16; 17 rounds up to 32 and 100 to 128.
  const int cases[][2] = {{0, 16}, {1, 16}, {16, 16}, {17, 32}, {100, 128}, {16384, 16384}};
  for (const auto& c : cases) EXPECT_EQ(TextureSideFor(c[0]), c[1]) << c[0];
}

TEST(PlanUpload, RectangleSizesAndTextureSides) {
  struct Case {
    int imageW, imageH, x, y, w, h, maxSide;
    bool ok;
    int width, height, texW, texH;
  } cases[] = {
      {1, 1, 0, 0, 0, 0, 4096, true, 1, 1, 16, 16},
      {17, 16, 0, 0, 0, 0, 4096, true, 17, 16, 32, 16},
      {30, 20, 10, 10, 0, 0, 4096, true, 20, 10, 32, 16},
      {100, 10, 0, 0, 0, 0, 64, true, 64, 10, 64, 16},
      {10, 10, -5, 0, 3, 0, 4096, true, 3, 10, 16, 16},
      {10, 10, 10, 0, 0, 0, 4096, false, 0, 0, 0, 0},
      {10, 10, 0, 0, -1, 4, 4096, false, 0, 0, 0, 0},
      {0, 0, 0, 0, 0, 0, 4096, false, 0, 0, 0, 0},
      {10, 10, -2147483647 - 1, 0, 0, 0, 4096, true, 4096, 10, 4096, 16},
  };
  // A w or h of 0 means the rest of the image from x, y: 30 x 20 from (10, 10) gives 20 x 10 in a
  // 32 x 16 texture. A width over maxSide is cut to it (100 to 64), and a rectangle starting left
  // of the image keeps its requested width. A start past the image, a negative size or an empty
  // image fail, while x at the most negative int still gives a 4096-wide plan.
  for (const Case& c : cases) {
    ImageBuffer image;
    ASSERT_TRUE(image.Resize(c.imageW, c.imageH));
    UploadPlan plan;
    ASSERT_EQ(PlanUpload(image, c.x, c.y, c.w, c.h, c.maxSide, &plan), c.ok) << c.imageW << " " << c.x;
    if (!c.ok) continue;
    EXPECT_EQ(plan.width, c.width);
    EXPECT_EQ(plan.height, c.height);
    EXPECT_EQ(plan.textureWidth, c.texW);
    EXPECT_EQ(plan.textureHeight, c.texH);
  }
}

TEST(UploadCanvas, RectangleLandsUpsideDownInTheLowerLeftCorner) {
  ImageBuffer image;
  Number(image, 30, 20);
  UploadPlan plan;
  ASSERT_TRUE(PlanUpload(image, 10, 10, 0, 0, 4096, &plan));
  ImageBuffer canvas;
  ASSERT_TRUE(BuildUploadCanvas(image, plan, canvas));
  ASSERT_EQ(canvas.width, 32);
  ASSERT_EQ(canvas.height, 16);
  // Canvas row cy holds image row 10 + 9 - cy, so canvas row 0 is the rectangle's bottom row 19;
  // everything outside the 20 x 10 corner stays 0.
  for (int cy = 0; cy < 16; ++cy)
    for (int cx = 0; cx < 32; ++cx) {
      const uint32_t want = cx < 20 && cy < 10 ? PixelAt(image, 10 + cx, 10 + 9 - cy) : 0u;
      ASSERT_EQ(PixelAt(canvas, cx, cy), want) << cx << "," << cy;
    }
  // A rectangle reaching past the image: what lies outside stays transparent black.
  ASSERT_TRUE(PlanUpload(image, -2, 18, 4, 4, 4096, &plan));
  // Canvas column cx is image x cx - 2 and canvas row cy is image y 21 - cy: (1, 3) maps to x -1
  // and (2, 1) maps to y 20, both outside the image.
  ASSERT_TRUE(BuildUploadCanvas(image, plan, canvas));
  EXPECT_EQ(PixelAt(canvas, 1, 3), 0u);
  EXPECT_EQ(PixelAt(canvas, 2, 3), PixelAt(image, 0, 18));
  EXPECT_EQ(PixelAt(canvas, 3, 2), PixelAt(image, 1, 19));
  EXPECT_EQ(PixelAt(canvas, 2, 1), 0u);  // row 20 is past the bottom
}

TEST(MipChain, SquareReductionAveragesPairs) {
  ImageBuffer canvas;
  Number(canvas, 32, 16);
  int w = 32, h = 16;
  // The 32 x 16 canvas is squared in place by halving its width: pixel (5, 3) averages columns 10
  // and 11 to 10 under integer division, and its y byte stays 3.
  SquareMipCanvas(canvas.pixels.get(), &w, &h);
  ASSERT_EQ(w, 16);
  ASSERT_EQ(h, 16);
  // Columns 2x and 2x + 1 average to 2x (the odd half drops).
  EXPECT_EQ(canvas.pixels[(3 * 16 + 5) * 4 + 0], 10);
  EXPECT_EQ(canvas.pixels[(3 * 16 + 5) * 4 + 1], 3);
  EXPECT_EQ(canvas.pixels[(15 * 16 + 15) * 4 + 0], 30);

  Number(canvas, 16, 64);
  w = 16;
  h = 64;
  // A 16 x 64 canvas is halved twice in height, from 64 to 32 to 16, so each row combines four
  // source rows.
  SquareMipCanvas(canvas.pixels.get(), &w, &h);
  ASSERT_EQ(h, 16);
  EXPECT_EQ(canvas.pixels[(2 * 16 + 7) * 4 + 1], 9);  // rows 8..11 -> (8 + 9) / 2, (10 + 11) / 2 -> 9
  EXPECT_EQ(canvas.pixels[(2 * 16 + 7) * 4 + 0], 7);
}

TEST(MipChain, NextLevelWeighsFourPixelsFromEveryOtherRow) {
  // A 4 x 4 level of grey values 10 * y + x becomes 2 x 2.
  ImageBuffer level;
  ASSERT_TRUE(level.Resize(4, 4));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      const uint32_t v = uint32_t(10 * y + x);
      SetPixel(level, x, y, 0xFF000000u | (255 - v) << 8 | v);
    }
  NextMipLevel(level.pixels.get(), 2, 2);
  const uint8_t* p = level.pixels.get();
  EXPECT_EQ(p[0], (4 * 0 + 2 * 1 + 2 * 21 + 20) / 9);  // (0,0): p0 (0,0) p1 (1,0) p2 (0,2) p3 (1,2)
  EXPECT_EQ(p[4], (2 * 2 + 22) / 3);                   // (1,0): last column
  EXPECT_EQ(p[8], (2 * 20 + 21) / 3);                  // (0,1): last row
  EXPECT_EQ(p[12], 22);                                // (1,1): p0 alone
  EXPECT_EQ(p[1], (4 * 255 + 2 * 254 + 2 * 234 + 235) / 9);
  // Alpha stays 255 because every source pixel is opaque and each set of weights sums to its
  // divisor, 9 or 3.
  EXPECT_EQ(p[3], 255);
  EXPECT_EQ(p[15], 255);
}

namespace {

class GlTextureUpload : public testsupport::GlFixture {
 protected:
  void TearDown() override {
    // The recorded textures are deleted before GlFixture::TearDown runs.
    for (GLuint t : made_) glDeleteTextures(1, &t);
    GlFixture::TearDown();
  }
  GLint Level(GLuint tex, int level, GLenum what) {
    glBindTexture(GL_TEXTURE_2D, tex);
    // The -1 stays if the query writes nothing, so a failed query cannot pass for a size of 0.
    GLint v = -1;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, what, &v);
    return v;
  }
  GLint Param(GLuint tex, GLenum what) {
    glBindTexture(GL_TEXTURE_2D, tex);
    GLint v = -1;
    glGetTexParameteriv(GL_TEXTURE_2D, what, &v);
    return v;
  }
  std::vector<uint8_t> Texels(GLuint tex, int level) {
    const int w = Level(tex, level, GL_TEXTURE_WIDTH), h = Level(tex, level, GL_TEXTURE_HEIGHT);
    std::vector<uint8_t> out(size_t(w) * size_t(h) * 4);
    // Rows are read back without padding, matching the w * h * 4 size of the vector.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    return out;
  }
  void Keep(uint32_t t) {
    if (t) made_.push_back(t);
  }

 private:
  std::vector<GLuint> made_;
};

}  // namespace

TEST_F(GlTextureUpload, SizesAndLevelsMatchThePixelFunctions) {
  ImageBuffer image;
  Number(image, 17, 16);
  uint32_t name = 0, mip = 0;
  // The eighth argument selects the normal-map conversion and the ninth selects nearest filtering,
  // as the later tests show. With both false, a 17 x 16 image gives a 32 x 16 texture with linear
  // filtering and repeat wrap, and the mip texture filters trilinearly.
  ASSERT_TRUE(UploadImageTexture(image, 0, 0, 0, 0, name, &mip, false, false));
  Keep(name);
  Keep(mip);
  ASSERT_NE(name, 0u);
  ASSERT_NE(mip, 0u);
  EXPECT_EQ(Level(name, 0, GL_TEXTURE_WIDTH), 32);
  EXPECT_EQ(Level(name, 0, GL_TEXTURE_HEIGHT), 16);
  EXPECT_EQ(Param(name, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
  EXPECT_EQ(Param(name, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
  EXPECT_EQ(Param(name, GL_TEXTURE_WRAP_S), GL_REPEAT);
  EXPECT_EQ(Param(mip, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);

  UploadPlan plan;
  ASSERT_TRUE(PlanUpload(image, 0, 0, 0, 0, 4096, &plan));
  ImageBuffer canvas;
  ASSERT_TRUE(BuildUploadCanvas(image, plan, canvas));
  const uint8_t* bytes = canvas.pixels.get();
  EXPECT_EQ(Texels(name, 0), std::vector<uint8_t>(bytes, bytes + 32 * 16 * 4));

  int w = 32, h = 16;
  // The mip texture starts from the squared 16 x 16 canvas; each later level is the previous one
  // reduced in place by NextMipLevel, down to 1 x 1, after which no level 5 exists.
  SquareMipCanvas(canvas.pixels.get(), &w, &h);
  const int sides[] = {16, 8, 4, 2, 1};
  for (int level = 0; level < 5; ++level) {
    SCOPED_TRACE(level);
    const int side = sides[level];
    ASSERT_EQ(Level(mip, level, GL_TEXTURE_WIDTH), side);
    ASSERT_EQ(Level(mip, level, GL_TEXTURE_HEIGHT), side);
    if (level > 0) NextMipLevel(canvas.pixels.get(), side, side);
    EXPECT_EQ(Texels(mip, level),
              std::vector<uint8_t>(bytes, bytes + size_t(side) * side * 4));
  }
  EXPECT_EQ(Level(mip, 5, GL_TEXTURE_WIDTH), 0);
}

TEST_F(GlTextureUpload, OnePixelMakesASixteenSquareTextureWithNearestFilter) {
  ImageBuffer image;
  ASSERT_TRUE(image.Resize(1, 1));
  SetPixel(image, 0, 0, 0xFF332211);
  uint32_t name = 0;
  ASSERT_TRUE(UploadImageTexture(image, 0, 0, 0, 0, name, nullptr, false, true));
  Keep(name);
  EXPECT_EQ(Level(name, 0, GL_TEXTURE_WIDTH), 16);
  EXPECT_EQ(Level(name, 0, GL_TEXTURE_HEIGHT), 16);
  EXPECT_EQ(Param(name, GL_TEXTURE_MIN_FILTER), GL_NEAREST);
  EXPECT_EQ(Param(name, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
  const std::vector<uint8_t> texels = Texels(name, 0);
  EXPECT_EQ(texels[0], 0x11);
  EXPECT_EQ(texels[3], 0xFF);
  // Byte 4 * 17 + 3 is the alpha of texel (1, 1) of the 16-wide texture, which lies outside the
  // one-pixel image.
  EXPECT_EQ(texels[4 * 17 + 3], 0);  // the margin is transparent

  // Uploading again under the same name keeps the name.
  const uint32_t before = name;
  Number(image, 40, 3);
  // A 40 x 3 image now needs a texture 64 wide.
  ASSERT_TRUE(UploadImageTexture(image, 0, 0, 0, 0, name, nullptr, false, false));
  EXPECT_EQ(name, before);
  EXPECT_EQ(Level(name, 0, GL_TEXTURE_WIDTH), 64);
}

TEST_F(GlTextureUpload, RectangleOfAnImage) {
  ImageBuffer image;
  Number(image, 30, 20);
  uint32_t name = 0;
  ASSERT_TRUE(UploadImageTexture(image, 10, 10, 0, 0, name, nullptr, false, false));
  Keep(name);
  EXPECT_EQ(Level(name, 0, GL_TEXTURE_WIDTH), 32);
  EXPECT_EQ(Level(name, 0, GL_TEXTURE_HEIGHT), 16);
  const std::vector<uint8_t> t = Texels(name, 0);
  auto texel = [&](int x, int y) {
    const uint8_t* p = &t[(size_t(y) * 32 + size_t(x)) * 4];
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  };
  // Texture row 0 is the rectangle's bottom row, so texel (0, 0) is image (10, 19) and texel (19,
  // 9) is (29, 10); column 20 and row 10 lie past the 20 x 10 rectangle.
  EXPECT_EQ(texel(0, 0), PixelAt(image, 10, 19));   // the rectangle's bottom-left
  EXPECT_EQ(texel(19, 9), PixelAt(image, 29, 10));  // its top-right
  EXPECT_EQ(texel(20, 9), 0u);
  EXPECT_EQ(texel(0, 10), 0u);

  uint32_t none = 0, noMip = 0;
  // An x of 30 is past the 30-wide image, so planning fails and neither name is created.
  EXPECT_FALSE(UploadImageTexture(image, 30, 0, 0, 0, none, &noMip, false, false));
  EXPECT_EQ(none, 0u);
  EXPECT_EQ(noMip, 0u);
}

TEST_F(GlTextureUpload, NormalMapColoursTheMarginToo) {
  ImageBuffer image;
  Number(image, 3, 3);
  uint32_t name = 0;
  ASSERT_TRUE(UploadImageTexture(image, 0, 0, 0, 0, name, nullptr, true, false));
  Keep(name);
  const std::vector<uint8_t> t = Texels(name, 0);
  // Far from the image the heights are flat (0): straight up, alpha 0.
  const uint8_t* p = &t[(10 * 16 + 10) * 4];
  // The bytes 127, 127, 255 encode the straight-up normal, while t[3], the alpha of the image's
  // own pixel (0, 0), stays 255.
  EXPECT_EQ(p[0], 127);
  EXPECT_EQ(p[1], 127);
  EXPECT_EQ(p[2], 255);
  EXPECT_EQ(p[3], 0);
  EXPECT_EQ(t[3], 255);
}

TEST_F(GlTextureUpload, ImagesWiderThanTheLargestTextureKeepTheirLeftColumns) {
  GLint maxSide = 0;
  // The image is 3 columns wider than the driver's largest texture. The texture takes maxSide
  // columns, and its last column holds image column maxSide - 1, so the rightmost 3 columns are
  // the ones dropped.
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
  ASSERT_GT(maxSide, 16);
  ASSERT_LE(maxSide, kMaxImageSide);
  ImageBuffer image;
  ASSERT_TRUE(image.Resize(maxSide + 3, 1));
  for (int x = 0; x < image.width; ++x) SetPixel(image, x, 0, 0xFF000000u | uint32_t(x & 0xFF));
  uint32_t name = 0;
  ASSERT_TRUE(UploadImageTexture(image, 0, 0, 0, 0, name, nullptr, false, false));
  Keep(name);
  EXPECT_EQ(Level(name, 0, GL_TEXTURE_WIDTH), maxSide);
  const std::vector<uint8_t> t = Texels(name, 0);
  EXPECT_EQ(t[size_t(maxSide - 1) * 4], uint8_t((maxSide - 1) & 0xFF));
}
