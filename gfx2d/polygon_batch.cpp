/*
 * Collects 2D vertices into the global PolygonBatch between a begin and a draw, then hands them to
 * GL as interleaved client arrays in one glDrawArrays. BeginPolygonBatch binds the sprite, which
 * sets LastBoundSprite, and stores per-axis texture scale factors. AddPolygonVertex turns
 * image-pixel texture positions into texture coordinates with those factors and packs colour and
 * alpha into bytes. NewPolygonStrip and the restart flag duplicate vertices so that strips join
 * through triangles of no area. The command wrappers do nothing while DisplayEngine is null.
 */
#include "gfx2d/polygon_batch.h"

#include <GL/gl.h>

#include "gfx2d/convert.h"
#include "gfx2d/render_state.h"
#include "gfx2d/sprite_store.h"
#include "shell/display_engine.h"
#include "shell/gl_state.h"

using gfx2d::PerSide;
using gfx2d::ToFloat;

PolygonBatchData PolygonBatch;

namespace {

constexpr int kWhite = 0xFFFFFF;

// Alpha byte of a vertex: the colour key gives 0, a draw alpha of exactly 1 gives 255, and zero,
// negative or NaN alpha gives 0. Other values are truncated, so 0.5 gives 127.
uint8_t VertexAlpha(const OpenGLVantrel& engine, int colour) {
  if (colour == engine.spriteColourKey) return 0;
  const float alpha = engine.drawAlpha;
  if (alpha == 1.0f) return 255;
  if (!(alpha > 0.0f)) return 0;
  return alpha >= 1.0f ? 255 : uint8_t(int(alpha * 255.0f));
}

}  // namespace

void BeginPolygonBatch(OpenGLVantrel& engine, int sprite, int mode) {
  BindSpriteTextures(engine, sprite, -1, false, nullptr);
  PolygonBatchData& b = PolygonBatch;
  b.vertices.count = 0;
  if (b.vertices.capacity <= 2) b.vertices.Reserve(2);
  b.coloursUsed = 0;
  b.mode = mode;
  // An untextured or out-of-table sprite keeps the factors of the previous batch; AddPolygonVertex
  // reads them only while LastBoundSprite >= 0.
  if (sprite >= 0 && SpriteInTable(engine, sprite)) {
    b.inverseTextureWidth = PerSide(1.0f, engine.sprites[sprite].textureWidth);
    b.inverseTextureHeight = PerSide(1.0f, engine.sprites[sprite].textureHeight);
  }
  b.restartPending = 0;
}

void AddPolygonVertex(OpenGLVantrel& engine, float x, float y, float u, float v, int colour) {
  PolygonBatchData& b = PolygonBatch;
  PolygonVertex p{};
  p.x = x;
  p.y = y;
  const int sprite = LastBoundSprite;
  if (sprite >= 0) {
    const float imageHeight = SpriteInTable(engine, sprite) ? engine.sprites[sprite].imageHeight : 0.0f;
    p.u = u * b.inverseTextureWidth;
    // v counts down from the image's top edge and t counts up from the texture's bottom, so v is
    // subtracted from the image height: v = 0 on a 48-pixel-tall image becomes 48 before scaling.
    p.v = (imageHeight - v) * b.inverseTextureHeight;
  }
  // White leaves coloursUsed alone, so an all-white batch at draw alpha 1 is drawn without a
  // colour array.
  if (colour == kWhite) {
    p.r = p.g = p.b = 255;
  } else {
    p.r = uint8_t(colour & 0xFF);
    p.g = uint8_t((colour >> 8) & 0xFF);
    p.b = uint8_t((colour >> 16) & 0xFF);
    b.coloursUsed = 1;
  }
  p.a = VertexAlpha(engine, colour);
  b.vertices.Append(p);
  // After NewPolygonStrip the first new vertex is stored twice. A strip ending in A then
  // continuing with B holds A A B B, and the triangles (A,A,B) and (A,B,B) have no area.
  if (b.restartPending) {
    b.vertices.Append(p);
    b.restartPending = 0;
  }
}

void NewPolygonStrip() {
  PolygonBatchData& b = PolygonBatch;
  // An empty batch has nothing to repeat, and a second call before the next vertex adds no further
  // copy.
  if (b.vertices.count == 0 || b.restartPending) return;
  const PolygonVertex last = b.vertices[b.vertices.count - 1];
  b.vertices.Append(last);
  b.restartPending = 1;
}

void DrawPolygonBatch(OpenGLVantrel& engine) {
  PolygonBatchData& b = PolygonBatch;
  const PolygonVertex* v = b.vertices.data;
  // The texture choice is read now, so a sprite bound since the begin changes how the batch is
  // drawn.
  const bool textured = LastBoundSprite >= 0;
  if (v) {
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(2, GL_FLOAT, sizeof(PolygonVertex), &v->x);
    if (textured) {
      glEnableClientState(GL_TEXTURE_COORD_ARRAY);
      glTexCoordPointer(2, GL_FLOAT, sizeof(PolygonVertex), &v->u);
    }
  }
  // A draw alpha other than 1 also needs per-vertex alpha. Setting coloursUsed here makes the
  // cleanup below run and keeps the colour array on for redraws of the same batch.
  if (b.coloursUsed == 1 || engine.drawAlpha != 1.0f) {
    b.coloursUsed = 1;
    SwitchGlState(kCacheDither, true);
    glShadeModel(GL_SMOOTH);
    if (v) {
      glEnableClientState(GL_COLOR_ARRAY);
      glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(PolygonVertex), &v->r);
    }
  }
  ApplyTextureFilter(engine);
  if (v && b.vertices.count > 0) {
    switch (b.mode) {
      case kBatchTriangleFan: glDrawArrays(GL_TRIANGLE_FAN, 0, b.vertices.count); break;
      case kBatchTriangles: glDrawArrays(GL_TRIANGLES, 0, b.vertices.count); break;
      case kBatchTriangleStrip: glDrawArrays(GL_TRIANGLE_STRIP, 0, b.vertices.count); break;
      default: break;
    }
  }
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  if (b.coloursUsed == 1) {
    // GL leaves the current colour indeterminate after drawing with a colour array enabled, so it
    // is reset to white with the draw alpha.
    glColor4f(1.0f, 1.0f, 1.0f, engine.drawAlpha);
    glDisableClientState(GL_COLOR_ARRAY);
    glShadeModel(GL_FLAT);
    SwitchGlState(kCacheDither, false);
  }
}

void BeginPolygonBatch(int sprite, int mode) {
  if (DisplayEngine) BeginPolygonBatch(*DisplayEngine, sprite, mode);
}

void AddPolygonVertex(double x, double y, double u, double v, int colour) {
  if (DisplayEngine)
    AddPolygonVertex(*DisplayEngine, ToFloat(x), ToFloat(y), ToFloat(u), ToFloat(v), colour);
}

void EndPolygonBatch() {
  if (DisplayEngine) DrawPolygonBatch(*DisplayEngine);
}
