// Joins the 3D engine to the shell.
#pragma once

// Fills the shell's hooks: the engine made with the display engine and deleted at shutdown, the
// end of a pending stencil-shadow pass, and at every frame flip the fixed-function pipeline and
// the plain (not mipmapped) 3D textures.
void RegisterGfx3D();
