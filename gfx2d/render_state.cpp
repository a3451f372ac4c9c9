/*
 * Keeps the GL state that drawing shares: which sprite textures are bound on which unit, the
 * texture filter, the alpha test, and the draw alpha with its blend function. It also holds two
 * client-array drawers. BindSpriteTextures records the bound sprite in LastBoundSprite and the
 * engine. Every drawer reads LastBoundSprite to decide whether to feed texture coordinates, so the
 * binding must come before the draw. Capability switches go through SwitchGlState so that
 * GlStateCache stays in step with GL.
 */
#include "gfx2d/render_state.h"

#include <GL/gl.h>

#include "gfx2d/convert.h"
#include "gfx2d/sprite_store.h"
#include "shell/display_engine.h"
#include "shell/gl_state.h"

using gfx2d::ToFloat;

int32_t LastBoundSprite = -1;

namespace {

// With a table, entry sprite is used without a range check. Otherwise a sprite outside the table
// gives 0, the default texture.
uint32_t TextureOf(const OpenGLVantrel& engine, int sprite, bool useMipmapped,
                   const uint32_t* table) {
  if (table) return table[sprite];
  if (!SpriteInTable(engine, sprite)) return 0;
  const SpriteRecord& r = engine.sprites[sprite];
  return useMipmapped ? r.mipmappedTexture : r.texture;
}

void BindOnActiveUnit(uint32_t name) {
  glBindTexture(GL_TEXTURE_2D, name);
  glEnable(GL_TEXTURE_2D);
  // Each binding sets repeat wrapping; DrawTexturedQuad switches the bound texture to clamp.
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GLfloat(GL_REPEAT));
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GLfloat(GL_REPEAT));
}

}  // namespace

void BindSpriteTextures(OpenGLVantrel& engine, int a, int b, bool useMipmapped,
                        const uint32_t* table) {
  // Recorded before any GL call, negative values included.
  LastBoundSprite = a;
  engine.lastSpriteA = a;
  engine.lastSpriteB = b;
  engine.lastMipmapped = useMipmapped ? 1 : 0;
  const auto activeTexture = GlExtensions.glActiveTextureARB;
  // Without the multitexture entry point only one unit exists and b is ignored.
  if (!activeTexture) {
    if (a < 0) {
      glDisable(GL_TEXTURE_2D);
      SwitchGlState(kCacheColourMaterial, true);
    } else {
      BindOnActiveUnit(TextureOf(engine, a, useMipmapped, table));
    }
    return;
  }
  // a goes on unit 1, then unit 0 is made active again so the binding below and later texture
  // parameter calls land on unit 0.
  if (a >= 0 && b >= 0) {
    activeTexture(GL_TEXTURE1_ARB);
    BindOnActiveUnit(TextureOf(engine, a, useMipmapped, table));
    activeTexture(GL_TEXTURE0_ARB);
    MarkSecondUnitTexturing(true);
  } else {
    SwitchSecondUnitTexturing(false);
  }
  // Unit 0 gets b when given, else a. A negative a switches texturing off and b is ignored.
  if (a < 0) glDisable(GL_TEXTURE_2D);
  else BindOnActiveUnit(TextureOf(engine, b >= 0 ? b : a, useMipmapped, table));
}

void SetLinearFilter(OpenGLVantrel& engine, bool on) { engine.linearFilter = on ? 1 : 0; }

void ApplyTextureFilter(const OpenGLVantrel& engine) {
  // Only the texture bound on the active unit is affected, so this must follow the binding.
  const GLint filter = engine.linearFilter ? GL_LINEAR : GL_NEAREST;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
}

void SetAlphaTest(OpenGLVantrel& engine, float threshold) {
  // Thresholds of 1 or more switch the test off and leave the stored threshold as it was.
  if (threshold >= 1.0f) {
    SwitchGlState(kCacheAlphaTest, false);
    return;
  }
  SwitchGlState(kCacheAlphaTest, true);
  // With threshold 0 only fully transparent pixels are discarded.
  glAlphaFunc(GL_GREATER, threshold);
  engine.alphaTestThreshold = threshold;
}

void DrawTexturedQuad(const QuadVertex quad[4]) {
  const bool textured = LastBoundSprite >= 0;
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(2, GL_FLOAT, sizeof(QuadVertex), &quad[0].x);
  if (textured) {
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, sizeof(QuadVertex), &quad[0].u);
  }
  // Clamping stays on the bound texture until the next BindOnActiveUnit sets repeat again.
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GLfloat(GL_CLAMP_TO_EDGE));
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GLfloat(GL_CLAMP_TO_EDGE));
  glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
  glDisableClientState(GL_VERTEX_ARRAY);
  if (textured) glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

void DrawTextVertices(const OpenGLVantrel& engine, unsigned mode) {
  const GrowArray<TextVertex>& list = engine.textVertices;
  // An empty or missing list draws nothing and changes no GL state.
  if (list.count <= 0 || !list.data) return;
  const bool textured = LastBoundSprite >= 0;
  glEnableClientState(GL_VERTEX_ARRAY);
  // Three position components per vertex, unlike the two used by the quad and polygon drawers.
  glVertexPointer(3, GL_FLOAT, sizeof(TextVertex), &list.data[0].x);
  if (textured) {
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, sizeof(TextVertex), &list.data[0].u);
  }
  glDrawArrays(GLenum(mode), 0, list.count);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

void SetBlendAlpha(double value) {
  OpenGLVantrel* engine = DisplayEngine;
  if (!engine) return;
  const float v = ToFloat(value);
  // For example, 0.4 gives additive blending at alpha 0.4, -0.25 gives ordinary transparency at
  // alpha 0.25, and 2.0 gives additive blending at alpha 1.
  if (v == 0.0f) {
    SwitchGlState(kCacheBlend, false);
    engine->drawAlpha = 1.0f;
  } else if (v > 0.0f) {
    SwitchGlState(kCacheBlend, true);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    engine->drawAlpha = v < 1.0f ? v : 1.0f;
  } else {
    SwitchGlState(kCacheBlend, true);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    engine->drawAlpha = -v < 1.0f ? -v : 1.0f;
  }
  glColor4f(1.0f, 1.0f, 1.0f, engine->drawAlpha);
}

void SetTextureSmoothing(int flag) {
  if (DisplayEngine) SetLinearFilter(*DisplayEngine, flag != 0);
}

void SetAlphaTestThreshold(double threshold) {
  if (DisplayEngine) SetAlphaTest(*DisplayEngine, ToFloat(threshold));
}
