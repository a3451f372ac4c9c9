// The pixels behind the sprite store: a sprite's image read back from its texture, int arrays
// of pixels (0xAABBGGRR, top row first), and images saved as PNG, JPEG or BMP by file name.
#pragma once
#include <cstdint>

#include "core/rt_array.h"
#include "core/rt_string.h"
#include "gfx2d/image_buffer.h"

class OpenGLVantrel;

// Engine operations; sprite numbers outside the table fail.
// The sprite's image as its texture holds it now, top row first: read through a framebuffer
// on the texture, else from the texture itself. False for a free sprite (image untouched).
bool ReadSpriteImage(OpenGLVantrel& engine, int n, ImageBuffer& image);
// By the end of the name: ".png" (any case, after at least one character) as PNG, "jpg" (any
// case) as JPEG, anything else as a 24-bit BMP.
bool WriteImageFile(const char* path, const ImageBuffer& image);
bool SaveSpriteImage(OpenGLVantrel& engine, int n, const char* path);
// The whole screen through the highest free program sprite, which is freed again; false when
// every sprite is in use or the file is not written.
bool SaveScreenImage(OpenGLVantrel& engine, const char* path);

// Commands.
// 1 with the array made of exactly width x height pixels, 0 for a free sprite or a failed read
// (the array untouched).
int32_t ReadSpritePixels(RtArray<int32_t>& pixels, int n);
// The picture of a file (resolved through the data resolver; colour-keyed pictures bled) into
// the array. A name that does not resolve sets error 3; a file that cannot be read returns 0
// with the outputs untouched and no error.
int32_t LoadImagePixels(const RtString& path, int32_t& width, int32_t& height,
                        RtArray<int32_t>& pixels);
// 0 for a free sprite or a number outside the table.
uint32_t QuerySpriteTextureName(int n);
// Error 0; error 3 when the file is not written. The path is taken as it stands.
void SaveScreenToFile(const RtString& path);
void SaveSpriteToFile(const RtString& path, int n);
