/*
 * Tests the polygon batch, which collects vertices from AddPolygonVertex into the global
 * PolygonBatch record between BeginPolygonBatch and EndPolygonBatch and then draws them into the
 * back buffer. The fixture clears the back buffer to kBack before each test, so any pixel still
 * reading kBack was not drawn. The tests check how strips are joined and how vertex colours and
 * the draw alpha become colour bytes and the coloursUsed flag. They also check how texture
 * positions follow the bound sprite's image height, and which GL state EndPolygonBatch leaves
 * behind.
 */
#include <GL/gl.h>

#include <vector>

#include "gfx2d/polygon_batch.h"
#include "gfx2d/render_state.h"
#include "gfx2d/sprite_store.h"
#include "tests/gfx2d/engine_fixture.h"
#include "tests/gfx2d/gl_readback.h"
#include "tests/gfx2d/image_fixtures.h"

using gfxtest::BackPixel;

namespace {

// All three bytes are equal, so the value reads the same whatever the byte order of the colour
// word.
constexpr uint32_t kBack = 0x202020;

class GlPolygonBatch : public gfxtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    gfxtest::ClearBack(kBack);
  }
  // A w x h sprite whose pixel (x, y) is (x * 16, y * 16, 200, 255).
  void MakeGradientSprite(int n, int w, int h) {
    ImageBuffer image;
    // An ASSERT in a helper ends only this helper on failure; the test itself carries on.
    ASSERT_TRUE(image.Resize(w, h));
    // Colour words hold red in the low byte and alpha in the top one, so pixel (7, 3) is
    // 0xFFC83070; x and y must stay below 16 for x * 16 and y * 16 to fit their bytes.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        gfxtest::SetPixel(image, x, y, 0xFF000000u | 200u << 16 | uint32_t(y * 16) << 8 | uint32_t(x * 16));
    ASSERT_TRUE(CreateSpriteFromImage(*engine_, n, image, false));
  }
  // Collects only the x of each vertex, so a strip test can place vertices along x and compare
  // their order as one vector.
  static std::vector<float> Xs() {
    std::vector<float> xs;
    for (const PolygonVertex& v : PolygonBatch.vertices) xs.push_back(v.x);
    return xs;
  }
  static GLint ShadeModel() {
    GLint v = 0;
    glGetIntegerv(GL_SHADE_MODEL, &v);
    return v;
  }
};

}  // namespace

TEST_F(GlPolygonBatch, StripsRestartWithDoubledVertices) {
  BeginPolygonBatch(-1, kBatchTriangleStrip);
  NewPolygonStrip();  // empty batch: nothing
  EXPECT_EQ(PolygonBatch.vertices.count, 0);
  for (float x : {1.0f, 2.0f, 3.0f}) AddPolygonVertex(x, 0, 0, 0, 0xFFFFFF);
  NewPolygonStrip();
  NewPolygonStrip();  // already pending: nothing more
  for (float x : {4.0f, 5.0f, 6.0f}) AddPolygonVertex(x, 0, 0, 0, 0xFFFFFF);
  // The pending restart is resolved by the next vertex: the last one, 3, and the new one, 4, are
  // each stored twice, so every triangle spanning the join has two equal corners and covers no
  // pixels, and both strips go out as one strip.
  EXPECT_EQ(Xs(), (std::vector<float>{1, 2, 3, 3, 4, 4, 5, 6}));
  EXPECT_EQ(PolygonBatch.restartPending, 0);
  // Plain white vertices at full alpha do not mark the batch as coloured.
  EXPECT_EQ(PolygonBatch.coloursUsed, 0);

  // The next batch starts empty, with storage of the initial capacity.
  BeginPolygonBatch(-1, kBatchTriangles);
  EXPECT_EQ(PolygonBatch.vertices.count, 0);
  EXPECT_GE(PolygonBatch.vertices.capacity, 512);
  EXPECT_EQ(PolygonBatch.mode, kBatchTriangles);
}

TEST_F(GlPolygonBatch, VertexColoursAndAlpha) {
  BeginPolygonBatch(-1, kBatchTriangles);
  AddPolygonVertex(0, 0, 0, 0, 0xFFFFFF);
  EXPECT_EQ(PolygonBatch.coloursUsed, 0);
  AddPolygonVertex(0, 0, 0, 0, 0x123456);
  EXPECT_EQ(PolygonBatch.coloursUsed, 1);
  // A negative alpha gives normal blending at alpha 0.5, stored as the byte 127 (0.5 * 255 =
  // 127.5, truncated).
  SetBlendAlpha(-0.5);
  AddPolygonVertex(0, 0, 0, 0, 0xFFFFFF);
  AddPolygonVertex(0, 0, 0, 0, 0x8000FF);  // the colour key: transparent whatever the alpha
  SetBlendAlpha(0);
  AddPolygonVertex(0, 0, 0, 0, 0x8000FF);
  const PolygonVertex* v = PolygonBatch.vertices.data;
  // The sum equals 4 * 255 only when all four bytes are 255.
  EXPECT_EQ(v[0].r + v[0].g + v[0].b + v[0].a, 4 * 255);
  EXPECT_EQ(v[1].r, 0x56);
  EXPECT_EQ(v[1].g, 0x34);
  EXPECT_EQ(v[1].b, 0x12);
  EXPECT_EQ(v[1].a, 255);
  EXPECT_EQ(v[2].a, 127);
  EXPECT_EQ(v[3].a, 0);
  EXPECT_EQ(v[4].a, 0);
}

TEST_F(GlPolygonBatch, TexturePositionsCountFromTheImagesTopLeft) {
  // Both sides, 10 and 6, get a texture side of 16, the divisor of the texture positions below.
  MakeGradientSprite(3, 10, 6);  // a 16 x 16 texture
  BeginPolygonBatch(3, kBatchTriangleFan);
  EXPECT_EQ(LastBoundSprite, 3);
  AddPolygonVertex(0, 0, 0, 0, 0xFFFFFF);
  AddPolygonVertex(0, 0, 10, 6, 0xFFFFFF);
  const PolygonVertex* v = PolygonBatch.vertices.data;
  // u is the image x over the texture width; texture v is (image height - image y) / texture
  // height, so image y 0 gives 6 / 16 and image y 6 gives 0.
  EXPECT_FLOAT_EQ(v[0].u, 0.0f);
  EXPECT_FLOAT_EQ(v[0].v, 6.0f / 16);
  EXPECT_FLOAT_EQ(v[1].u, 10.0f / 16);
  EXPECT_FLOAT_EQ(v[1].v, 0.0f);

  // Another sprite drawn within the batch: the rest takes its image height.
  MakeGradientSprite(4, 4, 12);
  // Binding sprite 4 directly changes the image height that later AddPolygonVertex calls use: its
  // image y 0 maps to 12 / 16.
  BindSpriteTextures(*engine_, 4, -1, false, nullptr);
  AddPolygonVertex(0, 0, 0, 0, 0xFFFFFF);
  EXPECT_FLOAT_EQ(PolygonBatch.vertices.data[2].v, 12.0f / 16);
}

TEST_F(GlPolygonBatch, TexturedQuadShowsTheImageUpright) {
  MakeGradientSprite(3, 10, 6);
  // Nearest filtering, so each screen pixel takes exactly one image pixel and can be compared by
  // value.
  SetTextureSmoothing(0);
  BeginPolygonBatch(3, kBatchTriangleFan);
  // The image's 10 x 6 pixels onto 10 x 6 screen pixels at (20, 30).
  AddPolygonVertex(20, 30, 0, 0, 0xFFFFFF);
  AddPolygonVertex(30, 30, 10, 0, 0xFFFFFF);
  AddPolygonVertex(30, 36, 10, 6, 0xFFFFFF);
  AddPolygonVertex(20, 36, 0, 6, 0xFFFFFF);
  EndPolygonBatch();
  // BackPixel returns the colour without its alpha byte; column 30 and row 36 lie just outside the
  // 10 x 6 quad.
  for (auto [x, y] : {std::pair{0, 0}, std::pair{9, 0}, std::pair{0, 5}, std::pair{7, 3}})
    EXPECT_EQ(BackPixel(20 + x, 30 + y), 200u << 16 | uint32_t(y * 16) << 8 | uint32_t(x * 16))
        << x << "," << y;
  EXPECT_EQ(BackPixel(19, 30), kBack);
  EXPECT_EQ(BackPixel(30, 36), kBack);
}

TEST_F(GlPolygonBatch, PlainWhiteBatchUsesTheCurrentColourInFlatShading) {
  BeginPolygonBatch(-1, kBatchTriangles);
  AddPolygonVertex(0, 0, 0, 0, 0xFFFFFF);
  AddPolygonVertex(40, 0, 0, 0, 0xFFFFFF);
  AddPolygonVertex(0, 40, 0, 0, 0xFFFFFF);
  // Without a colour array the vertices take the current colour.
  glColor4f(0, 1, 0, 1);
  EndPolygonBatch();
  EXPECT_EQ(BackPixel(5, 5), 0x00FF00u);
  EXPECT_EQ(ShadeModel(), GL_FLAT);
  EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
  EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
}

TEST_F(GlPolygonBatch, ColouredBatchIsSmoothAndRestoresTheState) {
  BeginPolygonBatch(-1, kBatchTriangleStrip);
  // Red (low byte) on the left edge and blue on the right, so smooth shading gives about half of
  // each at x = 50 and no green.
  AddPolygonVertex(0, 0, 0, 0, 0x0000FF);
  AddPolygonVertex(100, 0, 0, 0, 0xFF0000);
  AddPolygonVertex(0, 10, 0, 0, 0x0000FF);
  AddPolygonVertex(100, 10, 0, 0, 0xFF0000);
  glColor4f(0, 1, 0, 1);
  EndPolygonBatch();
  const uint32_t left = BackPixel(2, 5), right = BackPixel(97, 5), mid = BackPixel(50, 5);
  EXPECT_GT(left & 0xFF, 240u);
  EXPECT_GT(right >> 16, 240u);
  EXPECT_NEAR(double(mid & 0xFF), 128.0, 8.0);
  EXPECT_NEAR(double(mid >> 16), 128.0, 8.0);
  EXPECT_EQ((mid >> 8) & 0xFF, 0u);
  // Smooth shading lasts only for the draw; the batch leaves flat shading, no colour array, no
  // dithering and an opaque white current colour.
  EXPECT_EQ(ShadeModel(), GL_FLAT);
  EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
  EXPECT_FALSE(glIsEnabled(GL_DITHER));
  GLfloat c[4];
  glGetFloatv(GL_CURRENT_COLOR, c);
  EXPECT_EQ(c[0] + c[1] + c[2] + c[3], 4.0f);
}

TEST_F(GlPolygonBatch, DrawAlphaBelowOneBlendsAndEndingTwiceDrawsTwice) {
  gfxtest::ClearBack(0);
  // A positive alpha blends additively: white at 0.25 over black adds about 255 * 0.25 = 63.75 to
  // each channel.
  SetBlendAlpha(0.25);  // additive
  BeginPolygonBatch(-1, kBatchTriangles);
  AddPolygonVertex(0, 0, 0, 0, 0xFFFFFF);
  AddPolygonVertex(40, 0, 0, 0, 0xFFFFFF);
  AddPolygonVertex(0, 40, 0, 0, 0xFFFFFF);
  EndPolygonBatch();
  // The alpha below 1 puts colours in the vertices even though all of them are white.
  EXPECT_EQ(PolygonBatch.coloursUsed, 1);
  const uint32_t once = BackPixel(5, 5) & 0xFF;
  EXPECT_NEAR(double(once), 63.0, 2.0);
  // EndPolygonBatch does not empty the batch, so ending again draws the same triangle again and
  // roughly doubles the red byte.
  EndPolygonBatch();
  EXPECT_NEAR(double(BackPixel(5, 5) & 0xFF), 2.0 * once, 2.0);

  // A mode outside 0-2 draws nothing.
  SetBlendAlpha(0);
  gfxtest::ClearBack(kBack);
  BeginPolygonBatch(-1, 7);
  AddPolygonVertex(0, 0, 0, 0, 0xFFFFFF);
  AddPolygonVertex(40, 0, 0, 0, 0xFFFFFF);
  AddPolygonVertex(0, 40, 0, 0, 0xFFFFFF);
  EndPolygonBatch();
  EXPECT_EQ(BackPixel(5, 5), kBack);
}
