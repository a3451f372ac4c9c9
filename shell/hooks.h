// What the shell (and the 2D library on it) calls of the libraries above: the 2D graphics
// (RegisterGfx2D), the 3D engine (RegisterGfx3D), the networking (set by WireLibraries itself)
// and the program (RegisterSpeedtest). WireLibraries in speedtest/ runs every registration
// before WinMain; a null entry skips its step, and the log lines that belong to it.
#pragma once
#include <cstdint>

#include "core/rt_string.h"

class OpenGLVantrel;
class Vantrel3D;
struct RenderTarget;

struct ShellHooks {
  // 2D graphics.
  void (*setClearColour)(int colour) = nullptr;
  void (*installBuiltinFont)(OpenGLVantrel& engine, int slot) = nullptr;
  void (*loadFontFile)(const RtString& name, int slot) = nullptr;
  void (*selectFont)(int slot) = nullptr;
  // The line editor's text, in the current font.
  void (*drawText2D)(const RtString& text, double x, double y, int proportional) = nullptr;
  // The display teardown's freeing of every sprite and background image.
  void (*freeAllImages)(OpenGLVantrel& engine) = nullptr;
  void (*drawBackgroundSlot)(OpenGLVantrel& engine, int slot) = nullptr;
  void (*endRenderTarget)(OpenGLVantrel& engine) = nullptr;
  void (*destroyRenderTarget)(OpenGLVantrel& engine, RenderTarget& target) = nullptr;
  void (*bindSpriteTextures)(OpenGLVantrel& engine, int spriteA, int spriteB, bool mipmapped,
                             const uint32_t* textures) = nullptr;
  // 2D graphics for the line editor: the screen copied into a background slot and that slot
  // freed; text drawn with a font slot (fixed width unless proportional, at depth z).
  void (*captureScreenToBackground)(OpenGLVantrel& engine, int slot) = nullptr;
  void (*freeBackgroundSlot)(OpenGLVantrel& engine, int slot) = nullptr;
  void (*drawTextStrip)(OpenGLVantrel& engine, int fontSlot, const char* text, float x, float y,
                        float z, int proportional) = nullptr;

  // 3D engine: made with the display engine (it registers itself there), deleted while the
  // GL context still exists.
  Vantrel3D* (*createEngine3D)(OpenGLVantrel& engine) = nullptr;
  void (*deleteEngine3D)(Vantrel3D* engine) = nullptr;
  // 3D engine: a pending stencil-shadow pass finished (off) or started (on); the frame flip and
  // the 2D viewport and orientation commands finish it. Then, once per frame flip, the
  // fixed-function pipeline (slot -1) and the plain textures (0) for what follows.
  void (*setShadowPass)(Vantrel3D* engine, bool on) = nullptr;
  void (*useShader)(Vantrel3D* engine, int slot) = nullptr;
  void (*selectMipmappedTextures)(int flag) = nullptr;

  // Networking: the session made at start-up; its teardown at shutdown (leave messages,
  // worker stop, sockets, and the socket-layer releases that follow it).
  void (*createNetSession)() = nullptr;
  void (*teardownNetSession)() = nullptr;

  // The program: its generated settings routine, run by WinMain before the start-up, and its
  // main routine, run after it.
  void (*applyProjectSettings)() = nullptr;
  void (*runMainProgram)() = nullptr;
};
extern ShellHooks g_shellHooks;
