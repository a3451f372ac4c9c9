#include "gfx2d/texture_upload.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstring>

int TextureSideFor(int64_t n) {
  int64_t side = 16;
  while (side < n && side < (int64_t(1) << 30)) side *= 2;
  return int(side);
}

bool PlanUpload(const ImageBuffer& image, int x, int y, int w, int h, int maxSide,
                UploadPlan* plan) {
  int64_t rw = w == 0 ? int64_t(image.width) - x : w;
  int64_t rh = h == 0 ? int64_t(image.height) - y : h;
  if (rw <= 0 || rh <= 0) return false;
  rw = std::min<int64_t>(rw, maxSide);
  rh = std::min<int64_t>(rh, maxSide);
  if (rw <= 0 || rh <= 0) return false;
  plan->x = x;
  plan->y = y;
  plan->width = int(rw);
  plan->height = int(rh);
  plan->textureWidth = TextureSideFor(rw);
  plan->textureHeight = TextureSideFor(rh);
  return true;
}

bool BuildUploadCanvas(const ImageBuffer& image, const UploadPlan& plan, ImageBuffer& canvas) {
  // Each canvas byte is written once: the rectangle's rows copied, the rest cleared.
  if (!canvas.Resize(plan.textureWidth, plan.textureHeight, false)) return false;
  const size_t canvasRow = size_t(plan.textureWidth) * 4;
  int64_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  if (image.pixels.get()) {
    x0 = std::max(plan.x, 0);
    x1 = std::min<int64_t>({image.width, int64_t(plan.x) + plan.textureWidth,
                            int64_t(plan.x) + plan.width});
    y0 = std::max(plan.y, 0);
    y1 = std::min<int64_t>({image.height, int64_t(plan.y) + plan.textureHeight,
                            int64_t(plan.y) + plan.height});
  }
  if (x1 <= x0) y1 = y0;  // nothing of the image to copy
  const size_t left = size_t(x0 - plan.x) * 4, copied = size_t(x1 - x0) * 4;
  for (int row = 0; row < plan.textureHeight; ++row) {
    uint8_t* out = canvas.Pixel(0, row);
    const int64_t sy = int64_t(plan.y) + plan.height - 1 - row;
    if (sy < y0 || sy >= y1) {
      std::memset(out, 0, canvasRow);
      continue;
    }
    std::memset(out, 0, left);
    std::memcpy(out + left, image.Pixel(int(x0), int(sy)), copied);
    std::memset(out + left + copied, 0, canvasRow - left - copied);
  }
  return true;
}

void SquareMipCanvas(uint8_t* pixels, int* w, int* h) {
  int W = *w, H = *h;
  while (W > H) {
    const int half = W / 2;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < half; ++x) {
        const uint8_t* a = pixels + (size_t(y) * W + 2 * x) * 4;
        const uint8_t* b = a + 4;
        uint8_t* out = pixels + (size_t(y) * half + x) * 4;
        uint8_t v[4];
        for (int c = 0; c < 4; ++c) v[c] = uint8_t((a[c] + b[c]) >> 1);
        std::memcpy(out, v, 4);
      }
    W = half;
  }
  while (H > W) {
    const int half = H / 2;
    for (int y = 0; y < half; ++y)
      for (int x = 0; x < W; ++x) {
        const uint8_t* a = pixels + (size_t(2 * y) * W + x) * 4;
        const uint8_t* b = a + size_t(W) * 4;
        uint8_t* out = pixels + (size_t(y) * W + x) * 4;
        uint8_t v[4];
        for (int c = 0; c < 4; ++c) v[c] = uint8_t((a[c] + b[c]) >> 1);
        std::memcpy(out, v, 4);
      }
    H = half;
  }
  *w = W;
  *h = H;
}

namespace {

// One row of the next mipmap level for the n columns that have a right neighbour, from old
// rows p0 (2m) and p2 (2m + 2, or null at the last row). Row 0 shares its start with the old
// row 0: its bytes are made in order, each read before it is written.
void MipRowInPlace(const uint8_t* p0, const uint8_t* p2, uint8_t* out, int n) {
  for (int k = 0; k < n; ++k)
    for (int c = 0; c < 4; ++c) {
      const int at = 8 * k + c;
      out[4 * k + c] = p2 ? uint8_t((4 * p0[at] + 2 * p0[at + 4] + 2 * p2[at + 4] + p2[at]) / 9)
                          : uint8_t((2 * p0[at] + p0[at + 4]) / 3);
    }
}

// The same for rows that share no byte with the rows they are made from (every row but 0), in
// a form the compiler turns into vector code.
void MipRowApart(const uint8_t* __restrict p0, const uint8_t* __restrict p2,
                 uint8_t* __restrict out, int n) {
  if (p2) {
    for (int k = 0; k < n; ++k)
      for (int c = 0; c < 4; ++c) {
        const int at = 8 * k + c;
        out[4 * k + c] =
            uint8_t(uint16_t(4 * p0[at] + 2 * p0[at + 4] + 2 * p2[at + 4] + p2[at]) / 9);
      }
  } else {
    for (int k = 0; k < n; ++k)
      for (int c = 0; c < 4; ++c) {
        const int at = 8 * k + c;
        out[4 * k + c] = uint8_t(uint16_t(2 * p0[at] + p0[at + 4]) / 3);
      }
  }
}

}  // namespace

void NextMipLevel(uint8_t* pixels, int w, int h) {
  // Row m of the new level lies before row 2m of the old one, so no byte still to be read is
  // overwritten.
  if (w <= 0 || h <= 0) return;
  const size_t oldRow = size_t(w) * 8;
  const int last = w - 1;
  for (int m = 0; m < h; ++m) {
    const uint8_t* p0 = pixels + size_t(2 * m) * oldRow;
    uint8_t* out = pixels + size_t(m) * size_t(w) * 4;
    // Row 2m + 2 lies past the old level at the last row: no pointer is formed to it there.
    const uint8_t* p2 = m < h - 1 ? p0 + 2 * oldRow : nullptr;
    if (m == 0) MipRowInPlace(p0, p2, out, last);
    else MipRowApart(p0, p2, out, last);
    for (int c = 0; c < 4; ++c)
      out[last * 4 + c] = p2 ? uint8_t((2 * p0[last * 8 + c] + p2[last * 8 + c]) / 3) : p0[last * 8 + c];
  }
}

void SetUnpackDefaults() {
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
}

void SetPackDefaults() {
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glPixelStorei(GL_PACK_SKIP_ROWS, 0);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
}

bool UploadImageTexture(const ImageBuffer& image, int x, int y, int w, int h, uint32_t& name,
                        uint32_t* mipmappedName, bool normalMap, bool nearest) {
  GLint maxSide = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
  UploadPlan plan;
  if (!PlanUpload(image, x, y, w, h, maxSide > 0 ? maxSide : 16, &plan)) return false;
  ImageBuffer canvas;
  if (!BuildUploadCanvas(image, plan, canvas)) return false;

  SetUnpackDefaults();
  GLuint tex = name;
  if (tex != 0) glDeleteTextures(1, &tex);
  else glGenTextures(1, &tex);
  name = tex;
  glBindTexture(GL_TEXTURE_2D, tex);
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GLfloat(GL_REPEAT));
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GLfloat(GL_REPEAT));
  const GLenum filter = nearest ? GL_NEAREST : GL_LINEAR;
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLfloat(filter));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(filter));
  if (normalMap) MakeNormalMap(canvas);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, plan.textureWidth, plan.textureHeight, 0, GL_RGBA,
               GL_UNSIGNED_BYTE, canvas.pixels.get());

  if (mipmappedName) {
    SetUnpackDefaults();
    GLuint mip = 0;
    glGenTextures(1, &mip);
    *mipmappedName = mip;
    glBindTexture(GL_TEXTURE_2D, mip);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GLfloat(GL_REPEAT));
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GLfloat(GL_REPEAT));
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLfloat(GL_LINEAR));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    int W = plan.textureWidth, H = plan.textureHeight;
    SquareMipCanvas(canvas.pixels.get(), &W, &H);
    for (int level = 0;; ++level) {
      glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, W, H, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                   canvas.pixels.get());
      W /= 2;
      H /= 2;
      if (W == 0 && H == 0) break;
      NextMipLevel(canvas.pixels.get(), W, H);
    }
  }
  return true;
}
