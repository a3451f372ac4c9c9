/*
 * Decides whether two sprites overlap in solid pixels. The bounding boxes are intersected first,
 * in 64 bits, and only the overlap is probed against both sprites' alpha masks. BuildAlphaMask
 * reads a mask from GL the first time it is needed and keeps it in engine.alphaMasks, so later
 * tests do no GL reads. SpritesCollide uses whole images and FramesCollide uses one frame of each
 * sheet. Both feed the image's top-left corner to PixelsCollide. The commands report 1 or 0 and
 * report 0 when there is no display engine.
 */
#include "gfx2d/sprite_collision.h"

#include <GL/gl.h>

#include <algorithm>
#include <memory>
#include <new>
#include <utility>

#include "gfx2d/sprite_store.h"
#include "shell/display_engine.h"

namespace {

// The mask's byte area is never smaller than this, even when the texture reports a size of 0x0.
constexpr int64_t kMinMaskBytes = 64;

// One sprite's mask as the probes read it.
struct MaskView {
  const uint8_t* bytes = nullptr;
  int64_t width = 0, height = 0;  // of the mask
  int64_t imageHeight = 0;
  int64_t ox = 0, oy = 0;         // screen position of the image's top-left corner

  // Screen pixel (X, Y); positions outside the mask are never solid.
  bool Solid(int64_t X, int64_t Y) const {
    // Mask rows start at the image's bottom row while screen Y grows downward, so the row is
    // flipped. Example: imageHeight 32 and oy 10 give row 31 for Y = 10, the top screen row.
    const int64_t column = X - ox, row = imageHeight - 1 - (Y - oy);
    if (column < 0 || column >= width || row < 0 || row >= height) return false;
    return bytes[row * width + column] != 0;
  }
};

// False when the sprite has no mask, either because it has no texture or because the allocation
// failed; the pixel test then reports no collision.
bool ViewOf(const OpenGLVantrel& engine, int n, int64_t ox, int64_t oy, MaskView* view) {
  if (!SpriteInTable(engine, n) || !engine.alphaMasks[n]) return false;
  const uint8_t* mask = engine.alphaMasks[n].get();
  const auto* header = reinterpret_cast<const AlphaMaskHeader*>(mask);
  view->bytes = AlphaMaskBytes(mask);
  view->width = header->width;
  view->height = header->height;
  view->imageHeight = engine.sprites[n].imageHeight;
  view->ox = ox;
  view->oy = oy;
  return true;
}

// A sprite's box at (x, y) and the offset of its frame within the image.
struct FrameBox {
  int64_t width, height, columnOffset, rowOffset;
};

FrameBox BoxOf(const OpenGLVantrel& engine, int n, int frame) {
  if (!SpriteInTable(engine, n)) return FrameBox{0, 0, 0, 0};
  const SpriteRecord& r = engine.sprites[n];
  const int64_t W = r.imageWidth, H = r.imageHeight, fw = r.frameWidth, fh = r.frameHeight;
  // A sprite without a frame width is tested as its whole image with no offset.
  if (fw == 0) return FrameBox{W, H, 0, 0};
  // perRow is at least 1, so a frame wider than the image does not divide by zero. Example: W 64,
  // fw 16 and frame 5 give perRow 4, a columnOffset of 16 and a rowOffset of 16.
  int64_t perRow = W / fw;
  if (perRow == 0) perRow = 1;
  return FrameBox{fw, fh, fw * (frame % perRow), (frame / perRow) * fh};
}

bool BoxesCollide(OpenGLVantrel& engine, int a, const FrameBox& boxA, int64_t xA, int64_t yA,
                  int b, const FrameBox& boxB, int64_t xB, int64_t yB) {
  // Boxes that only touch (x1 == x0) get past these checks, but PixelsCollide rejects the empty
  // range they give.
  const int64_t x1 = std::min(xA + boxA.width, xB + boxB.width), x0 = std::max(xA, xB);
  if (x1 < x0) return false;
  const int64_t y1 = std::min(yA + boxA.height, yB + boxB.height), y0 = std::max(yA, yB);
  if (y1 < y0) return false;
  // Offsets are subtracted to get the image's top-left corner. Example: frame columnOffset 16
  // drawn at xA 100 puts the image at 84, so screen X 100 reads mask column 16.
  return PixelsCollide(engine, a, xA - boxA.columnOffset, yA - boxA.rowOffset, b,
                       xB - boxB.columnOffset, yB - boxB.rowOffset, x0, y0, x1, y1);
}

}  // namespace

void BuildAlphaMask(OpenGLVantrel& engine, int n) {
  // An existing mask is kept as it is, and a sprite without a texture gets none.
  if (!SpriteInTable(engine, n) || engine.alphaMasks[n] || !engine.sprites[n].texture) return;
  glBindTexture(GL_TEXTURE_2D, engine.sprites[n].texture);
  GLint w = 0, h = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
  if (w < 0 || h < 0) w = h = 0;
  const int64_t bytes = std::max<int64_t>(int64_t(w) * h, kMinMaskBytes);
  // The block is zero-filled, so a texture of size 0 leaves all bytes clear. If new fails, no
  // entry is stored, and the read is tried again on the next call.
  std::unique_ptr<uint8_t[]> block(new (std::nothrow)
                                       uint8_t[size_t(bytes) + sizeof(AlphaMaskHeader)]());
  if (!block) return;
  uint8_t* mask = block.get();
  auto* header = reinterpret_cast<AlphaMaskHeader*>(mask);
  header->width = w;
  header->height = h;
  if (w > 0 && h > 0) {
    // A pack alignment of 1 keeps rows of any width tightly packed, which matches the row * width
    // indexing in Solid. The previous alignment is restored afterwards.
    GLint alignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_ALPHA, GL_UNSIGNED_BYTE, mask + sizeof(AlphaMaskHeader));
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
  }
  engine.alphaMasks[n] = std::move(block);
}

bool PixelsCollide(OpenGLVantrel& engine, int a, int64_t oxA, int64_t oyA, int b, int64_t oxB,
                   int64_t oyB, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
  // An empty or inverted range never collides.
  if (x0 >= x1 || y0 >= y1) return false;
  BuildAlphaMask(engine, a);
  BuildAlphaMask(engine, b);
  MaskView ma, mb;
  if (!ViewOf(engine, a, oxA, oyA, &ma) || !ViewOf(engine, b, oxB, oyB, &mb)) return false;
  auto both = [&](int64_t X, int64_t Y) { return ma.Solid(X, Y) && mb.Solid(X, Y); };
  // The centre is probed first. Example: x0 10 and x1 20 probe X = 15.
  if (both(x0 + (x1 - x0) / 2, y0 + (y1 - y0) / 2)) return true;
  // Together the four lattices visit every pixel of the range exactly once, spread over the whole
  // overlap before the gaps are filled.
  static const int kLattices[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};  // row, column
  for (const auto& lattice : kLattices)
    for (int64_t Y = y0 + lattice[0]; Y < y1; Y += 2)
      for (int64_t X = x0 + lattice[1]; X < x1; X += 2)
        if (both(X, Y)) return true;
  return false;
}

bool SpritesCollide(OpenGLVantrel& engine, int a, int b, int xA, int yA, int xB, int yB) {
  // Both boxes are the whole image with no frame offset.
  if (!SpriteInTable(engine, a) || !SpriteInTable(engine, b)) return false;
  const SpriteRecord& ra = engine.sprites[a];
  const SpriteRecord& rb = engine.sprites[b];
  return BoxesCollide(engine, a, FrameBox{ra.imageWidth, ra.imageHeight, 0, 0}, xA, yA, b,
                      FrameBox{rb.imageWidth, rb.imageHeight, 0, 0}, xB, yB);
}

bool FramesCollide(OpenGLVantrel& engine, int a, int frameA, int xA, int yA, int b, int frameB,
                   int xB, int yB) {
  if (!SpriteInTable(engine, a) || !SpriteInTable(engine, b)) return false;
  return BoxesCollide(engine, a, BoxOf(engine, a, frameA), xA, yA, b, BoxOf(engine, b, frameB),
                      xB, yB);
}

int32_t SpritesCollide(int a, int xA, int yA, int b, int xB, int yB) {
  // Reports 0 when there is no display engine.
  return DisplayEngine && SpritesCollide(*DisplayEngine, a, b, xA, yA, xB, yB) ? 1 : 0;
}

int32_t FramesCollide(int a, int frameA, int xA, int yA, int b, int frameB, int xB, int yB) {
  return DisplayEngine && FramesCollide(*DisplayEngine, a, frameA, xA, yA, b, frameB, xB, yB) ? 1
                                                                                              : 0;
}
