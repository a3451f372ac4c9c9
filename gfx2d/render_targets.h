// Render targets: drawing into a sprite instead of the screen. A target is an EXT framebuffer
// object whose colour buffer is the sprite's texture, with a depth renderbuffer. Without
// framebuffer objects, a target is drawn in the top-left corner of the window and copied into
// its sprite when it ends (the screen area it covers is kept in sprite 65503 meanwhile).
// The framebuffer entry points are those of the GL state layer (shell/gl_state.h).
#pragma once
#include <cstdint>

#include "shell/display_types.h"

class OpenGLVantrel;

// The program's orientation while a copied target is current (the orientation is then 0).
extern int32_t SavedOrientation;

// The sprite that keeps the screen area under a copied target.
inline constexpr int kTargetBackupSprite = 65503;

// Low-level operations on one record. The record {0, 0, -1, 0, 0, x} is empty.
// Binds t's framebuffer, remembering the binding that was current; false when t is already
// bound (logged) or without framebuffer objects.
bool BindRenderTarget(RenderTarget& t);
// Restores the binding saved by the bind; true when t was bound.
bool UnbindRenderTarget(RenderTarget& t);
// Releases t, then makes a w x h framebuffer on the texture (with a 24-bit depth renderbuffer,
// else 32, else 16, when asked); t is left unbound. False, with t reset, on any failure.
bool InitRenderTarget(RenderTarget& t, int w, int h, uint32_t texture, bool depth);
// Unbinds t, deletes its framebuffer and renderbuffer, and resets it (sprite -1).
void DestroyRenderTarget(RenderTarget& t);
// The current framebuffer binding, and the name attached as colour buffer 0 to it; 0 without
// framebuffer objects.
int32_t QueryFramebufferBinding();
int32_t QueryColorAttachmentName();

// Engine operations.
// The current target's record, or null while drawing goes to the screen.
const RenderTarget* CurrentRenderTarget(const OpenGLVantrel& engine);
RenderTarget* CurrentRenderTarget(OpenGLVantrel& engine);
// Target n (0-31) draws into the sprite from now on: the sprite becomes a transparent w x h
// image in a power-of-two texture of side 16 or more (a side below 1 gives an image side of
// 0). False for a target or sprite number outside its table, a side above what a texture
// holds, or when the framebuffer cannot be made.
bool CreateRenderTarget(OpenGLVantrel& engine, int n, int sprite, int w, int h);
// Ends the current target, then makes target n current (n above 31: the screen stays current).
// A target whose sprite is outside the table is refused, and so is a copied one whose sprite
// holds no image.
void BeginRenderTarget(OpenGLVantrel& engine, int n);
// Ends the current target; the screen becomes current with the whole-screen viewport.
void EndRenderTarget(OpenGLVantrel& engine);
// True while a target is current that is drawn in the window and copied at its end.
bool RenderTargetIsCopied(const OpenGLVantrel& engine);

// Commands.
// A failed creation frees the sprite.
void CreateRenderTarget(int n, int sprite, int w, int h);
// n >= 0 begins target n, a negative n ends the current one.
void UseRenderTarget(int n);
