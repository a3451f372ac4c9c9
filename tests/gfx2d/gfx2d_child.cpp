// A program on the runtime with the 2D library joined, for the whole-process tests. Without an
// argument it prints what the start-up left in the fonts and the clear colour, and what a frame
// flip clears; "grab" and "grab-alpha" grab a screen area into a sprite (the latter as with a
// framebuffer that has alpha bits); "targets" draws into render targets.
#include <cstdio>
#include <string>

#include "core/error_state.h"
#include "files/process_strings.h"
#include "gfx2d/fonts.h"
#include "gfx2d/background_slots.h"
#include "gfx2d/gfx2d.h"
#include "gfx2d/primitives.h"
#include "gfx2d/render_targets.h"
#include "gfx2d/sprite_readback.h"
#include "gfx2d/sprite_store.h"
#include "platform/window.h"
#include "shell/display_engine.h"
#include "shell/frame.h"
#include "shell/gl_state.h"
#include "shell/hooks.h"
#include "shell/runtime.h"
#include "shell/settings.h"
#include "shell/shell.h"

namespace {

std::string g_mode;

uint32_t PixelOf(const ImageBuffer& image, int x, int y) {
  const uint8_t* p = image.Pixel(x, y);
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void Grab() {
  OpenGLVantrel& e = *DisplayEngine;
  if (g_mode == "grab-alpha") FramebufferAlphaBits = 8;
  FillRect2D(0, 0, 64, 64, 0x8000FF);
  FillRect2D(16, 16, 16, 16, 0x00FF00);
  CaptureScreenToSprite(1, 0, 0, 64, 64);
  ImageBuffer image;
  ReadSpriteImage(e, 1, image);
  std::printf("bits=%d key=%08x green=%08x\n", FramebufferAlphaBits, PixelOf(image, 4, 4),
              PixelOf(image, 20, 20));
  std::fflush(stdout);
}

void Targets() {
  OpenGLVantrel& e = *DisplayEngine;
  CreateRenderTarget(3, 100, 300, 200);
  std::printf("fbo=%d sprite100=%dx%d\n", FramebufferObjectsFlag, e.sprites[100].imageWidth,
              e.sprites[100].imageHeight);
  // Target 5 was never made: it draws into sprite 0, a transparent 32 x 32 picture.
  RtArray<int32_t> pixels;
  pixels.AllocateExact(32 * 32, 0, 0, 0);
  CreateSpriteFromPixels(pixels, 0, 32, 32);
  FillRect2D(0, 0, 320, 240, 0xFF0000);
  UseRenderTarget(5);
  FillRect2D(4, 4, 8, 8, 0x00FF00);
  const int inTarget = ReadScreenPixel(6, 6);
  showscreen();
  ImageBuffer image;
  ReadSpriteImage(e, 0, image);
  std::printf("drawn=%06x current=%d sprite0=%08x,%08x\n", inTarget, e.currentRenderTarget,
              PixelOf(image, 6, 6), PixelOf(image, 20, 20));
  std::fflush(stdout);
}

void Settings() {
  ProjectSettings.windowWidth = 320;
  ProjectSettings.windowHeight = 240;
  ProjectSettings.framesPerSecond = 0;
  ProjectSettings.hideMouse = 1;
  GetAppName() = "Gfx2D child";
}

void Main() {
  if (g_mode == "grab" || g_mode == "grab-alpha") return Grab();
  if (g_mode == "targets") return Targets();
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

int main(int argc, char** argv) {
  if (argc > 1) g_mode = argv[1];
  RegisterShell();
  RegisterGfx2D();
  g_shellHooks.applyProjectSettings = Settings;
  g_shellHooks.runMainProgram = Main;
  return WinMain(plat::GetModuleInstance(), 0, "gfx2d_child", 1);
}
