// BMP files (core and info headers; 1, 4, 8, 16, 24 and 32 bits per pixel, uncompressed rows).
#pragma once
#include <cstdint>

#include "gfx2d/image_buffer.h"

// Bytes of one stored row: rows are padded to whole 32-bit words.
inline int64_t BmpRowSize(int64_t width, int bitsPerPixel) {
  return (width * bitsPerPixel + 31) / 32 * 4;
}

// Reads a BMP file or registered "mem://" block. Every alpha is 255 except pixels that match
// colourKey (-1: none), which become (0, 0, 0, 0); the alpha flag ends 0. A file or block that
// lacks bytes of its pixel rows fails. On failure the image is left empty.
bool ReadBmpImage(ImageBuffer& image, const char* path, int32_t colourKey);

// Writes width x height RGBA pixels (top row first) as a 24-bit BMP file, created anew (an
// empty directory of that name goes). A pixel whose alpha is not 255 is written in the default
// colour key, red 255, green 0, blue 128. False for "mem://" names, a negative size, and when
// the file cannot be created, written or closed.
bool WriteBmpImage(const char* path, const uint8_t* pixels, int width, int height);
