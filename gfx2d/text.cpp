/*
 * Draws one line of text as a single triangle strip: each byte becomes four vertices in the
 * engine's reused textVertices list, textured from the font's picture in sprite slot
 * kFirstFontSprite + font, which is split into 16 columns of cells. Measuring sums the same
 * advances the drawing uses for kerned text, or multiplies the byte count by one cell width. The
 * commands act on the global DisplayEngine with CurrentFont.
 */
#include "gfx2d/text.h"

#include <GL/gl.h>

#include <cmath>
#include <cstring>

#include "gfx2d/convert.h"
#include "gfx2d/fonts.h"
#include "gfx2d/render_state.h"
#include "shell/display_engine.h"

void DrawTextStrip(OpenGLVantrel& engine, int font, const char* text, float x, float y, float z,
                   int kerning) {
  if (!FontSlotInTable(engine, font) || !text) return;
  const size_t n = std::strlen(text);
  // Four vertices a glyph, counted in 32 bits.
  if (n == 0 || n > size_t(INT32_MAX / 4)) return;
  GrowArray<TextVertex>& list = engine.textVertices;
  const int count = int(n) * 4;
  if (!list.Reserve(count)) return;
  // The list is reused between calls; its count is set to this string's four vertices a byte
  // before they are written.
  list.count = count;

  const int sprite = kFirstFontSprite + font;
  BindSpriteTextures(engine, sprite, -1, false, nullptr);
  const SpriteRecord& r = engine.sprites[sprite];
  const FontCells cells = FontCellsOf(r.imageWidth, r.imageHeight);
  const float cw = float(cells.width), ch = float(cells.height);
  const float du = r.uMax / 16.0f, dv = r.vMax / float(cells.rows);
  const GlyphMetrics* metrics = engine.glyphMetrics[font];

  // Only the pen's start is rounded up, so x 10.2 starts the first glyph at 11.
  float x0 = float(std::ceil(double(x)));
  const float y0 = float(std::ceil(double(y)));
  TextVertex* v = list.data;
  for (size_t i = 0; i < n; ++i, v += 4) {
    const int k = int(uint8_t(text[i])) % cells.count;
    // Cell rows are counted from the bottom of the texture, as the picture is uploaded upside
    // down: with 8 rows, byte 65 lies in row 4 from the top and gets t0 = 3 * dv.
    const float t0 = float(cells.rows - 1 - k / 16) * dv, t1 = t0 + dv;
    float a, u0, u1;
    if (kerning) {
      a = float(metrics[k].advance);
      u0 = metrics[k].u0;
      u1 = metrics[k].u1;
    } else {
      a = cw;
      u0 = float(k % 16) * du;
      u1 = u0 + du;
    }
    // The next glyph starts at this glyph's right edge, so the triangles joining two quads in the
    // strip have no area.
    v[0] = TextVertex{x0, y0 + ch, z, u0, t0};
    v[1] = TextVertex{x0, y0, z, u0, t1};
    v[2] = TextVertex{x0 + a, y0 + ch, z, u1, t0};
    v[3] = TextVertex{x0 + a, y0, z, u1, t1};
    x0 += a;
  }
  DrawTextVertices(engine, GL_TRIANGLE_STRIP);
}

uint32_t MeasureTextWidth(const OpenGLVantrel& engine, int font, const char* text, int kerning) {
  if (!FontSlotInTable(engine, font) || !text) return 0;
  if (!kerning) {
    // A picture 256 pixels wide gives 16-pixel cells, so three bytes measure 48.
    const uint32_t cell = uint32_t(engine.sprites[kFirstFontSprite + font].imageWidth / 16);
    return uint32_t(std::strlen(text)) * cell;
  }
  const GlyphMetrics* metrics = engine.glyphMetrics[font];
  uint32_t width = 0;
  for (const char* p = text; *p; ++p) width += metrics[uint8_t(*p)].advance;
  return width;
}

void DrawText2D(const RtString& text, double x, double y, int kerning) {
  if (DisplayEngine)
    DrawTextStrip(*DisplayEngine, CurrentFont, text.data, gfx2d::ToFloat(x), gfx2d::ToFloat(y),
                  0.0f, kerning);
}

int32_t MeasureTextWidth(const RtString& text, int kerning) {
  return MeasureCharsWidth(text.data, kerning);
}

int32_t MeasureCharsWidth(const char* text, int kerning) {
  if (!DisplayEngine) return 0;
  return int32_t(MeasureTextWidth(*DisplayEngine, CurrentFont, text, kerning));
}
