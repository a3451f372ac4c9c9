// Joins the 2D graphics library to the shell.
#pragma once

// Fills the shell's hooks (shell/hooks.h) with the 2D operations: freeing sprites when the
// display goes, the texture binding of the 2D state reset, the clear colour, the fonts of the
// start-up, the text of the line editor, the frame background drawn by the frame flip, and the
// render targets that the flip ends and the display engine's destructor releases. What the 2D
// commands need of the 3D engine they reach through the same table.
void RegisterGfx2D();
