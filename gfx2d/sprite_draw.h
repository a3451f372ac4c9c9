// Drawing sprites of the sprite store in the logical 2D coordinates (origin top-left, y down):
// unscaled, stretched, zoomed about the centre, turned with a zoom, and single animation
// frames of a sheet of equal frames in the same ways. Angles are degrees; a positive angle
// turns the picture counter-clockwise on the screen. The current colour, blending and the
// alpha test apply as they stand.
#pragma once
#include <cstdint>

#include "core/rt_string.h"
#include "shell/display_types.h"

class OpenGLVantrel;

// Texture rectangle of frame f of a sprite: frames are counted row by row from the image's
// top-left corner; s0/s1 are the left and right edges, t0 the bottom and t1 the top edge.
// False when the frame size is 0 in either direction.
struct FrameRect {
  float s0, s1, t0, t1;
};
bool SpriteFrameRect(const SpriteRecord& sprite, int f, FrameRect* rect);

// Engine operations. Sprite numbers outside the table (0-65536) draw nothing.
void DrawSprite(OpenGLVantrel& engine, int n, int x, int y);
void DrawSpriteStretched(OpenGLVantrel& engine, int n, int x, int y, int w, int h);
void DrawSpriteRotoZoom(OpenGLVantrel& engine, int n, int x, int y, float angle, float zoom);
void SetSpriteFrameSize(OpenGLVantrel& engine, int n, int16_t fw, int16_t fh);
void DrawSpriteFrame(OpenGLVantrel& engine, int n, int f, int x, int y);
void DrawSpriteFrameRotoZoom(OpenGLVantrel& engine, int n, int f, int x, int y, float angle,
                             float zoom);
void DrawSpriteFrameStretched(OpenGLVantrel& engine, int n, int f, int x, int y, int w, int h);

// Commands on the display engine.
void DrawSpriteAt(int n, int x, int y);
void DrawSpriteStretched(int n, int x, int y, int w, int h);
// Stretched about the centre of the unscaled sprite.
void DrawSpriteZoomed(int n, int x, int y, double zoomX, double zoomY);
void DrawSpriteRotated(int n, int x, int y, double angle);
void DrawSpriteRotoZoom(int n, int x, int y, double angle, double zoom);
// Only for a sprite that holds an image; the size is kept as given (16 bits) and survives
// the freeing of the sprite.
void SetSpriteFrameSize(int n, int fw, int fh);
// LoadSpriteFile, then the frame size as SetSpriteFrameSize sets it.
void LoadAnimatedSprite(const RtString& path, int n, int fw, int fh);
void DrawSpriteFrame(int n, int f, int x, int y);
void DrawSpriteFrameRotoZoom(int n, int f, int x, int y, double angle, double zoom);
void DrawSpriteFrameStretched(int n, int f, int x, int y, int w, int h);
