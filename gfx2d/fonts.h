// Fonts: 32 slots, each a picture of 16 character cells to a row held as sprite 65504 + slot,
// with the glyph metrics of its 256 codes for proportional text; the built-in font; the font
// commands. CurrentFont (shell/display_types.h) names the slot of the text commands.
#pragma once
#include <cstdint>

#include "core/rt_string.h"
#include "gfx2d/image_buffer.h"

class OpenGLVantrel;

// Glyphs of the built-in font for the codes 32 to 127: 5 columns by 6 rows, bit
// (row * 5 + column) set where the glyph has a pixel, row 0 at the top.
extern const uint32_t BuiltinGlyphTable[96];

// The built-in font picture: 128 x 64 pixels of 8 x 8 cells (codes 0-31 empty); each glyph at
// offset (1, 1) of its cell, white with a one-pixel dark outline.
bool BuildBuiltinFontImage(ImageBuffer& image);

// Cells of a font picture of w x h pixels: 16 columns; 16 rows (256 codes) when w < h, else
// 8 rows (128 codes).
struct FontCells {
  int width, height, rows, count;
};
FontCells FontCellsOf(int w, int h);

// Whether the slot is 0-31 and the engine has its sprite table.
bool FontSlotInTable(const OpenGLVantrel& engine, int slot);

// Engine operations. Slots outside 0-31 touch nothing (false, 0 and 0).
// Reads a BMP, else a PNG picture (a name already resolved) with the font colour key, measures
// the glyphs and makes the picture the slot's sprite. A picture that cannot be read frees the
// slot's sprite and leaves the metrics.
bool LoadFont(OpenGLVantrel& engine, int slot, const char* path);
// The built-in picture and fixed 8-pixel metrics into the slot.
void InstallBuiltinFont(OpenGLVantrel& engine, int slot);
void GetFontCellSize(const OpenGLVantrel& engine, int slot, int32_t* width, int32_t* height);
// The highest slot whose picture is narrower than 16 pixels, -1 when there is none.
int32_t FindFreeFontSlot(const OpenGLVantrel& engine);

// Commands.
// Slot 0-31 becomes current; any other value sets error 7.
void SelectFont(int slot);
// Error 0. An empty name frees the slot's picture. Otherwise the slot becomes current (error 7
// and no change for a slot outside 0-31), the name is resolved and the picture loaded into the
// current slot; a name not found or a picture not loaded sets error 3 and puts the built-in
// font there.
void LoadFontFile(const RtString& name, int slot);
void QueryFontCellSize(int32_t& width, int32_t& height);
void QueryFontCellSizeReal(double& width, double& height);
int32_t FindFreeFontSlot();
