#include "gfx2d/image_buffer.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

namespace {

// Bytes of a w x h block, or -1 when the size is negative or does not fit 31 bits.
int64_t BlockBytes(int w, int h) {
  if (w < 0 || h < 0) return -1;
  int64_t n = int64_t(w) * int64_t(h) * 4;
  return n > INT32_MAX ? -1 : n;
}

}  // namespace

bool ImageBuffer::Resize(int w, int h, bool clear) {
  int64_t bytes = BlockBytes(w, h);
  if (bytes < 0) {
    Clear();
    return false;
  }
  if (capacity < bytes) {
    pixels.reset();
    capacity = 0;
    hasRealAlpha = 1;
    pixels.reset(new (std::nothrow) uint8_t[size_t(bytes)]);
    if (!pixels) {
      Clear();
      return false;
    }
    capacity = int32_t(bytes);
  }
  width = w;
  height = h;
  if (clear && bytes > 0) std::memset(pixels.get(), 0, size_t(bytes));
  return true;
}

void ImageBuffer::Clear() {
  pixels.reset();
  width = 0;
  height = 0;
  capacity = 0;
  hasRealAlpha = 1;
}

void ImageBuffer::TakeFrom(ImageBuffer& other) {
  if (&other == this) return;
  Clear();
  hasRealAlpha = other.hasRealAlpha;
  width = other.width;
  height = other.height;
  pixels = std::move(other.pixels);
  capacity = other.capacity;
  other.Clear();
}

namespace {

// Pixel (x, y), fully transparent, gets the average colour of its opaque neighbours inside the
// image and off its border.
void BleedPixel(ImageBuffer& image, int x, int y) {
  static const int kOffsets[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0},
                                     {1, 0},   {-1, 1}, {0, 1},  {1, 1}};
  const int w = image.width, h = image.height;
  int sum[3] = {0, 0, 0};
  int n = 0;
  for (const auto& o : kOffsets) {
    const int nx = x + o[0], ny = y + o[1];
    if (nx <= 0 || nx >= w - 1 || ny <= 0 || ny >= h - 1) continue;
    const uint8_t* q = image.Pixel(nx, ny);
    if (q[3] == 0) continue;
    sum[0] += q[0];
    sum[1] += q[1];
    sum[2] += q[2];
    ++n;
  }
  uint8_t* p = image.Pixel(x, y);
  for (int c = 0; c < 3; ++c) p[c] = uint8_t(n ? sum[c] / n : 0);
}

constexpr int kRun = 64;

// Whether one of the kRun pixels from p is fully transparent: two pixels per eight-byte word,
// their colour bytes set, so that a zero byte can only be an alpha byte.
bool AnyTransparentOfRun(const uint8_t* p) {
  static const uint8_t kColourBytes[8] = {255, 255, 255, 0, 255, 255, 255, 0};
  uint64_t colour;
  std::memcpy(&colour, kColourBytes, 8);
  uint64_t zero = 0;
  for (int k = 0; k < kRun / 2; ++k) {
    uint64_t v;
    std::memcpy(&v, p + 8 * k, 8);
    v |= colour;
    zero |= (v - 0x0101010101010101ull) & ~v & 0x8080808080808080ull;
  }
  return zero != 0;
}

}  // namespace

void BleedImageColours(ImageBuffer& image) {
  const int w = image.width, h = image.height;
  if (!image.pixels || w <= 0 || h <= 0) return;
  // Only transparent pixels change, and only from opaque ones, so the order does not matter.
  // Runs of pixels without a transparent one are passed over at once: an image the colour key
  // matched nowhere costs one look at its alpha bytes.
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = image.Pixel(0, y);
    for (int x0 = 0; x0 < w; x0 += kRun) {
      const int x1 = w - x0 < kRun ? w : x0 + kRun;
      if (x1 - x0 == kRun && !AnyTransparentOfRun(row + x0 * 4)) continue;
      for (int x = x0; x < x1; ++x)
        if (row[x * 4 + 3] == 0) BleedPixel(image, x, y);
    }
  }
}

void MakeNormalMap(ImageBuffer& image) {
  const int w = image.width, h = image.height;
  if (!image.pixels || w <= 0 || h <= 0) return;
  const size_t bytes = size_t(w) * size_t(h) * 4;
  std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[bytes]);  // every pixel is written
  if (!block) return;
  uint8_t* out = block.get();
  auto height = [&](int x, int y) { return image.Pixel(x, y)[2] / 255.0; };
  for (int y = 0; y < h; ++y) {
    const int u = (y - 1 + h) % h, d = (y + 1) % h;
    for (int x = 0; x < w; ++x) {
      const int l = (x - 1 + w) % w, r = (x + 1) % w;
      double nx = (height(l, u) + 2 * height(l, y) + height(l, d)) -
                  (height(r, u) + 2 * height(r, y) + height(r, d));
      double ny = (height(l, d) + 2 * height(x, d) + height(r, d)) -
                  (height(l, u) + 2 * height(x, u) + height(r, u));
      float len = float(std::sqrt(nx * nx + ny * ny + 1.0));
      float s = 1.0f / len;
      uint8_t* o = out + (size_t(y) * size_t(w) + size_t(x)) * 4;
      o[0] = uint8_t((nx * s + 1) * 0.5 * 255);
      o[1] = uint8_t((ny * s + 1) * 0.5 * 255);
      o[2] = uint8_t((s + 1) * 0.5 * 255);
      o[3] = image.Pixel(x, y)[3];
    }
  }
  image.pixels = std::move(block);
  image.capacity = int32_t(bytes);
}

void UpscaleImage2x(ImageBuffer& image) {
  const int w = image.width, h = image.height;
  if (!image.pixels || w <= 0 || h <= 0) return;
  const int64_t bytes = int64_t(w) * int64_t(h) * 16;
  if (bytes > INT32_MAX) return;
  std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[size_t(bytes)]());
  if (!block) return;
  uint8_t* big = block.get();
  const int64_t bigWidth = int64_t(w) * 2;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = image.Pixel(x, y);
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx)
          std::memcpy(big + ((int64_t(y) * 2 + dy) * bigWidth + int64_t(x) * 2 + dx) * 4, p, 4);
    }
  }
  if (image.Resize(w * 2, h * 2)) std::memcpy(image.pixels.get(), big, size_t(bytes));
}
