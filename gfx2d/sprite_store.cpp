/*
 * Keeps the display engine's numbered sprite slots, each a record of GL texture names, texture and
 * image sizes and the covered texture fraction, and fills them from image files or pixel arrays. A
 * file load runs LoadCommand, name resolution, LoadSpriteImage, ReadImageFile (BMP, then PNG, then
 * JPEG), CreateSpriteFromImage, UploadImageTexture and SetSpriteSize. Each fill frees the slot
 * first through DeleteSprite, so a failed fill leaves it empty. The engine operations accept font
 * slots too, while the commands act on the global DisplayEngine and program sprites only, reading
 * the colour keys stored on the engine.
 */
#include "gfx2d/sprite_store.h"

#include <GL/gl.h>

#include "core/error_state.h"
#include "core/numeric.h"
#include "files/file_stream.h"
#include "files/pack_resolver.h"
#include "gfx2d/bmp_image.h"
#include "gfx2d/png_jpeg_image.h"
#include "gfx2d/render_state.h"
#include "gfx2d/texture_upload.h"
#include "shell/display_engine.h"

namespace {

bool ProgramSprite(int n) { return n >= 0 && n <= kLastProgramSprite; }

// The display engine when n is a program sprite, else null.
OpenGLVantrel* EngineFor(int n) { return ProgramSprite(n) ? DisplayEngine : nullptr; }

// Shared body of both load commands. The slot is freed before the name is resolved, so a path that
// fails to resolve or load still leaves it empty; an empty path ends only the plain load here,
// while the normal-map load goes on to resolution.
void LoadCommand(const RtString& path, int n, bool normalMap) {
  OpenGLVantrel* engine = EngineFor(n);
  if (!engine) return;
  ClearError();
  DeleteSprite(*engine, n);
  if (!normalMap && path.length == 0) return;
  char resolved[kMaxPath];
  if (!ResolveFileName(DataResolver, path.data, resolved, true)) {
    SetError(3);
    return;
  }
  // The sprite colour key is read at this point, so SetColourKey affects only loads made after it.
  if (!LoadSpriteImage(*engine, n, resolved, engine->spriteColourKey, normalMap)) SetError(3);
}

}  // namespace

bool SpriteInTable(const OpenGLVantrel& engine, int n) {
  return engine.sprites && n >= 0 && n < kSpriteTableSize;
}

void DeleteSprite(OpenGLVantrel& engine, int n) {
  if (!SpriteInTable(engine, n)) return;
  engine.alphaMasks[n].reset();
  BindSpriteTextures(engine, -1, -1, false, nullptr);
  SpriteRecord& r = engine.sprites[n];
  if (r.texture) {
    GLuint t = r.texture;
    glDeleteTextures(1, &t);
  }
  if (r.mipmappedTexture) {
    GLuint t = r.mipmappedTexture;
    glDeleteTextures(1, &t);
  }
  // These values mark a free slot: imageWidth 0 is what FindFreeSpriteSlot and GetSpriteImageSize
  // read as empty.
  r.texture = 0;
  r.mipmappedTexture = 0;
  r.uMax = 1.0f;
  r.vMax = 1.0f;
  r.textureWidth = -1;
  r.textureHeight = -1;
  r.imageWidth = 0;
  r.imageHeight = 0;
}

bool CreateSpriteFromImage(OpenGLVantrel& engine, int n, const ImageBuffer& image,
                           bool normalMap) {
  if (!SpriteInTable(engine, n)) return false;
  DeleteSprite(engine, n);
  if (image.width <= 0 || image.height <= 0 || !image.pixels.get()) return false;
  // Sizes and texture sides are kept in 16 bits.
  if (image.width > kMaxImageSide || image.height > kMaxImageSide) return false;
  // An image of 100 x 40 gets a 128 x 64 texture, so SetSpriteSize stores uMax 100 / 128 = 0.78125
  // and vMax 40 / 64 = 0.625.
  const int tw = TextureSideFor(image.width), th = TextureSideFor(image.height);
  SpriteRecord& r = engine.sprites[n];
  bool ok;
  // Program sprites get linear filtering and a second, mipmapped texture; r.texture is 0 after
  // DeleteSprite, so the upload makes a new name.
  if (n <= kLastProgramSprite)
    ok = UploadImageTexture(image, 0, 0, 0, 0, r.texture, &r.mipmappedTexture, normalMap, false);
  else
    ok = UploadImageTexture(image, 0, 0, 0, 0, r.texture, nullptr, false, true);
  // Sizes are stored even when the upload failed; DeleteSprite then resets them and deletes any
  // name the upload made.
  SetSpriteSize(r, image.width, image.height, tw, th);
  if (!ok) DeleteSprite(engine, n);
  return ok;
}

void SetSpriteSize(SpriteRecord& r, int w, int h, int tw, int th) {
  r.textureWidth = int16_t(tw);
  r.textureHeight = int16_t(th);
  r.imageWidth = int16_t(w);
  r.imageHeight = int16_t(h);
  r.uMax = float(w) / float(tw);
  r.vMax = float(h) / float(th);
}

bool LoadSpriteImage(OpenGLVantrel& engine, int n, const char* path, int32_t colourKey,
                     bool normalMap) {
  if (!SpriteInTable(engine, n)) return false;
  DeleteSprite(engine, n);
  ImageBuffer image;
  if (!ReadImageFile(image, path, colourKey)) return false;
  return CreateSpriteFromImage(engine, n, image, normalMap);
}

bool ReadImageFile(ImageBuffer& image, const char* path, int32_t colourKey) {
  if (!path || !*path) return false;
  bool transparent = true;  // a PNG the key matched nowhere has no pixel to bleed into
  // The first reader that accepts the file wins, and only the PNG reader can clear transparent.
  if (!ReadBmpImage(image, path, colourKey) && !ReadPngImage(image, path, colourKey, &transparent) &&
      !ReadJpegImage(image, path))
    return false;
  if (image.hasRealAlpha == 0 && transparent) BleedImageColours(image);
  return true;
}

int32_t SetColourKeys(OpenGLVantrel& engine, int32_t colour) {
  engine.spriteColourKey = colour;
  engine.fontColourKey = colour;
  return colour;
}

void GetSpriteImageSize(const OpenGLVantrel& engine, int n, int32_t* width, int32_t* height) {
  int32_t w = 0, h = 0;
  if (SpriteInTable(engine, n)) {
    w = engine.sprites[n].imageWidth;
    h = engine.sprites[n].imageHeight;
  }
  if (width) *width = w;
  if (height) *height = h;
}

int32_t FindFreeSpriteSlot(const OpenGLVantrel& engine) {
  if (!engine.sprites) return -1;
  // Searches downward from the highest program sprite, so font slots are never visited.
  for (int n = kLastProgramSprite; n >= 0; --n)
    if (engine.sprites[n].imageWidth == 0) return n;
  return -1;
}

int32_t SetColourKey(int colour) {
  return DisplayEngine ? SetColourKeys(*DisplayEngine, colour) : colour;
}

void LoadSpriteFile(const RtString& path, int n) { LoadCommand(path, n, false); }

void LoadSpriteAsNormalMap(const RtString& path, int n) { LoadCommand(path, n, true); }

int32_t CreateSpriteFromPixels(const RtArray<int32_t>& pixels, int n, int width, int height) {
  OpenGLVantrel* engine = EngineFor(n);
  if (!engine || width <= 0 || height <= 0) return 0;
  const int64_t count = int64_t(width) * int64_t(height);
  // A size mismatch returns before the slot is freed.
  if (int64_t(pixels.dim1) != count || !pixels.data) return 0;
  ImageBuffer image;
  if (!image.Resize(width, height)) return 0;
  for (int64_t i = 0; i < count; ++i) {
    // The element's low byte goes to p[0]: 0xFF0000FF becomes the bytes FF, 00, 00, FF.
    const uint32_t v = uint32_t(pixels.data[i]);
    uint8_t* p = image.pixels.get() + i * 4;
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
  }
  return CreateSpriteFromImage(*engine, n, image, false) ? 1 : 0;
}

void QuerySpriteSize(int n, int32_t& width, int32_t& height) {
  // Zeroed first, so a font slot or a missing engine reports 0 x 0.
  width = 0;
  height = 0;
  if (OpenGLVantrel* engine = EngineFor(n)) GetSpriteImageSize(*engine, n, &width, &height);
}

void QuerySpriteSizeReal(double n, double& width, double& height) {
  int32_t w = 0, h = 0;
  QuerySpriteSize(DoubleToInt(n), w, h);
  width = w;
  height = h;
}

int32_t FindFreeSpriteSlot() { return DisplayEngine ? FindFreeSpriteSlot(*DisplayEngine) : -1; }
