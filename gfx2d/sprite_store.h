// The sprite store of the display engine: numbered slots of textures made from images, the
// colour keys, and the sprite commands. Slots 0-65503 are the programs' sprites, 65504-65535
// the fonts' images (font f in 65504 + f).
#pragma once
#include <cstdint>

#include "core/rt_array.h"
#include "core/rt_string.h"
#include "gfx2d/image_buffer.h"
#include "shell/display_types.h"

class OpenGLVantrel;

inline constexpr int kLastProgramSprite = kFirstFontSprite - 1;

// Whether n numbers a record of the engine's sprite table (0-65536); false before the table
// exists. Every lookup by a sprite number goes through it.
bool SpriteInTable(const OpenGLVantrel& engine, int n);

// Engine operations; a number outside the sprite table does nothing (false, 0 or -1).
// Alpha masks are blocks made with new uint8_t[]; freeing a slot deletes its mask.
void DeleteSprite(OpenGLVantrel& engine, int n);
// Records an image of w x h pixels held in a texture of tw x th.
void SetSpriteSize(SpriteRecord& r, int w, int h, int tw, int th);
// Slot n from the whole image (a font slot: nearest filter, no mipmapped texture, never a
// normal map). False, with the slot free, for an image without pixels or with a side above
// 16384.
bool CreateSpriteFromImage(OpenGLVantrel& engine, int n, const ImageBuffer& image,
                           bool normalMap);
// Frees slot n and fills it from a BMP, PNG or JPEG file or "mem://" block (a name already
// resolved); colour-keyed images have their colours bled.
bool LoadSpriteImage(OpenGLVantrel& engine, int n, const char* path, int32_t colourKey,
                     bool normalMap);
// Reads a BMP, PNG or JPEG file or "mem://" block (a name already resolved) and bleeds the
// colours of a colour-keyed image. False, with the image empty, when no reader takes it.
bool ReadImageFile(ImageBuffer& image, const char* path, int32_t colourKey);
// Sets the drawing and the font colour key; returns the colour.
int32_t SetColourKeys(OpenGLVantrel& engine, int32_t colour);
// Image width and height, 0 and 0 for a free slot.
void GetSpriteImageSize(const OpenGLVantrel& engine, int n, int32_t* width, int32_t* height);
// The highest free program sprite, -1 when all are used (font slots never count).
int32_t FindFreeSpriteSlot(const OpenGLVantrel& engine);

// Commands. They take program sprites 0-65503 only; another number does nothing (the pixel
// command returns 0, the size queries give 0).
int32_t SetColourKey(int colour);
// Error 0; frees the slot; an empty path stops there; a name that does not resolve or
// does not load sets error 3.
void LoadSpriteFile(const RtString& path, int n);
// As LoadSpriteFile as a normal map, but an empty path is an error 3 like any other.
void LoadSpriteAsNormalMap(const RtString& path, int n);
// Elements 0xAABBGGRR, row by row; 1 when the sprite was made, else 0 (the slot is untouched
// when the array does not hold width * height elements).
int32_t CreateSpriteFromPixels(const RtArray<int32_t>& pixels, int n, int width, int height);
void QuerySpriteSize(int n, int32_t& width, int32_t& height);
void QuerySpriteSizeReal(double n, double& width, double& height);
int32_t FindFreeSpriteSlot();
