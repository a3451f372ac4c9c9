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

// Cached enable states of the often-switched GL capabilities, at fixed indices of a table of
// 22 entries (2-5 and 16 are not used).
enum GlCachedCap {
  kCacheBlend = 0,
  kCacheAlphaTest = 1,
  kCacheColourMaterial = 6,
  kCacheCullFace = 7,
  kCacheLighting = 8,
  kCacheStencilTest = 9,
  kCacheDepthTest = 10,
  kCacheFog = 11,
  kCacheDither = 12,
  kCacheLineSmooth = 13,
  kCachePointSmooth = 14,
  kCacheNormalize = 15,
  kCachePolygonSmooth = 17,
  kCachePolygonOffsetPoint = 18,
  kCacheAutoNormal = 19,
  kCacheTextureGenS = 20,
  kCacheTextureGenT = 21,
  kGlCachedCapCount = 22
};
// 0 off, 1 on, or unknown (every byte 127): the next switch then reaches GL.
inline constexpr int32_t kGlStateUnknown = 0x7F7F7F7F;
extern int32_t GlStateCache[kGlCachedCapCount];
// Marks every entry unknown.
void ForgetGlStateCache();
// Switches a capability through the cache: GL is called only when the entry differs.
void SwitchGlState(int cap, bool on);

// The font slot (0-31) of the text commands.
extern int32_t CurrentFont;
