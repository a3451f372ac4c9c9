// Records of the 2D graphics state that the display engine holds and the shell constructs,
// reads and resets. The 2D library owns their meaning and adds the operations.
#pragma once
#include <cstdint>

// Sprites 0-65503 belong to programs, 65504-65535 to the 32 fonts; one more record is kept.
inline constexpr int kSpriteTableSize = 65537;
inline constexpr int kFirstFontSprite = 65504;
inline constexpr int kFontSlots = 32;
inline constexpr int kRenderTargets = 32;
inline constexpr int kBackgroundSlots = 8;
inline constexpr int kBackgroundTiles = 64;  // 8 columns x 8 rows

struct TextVertex {
  float x, y, z;
  float u, v;
};

struct GlyphMetrics {
  uint8_t advance;  // pixels the pen moves in proportional text
  float u0, u1;     // texture s range of the drawn part of the cell
};

struct SpriteRecord {
  uint32_t texture;            // 0 = none
  uint32_t mipmappedTexture;   // 0 = none
  float uMax, vMax;            // image size / texture size
  int16_t textureWidth, textureHeight;
  int16_t imageWidth, imageHeight;  // image width 0 = free slot
  int16_t frameWidth, frameHeight;
};

struct RenderTarget {
  int32_t framebuffer;        // 0 = none
  int32_t depthRenderbuffer;  // 0 = none
  int32_t savedBinding;       // -1 = not bound
  int32_t width, height;
  int32_t sprite;             // -1 = none
};

struct BackgroundSlot {
  uint32_t tiles[kBackgroundTiles];  // tile (column i, row j) at i * 8 + j; 0 = none
  int16_t tileTextureWidths[kBackgroundTiles];
  int16_t tileTextureHeights[kBackgroundTiles];
  int16_t tileImageWidths[kBackgroundTiles];
  int16_t tileImageHeights[kBackgroundTiles];
  uint8_t columns;  // 0 = empty slot
  uint8_t rows;
};

// The font slot (0-31) of the text commands.
extern int32_t CurrentFont;
