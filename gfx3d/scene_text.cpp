// Sprites as billboards facing the camera and text placed in the 3D scene, drawn from the
// display's text vertex list with the camera matrices of the 3D engine.
#include <GL/gl.h>

#include <cmath>
#include <cstring>

#include "gfx2d/convert.h"
#include "gfx2d/fonts.h"
#include "gfx2d/render_state.h"
#include "gfx2d/sprite_store.h"
#include "gfx2d/text.h"
#include "gfx3d/engine3d.h"
#include "gfx3d/matrix.h"
#include "gfx3d/render3d.h"
#include "shell/display_engine.h"
#include "shell/gl_state.h"

using gfx2d::ToFloat;

namespace {

struct Vec3 {
  float x, y, z;
};
Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }

TextVertex At(Vec3 p, float u, float v) { return {p.x, p.y, p.z, u, v}; }

// Culling and lighting off while the text draws; each switched on again at the end when it
// was on before.
class NoCullingNoLighting {
 public:
  NoCullingNoLighting() : cull_(glIsEnabled(GL_CULL_FACE)), light_(glIsEnabled(GL_LIGHTING)) {
    if (cull_) SwitchGlState(kCacheCullFace, false);
    if (light_) SwitchGlState(kCacheLighting, false);
  }
  ~NoCullingNoLighting() {
    if (cull_) SwitchGlState(kCacheCullFace, true);
    if (light_) SwitchGlState(kCacheLighting, true);
  }
  NoCullingNoLighting(const NoCullingNoLighting&) = delete;
  NoCullingNoLighting& operator=(const NoCullingNoLighting&) = delete;

 private:
  const bool cull_, light_;
};

// The text over the projected point, in window pixels of the viewport. Nothing for a point on
// or behind the camera's plane (clip w <= 0).
void DrawOverlayText(OpenGLVantrel& engine, const Vantrel3D& e, int font, const char* text,
                     size_t n, float x, float y, float z, int kerning) {
  // Combines projection and view into one clip matrix. Each coordinate below is one row of that
  // column-major matrix applied to (x, y, z, 1).
  float clipMatrix[16];
  mat4::Multiply(e.projection, e.view, clipMatrix);
  const float* c = clipMatrix;
  const float cx = c[0] * x + c[4] * y + c[8] * z + c[12];
  const float cy = c[1] * x + c[5] * y + c[9] * z + c[13];
  const float cz = c[2] * x + c[6] * y + c[10] * z + c[14];
  const float cw = c[3] * x + c[7] * y + c[11] * z + c[15];
  // The negated test also returns for a NaN w, so no division by a zero or negative w follows.
  if (!(cw > 0.0f)) return;
  const float vw = float(engine.viewportWidth), vh = float(engine.viewportHeight);
  // Maps clip space to viewport pixels with y counted downwards. In a 640 x 480 viewport, a point
  // with cx/cw = 0 and cy/cw = 0 lands at (320, 240).
  const float sx = vw * (cx / cw + 1.0f) * 0.5f;
  const float sy = vh - vh * (cy / cw + 1.0f) * 0.5f;
  const float depth = -(cz / cw);
  const SpriteRecord& r = engine.sprites[kFirstFontSprite + font];
  // The font image is sixteen cells across, so a 256-pixel-wide image gives a 16-pixel cell. The
  // integer division drops any remainder.
  const float cell = float(r.imageWidth / 16);

  // Sets a pixel projection with its origin top left. Both matrices are pushed here and popped
  // below in the same order, so the caller's 3D matrices come back unchanged.
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, vw, vh, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  // Starts half the string's width left of the point so the text is centred on it. It is raised by
  // an eighth of the font image's height.
  DrawTextStrip(engine, font, text, sx - cell * float(n) * 0.5f, sy - float(r.imageHeight / 8),
                depth, kerning);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

// Glyphs of side s in world units, facing the camera, centred on (x, y, z) along its right
// axis, standing on it.
void DrawSceneText(OpenGLVantrel& engine, const Vantrel3D& e, int font, const char* text,
                   size_t n, float x, float y, float z, float size, int kerning) {
  GrowArray<TextVertex>& list = engine.textVertices;
  const int count = int(n) * 4;
  // Four vertices per character. DrawText3D caps n so that n * 4 stays within int.
  if (!list.Reserve(count)) return;
  const int sprite = kFirstFontSprite + font;
  const SpriteRecord& r = engine.sprites[sprite];
  const float cell = float(r.imageWidth / 16);
  const float s = cell * size;
  const float* v = e.view;
  // R and U are the camera's right and up axes, read from the first two rows of the view matrix
  // and scaled to the glyph side. With a cell of 16 and size 0.5, the side is 8 world units.
  const Vec3 R = Vec3{v[0], v[4], v[8]} * s, U = Vec3{v[1], v[5], v[9]} * s;

  BindSpriteTextures(engine, sprite, -1, false, nullptr);
  list.count = count;
  const FontCells cells = FontCellsOf(r.imageWidth, r.imageHeight);
  const float du = r.uMax / 16.0f, dv = r.vMax / float(cells.rows);
  const GlyphMetrics* metrics = engine.glyphMetrics[font];

  // A is bottom left, B bottom right, C top right and D top left of the first glyph's quad.
  Vec3 A = Vec3{x, y, z} - R * (float(n) * 0.5f);
  Vec3 B = A + R, C = B + U, D = A + U;
  float len = 0.0f;
  if (kerning) {
    const float sq = R.x * R.x + R.y * R.y + R.z * R.z;
    len = sq > 0.0000001f ? std::sqrt(sq) : 0.0f;
  }
  // With kerning, len is the glyph side in world units and Rn the unit right axis. f turns an
  // advance in cell pixels into world units: a cell of 16, side 8 and advance 10 give a step of 5.
  // A near-zero axis makes len and f 0.
  const Vec3 Rn = len != 0.0f ? R * (1.0f / len) : R;
  const float f = cell > 0.0f ? len / cell : 0.0f;
  TextVertex* out = list.data;
  for (size_t i = 0; i < n; ++i, out += 4) {
    // The character byte wraps modulo the cell count. Rows are counted from the bottom because k /
    // 16 counts them from the top.
    const int k = int(uint8_t(text[i])) % cells.count;
    const float t0 = float(cells.rows - 1 - k / 16) * dv;
    // Each glyph takes one full cell, and the corners move one side along R. The order D, A, C, B
    // makes the two triangles of a strip.
    if (!kerning) {
      const float s0 = float(k % 16) * du;
      out[0] = At(D, s0, t0 + dv);
      out[1] = At(A, s0, t0);
      out[2] = At(C, s0 + du, t0 + dv);
      out[3] = At(B, s0 + du, t0);
      A = A + R, B = B + R, C = C + R, D = D + R;
    } else {
      // Glyphs advance by their own width along the B-C edge and take their u range from the
      // font's metrics.
      const Vec3 step = Rn * (float(metrics[k].advance) * f);
      out[0] = At(C, metrics[k].u0, t0 + dv);
      out[1] = At(B, metrics[k].u0, t0);
      out[2] = At(C + step, metrics[k].u1, t0 + dv);
      out[3] = At(B + step, metrics[k].u1, t0);
      C = C + step, B = B + step;
    }
  }
  DrawTextVertices(engine, GL_TRIANGLE_STRIP);
}

}  // namespace

void DrawBillboardSprite(OpenGLVantrel& engine, int sprite, float x, float y, float z,
                         float scale) {
  if (!SpriteInTable(engine, sprite)) return;
  const SpriteRecord& r = engine.sprites[sprite];
  // Zero texture sizes would divide by zero below; a zero image width would give an empty quad.
  if (r.imageWidth <= 0 || r.textureWidth <= 0 || r.textureHeight <= 0) return;
  float m[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, m);
  // The axes come from the current modelview, so the quad faces the camera under any transform
  // applied. The third row serves as its normal.
  const Vec3 R{m[0], m[4], m[8]}, U{m[1], m[5], m[9]};
  const float N[3] = {m[2], m[6], m[10]};
  glNormal3fv(N);
  // h is half the quad's width: at scale 1 a 64 x 32 image gives a quad 32 wide and 16 high.
  const float h = float(r.imageWidth / 4) * scale, height = float(r.imageHeight / 2) * scale;
  const Vec3 P{x, y, z};
  const Vec3 P0 = P - R * h, P1 = P + R * h, P2 = P1 + U * height, P3 = P0 + U * height;
  // Stops half a texel inside the image's edge. An image 60 wide in a texture 64 wide gives u1 =
  // 59.5 / 64.
  const float u1 = (float(r.imageWidth) - 0.5f) / float(r.textureWidth);
  const float t1 = (float(r.imageHeight) - 0.5f) / float(r.textureHeight);

  BindSpriteTextures(engine, sprite, -1, false, nullptr);
  GrowArray<TextVertex>& list = engine.textVertices;
  if (!list.Reserve(4)) return;
  list.count = 4;
  list.data[0] = At(P0, 0.0f, 0.0f);
  list.data[1] = At(P1, u1, 0.0f);
  list.data[2] = At(P2, u1, t1);
  list.data[3] = At(P3, 0.0f, t1);
  // Applies to the texture just bound, so sampling at the quad's edges does not wrap to the
  // opposite side.
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GLfloat(GL_CLAMP_TO_EDGE));
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GLfloat(GL_CLAMP_TO_EDGE));
  DrawTextVertices(engine, GL_TRIANGLE_FAN);
}

void DrawText3D(OpenGLVantrel& engine, int font, const char* text, float x, float y, float z,
                float size, int kerning) {
  const Vantrel3D* e = engine.engine3D;
  // Constructed before the checks, so every return below restores culling and lighting as they
  // were.
  NoCullingNoLighting scope;
  if (!e || !text || !FontSlotInTable(engine, font)) return;
  const size_t n = std::strlen(text);
  if (n == 0 || n > size_t(INT32_MAX / 4)) return;
  if (size == 0.0f) DrawOverlayText(engine, *e, font, text, n, x, y, z, kerning);
  else DrawSceneText(engine, *e, font, text, n, x, y, z, size, kerning);
}

void DrawBillboard(int sprite, double x, double y, double z, double scale) {
  Vantrel3D* e = Engine3DPointer;
  OpenGLVantrel* d = DisplayEngine;
  if (sprite < 0 || !e || !d || !SpriteInTable(*d, sprite)) return;
  // Culling is off for the quad and then set back to the global mode, whatever it was before.
  e->SetCulling(-1);
  DrawBillboardSprite(*d, sprite, ToFloat(x), ToFloat(y), ToFloat(z), ToFloat(scale));
  e->SetCulling(FaceCullingMode);
}

void DrawText3D(const RtString& text, double x, double y, double z, double size, int kerning) {
  if (DisplayEngine)
    DrawText3D(*DisplayEngine, CurrentFont, text.data, ToFloat(x), ToFloat(y), ToFloat(z),
               ToFloat(size), kerning);
}
