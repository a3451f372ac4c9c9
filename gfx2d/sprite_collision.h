// Pixel-exact collision of sprites and animation frames drawn unscaled: bounding boxes first,
// then the alpha of both textures, read from GL once per sprite and cached as its alpha mask
// (freed when the sprite is freed, grabbed into, or drawn into as a render target).
#pragma once
#include <cstdint>

class OpenGLVantrel;

// The mask of a sprite: the alpha of every texel of level 0, rows from texture row 0 (the
// image's bottom row). The engine's mask entry points at this header, the bytes follow it.
struct AlphaMaskHeader {
  int32_t width, height;  // texture level 0; bytes beyond width x height are not read
};
inline const uint8_t* AlphaMaskBytes(const uint8_t* mask) {
  return mask + sizeof(AlphaMaskHeader);
}

// Engine operations. Sprite numbers outside the table, and sprites without a texture, have no
// mask and never collide.
// Reads the mask when the sprite has none; the sprite's texture stays bound.
void BuildAlphaMask(OpenGLVantrel& engine, int sprite);
// Whether some pixel x0 <= X < x1, y0 <= Y < y1 is solid in both sprites, drawn with their
// images' top-left corners at (oxA, oyA) and (oxB, oyB). The centre pixel is tried first, then
// every second pixel of four interleaved lattices. Both box tests below end here; positions
// are taken in 64 bits, so boxes at the ends of the int range do not wrap.
bool PixelsCollide(OpenGLVantrel& engine, int a, int64_t oxA, int64_t oyA, int b, int64_t oxB,
                   int64_t oyB, int64_t x0, int64_t y0, int64_t x1, int64_t y1);
bool SpritesCollide(OpenGLVantrel& engine, int a, int b, int xA, int yA, int xB, int yB);
// Frames counted row by row over the image as the frame drawing counts them; a sprite without
// a frame size takes its whole image.
bool FramesCollide(OpenGLVantrel& engine, int a, int frameA, int xA, int yA, int b, int frameB,
                   int xB, int yB);

// Commands: 1 when they collide, else 0.
int32_t SpritesCollide(int a, int xA, int yA, int b, int xB, int yB);
int32_t FramesCollide(int a, int frameA, int xA, int yA, int b, int frameB, int xB, int yB);
