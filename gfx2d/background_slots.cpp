/*
 * Keeps background slots for the display engine and grabs screen areas into sprites. Each slot is
 * a grid of up to 8 x 8 textures, indexed column * 8 + row, filled from a BMP, PNG or JPEG file or
 * from the current screen, and drawn edge to edge from the origin. A slot's columns and rows give
 * the extent in use; freeing walks that extent and then zeroes the slot. A fade draws slot 2 (the
 * screen captured first) and slot 1 (the new image) with weights that add to one, then captures
 * the result into slot 0. Grabs reuse static read-back buffers between calls.
 */
#include "gfx2d/background_slots.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstring>

#include "core/error_state.h"
#include "files/pack_resolver.h"
#include "gfx2d/bmp_image.h"
#include "gfx2d/convert.h"
#include "gfx2d/png_jpeg_image.h"
#include "gfx2d/primitives.h"
#include "gfx2d/render_state.h"
#include "gfx2d/sprite_store.h"
#include "gfx2d/texture_upload.h"
#include "shell/display_engine.h"
#include "shell/frame.h"
#include "shell/gl_state.h"

using gfx2d::ClampToInt;

// -1 means not yet queried; the first sprite grab reads GL_ALPHA_BITS once and keeps the answer.
int32_t FramebufferAlphaBits = -1;

namespace {

// Tiles per grid side, so a slot holds 64 tile entries.
constexpr int kGridSide = 8;
// Side of a loaded tile, further capped by the largest texture side.
constexpr int kLoadTileSide = 512;
// A capture's tile side starts here and doubles until it covers the larger screen side or reaches
// the largest texture side: for an 800 x 600 screen it goes 128, 256, 512, 1024, giving one 1024 x
// 1024 tile.
constexpr int kFirstCaptureSide = 128;
// Logical positions of a grab are kept in this range, so that their sums cannot overflow.
constexpr int kPositionLimit = 1 << 24;

// Read-back buffers of the sprite grab and of the screen capture, kept between calls.
ImageBuffer& GrabScratchImage() {
  static ImageBuffer image;
  return image;
}
ImageBuffer& CaptureScratchImage() {
  static ImageBuffer image;
  return image;
}

bool ValidSlot(int slot) { return slot >= 0 && slot < kBackgroundSlots; }

// Falls back to 64 when the query gives nothing usable.
int MaxTextureSide() {
  GLint side = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &side);
  return side > 0 ? side : 64;
}

GLenum ScreenFormat(const OpenGLVantrel& engine) {
  return engine.bgraSupported ? GL_BGRA : GL_RGBA;
}

// A new w x h texture without contents, bound: linear filtering, repeating.
uint32_t MakeEmptyTexture(const OpenGLVantrel& engine, int w, int h) {
  SetUnpackDefaults();
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GLfloat(GL_REPEAT));
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GLfloat(GL_REPEAT));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, ScreenFormat(engine), GL_UNSIGNED_BYTE,
               nullptr);
  return name;
}

// Deletes only a nonzero name, but always leaves the reference at 0 so it is never deleted twice.
void DeleteTexture(uint32_t& name) {
  if (name) {
    const GLuint t = name;
    glDeleteTextures(1, &t);
  }
  name = 0;
}

void ClearTile(BackgroundSlot& s, int index) {
  DeleteTexture(s.tiles[index]);
  s.tileTextureWidths[index] = s.tileTextureHeights[index] = 0;
  s.tileImageWidths[index] = s.tileImageHeights[index] = 0;
}

// Sizes are stored as int16_t, so each must fit in that range.
void SetTileSizes(BackgroundSlot& s, int index, int tw, int th, int iw, int ih) {
  s.tileTextureWidths[index] = int16_t(tw);
  s.tileTextureHeights[index] = int16_t(th);
  s.tileImageWidths[index] = int16_t(iw);
  s.tileImageHeights[index] = int16_t(ih);
}

// Tiled drawing without blending changes: alpha test and the second unit off, texturing on.
void PrepareTileDrawing() {
  SwitchGlState(kCacheAlphaTest, false);
  SwitchSecondUnitTexturing(false);
  glEnable(GL_TEXTURE_2D);
  LastBoundSprite = 0;
}

// The tiles edge to edge from the origin, nearest filtering, with the current colour.
void DrawSlotTiles(const OpenGLVantrel& engine, int slot) {
  const BackgroundSlot& s = engine.backgrounds[slot];
  // Counts are clamped to the grid side so a bad count cannot index past the tile arrays.
  const int columns = std::min<int>(s.columns, kGridSide), rows = std::min<int>(s.rows, kGridSide);
  float x = 0.0f;
  for (int i = 0; i < columns; ++i) {
    float y = 0.0f;
    for (int j = 0; j < rows; ++j) {
      const int k = i * kGridSide + j;
      const int tw = s.tileTextureWidths[k], th = s.tileTextureHeights[k];
      const float iw = s.tileImageWidths[k], ih = s.tileImageHeights[k];
      if (s.tiles[k] && tw > 0 && th > 0) {
        glBindTexture(GL_TEXTURE_2D, s.tiles[k]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        // u and v are the part of the texture the image fills: an 800-pixel-wide image in a 1024
        // tile gives u = 0.78125.
        const float u = iw / float(tw), v = ih / float(th);
        const QuadVertex quad[4] = {
            {x, y + ih, 0.0f, 0.0f}, {x + iw, y + ih, u, 0.0f}, {x + iw, y, u, v}, {x, y, 0.0f, v}};
        DrawTexturedQuad(quad);
      }
      // Steps by the full texture side, so only the last row or column can show less than a whole
      // tile.
      y += float(th);
    }
    // A column's width is taken from its first tile.
    x += float(s.tileTextureWidths[i * kGridSide]);
  }
}

// Blending off, draw alpha 1 and the current colour opaque white.
void SetOpaqueDrawing(OpenGLVantrel& engine) {
  SwitchGlState(kCacheBlend, false);
  engine.drawAlpha = 1.0f;
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
}

void RestoreAfterTiles(OpenGLVantrel& engine) {
  BindSpriteTextures(engine, -1, -1, false, nullptr);
  ApplyTextureFilter(engine);
  SetOpaqueDrawing(engine);
  SetAlphaTest(engine, engine.alphaTestThreshold);
}

FrameFlipFn g_fadeFrameFlip = nullptr;

// Uses the hook set by SetFadeFrameFlip when there is one, else showscreen.
void FrameFlip() {
  if (g_fadeFrameFlip) g_fadeFrameFlip();
  else showscreen();
}

// Slot 2 with weight g and slot 1 with 1 - g, added to the frame.
void DrawFadeStep(OpenGLVantrel& engine, float g) {
  PrepareTileDrawing();
  SwitchGlState(kCacheBlend, true);
  // Source-alpha-times-one blending adds each slot scaled by its weight, so weights g and 1 - g
  // give a cross-fade added onto the frame.
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  engine.drawAlpha = g;
  glColor4f(1.0f, 1.0f, 1.0f, g);
  DrawSlotTiles(engine, 2);
  engine.drawAlpha = 1.0f - g;
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f - g);
  DrawSlotTiles(engine, 1);
}

// Frees slot 0 and clears frames to black.
void FallBackToBlack(OpenGLVantrel& engine) {
  FreeBackgroundSlot(engine, 0);
  SetClearColour(engine, 0);
}

// colour is 0xBBGGRR; with BGRA pixels the red byte sits at index 2 instead of 0.
bool SameColour(const uint8_t* p, bool bgra, int32_t colour) {
  const uint8_t r = bgra ? p[2] : p[0], b = bgra ? p[0] : p[2];
  return r == (colour & 0xFF) && p[1] == ((colour >> 8) & 0xFF) && b == ((colour >> 16) & 0xFF);
}

// The grab of the logical rectangle by reading pixels: the image upright in the lower-left
// corner of a tw x th canvas, bottom row first, in the screen format.
bool ReadGrab(OpenGLVantrel& engine, int x, int y, int w, int h, int tw, int th,
              ImageBuffer& canvas) {
  const int H = engine.screenHeight;
  const GLenum format = ScreenFormat(engine);
  ImageBuffer& grab = GrabScratchImage();
  if (!canvas.Resize(tw, th)) return false;
  SetPackDefaults();
  if (engine.orientation == 0) {
    if (!grab.Resize(w, h)) return false;
    // GL counts rows from the bottom: H = 600, y = 100, h = 50 reads from window row 450. Rows are
    // copied with the canvas stride tw, so the image fills the first w columns of the first h
    // rows.
    glReadPixels(x, ClampToInt(i64(H) - y - h), w, h, format, GL_UNSIGNED_BYTE,
                 grab.pixels.get());
    for (int r = 0; r < h; ++r)
      std::memcpy(canvas.pixels.get() + size_t(r) * size_t(tw) * 4,
                  grab.pixels.get() + size_t(r) * size_t(w) * 4, size_t(w) * 4);
    return true;
  }
  // The window rectangle the logical one covers, then each image pixel from its window pixel.
  int ax, ay, bx, by;
  // With another orientation, the two corner pixels are mapped to the window and their bounding
  // rectangle is read back.
  engine.LogicalToWindow(x, y, &ax, &ay);
  engine.LogicalToWindow(x + w - 1, y + h - 1, &bx, &by);
  const int wx0 = std::min(ax, bx), wx1 = std::max(ax, bx);
  const int wy0 = std::min(ay, by), wy1 = std::max(ay, by);
  const int ww = wx1 - wx0 + 1, wh = wy1 - wy0 + 1;
  if (!grab.Resize(ww, wh)) return false;
  glReadPixels(wx0, ClampToInt(i64(H) - 1 - wy1), ww, wh, format, GL_UNSIGNED_BYTE,
               grab.pixels.get());
  for (int iy = 0; iy < h; ++iy)
    for (int ix = 0; ix < w; ++ix) {
      int px, py;
      engine.LogicalToWindow(x + ix, y + iy, &px, &py);
      // Read-back rows run bottom first, hence wy1 - py; a window pixel outside that rectangle is
      // skipped.
      const int sx = px - wx0, sy = wy1 - py;
      if (sx < 0 || sx >= ww || sy < 0 || sy >= wh) continue;
      // Row h - 1 - iy keeps the canvas bottom row first, as in the unrotated case.
      std::memcpy(canvas.Pixel(ix, h - 1 - iy), grab.Pixel(sx, sy), 4);
    }
  return true;
}

}  // namespace

void SetFadeFrameFlip(FrameFlipFn flip) { g_fadeFrameFlip = flip; }

// Deletes only the tiles inside the recorded extent, then zeroes the whole slot, counts and sizes
// included.
void FreeBackgroundSlot(OpenGLVantrel& engine, int slot) {
  if (!ValidSlot(slot)) return;
  BackgroundSlot& s = engine.backgrounds[slot];
  const int columns = std::min<int>(s.columns, kGridSide), rows = std::min<int>(s.rows, kGridSide);
  for (int c = 0; c < columns; ++c)
    for (int r = 0; r < rows; ++r) DeleteTexture(s.tiles[c * kGridSide + r]);
  std::memset(&s, 0, sizeof s);
}

void FreeAllImages(OpenGLVantrel& engine) {
  // Deletes sprite entries 0 through kSpriteTableSize - 2, then every slot.
  for (int n = 0; n < kSpriteTableSize - 1; ++n) DeleteSprite(engine, n);
  for (int slot = 0; slot < kBackgroundSlots; ++slot) FreeBackgroundSlot(engine, slot);
}

bool LoadBackgroundSlot(OpenGLVantrel& engine, int slot, const char* path) {
  if (!ValidSlot(slot) || !path || !*path) return false;
  ImageBuffer image;
  // Tries the readers in turn: BMP, then PNG, then JPEG.
  if (!ReadBmpImage(image, path, -1) && !ReadPngImage(image, path, -1) &&
      !ReadJpegImage(image, path))
    return false;
  if (image.width <= 0 || image.height <= 0) return false;
  const int d = std::min(MaxTextureSide(), kLoadTileSide);
  // The slot is freed only once the image has been read, so a bad file keeps the old contents.
  FreeBackgroundSlot(engine, slot);
  BackgroundSlot& s = engine.backgrounds[slot];
  // Tile (i, j) takes the d x d area at (i * d, j * d); anything past 8 tiles a side is left out.
  // A 1300 x 700 image with d = 512 gives 3 columns and 2 rows.
  for (int j = 0; j < kGridSide && i64(j) * d < image.height; ++j) {
    int made = 0;
    bool ok = true;
    for (int i = 0; i < kGridSide && i64(i) * d < image.width; ++i) {
      const int k = i * kGridSide + j;
      if (!UploadImageTexture(image, i * d, j * d, d, d, s.tiles[k], nullptr, false, false)) {
        ok = false;
        break;
      }
      SetTileSizes(s, k, d, d, d, d);
      ++made;
    }
    // Tiles made so far stay in the slot, so that freeing it deletes them.
    if (made > 0) {
      s.columns = uint8_t(std::max<int>(s.columns, made));
      s.rows = uint8_t(j + 1);
    }
    // On a failed upload the tiles already made stay recorded and false is returned.
    if (!ok) return false;
  }
  return true;
}

void CaptureScreenToBackground(OpenGLVantrel& engine, int slot) {
  if (!ValidSlot(slot)) return;
  const int W = engine.screenWidth, H = engine.screenHeight;
  const int maxSide = MaxTextureSide();
  int e = kFirstCaptureSide;
  while (e < std::max(W, H) && e < maxSide) e *= 2;
  int columns = 0, rows = 0;
  if (W > 0 && H > 0) {
    columns = std::min((W + e - 1) / e, kGridSide);
    rows = std::min((H + e - 1) / e, kGridSide);
  }
  // With BGRA support, tiles are copied straight from the framebuffer; otherwise each area is read
  // into the scratch buffer and uploaded whole.
  const bool copy = engine.bgraSupported != 0;
  ImageBuffer& scratch = CaptureScratchImage();
  // When the scratch buffer cannot grow to e x e, the grid becomes empty and every tile is
  // cleared.
  if (!copy && columns > 0 && scratch.capacity < i64(e) * e * 4 && !scratch.Resize(e, e))
    columns = rows = 0;
  BackgroundSlot& s = engine.backgrounds[slot];
  // Tiles outside the new grid are not drawn again: they go.
  for (int i = 0; i < kGridSide; ++i)
    for (int j = 0; j < kGridSide; ++j)
      if (i >= columns || j >= rows) ClearTile(s, i * kGridSide + j);
  for (int j = 0; j < rows; ++j)
    for (int i = 0; i < columns; ++i) {
      const int w = std::min(e, W - i * e), h = std::min(e, H - j * e);
      const int k = i * kGridSide + j;
      // A tile whose texture already has side e is reused; any other is replaced by a new empty
      // one.
      if (s.tiles[k] && s.tileTextureWidths[k] == e && s.tileTextureHeights[k] == e) {
        glBindTexture(GL_TEXTURE_2D, s.tiles[k]);
      } else {
        DeleteTexture(s.tiles[k]);
        s.tiles[k] = MakeEmptyTexture(engine, e, e);
      }
      // Window row of the tile's bottom edge: H = 600, e = 1024, j = 0, h = 600 gives 0.
      const int windowY = H - j * e - h;
      if (copy) {
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, i * e, windowY, w, h);
      } else {
        SetPackDefaults();
        // A row length of e puts the w read pixels of each row at the tile's stride, so the whole
        // e x e buffer uploads as one tile.
        glPixelStorei(GL_PACK_ROW_LENGTH, e);
        glReadPixels(i * e, windowY, w, h, GL_RGBA, GL_UNSIGNED_BYTE, scratch.pixels.get());
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        SetUnpackDefaults();
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, e, e, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     scratch.pixels.get());
      }
      SetTileSizes(s, k, e, e, w, h);
    }
  s.columns = uint8_t(columns);
  s.rows = uint8_t(rows);
}

void DrawBackgroundSlot(OpenGLVantrel& engine, int slot) {
  if (!ValidSlot(slot) || engine.backgrounds[slot].columns == 0) return;
  SetOpaqueDrawing(engine);
  PrepareTileDrawing();
  DrawSlotTiles(engine, slot);
  RestoreAfterTiles(engine);
}

int32_t CaptureScreenToSprite(OpenGLVantrel& engine, int n, int x, int y, int w, int h) {
  // Every path returns 1.
  if (!SpriteInTable(engine, n)) return 1;
  const int maxSide = MaxTextureSide();
  if (w > kMaxImageSide || h > kMaxImageSide || TextureSideFor(w) > maxSide ||
      TextureSideFor(h) > maxSide)
    return 1;
  SpriteRecord& r = engine.sprites[n];
  // The frame size and alpha mask are dropped before any other work, and a size of zero or less
  // deletes the sprite.
  r.frameWidth = 0;
  r.frameHeight = 0;
  engine.alphaMasks[n].reset();
  if (w <= 0 || h <= 0) {
    DeleteSprite(engine, n);
    return 1;
  }
  // Clamping keeps sums such as y + h and screenHeight - y - h inside int.
  x = std::clamp(x, -kPositionLimit, kPositionLimit);
  y = std::clamp(y, -kPositionLimit, kPositionLimit);
  const int tw = TextureSideFor(w), th = TextureSideFor(h);
  if (r.texture && r.textureWidth == tw && r.textureHeight == th) {
    glBindTexture(GL_TEXTURE_2D, r.texture);
  } else {
    DeleteTexture(r.texture);
    r.texture = MakeEmptyTexture(engine, tw, th);
  }
  DeleteTexture(r.mipmappedTexture);
  SetSpriteSize(r, w, h, tw, th);
  if (FramebufferAlphaBits == -1) {
    GLint bits = 0;
    glGetIntegerv(GL_ALPHA_BITS, &bits);
    FramebufferAlphaBits = bits;
  }
  // With framebuffer alpha and no rotation, the area is copied straight into the texture.
  if (FramebufferAlphaBits != 0 && engine.orientation == 0) {
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, engine.screenHeight - y - h, w, h);
    return 1;
  }
  ImageBuffer canvas;
  if (!ReadGrab(engine, x, y, w, h, tw, th, canvas)) return 1;
  const int32_t key = engine.spriteColourKey;
  // Colour keying applies only when the framebuffer has no alpha and the key lies in 0 to
  // 0xFFFFFF; only the w x h image pixels are tested, not the padding.
  if (FramebufferAlphaBits == 0 && key >= 0 && key <= 0xFFFFFF) {
    // Screen areas in the key colour, as the framebuffer stores it, become transparent.
    const int32_t stored = key == 0 ? 0 : ReadBackColourKey(engine);
    const bool bgra = engine.bgraSupported != 0;
    for (int row = 0; row < h; ++row)
      for (int col = 0; col < w; ++col) {
        uint8_t* p = canvas.Pixel(col, row);
        if (SameColour(p, bgra, stored)) p[3] = 0;
      }
  }
  SetUnpackDefaults();
  glBindTexture(GL_TEXTURE_2D, r.texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, tw, th, 0, ScreenFormat(engine), GL_UNSIGNED_BYTE,
               canvas.pixels.get());
  return 1;
}

void UseScreenAsBackground() {
  if (DisplayEngine) CaptureScreenToBackground(*DisplayEngine, 0);
}

// On a failed lookup or load, error 3 is set, slot 0 is freed and frames clear to black.
void LoadBackgroundImage(const RtString& name) {
  OpenGLVantrel* engine = DisplayEngine;
  if (!engine) return;
  ClearError();
  char resolved[kMaxPath];
  if (ResolveFileName(DataResolver, name.data, resolved, true) &&
      LoadBackgroundSlot(*engine, 0, resolved)) {
    DrawBackgroundSlot(*engine, 0);
    return;
  }
  SetError(3);
  FallBackToBlack(*engine);
}

void FadeToBackgroundImage(const RtString& name, int ms) {
  OpenGLVantrel* engine = DisplayEngine;
  if (!engine) return;
  ClearError();
  char resolved[kMaxPath];
  if (!ResolveFileName(DataResolver, name.data, resolved, true)) {
    SetError(3);
    FallBackToBlack(*engine);
    return;
  }
  // Order matters: the current screen goes into slot 2 before slot 1 is loaded and slot 0 freed. A
  // failed load is not checked, so slot 1 may be empty or partial.
  CaptureScreenToBackground(*engine, 2);
  LoadBackgroundSlot(*engine, 1, resolved);
  FallBackToBlack(*engine);
  const double deadline = GetMsSinceStart() + double(ms);
  // The first step weights the new image at 0.9; each later g is the share of ms still left. The
  // loop ends once g leaves (0, 1), or after one step when ms is zero or less.
  double g = 0.9;
  for (;;) {
    DrawFadeStep(*engine, float(g));
    FrameFlip();
    engine = DisplayEngine;  // the flip may have ended the program
    if (!engine) return;
    if (ms <= 0) break;
    g = (deadline - GetMsSinceStart()) / double(ms);
    if (!(g > 0.0 && g < 1.0)) break;
  }
  // The new image is drawn opaque and captured into slot 0 so it stays as the background; the fade
  // slots are then freed.
  SetOpaqueDrawing(*engine);
  DrawBackgroundSlot(*engine, 1);
  CaptureScreenToBackground(*engine, 0);
  FreeBackgroundSlot(*engine, 1);
  FreeBackgroundSlot(*engine, 2);
  FrameFlip();
}

// Returns 1 without doing anything when there is no display engine.
int32_t CaptureScreenToSprite(int sprite, int x, int y, int w, int h) {
  return DisplayEngine ? CaptureScreenToSprite(*DisplayEngine, sprite, x, y, w, h) : 1;
}
