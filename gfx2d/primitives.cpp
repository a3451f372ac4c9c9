/*
 * Draws untextured points, lines and rectangles, reads single pixels back, sets the clear colour,
 * and serves the screen-geometry commands on DisplayEngine. Each primitive first sets the current
 * colour and switches texturing off through BeginPrimitive. The drawing is then wrapped in
 * PushCentring and PopCentring, which restore the projection and leave the current colour white
 * with the draw alpha. ReadBackColourKey combines ReadPixel with WriteRawPoint to probe one pixel
 * and put it back. The commands return zeros or do nothing while DisplayEngine is null.
 */
#include "gfx2d/primitives.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "core/numeric.h"
#include "gfx2d/background_slots.h"
#include "gfx2d/render_state.h"
#include "gfx2d/render_targets.h"
#include "gfx2d/sprite_store.h"
#include "shell/display_engine.h"
#include "shell/frame.h"
#include "shell/gl_state.h"
#include "shell/hooks.h"
#include "shell/settings.h"

namespace {

// Red, green and blue of the colour with the given alpha as the current colour, texturing off.
void SetUntexturedColour(OpenGLVantrel& engine, int32_t colour, GLubyte alpha) {
  // The low byte is red, so 0x0000FF gives pure red.
  glColor4ub(GLubyte(colour & 0xFF), GLubyte((colour >> 8) & 0xFF), GLubyte((colour >> 16) & 0xFF),
             alpha);
  BindSpriteTextures(engine, -1, -1, false, nullptr);
}

// The primitive colour, with texturing off.
void BeginPrimitive(OpenGLVantrel& engine, int32_t colour) {
  // The draw alpha is truncated to a byte, so 0.5 becomes 127; the colour key always gets alpha 0.
  SetUntexturedColour(engine, colour,
                      colour == engine.spriteColourKey ? 0 : GLubyte(int(engine.drawAlpha * 255.0)));
}

// Pixel centring: the projection is shifted by 0.375 for the drawing.
void PushCentring() {
  glMatrixMode(GL_PROJECTION);
  // Pushed so that PopCentring restores the exact projection; every push must be matched by a
  // PopCentring.
  glPushMatrix();
  // Integer vertex coordinates then fall inside pixels rather than on their edges.
  glTranslatef(0.375f, 0.375f, 0.0f);
  glMatrixMode(GL_MODELVIEW);
}

void PopCentring(const OpenGLVantrel& engine) {
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  // Returns the current colour to the white-with-draw-alpha state that SetBlendAlpha sets.
  glColor4f(1.0f, 1.0f, 1.0f, engine.drawAlpha);
}

// One point with the pixel centring.
void DrawCentredPoint(const OpenGLVantrel& engine, int x, int y) {
  PushCentring();
  glBegin(GL_POINTS);
  glVertex2i(x, y);
  glEnd();
  PopCentring(engine);
}

// One opaque point of the colour's red, green and blue, with neither blending nor the alpha
// test; both are switched back as they were.
void WriteRawPoint(OpenGLVantrel& engine, int x, int y, int32_t colour) {
  // Only a cache value of 1 is switched back on; any other saved value leaves the state off.
  const int32_t blend = GlStateCache[kCacheBlend], alphaTest = GlStateCache[kCacheAlphaTest];
  SwitchGlState(kCacheBlend, false);
  SwitchGlState(kCacheAlphaTest, false);
  SetUntexturedColour(engine, colour, 255);
  DrawCentredPoint(engine, x, y);
  if (blend == 1) SwitchGlState(kCacheBlend, true);
  if (alphaTest == 1) SwitchGlState(kCacheAlphaTest, true);
}

void EndShadowPass() {
  // The hook runs only when both the hook and the 3D engine pointer are set.
  if (g_shellHooks.setShadowPass && Engine3DPointer) g_shellHooks.setShadowPass(Engine3DPointer, false);
}

}  // namespace

void DrawPoint(OpenGLVantrel& engine, int x, int y, int32_t colour) {
  BeginPrimitive(engine, colour);
  DrawCentredPoint(engine, x, y);
}

void DrawLine(OpenGLVantrel& engine, int x1, int y1, int x2, int y2, int32_t colour) {
  BeginPrimitive(engine, colour);
  PushCentring();
  glBegin(GL_LINES);
  glVertex2i(x1, y1);
  glVertex2i(x2, y2);
  glEnd();
  // GL_LINES may leave out the last pixel of a line, so the end point is drawn again as a point.
  glBegin(GL_POINTS);
  glVertex2i(x2, y2);
  glEnd();
  PopCentring(engine);
}

void FillRect(OpenGLVantrel& engine, int x, int y, int w, int h, int32_t colour) {
  // 64-bit values keep left + width + 1 and the negation of INT_MIN from overflowing.
  i64 left = x, top = y, width = w, height = h;
  if (width < 0) {
    // For x = 10 and w = -4, left becomes 7 and width 4, so columns 7 to 10 are covered, ending at
    // x.
    left += width + 1;
    width = -width;
  }
  if (height < 0) {
    top += height + 1;
    height = -height;
  }
  BeginPrimitive(engine, colour);
  PushCentring();
  const float l = float(left), t = float(top);
  const float r = float(left + width), b = float(top + height);
  // Fan order: bottom-left, bottom-right, top-right, top-left. Texture coordinates are 0 because
  // texturing is off.
  const QuadVertex quad[4] = {{l, b, 0, 0}, {r, b, 0, 0}, {r, t, 0, 0}, {l, t, 0, 0}};
  // The key is drawn with alpha 0, which a GL_GREATER test against a non-negative threshold would
  // discard.
  if (colour == engine.spriteColourKey) SwitchGlState(kCacheAlphaTest, false);
  DrawTexturedQuad(quad);
  PopCentring(engine);
  // Re-applies the stored threshold, which switches the alpha test on unless it is 1 or more.
  SetAlphaTest(engine, engine.alphaTestThreshold);
}

int32_t ReadPixel(OpenGLVantrel& engine, int x, int y) {
  const RenderTarget* target = CurrentRenderTarget(engine);
  int px = x, py = y;
  GLint row;
  // The screen and copied targets are read from the back buffer at window coordinates. GL rows
  // count from the bottom, so on a 480-pixel-high screen py = 0 reads row 479.
  if (!target || RenderTargetIsCopied(engine)) {
    // A copied target is drawn in the window's corner, in orientation 0.
    engine.LogicalToWindow(x, y, &px, &py);
    glReadBuffer(GL_BACK);
    row = GLint(i64(engine.screenHeight) - 1 - py);
  } else {
    // A framebuffer target is read from its colour attachment, with the row flipped against the
    // sprite's image height.
    glReadBuffer(GL_COLOR_ATTACHMENT0_EXT);
    int32_t imageHeight = 0;
    GetSpriteImageSize(engine, target->sprite, nullptr, &imageHeight);
    row = GLint(i64(imageHeight) - 1 - py);
  }
  uint8_t p[4] = {0, 0, 0, 0xFF};
  const bool bgra = engine.bgraSupported != 0;
  glReadPixels(px, row, 1, 1, bgra ? GL_BGRA : GL_RGBA, GL_UNSIGNED_BYTE, p);
  // In BGRA order red and blue swap places. The result is packed 0x00BBGGRR, and the alpha byte is
  // dropped.
  const uint32_t red = bgra ? p[2] : p[0], green = p[1], blue = bgra ? p[0] : p[2];
  return int32_t(red | green << 8 | blue << 16);
}

int32_t ReadBackColourKey(OpenGLVantrel& engine) {
  const int32_t key = engine.spriteColourKey;
  // Key 0 returns 0 at once, without touching the screen.
  if (key == 0) return 0;
  // The pixel is saved, the key is written opaque and read back, and then the saved value is
  // written back opaque.
  const int32_t old = ReadPixel(engine, 4, 4);
  WriteRawPoint(engine, 4, 4, key);
  const int32_t probe = ReadPixel(engine, 4, 4);
  WriteRawPoint(engine, 4, 4, old);
  return probe;
}

void SetClearColour(OpenGLVantrel& engine, int32_t colour) {
  // -1 only switches per-frame clearing off; no GL call is made and the buffer keeps its contents.
  if (colour == -1) {
    engine.clearColourEachFrame = 0;
    return;
  }
  engine.clearColourEachFrame = 1;
  // Each byte is scaled to 0-1, so 0x80 becomes 128/255, about 0.502.
  glClearColor(float((colour & 0xFF) / 255.0), float(((colour >> 8) & 0xFF) / 255.0),
               float(((colour >> 16) & 0xFF) / 255.0), 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
}

void LogicalToWindowRect(const OpenGLVantrel& engine, int x, int y, int w, int h, int* wx,
                         int* wy, int* ww, int* wh) {
  engine.LogicalToWindow(x, y, wx, wy);
  engine.LogicalToWindowDelta(w, h, ww, wh);
}

const int32_t* GetViewportRect(const OpenGLVantrel& engine) {
  // One static buffer serves every call, so each call overwrites what the previous pointer shows.
  static int32_t rect[4];
  rect[0] = engine.viewportX;
  rect[1] = engine.viewportY;
  rect[2] = engine.viewportWidth;
  rect[3] = engine.viewportHeight;
  return rect;
}

void DrawLine2D(int x1, int y1, int x2, int y2, int colour) {
  if (DisplayEngine) DrawLine(*DisplayEngine, x1, y1, x2, y2, colour);
}

void DrawPoint2D(int x, int y, int colour) {
  if (DisplayEngine) DrawPoint(*DisplayEngine, x, y, colour);
}

void FillRect2D(int x, int y, int w, int h, int colour) {
  if (DisplayEngine) FillRect(*DisplayEngine, x, y, w, h, colour);
}

int32_t ReadScreenPixel(int x, int y) { return DisplayEngine ? ReadPixel(*DisplayEngine, x, y) : 0; }

void SetClearColour(int colour) {
  if (!DisplayEngine) return;
  // Background slot 0 is freed before the clear colour is set.
  FreeBackgroundSlot(*DisplayEngine, 0);
  SetClearColour(*DisplayEngine, colour);
}

void QueryScreenSize(int32_t& w, int32_t& h) {
  w = 0;
  h = 0;
  const OpenGLVantrel* engine = DisplayEngine;
  if (!engine) return;
  if (const RenderTarget* target = CurrentRenderTarget(*engine)) {
    GetSpriteImageSize(*engine, target->sprite, &w, &h);
  } else if (engine->orientation == 1 || engine->orientation == 3) {
    w = engine->screenHeight;
    h = engine->screenWidth;
  } else {
    w = engine->screenWidth;
    h = engine->screenHeight;
  }
}

void QueryScreenSizeReal(double& w, double& h) {
  int32_t iw = 0, ih = 0;
  QueryScreenSize(iw, ih);
  w = iw;
  h = ih;
}

int32_t QueryOrientation() { return DisplayEngine ? DisplayEngine->orientation : 0; }

void QueryDesktopSize(int32_t& w, int32_t& h) {
  w = ProjectSettings.desktopWidth;
  h = ProjectSettings.desktopHeight;
}

void QueryDesktopSizeReal(double& w, double& h) {
  w = ProjectSettings.desktopWidth;
  h = ProjectSettings.desktopHeight;
}

void NoOpScreenCommand() {}

void SetViewportRect(int x, int y, int w, int h) {
  if (!DisplayEngine) return;
  EndShadowPass();
  DisplayEngine->SetViewport(x, y, w, h);
}

void SetOrientation(int n) {
  if (!DisplayEngine) return;
  // Out-of-range values clamp: 5 becomes 3 and -2 becomes 0. The viewport is then reset for the
  // new orientation.
  DisplayEngine->orientation = n < 0 ? 0 : n > 3 ? 3 : n;
  EndShadowPass();
  DisplayEngine->SetViewport(0, 0, 0, 0);
}

void QueryViewportRect(int32_t& x, int32_t& y, int32_t& w, int32_t& h) {
  x = y = w = h = 0;
  if (!DisplayEngine) return;
  x = DisplayEngine->viewportX;
  y = DisplayEngine->viewportY;
  w = DisplayEngine->viewportWidth;
  h = DisplayEngine->viewportHeight;
}

void QueryViewportRectReal(double& x, double& y, double& w, double& h) {
  int32_t ix, iy, iw, ih;
  QueryViewportRect(ix, iy, iw, ih);
  x = ix;
  y = iy;
  w = iw;
  h = ih;
}

void SetFramesPerSecond(double fps) {
  if (DisplayEngine) DisplayEngine->SetFrameRate(DoubleToInt(fps));
}

int32_t QueryFullscreen() { return DisplayEngine && DisplayEngine->fullScreenActive ? 1 : 0; }

double QueryFrameDelta() {
  const double delta = FrameTimes.thisFrame - FrameTimes.previousFrame;
  // A zero or negative difference gives 1.0, so the result is always positive.
  return delta > 0.0 ? delta : 1.0;
}
