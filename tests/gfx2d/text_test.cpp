/*
 * Tests drawing and measuring text through the engine by reading back the back buffer. The GlText
 * fixture puts the built-in font in slot 0, selects it through CurrentFont and clears to kBack, so
 * any pixel that differs from kBack is ink. BlockFont writes a PNG with known ink columns and
 * loads it as font slot 2, so proportional advances can be traced by hand. Other tests check the
 * vertex list a draw leaves in engine_->textVertices and the sprite it bound, through
 * LastBoundSprite.
 */
#include <GL/gl.h>

#include <string>

#include "gfx2d/fonts.h"
#include "gfx2d/png_jpeg_image.h"
#include "gfx2d/render_state.h"
#include "gfx2d/text.h"
#include "tests/gfx2d/engine_fixture.h"
#include "tests/gfx2d/gl_readback.h"
#include "tests/gfx2d/image_fixtures.h"

using gfxtest::BackPixel;

namespace {

constexpr uint32_t kBack = 0x404040;

class GlText : public gfxtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    InstallBuiltinFont(*engine_, 0);
    CurrentFont = 0;
    gfxtest::ClearBack(kBack);
  }

  // Font slot 2: 256 x 128 (128 codes in cells of 16 x 16), white ink over the whole cell
  // height in the columns given per code.
  void BlockFont() {
    ImageBuffer image;
    ASSERT_TRUE(image.Resize(256, 128));
    // Code k sits in column k % 16 and row k / 16 of the grid: 'a' (97) is cell (1, 6), so its ink
    // lands at x 18..21 and y 96..111.
    auto ink = [&](int k, int from, int to) {
      for (int y = 0; y < 16; ++y)
        for (int x = from; x <= to; ++x)
          gfxtest::SetPixel(image, (k % 16) * 16 + x, (k / 16) * 16 + y, 0xFFFFFFFF);
    };
    ink('a', 2, 5);   // advance 5
    ink('b', 0, 9);   // advance 11
    ink('c', 0, 15);  // fills the cell: advance 16
    const std::string path = Path("blocks.png");
    ASSERT_TRUE(WritePngImage(path.c_str(), image.pixels.get(), 256, 128));
    ASSERT_TRUE(LoadFont(*engine_, 2, path.c_str()));
  }

  // Which pixels of row y from x0 to x1 are not the background, as '#' and '.'.
  static std::string Row(int x0, int x1, int y) {
    std::string s;
    for (int x = x0; x <= x1; ++x) s += BackPixel(x, y) == kBack ? '.' : '#';
    return s;
  }
};

}  // namespace

TEST_F(GlText, GlyphsStartOnTheNextWholePixel) {
  // The x of 10.2 moves up to 11 and the y of 5.0 stays, which the loop below checks pixel by
  // pixel against the font picture.
  DrawText2D(RtString("!"), 10.2, 5.0, 0);
  ImageBuffer font;
  ASSERT_TRUE(BuildBuiltinFontImage(font));
  // The cell of '!' (8, 16) of the picture, drawn from (11, 5).
  for (int y = 3; y < 16; ++y)
    for (int x = 9; x < 22; ++x) {
      uint32_t want = kBack;
      if (x >= 11 && x < 19 && y >= 5 && y < 13) {
        const uint32_t p = gfxtest::PixelAt(font, 8 + x - 11, 16 + y - 5);
        if (p >> 24) want = p & 0xFFFFFF;  // transparent pixels fail the alpha test
      }
      ASSERT_EQ(BackPixel(x, y), want) << x << "," << y;
    }
  EXPECT_EQ(BackPixel(14, 7), 0xFFFFFFu);
  EXPECT_EQ(BackPixel(14, 6), 0x080808u);
}

TEST_F(GlText, ProportionalTextCoversWhatItMeasures) {
  BlockFont();
  CurrentFont = 2;
  // The last argument 1 measures proportionally: 5 + 11 + 16 = 32. Drawing the same way puts the
  // ink of 'a' at 100..103, 'b' from 105 and 'c' from 116, so the pen ends at 132.
  EXPECT_EQ(MeasureTextWidth(RtString("abc"), 1), 32);
  DrawText2D(RtString("abc"), 100, 50, 1);
  EXPECT_EQ(Row(98, 134, 55),
            "..####.##########.################...");
  // The pen moved by the measured width: the strip's last vertex.
  const GrowArray<TextVertex>& list = engine_->textVertices;
  // Four vertices per character, so three characters give 12.
  ASSERT_EQ(list.count, 12);
  EXPECT_FLOAT_EQ(list.data[11].x - list.data[0].x, 32.0f);

  gfxtest::ClearBack(kBack);
  // With 0 every code takes its whole 16-pixel cell, ink offsets included: 'a' shows at 102..105
  // and 'c' at 132..147.
  EXPECT_EQ(MeasureCharsWidth("abc", 0), 48);
  DrawText2D(RtString("abc"), 100, 50, 0);
  EXPECT_EQ(Row(98, 149, 55),
            "....####..........##########......################..");
  // The ink covers exactly the 16 rows from y 50 to 65.
  EXPECT_EQ(BackPixel(100, 49), kBack);
  EXPECT_NE(BackPixel(102, 50), kBack);
  EXPECT_NE(BackPixel(102, 65), kBack);
  EXPECT_EQ(BackPixel(102, 66), kBack);
}

TEST_F(GlText, StripVerticesOfTheFixedCells) {
  // Pen x 3.5 moves up to 4, so the 8 x 8 cell spans x 4..12 and y 4..12 at depth 0.25; the
  // vertices alternate between top and bottom edges, so the strip forms the cell's two triangles.
  DrawTextStrip(*engine_, 0, "A", 3.5f, 4.0f, 0.25f, 0);
  const GrowArray<TextVertex>& list = engine_->textVertices;
  ASSERT_EQ(list.count, 4);
  // 'A': column 1, row 4 of 8: s from 1/16, t from (8 - 1 - 4) / 8.
  const float s0 = 1.0f / 16, s1 = 2.0f / 16, t0 = 3.0f / 8, t1 = 4.0f / 8;
  const TextVertex want[4] = {{4, 12, 0.25f, s0, t0},
                              {4, 4, 0.25f, s0, t1},
                              {12, 12, 0.25f, s1, t0},
                              {12, 4, 0.25f, s1, t1}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FLOAT_EQ(list.data[i].x, want[i].x);
    EXPECT_FLOAT_EQ(list.data[i].y, want[i].y);
    EXPECT_FLOAT_EQ(list.data[i].z, want[i].z);
    EXPECT_FLOAT_EQ(list.data[i].u, want[i].u);
    EXPECT_FLOAT_EQ(list.data[i].v, want[i].v);
  }
  EXPECT_EQ(LastBoundSprite, kFirstFontSprite);
}

TEST_F(GlText, VertexListGrowsByItsStepsAndIsReused) {
  DrawText2D(RtString("x"), 0, 0, 0);
  // The first draw allocates 512 vertices; each later draw refills the list from count 0 instead
  // of appending, as the count of 8 after "zz" shows while the capacity stays at 896.
  EXPECT_EQ(engine_->textVertices.capacity, 512);
  const std::string line(200, 'y');
  DrawText2D(RtString(line.c_str()), 0, 0, 0);
  EXPECT_EQ(engine_->textVertices.count, 800);
  EXPECT_EQ(engine_->textVertices.capacity, 896);  // 128 x (800 / 128 + 1)
  DrawText2D(RtString("zz"), 0, 0, 0);
  EXPECT_EQ(engine_->textVertices.count, 8);
  EXPECT_EQ(engine_->textVertices.capacity, 896);
}

TEST_F(GlText, EmptyTextAndFontsOutsideTheTable) {
  // Binding sprite 5 first lets the test see whether any later call binds a font's sprite.
  BindSpriteTextures(*engine_, 5, -1, false, nullptr);
  DrawText2D(RtString(""), 10, 10, 0);
  EXPECT_EQ(LastBoundSprite, 5);  // nothing bound
  EXPECT_EQ(MeasureTextWidth(RtString(""), 1), 0);
  EXPECT_EQ(MeasureCharsWidth(nullptr, 1), 0);
  // Slots 32 and -1 lie outside the font table: both calls return without drawing or binding
  // anything.
  DrawTextStrip(*engine_, 32, "abc", 0, 0, 0, 0);
  DrawTextStrip(*engine_, -1, "abc", 0, 0, 0, 1);
  EXPECT_EQ(LastBoundSprite, 5);
  EXPECT_EQ(MeasureTextWidth(*engine_, 32, "abc", 0), 0u);
  // The built-in font measures 8 pixels a character either way.
  EXPECT_EQ(MeasureTextWidth(RtString("a b"), 1), 24);
  EXPECT_EQ(MeasureTextWidth(RtString("a b"), 0), 24);
}

TEST_F(GlText, HighBytesWrapInAFontOf128Codes) {
  DrawText2D(RtString("\xC8"), 100, 100, 0);  // 200 = 72 + 128
  DrawText2D(RtString("H"), 200, 100, 0);
  for (int y = 100; y < 108; ++y)
    for (int x = 0; x < 8; ++x) ASSERT_EQ(BackPixel(100 + x, y), BackPixel(200 + x, y)) << x;
  EXPECT_EQ(BackPixel(101, 102), 0xFFFFFFu);  // the left stem of 'H'
}
