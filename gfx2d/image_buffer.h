// RGBA images in memory: what every image reader fills and the texture upload consumes.
#pragma once
#include <cstdint>
#include <memory>

// Longest side of an image the runtime takes (the sprite records keep sizes in 16 bits).
inline constexpr int kMaxImageSide = 16384;

struct ImageBuffer {
  uint8_t hasRealAlpha = 1;  // 0: alpha comes only from the colour key, so bleeding is wanted
  int32_t width = 0;
  int32_t height = 0;
  std::unique_ptr<uint8_t[]> pixels;  // width * height * 4 bytes R, G, B, A, top row first
  int32_t capacity = 0;       // bytes in the block, 0 = no block

  ImageBuffer() = default;
  ImageBuffer(const ImageBuffer&) = delete;
  ImageBuffer& operator=(const ImageBuffer&) = delete;
  ~ImageBuffer() { Clear(); }

  // w x h zeroed pixels. A block too small is replaced by one of exactly w * h * 4 bytes (the
  // alpha flag becomes 1); a large enough one is kept. False (and the image cleared) for a
  // negative size, one whose bytes do not fit 31 bits, or when memory runs out. Without clear
  // the pixels are left as they are, for a caller that writes every one of them.
  bool Resize(int w, int h, bool clear = true);
  // No block, size 0, flag 1.
  void Clear();

  uint8_t* Pixel(int x, int y) { return pixels.get() + (int64_t(y) * width + x) * 4; }
  const uint8_t* Pixel(int x, int y) const {
    return pixels.get() + (int64_t(y) * width + x) * 4;
  }
  // Takes over another image's block (the other ends empty).
  void TakeFrom(ImageBuffer& other);
};

// A pixel matches a colour key when R | G << 8 | B << 16 equals it; -1 (or any key with one of
// its top eight bits set) matches nothing.
inline bool MatchesColourKey(const uint8_t* rgb, int32_t key) {
  return (uint32_t(rgb[0]) | uint32_t(rgb[1]) << 8 | uint32_t(rgb[2]) << 16) == uint32_t(key);
}

// Every fully transparent pixel gets the average colour of its opaque neighbours that lie
// inside the image and off its border ((0, 0, 0) without any); alpha stays.
void BleedImageColours(ImageBuffer& image);
// Replaces the colours by a normal map of the blue bytes taken as heights (wrapping at every
// edge); alpha stays.
void MakeNormalMap(ImageBuffer& image);
// Twice the width and height, every pixel a 2 x 2 square.
void UpscaleImage2x(ImageBuffer& image);
