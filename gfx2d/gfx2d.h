// Joins the 2D graphics library to the shell.
#pragma once

// Fills the shell's hooks with the 2D operations: freeing sprites when the display goes and
// the texture binding of the 2D state reset.
void RegisterGfx2D();
