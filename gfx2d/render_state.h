// The GL state every 2D and 3D drawer shares: sprite textures on the texture units, the
// texture filter, the draw alpha with its blending, the alpha test, and the two vertex-array
// drawers. The often-switched capabilities go through GlStateCache (SwitchGlState).
#pragma once
#include <cstdint>

class OpenGLVantrel;

// The sprite a of the latest binding (negative: drawing untextured). The drawers feed texture
// coordinates only while it is >= 0.
extern int32_t LastBoundSprite;

// The vertex of DrawTexturedQuad: screen position and texture coordinates.
struct QuadVertex {
  float x, y;
  float u, v;
};

// Binds the textures of sprites a and b (table given: its entries a and b instead of the
// sprites' textures; useMipmapped: the sprites' mipmapped textures). With two texture units
// a goes on unit 1 and b on unit 0, a alone on unit 0; a negative a switches texturing off.
// Without multitexture only a is bound, and untextured drawing switches colour material on.
// Sprite numbers outside the table bind the default texture.
void BindSpriteTextures(OpenGLVantrel& engine, int a, int b, bool useMipmapped,
                        const uint32_t* table);
// The filter of textures bound from now on: linear, else nearest. No GL call.
void SetLinearFilter(OpenGLVantrel& engine, bool on);
// Mag and min filter of the texture on the active unit from the engine's filter flag.
void ApplyTextureFilter(const OpenGLVantrel& engine);
// 1.0 or more: the alpha test off (the stored threshold stays); else on, passing alpha above
// the threshold, which is stored.
void SetAlphaTest(OpenGLVantrel& engine, float threshold);

// One quad from client memory, four vertices in fan order; the bound texture is clamped to
// its edge.
void DrawTexturedQuad(const QuadVertex quad[4]);
// The engine's text vertex list with one glDrawArrays of the given primitive mode.
void DrawTextVertices(const OpenGLVantrel& engine, unsigned mode);

// Commands. 0: blending off and draw alpha 1; above 0: additive blending, draw alpha up to 1;
// below 0: ordinary transparency with draw alpha -value up to 1. The current colour becomes
// white with the draw alpha.
void SetBlendAlpha(double value);
void SetTextureSmoothing(int flag);
void SetAlphaTestThreshold(double threshold);
