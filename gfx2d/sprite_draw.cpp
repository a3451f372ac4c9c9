/*
 * Draws sprites and sprite-sheet frames as textured quads. Each draw first binds the sprite's
 * textures and applies the texture filter through BeginDraw. Texture t = 0 is the image's bottom
 * row, so a quad's top screen edge gets the larger t. The unscaled forms emit immediate-mode quads
 * with clamped int corners. The turned whole-sprite form rotates with the GL matrix stack, while
 * the frame form computes its rotated corners itself. The commands convert doubles with ToFloat
 * and do nothing without a display engine.
 */
#include "gfx2d/sprite_draw.h"

#include <GL/gl.h>

#include <cmath>

#include "gfx2d/convert.h"
#include "gfx2d/render_state.h"
#include "gfx2d/sprite_store.h"
#include "shell/display_engine.h"

using gfx2d::ClampToInt;
using gfx2d::PerSide;
using gfx2d::ToFloat;

namespace {

// The sprite's record after the binding every draw begins with; null (nothing bound) for a
// number outside the table.
const SpriteRecord* BeginDraw(OpenGLVantrel& engine, int n) {
  // No texture is bound and no filter is applied for an out-of-table number.
  if (!SpriteInTable(engine, n)) return nullptr;
  BindSpriteTextures(engine, n, -1, false, nullptr);
  ApplyTextureFilter(engine);
  return &engine.sprites[n];
}

// Frame f of sprite n; false for a number outside the table or a sprite without a frame size.
bool FrameOf(const OpenGLVantrel& engine, int n, int f, FrameRect* rect) {
  return SpriteInTable(engine, n) && SpriteFrameRect(engine.sprites[n], f, rect);
}

}  // namespace

bool SpriteFrameRect(const SpriteRecord& r, int f, FrameRect* rect) {
  const int fw = r.frameWidth, fh = r.frameHeight;
  // A zero frame size in either direction means there are no frames to draw.
  if (fw == 0 || fh == 0) return false;
  // perRow is 0 when the frame is wider than the image; the frame then lies in row 0 at column f.
  const i64 perRow = i64(r.imageWidth) / fw;
  i64 column = f, row = 0;
  if (perRow != 0) {
    // Example: imageWidth 64, fw 16 and f 5 give column 1 and row 1.
    column = i64(f) % perRow;
    row = i64(f) / perRow;
  }
  const float s0 = PerSide(float(column * fw), r.textureWidth);
  // The bottom edge of frame row r lies imageHeight − fh·(r+1) texels above texture row 0.
  // Example: imageHeight 64, fh 16 and row 1 give 32.
  const float t0 = PerSide(float(i64(r.imageHeight) - i64(fh) * (row + 1)), r.textureHeight);
  rect->s0 = s0;
  rect->s1 = s0 + PerSide(float(fw), r.textureWidth);
  rect->t0 = t0;
  rect->t1 = t0 + PerSide(float(fh), r.textureHeight);
  return true;
}

void DrawSprite(OpenGLVantrel& engine, int n, int x, int y) {
  const SpriteRecord* r = BeginDraw(engine, n);
  if (!r) return;
  // The sums are done in 64 bits and clamped, so corners near the int limits do not wrap.
  const int right = ClampToInt(i64(x) + r->imageWidth);
  const int bottom = ClampToInt(i64(y) + r->imageHeight);
  glBegin(GL_QUADS);
  // The top screen edge gets vMax because t = 0 is the image's bottom row.
  glTexCoord2f(r->uMax, r->vMax);
  glVertex2i(right, y);
  glTexCoord2f(0.0f, r->vMax);
  glVertex2i(x, y);
  glTexCoord2f(0.0f, 0.0f);
  glVertex2i(x, bottom);
  glTexCoord2f(r->uMax, 0.0f);
  glVertex2i(right, bottom);
  glEnd();
}

void DrawSpriteStretched(OpenGLVantrel& engine, int n, int x, int y, int w, int h) {
  const SpriteRecord* r = BeginDraw(engine, n);
  if (!r) return;
  const float left = float(x), top = float(y);
  // The sums are done in 64 bits before the conversion to float, so they do not overflow int.
  const float right = float(i64(x) + w), bottom = float(i64(y) + h);
  const QuadVertex quad[4] = {{left, bottom, 0.0f, 0.0f},
                              {right, bottom, r->uMax, 0.0f},
                              {right, top, r->uMax, r->vMax},
                              {left, top, 0.0f, r->vMax}};
  DrawTexturedQuad(quad);
}

void DrawSpriteRotoZoom(OpenGLVantrel& engine, int n, int x, int y, float angle, float zoom) {
  if (!SpriteInTable(engine, n)) return;
  const SpriteRecord& s = engine.sprites[n];
  const int W = s.imageWidth, H = s.imageHeight;
  const float hw = float(W) * zoom * 0.5f, hh = float(H) * zoom * 0.5f;
  // The texture edges are inset by half a texel, so the quad's edges sample texel centres.
  const float s0 = PerSide(0.5f, s.textureWidth), s1 = PerSide(float(W) - 0.5f, s.textureWidth);
  const float t0 = PerSide(0.5f, s.textureHeight), t1 = PerSide(float(H) - 0.5f, s.textureHeight);
  BeginDraw(engine, n);
  glPushMatrix();
  // The rotation is about the sprite's centre, which uses integer halves. Example: W 33 puts the
  // centre at x + 16.
  glTranslatef(float(i64(x) + W / 2), float(i64(y) + H / 2), 0.0f);
  // Rotating about −z makes a positive angle turn counter-clockwise on the y-down screen.
  glRotatef(angle, 0.0f, 0.0f, -1.0f);
  const QuadVertex quad[4] = {
      {-hw, hh, s0, t0}, {hw, hh, s1, t0}, {hw, -hh, s1, t1}, {-hw, -hh, s0, t1}};
  DrawTexturedQuad(quad);
  // Restores the modelview matrix that was pushed for the turn.
  glPopMatrix();
}

// The sizes are stored without checks; a zero in either direction turns off frame drawing.
void SetSpriteFrameSize(OpenGLVantrel& engine, int n, int16_t fw, int16_t fh) {
  if (!SpriteInTable(engine, n)) return;
  engine.sprites[n].frameWidth = fw;
  engine.sprites[n].frameHeight = fh;
}

void DrawSpriteFrame(OpenGLVantrel& engine, int n, int f, int x, int y) {
  FrameRect t;
  // The sprite is known to be in the table past this check, so BeginDraw returns a record.
  if (!FrameOf(engine, n, f, &t)) return;
  const SpriteRecord* r = BeginDraw(engine, n);
  const int right = ClampToInt(i64(x) + r->frameWidth);
  const int bottom = ClampToInt(i64(y) + r->frameHeight);
  glBegin(GL_QUADS);
  glTexCoord2f(t.s1, t.t1);
  glVertex2i(right, y);
  glTexCoord2f(t.s0, t.t1);
  glVertex2i(x, y);
  glTexCoord2f(t.s0, t.t0);
  glVertex2i(x, bottom);
  glTexCoord2f(t.s1, t.t0);
  glVertex2i(right, bottom);
  glEnd();
}

void DrawSpriteFrameRotoZoom(OpenGLVantrel& engine, int n, int f, int x, int y, float angle,
                             float zoom) {
  FrameRect t;
  if (!FrameOf(engine, n, f, &t)) return;
  const SpriteRecord& s = engine.sprites[n];
  // Insets each edge of the frame by half a texel.
  const float s0 = t.s0 + PerSide(0.5f, s.textureWidth);
  const float s1 = t.s1 - PerSide(0.5f, s.textureWidth);
  const float t0 = t.t0 + PerSide(0.5f, s.textureHeight);
  const float t1 = t.t1 - PerSide(0.5f, s.textureHeight);
  const int fw = s.frameWidth, fh = s.frameHeight;
  const float cx = float(i64(x) + fw / 2), cy = float(i64(y) + fh / 2);
  const float hw = float(fw) * zoom * 0.5f, hh = float(fh) * zoom * 0.5f;
  // Converts degrees to radians.
  const double a = double(angle) * 0.017453292;
  const float sn = float(std::sin(a)), cs = float(std::cos(a));
  auto corner = [&](float dx, float dy, float u, float v) {
    // Rotates each corner about (cx, cy). Example: at 90°, sn is 1 and cs is 0, so corner (hw, 0)
    // lands at (cx, cy − hw), above the centre, which is a counter-clockwise turn.
    return QuadVertex{cx + dx * cs + dy * sn, cy - dx * sn + dy * cs, u, v};
  };
  // Corner (−hw, −hh) is the top-left on screen, so it gets t1, the frame's top edge.
  const QuadVertex quad[4] = {corner(-hw, -hh, s0, t1), corner(-hw, hh, s0, t0),
                              corner(hw, hh, s1, t0), corner(hw, -hh, s1, t1)};
  BeginDraw(engine, n);
  DrawTexturedQuad(quad);
}

void DrawSpriteFrameStretched(OpenGLVantrel& engine, int n, int f, int x, int y, int w, int h) {
  FrameRect t;
  if (!FrameOf(engine, n, f, &t)) return;
  const float left = float(x), top = float(y);
  // The right and bottom edges reach a tenth of a pixel past x + w and y + h.
  const float right = float(i64(x) + w) + 0.1f, bottom = float(i64(y) + h) + 0.1f;
  const QuadVertex quad[4] = {{left, top, t.s0, t.t1},
                              {left, bottom, t.s0, t.t0},
                              {right, bottom, t.s1, t.t0},
                              {right, top, t.s1, t.t1}};
  BeginDraw(engine, n);
  DrawTexturedQuad(quad);
}

void DrawSpriteAt(int n, int x, int y) {
  if (DisplayEngine) DrawSprite(*DisplayEngine, n, x, y);
}

void DrawSpriteStretched(int n, int x, int y, int w, int h) {
  if (DisplayEngine) DrawSpriteStretched(*DisplayEngine, n, x, y, w, h);
}

void DrawSpriteZoomed(int n, int x, int y, double zoomX, double zoomY) {
  OpenGLVantrel* engine = DisplayEngine;
  if (!engine || !SpriteInTable(*engine, n)) return;
  const double W = engine->sprites[n].imageWidth, H = engine->sprites[n].imageHeight;
  // The sprite grows by the zoom, and the growth is split evenly around the original box. Example:
  // W 32 and zoomX 2 give w 64 and left = x − 16.
  const int w = DoubleToInt(zoomX * W), h = DoubleToInt(zoomY * H);
  const int left = ClampToInt(i64(x) - i64(DoubleToInt(zoomX * W - W)) / 2);
  const int top = ClampToInt(i64(y) - i64(DoubleToInt(zoomY * H - H)) / 2);
  DrawSpriteStretched(*engine, n, left, top, w, h);
}

void DrawSpriteRotated(int n, int x, int y, double angle) {
  if (DisplayEngine) DrawSpriteRotoZoom(*DisplayEngine, n, x, y, ToFloat(angle), 1.0f);
}

void DrawSpriteRotoZoom(int n, int x, int y, double angle, double zoom) {
  if (DisplayEngine) DrawSpriteRotoZoom(*DisplayEngine, n, x, y, ToFloat(angle), ToFloat(zoom));
}

void SetSpriteFrameSize(int n, int fw, int fh) {
  OpenGLVantrel* engine = DisplayEngine;
  if (!engine || !SpriteInTable(*engine, n)) return;
  // Only a sprite with an image width above 0 gets a frame size; the sizes are truncated to 16
  // bits.
  if (engine->sprites[n].imageWidth > 0) SetSpriteFrameSize(*engine, n, int16_t(fw), int16_t(fh));
}

void LoadAnimatedSprite(const RtString& path, int n, int fw, int fh) {
  // The frame size is set only when the sprite holds an image after the load.
  LoadSpriteFile(path, n);
  SetSpriteFrameSize(n, fw, fh);
}

void DrawSpriteFrame(int n, int f, int x, int y) {
  if (DisplayEngine) DrawSpriteFrame(*DisplayEngine, n, f, x, y);
}

void DrawSpriteFrameRotoZoom(int n, int f, int x, int y, double angle, double zoom) {
  if (DisplayEngine)
    DrawSpriteFrameRotoZoom(*DisplayEngine, n, f, x, y, ToFloat(angle), ToFloat(zoom));
}

void DrawSpriteFrameStretched(int n, int f, int x, int y, int w, int h) {
  if (DisplayEngine) DrawSpriteFrameStretched(*DisplayEngine, n, f, x, y, w, h);
}
