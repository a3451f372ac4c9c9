#include <GL/gl.h>

#include <set>
#include <string>

#include "gfx2d/fonts.h"
#include "gfx2d/png_jpeg_image.h"
#include "gfx2d/sprite_store.h"
#include "tests/gfx2d/engine_fixture.h"
#include "tests/gfx2d/gl_readback.h"
#include "tests/gfx2d/image_fixtures.h"

using gfxtest::PixelAt;
using gfxtest::SetPixel;

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF, kOutline = 0xFF080808, kClear = 0;

bool Bit(uint32_t glyph, int column, int row) {
  return column >= 0 && column < 5 && row >= 0 && row < 6 && ((glyph >> (row * 5 + column)) & 1);
}

}  // namespace

TEST(BuiltinFont, GlyphTableHoldsDistinctPrintableGlyphs) {
  EXPECT_EQ(BuiltinGlyphTable[0], 0u);           // space
  EXPECT_EQ(BuiltinGlyphTable[1], 0x08021080u);  // '!'
  std::set<uint32_t> seen;
  for (int g = 0; g < 96; ++g) {
    SCOPED_TRACE(g + 32);
    EXPECT_EQ(BuiltinGlyphTable[g] >> 30, 0u);
    if (g > 0) {
      EXPECT_NE(BuiltinGlyphTable[g], 0u);
    }
    EXPECT_TRUE(seen.insert(BuiltinGlyphTable[g]).second);
  }
}

TEST(BuiltinFont, PictureIsTheOutlinedGlyphsInTheirCells) {
  ImageBuffer image;
  ASSERT_TRUE(BuildBuiltinFontImage(image));
  ASSERT_EQ(image.width, 128);
  ASSERT_EQ(image.height, 64);
  // '!' (cell 1 of cell row 2): the bar at cell column 3, rows 2-4, the dot at row 6, each
  // pixel outlined on its four sides.
  const int left = 8, top = 16;
  for (int y = 2; y <= 4; ++y) EXPECT_EQ(PixelAt(image, left + 3, top + y), kWhite) << y;
  EXPECT_EQ(PixelAt(image, left + 3, top + 6), kWhite);
  EXPECT_EQ(PixelAt(image, left + 3, top + 1), kOutline);
  EXPECT_EQ(PixelAt(image, left + 3, top + 5), kOutline);
  EXPECT_EQ(PixelAt(image, left + 3, top + 7), kOutline);
  EXPECT_EQ(PixelAt(image, left + 2, top + 3), kOutline);
  EXPECT_EQ(PixelAt(image, left + 4, top + 6), kOutline);
  EXPECT_EQ(PixelAt(image, left + 2, top + 1), kClear);  // corners are not outlined
  EXPECT_EQ(PixelAt(image, left + 4, top + 5), kClear);

  // Every pixel of the picture from the glyph bits, the outline and the empty rows and column.
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 128; ++x) {
      uint32_t want = kClear;
      const int code = (y / 8) * 16 + x / 8;
      if (code >= 32) {
        const uint32_t glyph = BuiltinGlyphTable[code - 32];
        const int cx = x % 8 - 1, cy = y % 8 - 1;  // glyph column and row of the pixel
        if (x % 8 == 7) want = kClear;
        else if (Bit(glyph, cx, cy)) want = kWhite;
        else if (Bit(glyph, cx + 1, cy) || Bit(glyph, cx - 1, cy) || Bit(glyph, cx, cy - 1) ||
                 Bit(glyph, cx, cy + 1))
          want = kOutline;
      }
      ASSERT_EQ(PixelAt(image, x, y), want) << x << "," << y;
    }
}

TEST(FontCells, LayoutFollowsThePictureShape) {
  const struct {
    int w, h;
    FontCells cells;
  } cases[] = {{256, 512, {16, 32, 16, 256}},
               {256, 256, {16, 32, 8, 128}},
               {128, 64, {8, 8, 8, 128}},
               {0, 0, {0, 0, 8, 128}}};
  for (const auto& c : cases) {
    const FontCells f = FontCellsOf(c.w, c.h);
    EXPECT_EQ(f.width, c.cells.width) << c.w << "x" << c.h;
    EXPECT_EQ(f.rows, c.cells.rows) << c.w << "x" << c.h;
    EXPECT_EQ(f.count, c.cells.count) << c.w << "x" << c.h;
  }
  EXPECT_EQ(FontCellsOf(256, 256).height, 32);
  EXPECT_EQ(FontCellsOf(256, 512).height, 32);
}

namespace {

class GlFonts : public gfxtest::EngineTest {
 protected:
  const SpriteRecord& FontSprite(int slot) const {
    return engine_->sprites[kFirstFontSprite + slot];
  }
  const GlyphMetrics& Metric(int slot, int code) const {
    return engine_->glyphMetrics[slot][code];
  }
  // A transparent picture with ink columns [from, to] over the whole height of cell k.
  static void Ink(ImageBuffer& image, int k, int from, int to) {
    const FontCells c = FontCellsOf(image.width, image.height);
    const int left = (k % 16) * c.width, top = (k / 16) * c.height;
    for (int x = from; x <= to; ++x) SetPixel(image, left + x, top + c.height / 2, 0xFFFFFFFF);
  }
  std::string Save(const ImageBuffer& image, const std::string& name) {
    const std::string path = Path(name);
    EXPECT_TRUE(WritePngImage(path.c_str(), image.pixels.get(), image.width, image.height));
    return path;
  }
  void ExpectMetric(int slot, int code, int advance, float u0, float u1) {
    SCOPED_TRACE(code);
    EXPECT_EQ(Metric(slot, code).advance, advance);
    EXPECT_FLOAT_EQ(Metric(slot, code).u0, u0);
    EXPECT_FLOAT_EQ(Metric(slot, code).u1, u1);
  }
  void ExpectBuiltin(int slot) {
    const SpriteRecord& r = FontSprite(slot);
    gfxtest::ExpectSpriteSizes(r, 128, 64, 128, 64, 1.0f, 1.0f);
    ASSERT_NE(r.texture, 0u);
    EXPECT_EQ(gfxtest::TexParam(r.texture, GL_TEXTURE_MIN_FILTER), GL_NEAREST);
    // Texture row 0 is the picture's bottom row: the dot of '!' in cell row 2 lies at
    // picture row 22, texture row 41.
    EXPECT_EQ(gfxtest::Texel(r.texture, 11, 63 - 22), kWhite);
    ExpectMetric(slot, 'A', 8, 8.0f / 128, 16.0f / 128);
    ExpectMetric(slot, ' ', 8, 0.0f, 8.0f / 128);
    ExpectMetric(slot, 200, 8, 64.0f / 128, 72.0f / 128);
  }
};

}  // namespace

TEST_F(GlFonts, BuiltinFontHasFixedCellsOfEight) {
  InstallBuiltinFont(*engine_, 4);
  ExpectBuiltin(4);
  CurrentFont = 4;
  int32_t w = 0, h = 0;
  QueryFontCellSize(w, h);
  EXPECT_EQ(w, 8);
  EXPECT_EQ(h, 8);
  double dw = 0, dh = 0;
  QueryFontCellSizeReal(dw, dh);
  EXPECT_EQ(dw, 8.0);
  // Installing again reuses the slot's texture name.
  const GLuint name = FontSprite(4).texture;
  InstallBuiltinFont(*engine_, 4);
  EXPECT_EQ(FontSprite(4).texture, name);
  // Slots outside the table touch nothing.
  InstallBuiltinFont(*engine_, 32);
  InstallBuiltinFont(*engine_, -1);
  EXPECT_EQ(engine_->sprites[kSpriteTableSize - 1].imageWidth, 0);
  EXPECT_EQ(engine_->sprites[kFirstFontSprite - 1].imageWidth, 0);
}

TEST_F(GlFonts, LoadedFontOf256CodesMeasuresItsInk) {
  ImageBuffer image;
  ASSERT_TRUE(image.Resize(256, 512));  // cells of 16 x 32
  Ink(image, 'A', 3, 8);                // room left: one pixel of spacing
  Ink(image, 200, 0, 15);               // to the cell's right edge: no spacing
  Ink(image, 201, 14, 15);
  Ink(image, 'j', 5, 7);
  Ink(image, ' ', 0, 9);  // replaced by the 'j' rule
  Ink(image, 160, 2, 2);  // a code of its own in this layout
  ASSERT_TRUE(LoadFont(*engine_, 2, Save(image, "font256.png").c_str()));
  EXPECT_EQ(FontSprite(2).imageWidth, 256);
  EXPECT_EQ(FontSprite(2).imageHeight, 512);
  EXPECT_EQ(FontSprite(2).mipmappedTexture, 0u);
  const float tw = 256;
  ExpectMetric(2, 'A', 7, (16 + 3) / tw, (16 + 3 + 7) / tw);
  ExpectMetric(2, 200, 16, (8 * 16) / tw, (8 * 16 + 16) / tw);
  ExpectMetric(2, 201, 2, (9 * 16 + 14) / tw, (9 * 16 + 16) / tw);
  ExpectMetric(2, 'j', 4, (10 * 16 + 5) / tw, (10 * 16 + 9) / tw);
  ExpectMetric(2, ' ', 4, 0.0f, 4 / tw);
  ExpectMetric(2, 160, 2, 2 / tw, 4 / tw);
  ExpectMetric(2, 'B', 16, (2 * 16) / tw, (2 * 16) / tw);  // an empty cell: the whole width
  int32_t w = 0, h = 0;
  GetFontCellSize(*engine_, 2, &w, &h);
  EXPECT_EQ(w, 16);
  EXPECT_EQ(h, 32);
}

TEST_F(GlFonts, LoadedFontOf128CodesRepeatsItsCodes) {
  // A 24-bit BMP of 320 x 160: cells of 20 x 20, texture 512 wide; black is the font's key.
  gfxtest::Bmp bmp;
  bmp.width = 320;
  bmp.height = 160;
  std::vector<std::vector<uint32_t>> rows(160, std::vector<uint32_t>(320, 0x000000));
  auto ink = [&](int k, int from, int to) {
    for (int x = from; x <= to; ++x) rows[size_t((k / 16) * 20 + 7)][size_t((k % 16) * 20 + x)] = 0xFFFFFF;
  };
  ink('H', 4, 9);
  ink('j', 1, 2);
  for (int y = 159; y >= 0; --y) bmp.rows += gfxtest::Row24(rows[size_t(y)]);
  const std::string path = Path("font128.bmp");
  gfxtest::WriteBytes(path, bmp.Bytes());
  ASSERT_TRUE(LoadFont(*engine_, 0, path.c_str()));
  EXPECT_EQ(FontSprite(0).textureWidth, 512);
  const float tw = 512;
  ExpectMetric(0, 'H', 7, (8 * 20 + 4) / tw, (8 * 20 + 11) / tw);
  ExpectMetric(0, 'H' + 128, 7, (8 * 20 + 4) / tw, (8 * 20 + 11) / tw);
  ExpectMetric(0, 'j', 3, (10 * 20 + 1) / tw, (10 * 20 + 4) / tw);
  ExpectMetric(0, ' ', 3, 0.0f, 3 / tw);
  // 160 took the space's own empty cell before the 'j' rule changed code 32.
  ExpectMetric(0, 160, 20, 0.0f, 0.0f);
  int32_t w = 0, h = 0;
  GetFontCellSize(*engine_, 0, &w, &h);
  EXPECT_EQ(w, 20);
  EXPECT_EQ(h, 20);
}

TEST_F(GlFonts, AdvanceWiderThanAByteIsClamped) {
  ImageBuffer image;
  ASSERT_TRUE(image.Resize(4096, 16));  // 128 codes in cells of 256 x 2
  Ink(image, 'W', 0, 255);
  Ink(image, 'i', 100, 100);
  ASSERT_TRUE(LoadFont(*engine_, 1, Save(image, "wide.png").c_str()));
  EXPECT_EQ(Metric(1, 'W').advance, 255);
  EXPECT_EQ(Metric(1, 'V').advance, 255);  // an empty cell
  EXPECT_EQ(Metric(1, 'i').advance, 2);
  const float tw = 4096;
  EXPECT_FLOAT_EQ(Metric(1, 'W').u1 - Metric(1, 'W').u0, 255 / tw);
}

TEST_F(GlFonts, UnreadablePictureFreesTheSlotAndKeepsTheMetrics) {
  InstallBuiltinFont(*engine_, 6);
  gfxtest::WriteBytes(Path("font.jpg"), "not an image");
  EXPECT_FALSE(LoadFont(*engine_, 6, Path("font.jpg").c_str()));
  EXPECT_EQ(FontSprite(6).imageWidth, 0);
  EXPECT_EQ(Metric(6, 'A').advance, 8);
  EXPECT_FALSE(LoadFont(*engine_, 32, Path("font.jpg").c_str()));
  EXPECT_FALSE(LoadFont(*engine_, -1, ""));
}

TEST_F(GlFonts, SelectFontTakesSlotsZeroTo31) {
  const struct {
    int slot;
    int error;
    int current;
  } cases[] = {{31, 0, 31}, {0, 0, 0}, {32, 7, 0}, {-1, 7, 0}, {5, 0, 5}, {-2147483647 - 1, 7, 5}};
  for (const auto& c : cases) {
    g_errorState.code = 0;
    SelectFont(c.slot);
    EXPECT_EQ(g_errorState.code, c.error) << c.slot;
    EXPECT_EQ(CurrentFont, c.current) << c.slot;
  }
}

TEST_F(GlFonts, LoadFontFileSelectsTheSlotAndFallsBackToTheBuiltinFont) {
  ImageBuffer image;
  ASSERT_TRUE(image.Resize(256, 512));
  Ink(image, 'A', 0, 3);
  const std::string good = Save(image, "good.png");

  // A missing file into slot 3: selected, error 3, the built-in font there.
  LoadFontFile(RtString("missing.png"), 3);
  EXPECT_EQ(CurrentFont, 3);
  EXPECT_EQ(g_errorState.code, 3);
  ExpectBuiltin(3);

  // A found file clears the error and loads into the slot.
  LoadFontFile(RtString(good.c_str()), 7);
  EXPECT_EQ(g_errorState.code, 0);
  EXPECT_EQ(CurrentFont, 7);
  EXPECT_EQ(FontSprite(7).imageWidth, 256);
  EXPECT_EQ(Metric(7, 'A').advance, 5);

  // A file that is found but not a BMP or PNG picture: error 3, the built-in font.
  gfxtest::WriteBytes(Path("bad.png"), "garbage");
  LoadFontFile(RtString("bad.png"), 7);
  EXPECT_EQ(g_errorState.code, 3);
  ExpectBuiltin(7);

  // An empty name frees the slot's picture, keeps the error 0 and the current font.
  g_errorState.code = 9;
  LoadFontFile(RtString(""), 3);
  EXPECT_EQ(g_errorState.code, 0);
  EXPECT_EQ(CurrentFont, 7);
  EXPECT_EQ(FontSprite(3).imageWidth, 0);
}

TEST_F(GlFonts, LoadFontFileWithASlotOutsideTheTable) {
  ImageBuffer image;
  ASSERT_TRUE(image.Resize(256, 512));
  const std::string good = Save(image, "good.png");
  InstallBuiltinFont(*engine_, 2);
  CurrentFont = 2;

  // Error 7, and the picture goes to the current font.
  LoadFontFile(RtString(good.c_str()), 40);
  EXPECT_EQ(g_errorState.code, 7);
  EXPECT_EQ(CurrentFont, 2);
  EXPECT_EQ(FontSprite(2).imageWidth, 256);

  // Not found: error 3 and nothing touched.
  LoadFontFile(RtString("missing.png"), -3);
  EXPECT_EQ(g_errorState.code, 3);
  EXPECT_EQ(FontSprite(2).imageWidth, 256);

  // Found but not loaded: the current font lost its picture and gets the built-in one.
  gfxtest::WriteBytes(Path("bad.png"), "garbage");
  LoadFontFile(RtString("bad.png"), 32);
  EXPECT_EQ(g_errorState.code, 3);
  ExpectBuiltin(2);

  LoadFontFile(RtString(""), 32);
  EXPECT_EQ(g_errorState.code, 7);
  ExpectBuiltin(2);
  for (int s = kSpriteTableSize - 1; s >= kSpriteTableSize - 2; --s)
    EXPECT_EQ(engine_->sprites[s].imageWidth, 0) << s;
}

TEST_F(GlFonts, FreeFontSlotIsTheHighestWithoutCells) {
  EXPECT_EQ(FindFreeFontSlot(), 31);
  for (int s = 0; s < kFontSlots; ++s) InstallBuiltinFont(*engine_, s);
  EXPECT_EQ(FindFreeFontSlot(), -1);
  LoadFontFile(RtString(""), 5);
  EXPECT_EQ(FindFreeFontSlot(), 5);
  // A picture narrower than 16 pixels has no cells.
  ImageBuffer narrow;
  ASSERT_TRUE(narrow.Resize(15, 15));
  ASSERT_TRUE(CreateSpriteFromImage(*engine_, kFirstFontSprite + 9, narrow, false));
  EXPECT_EQ(FindFreeFontSlot(), 9);
}
