// Textures from images: the power-of-two canvas with the image upside down in its lower-left
// corner, and the hand-made mipmap chain. The pixel work is separate from the GL calls.
#pragma once
#include <cstdint>

#include "gfx2d/image_buffer.h"

// The pixel-store settings of every upload (unpack) and read-back (pack) of the 2D library:
// alignment 4, no row length, no rows or pixels skipped.
void SetUnpackDefaults();
void SetPackDefaults();

// The smallest power of two that is at least 16 and at least n.
int TextureSideFor(int64_t n);

// What one upload takes of an image.
struct UploadPlan {
  int x = 0, y = 0;  // top-left corner of the rectangle in the image (may lie outside it)
  int width = 0, height = 0;                // the rectangle, cut to the largest texture side
  int textureWidth = 0, textureHeight = 0;  // powers of two
};

// The rectangle x, y, w, h of the image (w 0: to the right edge, h 0: to the bottom edge),
// each side cut to maxSide. False when it is empty.
bool PlanUpload(const ImageBuffer& image, int x, int y, int w, int h, int maxSide,
                UploadPlan* plan);

// The canvas of the plan: texture width x height pixels in GL row order (row 0 = texture row
// 0), the rectangle's bottom row in row 0, everything outside it transparent black.
bool BuildUploadCanvas(const ImageBuffer& image, const UploadPlan& plan, ImageBuffer& canvas);

// Makes a w x h canvas square in place by averaging column pairs (while wider) or row pairs
// (while taller); w and h become the shorter side.
void SquareMipCanvas(uint8_t* pixels, int* w, int* h);

// The next mipmap level in place: the level just sent, (2 * w) wide, becomes w x h. Pixel
// (n, m) weighs old (2n, 2m), (2n + 1, 2m), (2n, 2m + 2) and (2n + 1, 2m + 2) as
// 4 : 2 : 1 : 2 (ninths), fewer of them at the last column and row.
void NextMipLevel(uint8_t* pixels, int w, int h);

// Makes texture `name` (a new one when 0, else the same name anew) from the rectangle of the
// image and, when mipmappedName is given, a second texture with the mipmap chain into a new
// name. normalMap: the canvas becomes a normal map first. nearest: nearest filtering, else
// linear. False, with nothing touched, when the rectangle is empty (or memory runs out).
bool UploadImageTexture(const ImageBuffer& image, int x, int y, int w, int h, uint32_t& name,
                        uint32_t* mipmappedName, bool normalMap, bool nearest);
