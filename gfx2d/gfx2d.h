// Joins the 2D graphics library to the shell.
#pragma once

// Fills the shell's hooks with the 2D operations: freeing sprites when the display goes, the
// texture binding of the 2D state reset, the clear colour, the fonts of the start-up, the
// text of the line editor, the frame background drawn by the frame flip, the render targets
// that the flip ends and the display engine's destructor releases, and the framebuffer-object
// entry points loaded with every window.
void RegisterGfx2D();

// Operations of the 3D engine and of the shell that 2D commands call; a null entry skips the
// step unless it says otherwise.
struct Gfx2DHooks {
  // Ends a pending stencil-shadow pass (before the viewport or orientation changes).
  void (*finishShadowPass)() = nullptr;
  // The frame flip of the cross-fade; null: showscreen.
  void (*showFrame)() = nullptr;
};
extern Gfx2DHooks g_gfx2dHooks;
