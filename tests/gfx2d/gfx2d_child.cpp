// A program on the runtime with the 2D library joined, for the whole-process tests: it prints
// what the start-up left in the fonts and the clear colour, and what a frame flip clears.
#include <cstdio>

#include "core/error_state.h"
#include "files/process_strings.h"
#include "gfx2d/fonts.h"
#include "gfx2d/gfx2d.h"
#include "gfx2d/primitives.h"
#include "platform/window.h"
#include "shell/display_engine.h"
#include "shell/frame.h"
#include "shell/runtime.h"
#include "shell/settings.h"

namespace {

void Settings() {
  ProjectSettings.windowWidth = 320;
  ProjectSettings.windowHeight = 240;
  ProjectSettings.framesPerSecond = 0;
  ProjectSettings.hideMouse = 1;
  GetAppName() = "Gfx2D child";
}

void Main() {
  OpenGLVantrel& e = *DisplayEngine;
  const SpriteRecord& font = e.sprites[kFirstFontSprite];
  int32_t cw = 0, ch = 0;
  QueryFontCellSize(cw, ch);
  std::printf("font=%d picture=%dx%d cell=%dx%d advance(A)=%d clear=%d\n", CurrentFont,
              font.imageWidth, font.imageHeight, cw, ch, e.glyphMetrics[0]['A'].advance,
              e.clearColourEachFrame);
  FillRect2D(0, 0, 320, 240, 0x00FF00);
  const int drawn = ReadScreenPixel(100, 100);
  showscreen();
  std::printf("drawn=%06x after flip=%06x\n", drawn, ReadScreenPixel(100, 100));
  std::fflush(stdout);
}

}  // namespace

int main() {
  RegisterGfx2D();
  SetProgramRoutines(Settings, Main);
  return WinMain(plat::GetModuleInstance(), 0, "gfx2d_child", 1);
}
