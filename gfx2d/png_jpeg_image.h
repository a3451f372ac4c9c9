// PNG images through libpng (from files or registered "mem://" blocks) and JPEG images through
// libjpeg (files on disk only), read into ImageBuffer and written from RGBA pixels.
#pragma once
#include <cstdint>

#include "gfx2d/image_buffer.h"

// Grey (g, g, g, 255), RGB (r, g, b, 255) with colourKey (-1: none) turning matching pixels
// into (0, 0, 0, 0), RGBA as stored. Palettes and tRNS chunks are expanded, 16-bit samples cut
// to 8; grey with alpha is refused. The alpha flag ends 0 unless the image had four channels.
// On failure the image is not changed. transparent (may be null) tells whether the image can
// hold fully transparent pixels: false for a grey or RGB image the key matched nowhere, so
// that bleeding colours into such pixels has nothing to do.
bool ReadPngImage(ImageBuffer& image, const char* path, int32_t colourKey,
                  bool* transparent = nullptr);
// Grey, RGB and four-component JPEG files. "mem://" names fail. On failure the image is not
// changed; a channel count other than 1, 3 and 4 is logged.
bool ReadJpegImage(ImageBuffer& image, const char* path);

// width x height RGBA pixels, top row first, as an RGBA PNG. The file is created anew (an
// empty directory of that name goes); false for "mem://" names and when anything fails,
// the write and the close of the file included.
bool WritePngImage(const char* path, const uint8_t* pixels, int width, int height);
// The R, G and B bytes of width x height RGBA pixels as a JPEG of quality 80, with the same
// rules for the file.
bool WriteJpegImage(const char* path, const uint8_t* pixels, int width, int height);
