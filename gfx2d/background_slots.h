// Background images: eight slots of square tile textures (at most 8 x 8 tiles), drawn edge to
// edge from the top-left corner. Slot 0 is the frame background that the frame flip draws
// instead of clearing; slots 1 and 2 serve the cross-fade. Also the screen grabs into sprites.
#pragma once
#include <cstdint>

#include "core/rt_string.h"

class OpenGLVantrel;

// GL_ALPHA_BITS of the framebuffer, -1 until the first grab into a sprite asks for it. With
// alpha bits the grab copies inside GL; without them the pixels are read and the colour key
// becomes transparent. Tests may set it before the first grab.
extern int32_t FramebufferAlphaBits;

// Engine operations; slots outside 0-7 are left alone (false).
// Reads a BMP, PNG (neither colour-keyed) or JPEG file (a name already resolved) into 512-pixel
// tiles; a picture larger than 8 x 8 tiles keeps its top-left part. False, with the slot as it
// was, when the file cannot be read; an upload that fails keeps the tiles made so far.
bool LoadBackgroundSlot(OpenGLVantrel& engine, int slot, const char* path);
// The whole back buffer into square tiles of the smallest power of two from 128 that covers the
// window (or of the largest texture side), reusing tiles of the right size.
void CaptureScreenToBackground(OpenGLVantrel& engine, int slot);
// Draws the slot opaque at the 2D origin, one pixel per texel, then restores the 2D filter and
// alpha test, with blending off and draw alpha 1.
void DrawBackgroundSlot(OpenGLVantrel& engine, int slot);
// Deletes the slot's tile textures and empties it.
void FreeBackgroundSlot(OpenGLVantrel& engine, int slot);
// Every sprite 0-65535 and every background slot freed: the display teardown, through the
// shell's hook.
void FreeAllImages(OpenGLVantrel& engine);
// The logical rectangle of the screen into the sprite (frame size and alpha mask dropped), its
// texture reused when the size fits; a width or height of 0 or less frees the sprite. A number
// outside the sprite table, or a side too large for a texture, changes nothing. Returns 1.
int32_t CaptureScreenToSprite(OpenGLVantrel& engine, int sprite, int x, int y, int w, int h);

// Commands.
void UseScreenAsBackground();
// Error 0, then the picture as frame background, drawn at once; a name that does not resolve
// or load sets error 3 and leaves frames cleared to black.
void LoadBackgroundImage(const RtString& name);
// Cross-fades from the screen as drawn so far to the picture over ms milliseconds of frame
// flips, which then stays as frame background. Error 3 as LoadBackgroundImage for a name that
// does not resolve; a picture that does not load fades to black.
void FadeToBackgroundImage(const RtString& name, int ms);
// Test seam: the frame flip of the cross-fade in place of showscreen; null restores showscreen.
using FrameFlipFn = void (*)();
void SetFadeFrameFlip(FrameFlipFn flip);
int32_t CaptureScreenToSprite(int sprite, int x, int y, int w, int h);
