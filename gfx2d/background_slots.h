// Background images: slots of square tile textures, drawn edge to edge behind the frame.
#pragma once

class OpenGLVantrel;

// Deletes the slot's tile textures and empties it; slots outside 0-7 are left alone.
void FreeBackgroundSlot(OpenGLVantrel& engine, int slot);
