// Joins the 2D graphics library to the shell.
#pragma once

// Fills the shell's hooks with the 2D operations: freeing sprites when the display goes, the
// texture binding of the 2D state reset, the clear colour, the fonts of the start-up and the
// text of the line editor.
void RegisterGfx2D();

// Operations of the 3D engine that 2D commands call; a null entry skips the step.
struct Gfx2DHooks {
  // Ends a pending stencil-shadow pass (before the viewport or orientation changes).
  void (*finishShadowPass)() = nullptr;
};
extern Gfx2DHooks g_gfx2dHooks;
