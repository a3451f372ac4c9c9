#include "gfx2d/background_slots.h"

#include <GL/gl.h>

#include <cstring>

#include "shell/display_engine.h"

void FreeBackgroundSlot(OpenGLVantrel& engine, int slot) {
  if (slot < 0 || slot >= kBackgroundSlots) return;
  BackgroundSlot& s = engine.backgrounds[slot];
  const int columns = s.columns > 8 ? 8 : s.columns, rows = s.rows > 8 ? 8 : s.rows;
  for (int c = 0; c < columns; ++c)
    for (int r = 0; r < rows; ++r) {
      const GLuint tile = s.tiles[c * 8 + r];
      if (tile) glDeleteTextures(1, &tile);
    }
  std::memset(&s, 0, sizeof s);
}
