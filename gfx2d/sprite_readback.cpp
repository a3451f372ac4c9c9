/*
 * Reads sprite images back from their textures and writes them out. A temporary framebuffer on the
 * texture is read with glReadPixels, and its bottom-up rows are flipped. Without one, the texture
 * is read directly and its rows are flipped while copying. Images are saved as PNG, JPEG or BMP
 * according to the end of the name. Pixel arrays pack the RGBA bytes of each pixel into one int.
 * The commands clear the error state and set error 3 on failure.
 */
#include "gfx2d/sprite_readback.h"

#include <GL/gl.h>

#include <cstring>
#include <memory>
#include <new>

#include "core/error_state.h"
#include "files/pack_resolver.h"
#include "gfx2d/background_slots.h"
#include "gfx2d/bmp_image.h"
#include "gfx2d/png_jpeg_image.h"
#include "gfx2d/render_targets.h"
#include "gfx2d/sprite_store.h"
#include "gfx2d/texture_upload.h"
#include "shell/display_engine.h"

namespace {

// The colour key used when there is no display engine.
constexpr int32_t kDefaultColourKey = 0x8000FF;

// If the row buffer cannot be allocated, the image stays unflipped. With an odd height, the middle
// row stays in place.
void FlipRows(ImageBuffer& image) {
  const size_t rowBytes = size_t(image.width) * 4;
  std::unique_ptr<uint8_t[]> row(new (std::nothrow) uint8_t[rowBytes]);
  if (!row) return;
  for (int r = 0; r < image.height / 2; ++r) {
    uint8_t* a = image.Pixel(0, r);
    uint8_t* b = image.Pixel(0, image.height - 1 - r);
    std::memcpy(row.get(), a, rowBytes);
    std::memcpy(a, b, rowBytes);
    std::memcpy(b, row.get(), rowBytes);
  }
}

// Level 0 of the texture into the image (top row first from the texture's lower-left corner),
// the texture binding of the active unit kept.
void ReadTextureImage(uint32_t texture, ImageBuffer& image) {
  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  glBindTexture(GL_TEXTURE_2D, texture);
  GLint tw = 0, th = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &tw);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &th);
  if (tw > 0 && th > 0) {
    std::unique_ptr<uint8_t[]> texels(new (std::nothrow) uint8_t[size_t(tw) * size_t(th) * 4]);
    if (texels) {
      SetPackDefaults();
      glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.get());
      // Copies at most the texture's width per row and skips image rows that lie beyond the
      // texture's height.
      const int w = image.width < tw ? image.width : tw;
      for (int y = 0; y < image.height; ++y) {
        const int row = image.height - 1 - y;
        if (row >= th) continue;
        std::memcpy(image.Pixel(0, y), texels.get() + size_t(row) * size_t(tw) * 4, size_t(w) * 4);
      }
    }
  }
  // Restores the texture binding that was current on entry.
  glBindTexture(GL_TEXTURE_2D, GLuint(previous));
}

// Compares the last three characters without regard to case; three must be in lower case.
bool EndsWith3(const char* path, size_t len, const char* three) {
  if (len < 3) return false;
  for (int i = 0; i < 3; ++i) {
    char c = path[len - 3 + i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != three[i]) return false;
  }
  return true;
}

// Bytes R, G, B and A become 0xAABBGGRR. The array must already hold width × height entries.
void CopyToArray(const ImageBuffer& image, RtArray<int32_t>& pixels) {
  const int64_t count = int64_t(image.width) * image.height;
  for (int64_t i = 0; i < count; ++i) {
    const uint8_t* p = image.pixels.get() + i * 4;
    pixels.data[i] = int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                             uint32_t(p[3]) << 24);
  }
}

}  // namespace

bool ReadSpriteImage(OpenGLVantrel& engine, int n, ImageBuffer& image) {
  if (!SpriteInTable(engine, n)) return false;
  const SpriteRecord& r = engine.sprites[n];
  const int w = r.imageWidth, h = r.imageHeight;
  if (w <= 0 || h <= 0) return false;
  if (!image.Resize(w, h)) return false;
  // A sprite without a texture succeeds with the resized image and does no read.
  if (!r.texture) return true;
  RenderTarget target{0, 0, -1, 0, 0, 0};
  // The framebuffer has the texture's full size, but only the w × h corner at the lower left is
  // read, and its first row is the image's bottom row.
  if (InitRenderTarget(target, r.textureWidth, r.textureHeight, r.texture, false)) {
    BindRenderTarget(target);
    SetPackDefaults();
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.get());
    UnbindRenderTarget(target);
    FlipRows(image);
  } else {
    ReadTextureImage(r.texture, image);
  }
  // Runs in both branches; a failed init has already reset the record, so this only clears it
  // again.
  DestroyRenderTarget(target);
  return true;
}

bool WriteImageFile(const char* path, const ImageBuffer& image) {
  if (!path) return false;
  const size_t len = std::strlen(path);
  // PNG needs a dot and at least one character before it, but any name ending in "jpg" is JPEG,
  // even without a dot.
  if (len >= 5 && path[len - 4] == '.' && EndsWith3(path, len, "png"))
    return WritePngImage(path, image.pixels.get(), image.width, image.height);
  if (EndsWith3(path, len, "jpg"))
    return WriteJpegImage(path, image.pixels.get(), image.width, image.height);
  return WriteBmpImage(path, image.pixels.get(), image.width, image.height);
}

bool SaveSpriteImage(OpenGLVantrel& engine, int n, const char* path) {
  ImageBuffer image;
  if (!ReadSpriteImage(engine, n, image)) return false;
  return WriteImageFile(path, image);
}

bool SaveScreenImage(OpenGLVantrel& engine, const char* path) {
  const int n = FindFreeSpriteSlot(engine);
  if (n < 0) return false;
  CaptureScreenToSprite(engine, n, 0, 0, engine.screenWidth, engine.screenHeight);
  ImageBuffer image;
  const bool ok = ReadSpriteImage(engine, n, image) && WriteImageFile(path, image);
  // The borrowed sprite is freed whether or not the save succeeded.
  DeleteSprite(engine, n);
  return ok;
}

int32_t ReadSpritePixels(RtArray<int32_t>& pixels, int n) {
  OpenGLVantrel* engine = DisplayEngine;
  if (!engine || !SpriteInTable(*engine, n)) return 0;
  const SpriteRecord& r = engine->sprites[n];
  // A free sprite returns 0 here before any read, so the array is not touched.
  if (int64_t(r.imageWidth) * r.imageHeight <= 0) return 0;
  ImageBuffer image;
  if (!ReadSpriteImage(*engine, n, image)) return 0;
  if (!pixels.AllocateExact(image.width * image.height, 0, 0, 0)) return 0;
  CopyToArray(image, pixels);
  return 1;
}

int32_t LoadImagePixels(const RtString& path, int32_t& width, int32_t& height,
                        RtArray<int32_t>& pixels) {
  char resolved[kMaxPath];
  if (!ResolveFileName(DataResolver, path.data, resolved, true)) {
    SetError(3);
    return 0;
  }
  const int32_t key = DisplayEngine ? DisplayEngine->spriteColourKey : kDefaultColourKey;
  ImageBuffer image;
  bool transparent = true;
  // The readers are tried in turn: BMP, then PNG, then JPEG. Only the PNG reader is given the
  // transparent flag.
  if (!ReadBmpImage(image, resolved, key) && !ReadPngImage(image, resolved, key, &transparent) &&
      !ReadJpegImage(image, resolved))
    return 0;
  // transparent starts out true, so an image without real alpha from any reader is bled unless the
  // PNG reader clears the flag.
  if (image.hasRealAlpha == 0 && transparent) BleedImageColours(image);
  width = image.width;
  height = image.height;
  // The width and height are written even when the picture is empty and 0 is returned.
  if (int64_t(image.width) * image.height == 0) return 0;
  if (!pixels.AllocateExact(image.width * image.height, 0, 0, 0)) return 0;
  CopyToArray(image, pixels);
  return 1;
}

uint32_t QuerySpriteTextureName(int n) {
  const OpenGLVantrel* engine = DisplayEngine;
  return engine && SpriteInTable(*engine, n) ? engine->sprites[n].texture : 0;
}

void SaveScreenToFile(const RtString& path) {
  // Clearing first leaves error 0 after a successful save.
  ClearError();
  if (!DisplayEngine || !SaveScreenImage(*DisplayEngine, path.data)) SetError(3);
}

void SaveSpriteToFile(const RtString& path, int n) {
  ClearError();
  if (!DisplayEngine || !SaveSpriteImage(*DisplayEngine, n, path.data)) SetError(3);
}
