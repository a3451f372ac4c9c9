/*
 * Holds the built-in font of 5 x 6 pixel glyphs and loads font pictures into the font sprites. A
 * font picture is a grid 16 cells wide and 8 or 16 rows deep. MeasureGlyphs scans each cell for
 * its inked columns and records, for each character code, an advance and a horizontal texture
 * range in the slot's glyph metrics. LoadFont reads a BMP or PNG, measures it and makes sprite
 * kFirstFontSprite + slot from it. InstallBuiltinFont instead draws the built-in glyphs, outlined,
 * into a 128 x 64 picture. The commands act on DisplayEngine and CurrentFont and report failures
 * through the error state.
 */
#include "gfx2d/fonts.h"

#include "core/error_state.h"
#include "files/pack_resolver.h"
#include "gfx2d/bmp_image.h"
#include "gfx2d/png_jpeg_image.h"
#include "gfx2d/sprite_store.h"
#include "gfx2d/texture_upload.h"
#include "shell/display_engine.h"

namespace {

// One glyph from six rows of five characters, '#' for a pixel.
constexpr uint32_t Glyph(const char* r0, const char* r1, const char* r2, const char* r3,
                         const char* r4, const char* r5) {
  // Each '#' sets bit row * 5 + column: row 0 column 0 is bit 0, and row 5 column 4 is bit 29, so
  // a glyph fits in 30 bits.
  const char* rows[6] = {r0, r1, r2, r3, r4, r5};
  uint32_t bits = 0;
  for (int row = 0; row < 6; ++row)
    for (int column = 0; column < 5; ++column)
      if (rows[row][column] == '#') bits |= uint32_t(1) << (row * 5 + column);
  return bits;
}

}  // namespace

// clang-format off
const uint32_t BuiltinGlyphTable[96] = {
    // space ! " # $ % & '
    Glyph(".....", ".....", ".....", ".....", ".....", "....."),
    Glyph(".....", "..#..", "..#..", "..#..", ".....", "..#.."),
    Glyph(".....", ".#.#.", ".#.#.", ".....", ".....", "....."),
    Glyph(".....", ".#.#.", "#####", ".#.#.", "#####", ".#.#."),
    Glyph("..#..", ".####", "#.#..", ".###.", "..#.#", "####."),
    Glyph(".....", "##..#", "##.#.", "..#..", ".#.##", "#..##"),
    Glyph(".....", ".##..", "#..#.", ".##.#", "#..#.", ".##.#"),
    Glyph(".....", "..#..", "..#..", ".....", ".....", "....."),
    // ( ) * + , - . /
    Glyph("...#.", "..#..", "..#..", "..#..", "..#..", "...#."),
    Glyph(".#...", "..#..", "..#..", "..#..", "..#..", ".#..."),
    Glyph(".....", "..#..", "#.#.#", ".###.", "#.#.#", "..#.."),
    Glyph(".....", ".....", "..#..", ".###.", "..#..", "....."),
    Glyph(".....", ".....", ".....", ".....", "..#..", ".#..."),
    Glyph(".....", ".....", ".....", ".###.", ".....", "....."),
    Glyph(".....", ".....", ".....", ".....", ".....", "..#.."),
    Glyph(".....", "....#", "...#.", "..#..", ".#...", "#...."),
    // 0 - 7
    Glyph(".....", ".###.", "#..##", "#.#.#", "##..#", ".###."),
    Glyph(".....", "..#..", ".##..", "..#..", "..#..", ".###."),
    Glyph(".....", ".###.", "#...#", "..##.", ".#...", "#####"),
    Glyph(".....", "####.", "....#", "..##.", "....#", "####."),
    Glyph(".....", "#..#.", "#..#.", "#####", "...#.", "...#."),
    Glyph(".....", "#####", "#....", "####.", "....#", "####."),
    Glyph(".....", ".###.", "#....", "####.", "#...#", ".###."),
    Glyph(".....", "#####", "...#.", "..#..", ".#...", ".#..."),
    // 8 9 : ; < = > ?
    Glyph(".....", ".###.", "#...#", ".###.", "#...#", ".###."),
    Glyph(".....", ".###.", "#...#", ".####", "....#", ".###."),
    Glyph(".....", ".....", "..#..", ".....", "..#..", "....."),
    Glyph(".....", ".....", "..#..", ".....", "..#..", ".#..."),
    Glyph(".....", "...#.", "..#..", ".#...", "..#..", "...#."),
    Glyph(".....", ".....", ".###.", ".....", ".###.", "....."),
    Glyph(".....", ".#...", "..#..", "...#.", "..#..", ".#..."),
    Glyph(".....", ".###.", "#...#", "..##.", ".....", "..#.."),
    // @ A - G
    Glyph(".....", ".###.", "#.#.#", "#.###", "#....", ".###."),
    Glyph(".....", ".###.", "#...#", "#####", "#...#", "#...#"),
    Glyph(".....", "####.", "#...#", "####.", "#...#", "####."),
    Glyph(".....", ".####", "#....", "#....", "#....", ".####"),
    Glyph(".....", "####.", "#...#", "#...#", "#...#", "####."),
    Glyph(".....", "#####", "#....", "####.", "#....", "#####"),
    Glyph(".....", "#####", "#....", "####.", "#....", "#...."),
    Glyph(".....", ".####", "#....", "#..##", "#...#", ".###."),
    // H - O
    Glyph(".....", "#...#", "#...#", "#####", "#...#", "#...#"),
    Glyph(".....", ".###.", "..#..", "..#..", "..#..", ".###."),
    Glyph(".....", "..###", "...#.", "...#.", "#..#.", ".##.."),
    Glyph(".....", "#...#", "#..#.", "###..", "#..#.", "#...#"),
    Glyph(".....", "#....", "#....", "#....", "#....", "#####"),
    Glyph(".....", "#...#", "##.##", "#.#.#", "#...#", "#...#"),
    Glyph(".....", "#...#", "##..#", "#.#.#", "#..##", "#...#"),
    Glyph(".....", ".###.", "#...#", "#...#", "#...#", ".###."),
    // P - W
    Glyph(".....", "####.", "#...#", "####.", "#....", "#...."),
    Glyph(".....", ".###.", "#...#", "#.#.#", "#..#.", ".##.#"),
    Glyph(".....", "####.", "#...#", "####.", "#..#.", "#...#"),
    Glyph(".....", ".####", "#....", ".###.", "....#", "####."),
    Glyph(".....", "#####", "..#..", "..#..", "..#..", "..#.."),
    Glyph(".....", "#...#", "#...#", "#...#", "#...#", ".###."),
    Glyph(".....", "#...#", "#...#", "#...#", ".#.#.", "..#.."),
    Glyph(".....", "#...#", "#...#", "#.#.#", "##.##", "#...#"),
    // X Y Z [ \ ] ^ _
    Glyph(".....", "#...#", ".#.#.", "..#..", ".#.#.", "#...#"),
    Glyph(".....", "#...#", ".#.#.", "..#..", "..#..", "..#.."),
    Glyph(".....", "#####", "...#.", "..#..", ".#...", "#####"),
    Glyph(".###.", ".#...", ".#...", ".#...", ".#...", ".###."),
    Glyph(".....", "#....", ".#...", "..#..", "...#.", "....#"),
    Glyph(".###.", "...#.", "...#.", "...#.", "...#.", ".###."),
    Glyph("..#..", ".#.#.", "#...#", ".....", ".....", "....."),
    Glyph(".....", ".....", ".....", ".....", ".....", "#####"),
    // ` a - g
    Glyph(".#...", "..#..", ".....", ".....", ".....", "....."),
    Glyph(".....", ".....", ".###.", "#..#.", "#..#.", ".####"),
    Glyph("#....", "#....", "####.", "#...#", "#...#", "####."),
    Glyph(".....", ".....", ".####", "#....", "#....", ".####"),
    Glyph("....#", "....#", ".####", "#...#", "#...#", ".####"),
    Glyph(".....", ".....", ".###.", "#####", "#....", ".####"),
    Glyph("..##.", ".#...", "####.", ".#...", ".#...", ".#..."),
    Glyph(".....", ".####", "#...#", ".####", "....#", ".###."),
    // h - o
    Glyph("#....", "#....", "####.", "#...#", "#...#", "#...#"),
    Glyph("..#..", ".....", ".##..", "..#..", "..#..", ".###."),
    Glyph("...#.", ".....", "..##.", "...#.", "#..#.", ".##.."),
    Glyph("#....", "#....", "#..#.", "###..", "#..#.", "#...#"),
    Glyph(".##..", "..#..", "..#..", "..#..", "..#..", ".###."),
    Glyph(".....", ".....", "##.#.", "#.#.#", "#.#.#", "#.#.#"),
    Glyph(".....", ".....", "####.", "#...#", "#...#", "#...#"),
    Glyph(".....", ".....", ".###.", "#...#", "#...#", ".###."),
    // p - w
    Glyph(".....", ".....", "####.", "#...#", "####.", "#...."),
    Glyph(".....", ".....", ".####", "#...#", ".####", "....#"),
    Glyph(".....", ".....", "#.##.", "##..#", "#....", "#...."),
    Glyph(".....", ".....", ".####", "##...", "...##", "####."),
    Glyph(".#...", ".#...", "####.", ".#...", ".#..#", "..##."),
    Glyph(".....", ".....", "#...#", "#...#", "#...#", ".####"),
    Glyph(".....", ".....", "#...#", "#...#", ".#.#.", "..#.."),
    Glyph(".....", ".....", "#...#", "#.#.#", "#.#.#", ".#.#."),
    // x y z { | } ~ and a checked block for 127
    Glyph(".....", ".....", "#..#.", ".##..", ".##..", "#..#."),
    Glyph(".....", "#...#", "#...#", ".####", "....#", ".###."),
    Glyph(".....", ".....", "#####", "...#.", ".#...", "#####"),
    Glyph("..##.", ".#...", "#....", ".#...", ".#...", "..##."),
    Glyph("..#..", "..#..", "..#..", "..#..", "..#..", "..#.."),
    Glyph(".##..", "...#.", "....#", "...#.", "...#.", ".##.."),
    Glyph(".....", ".....", ".##.#", "#.##.", ".....", "....."),
    Glyph("#.#.#", ".#.#.", "#.#.#", ".#.#.", "#.#.#", ".#.#."),
};
// clang-format on

namespace {

// 128 x 64 holds 16 x 8 cells of 8 pixels, one for each code 0-127; the 96 built-in glyphs fill
// codes 32-127, in cell rows 2 to 7.
constexpr int kBuiltinWidth = 128, kBuiltinHeight = 64, kBuiltinCell = 8;

bool ValidSlot(int slot) { return slot >= 0 && slot < kFontSlots; }

bool GlyphBit(uint32_t glyph, int column, int row) {
  // Outside the 5 x 6 grid reads as no pixel, so neighbour tests at a glyph's edges need no bounds
  // checks of their own.
  if (column < 0 || column > 4 || row < 0 || row > 5) return false;
  return (glyph >> (row * 5 + column)) & 1;
}

// The ink columns of one cell: first and last column holding a pixel with alpha, or false.
bool InkColumns(const ImageBuffer& image, int left, int top, int cw, int ch, int* first,
                int* last) {
  // Any non-zero alpha counts as ink, so pixels made transparent by the colour key leave a column
  // empty.
  auto columnHasInk = [&](int x) {
    for (int y = 0; y < ch; ++y)
      if (image.Pixel(left + x, top + y)[3] != 0) return true;
    return false;
  };
  int x = 0;
  while (x < cw && !columnHasInk(x)) ++x;
  if (x == cw) return false;
  *first = x;
  // The scan from the right stops at first, so a cell with a single inked column gives first ==
  // last.
  int r = cw - 1;
  while (r > x && !columnHasInk(r)) --r;
  *last = r;
  return true;
}

// Advances are kept in a byte.
uint8_t AdvanceByte(int advance) { return uint8_t(advance > 255 ? 255 : advance); }

void MeasureGlyphs(const ImageBuffer& image, GlyphMetrics metrics[256]) {
  // Cell sizes come from the picture, but u coordinates are divided by TextureSideFor(image.width)
  // rather than by the picture width.
  const FontCells cells = FontCellsOf(image.width, image.height);
  const float tw = float(TextureSideFor(image.width));
  const int cw = cells.width, ch = cells.height;
  for (int k = 0; k < cells.count; ++k) {
    // Cells are read left to right and top to bottom, 16 per row: code 65 is column 1 of row 4.
    const int column = k % 16, row = k / 16;
    const int left = column * cw;
    GlyphMetrics& g = metrics[k];
    int first = 0, last = 0;
    if (InkColumns(image, left, row * ch, cw, ch, &first, &last)) {
      const int ink = last - first + 1;
      // One column of spacing follows the ink when the cell has room for it. Example: cw 8 with
      // ink in columns 2-4 gives ink 3; 2 + 3 < 8, so the advance is 4 and u spans from left + 2
      // to left + 6.
      g.advance = AdvanceByte(first + ink < cw ? ink + 1 : ink);
      g.u0 = float(left + first) / tw;
      g.u1 = float(left + first + g.advance) / tw;
    } else {
      // An empty cell advances a full cell width but draws nothing, since u0 equals u1.
      g.advance = AdvanceByte(cw);
      g.u0 = g.u1 = float(left) / tw;
    }
    // The space is sized after 'j': it takes j's advance and a u range as wide as j's, starting at
    // 0. Code 106 comes after 32 in the loop, so this overwrites what the space's own cell
    // measured.
    if (k == 'j') {
      GlyphMetrics& space = metrics[int(' ')];
      space.advance = g.advance;
      space.u0 = 0.0f;
      space.u1 = g.u1 - g.u0;
    }
    // A 128-cell picture serves codes 128-255 with the same glyphs as codes 0-127.
    if (cells.count == 128) metrics[k + 128] = g;
  }
}

}  // namespace

bool FontSlotInTable(const OpenGLVantrel& engine, int slot) {
  // A slot counts only while the sprite table exists, because each font is a sprite in it.
  return ValidSlot(slot) && engine.sprites;
}

FontCells FontCellsOf(int w, int h) {
  FontCells c;
  // Cells are always a sixteenth of the width. A picture taller than wide has 16 rows (256 codes)
  // and any other has 8 rows (128 codes). Example: 128 x 64 gives 8 x 8 cells, and 256 x 256 gives
  // 16 x 32 cells for 128 codes.
  c.width = w / 16;
  if (w < h) {
    c.rows = 16;
    c.count = 256;
  } else {
    c.rows = 8;
    c.count = 128;
  }
  c.height = h / c.rows;
  return c;
}

bool BuildBuiltinFontImage(ImageBuffer& image) {
  if (!image.Resize(kBuiltinWidth, kBuiltinHeight)) return false;  // all transparent black
  for (int g = 0; g < 96; ++g) {
    const uint32_t glyph = BuiltinGlyphTable[g];
    // Glyph g goes to the cell of code 32 + g: g 33 ('A', code 65) lands at left 8, top 16 + 8 * 2
    // = 32.
    const int left = kBuiltinCell * (g % 16), top = 2 * kBuiltinCell + kBuiltinCell * (g / 16);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 7; ++x) {
        uint8_t* p = image.Pixel(left + x, top + y);
        uint8_t value;
        // The glyph sits one pixel right of and below its cell's corner, which leaves room for the
        // outline on every side.
        if (GlyphBit(glyph, x - 1, y - 1)) {
          value = 255;
        } else if (GlyphBit(glyph, x, y - 1) || GlyphBit(glyph, x - 2, y - 1) ||
                   GlyphBit(glyph, x - 1, y - 2) || GlyphBit(glyph, x - 1, y)) {
          // A pixel beside ink on its left, right, top or bottom becomes opaque near-black (8),
          // outlining each glyph; diagonal neighbours do not count.
          value = 8;
        } else {
          // Pixels away from the ink stay transparent black.
          continue;
        }
        p[0] = p[1] = p[2] = value;
        p[3] = 255;
      }
  }
  return true;
}

bool LoadFont(OpenGLVantrel& engine, int slot, const char* path) {
  if (!FontSlotInTable(engine, slot)) return false;
  // Font slot n is sprite kFirstFontSprite + n, so fonts share the sprite table and its textures.
  const int sprite = kFirstFontSprite + slot;
  ImageBuffer image;
  // A null path becomes an empty name, which LoadFontFile also uses to free a slot's picture
  // through the failure branch below.
  const char* name = path ? path : "";
  // BMP is tried first, then PNG; both readers get the engine's font colour key.
  if (!ReadBmpImage(image, name, engine.fontColourKey) &&
      !ReadPngImage(image, name, engine.fontColourKey)) {
    // A failed load leaves the slot with no picture rather than keeping the old one.
    DeleteSprite(engine, sprite);
    return false;
  }
  // Metrics are measured before the sprite is made, and they stay in place even if making the
  // sprite fails.
  MeasureGlyphs(image, engine.glyphMetrics[slot]);
  return CreateSpriteFromImage(engine, sprite, image, false);
}

void InstallBuiltinFont(OpenGLVantrel& engine, int slot) {
  if (!FontSlotInTable(engine, slot)) return;
  ImageBuffer image;
  if (!BuildBuiltinFontImage(image)) return;
  SpriteRecord& r = engine.sprites[kFirstFontSprite + slot];
  // A collision mask made from the old picture would no longer match it.
  engine.alphaMasks[kFirstFontSprite + slot].reset();
  UploadImageTexture(image, 0, 0, 0, 0, r.texture, nullptr, false, true);
  SetSpriteSize(r, kBuiltinWidth, kBuiltinHeight, kBuiltinWidth, kBuiltinHeight);
  // Every code gets an 8-pixel advance and the u range of its cell column: code 65 gives u from
  // 8/128 = 0.0625 to 0.125. Only the column sets u, so codes 16 apart share a range.
  for (int k = 0; k < 256; ++k) {
    GlyphMetrics& g = engine.glyphMetrics[slot][k];
    g.advance = kBuiltinWidth / 16;
    g.u0 = float((k % 16) * kBuiltinCell) / float(kBuiltinWidth);
    g.u1 = g.u0 + float(kBuiltinCell) / float(kBuiltinWidth);
  }
}

void GetFontCellSize(const OpenGLVantrel& engine, int slot, int32_t* width, int32_t* height) {
  int32_t w = 0, h = 0;
  // Slots outside the table report 0 x 0, and a picture under 16 pixels wide gives a cell width of
  // 0.
  if (FontSlotInTable(engine, slot)) {
    const SpriteRecord& r = engine.sprites[kFirstFontSprite + slot];
    const FontCells cells = FontCellsOf(r.imageWidth, r.imageHeight);
    w = cells.width;
    h = cells.height;
  }
  // Either output pointer may be null.
  if (width) *width = w;
  if (height) *height = h;
}

int32_t FindFreeFontSlot(const OpenGLVantrel& engine) {
  if (!engine.sprites) return -1;
  // Searches from the highest slot down. A picture under 16 pixels wide yields no cell column, so
  // its slot counts as free.
  for (int slot = kFontSlots - 1; slot >= 0; --slot)
    if (engine.sprites[kFirstFontSprite + slot].imageWidth < 16) return slot;
  return -1;
}

void SelectFont(int slot) {
  // Error 7 for a slot outside the table; the current font stays as it was.
  if (ValidSlot(slot)) CurrentFont = slot;
  else SetError(7);
}

void LoadFontFile(const RtString& name, int slot) {
  ClearError();
  OpenGLVantrel* engine = DisplayEngine;
  // An empty name goes to LoadFont as an empty path to free the slot's picture, and the current
  // font is left unchanged.
  if (name.length == 0 || !name.data[0]) {
    // A slot outside the table has no picture to free.
    if (!ValidSlot(slot)) SetError(7);
    else if (engine) LoadFont(*engine, slot, "");
    return;
  }
  const bool validSlot = ValidSlot(slot);
  // With an invalid slot, error 7 is set but the load still goes ahead, into the current font.
  if (validSlot) CurrentFont = slot;
  else SetError(7);
  if (!engine) {
    SetError(3);
    return;
  }
  char resolved[kMaxPath];
  const bool found = ResolveFileName(DataResolver, name.data, resolved, true);
  // On success the error stays as left above: 0 from ClearError, or 7 when the slot was invalid.
  if (found && LoadFont(*engine, CurrentFont, resolved)) return;
  SetError(3);
  // With a slot outside the table the current font is the one the load went to; it only
  // needs the built-in picture when the failed load freed its own.
  if (validSlot || found) InstallBuiltinFont(*engine, CurrentFont);
}

void QueryFontCellSize(int32_t& width, int32_t& height) {
  // Zeroed first, so with no display engine the size reads 0 x 0.
  width = 0;
  height = 0;
  if (DisplayEngine) GetFontCellSize(*DisplayEngine, CurrentFont, &width, &height);
}

void QueryFontCellSizeReal(double& width, double& height) {
  int32_t w = 0, h = 0;
  QueryFontCellSize(w, h);
  width = w;
  height = h;
}

// Returns -1 when there is no display engine, the same value as when no slot is free.
int32_t FindFreeFontSlot() { return DisplayEngine ? FindFreeFontSlot(*DisplayEngine) : -1; }
