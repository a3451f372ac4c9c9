// The display engine: the main window, its OpenGL context, the display modes, the viewport
// and the frame pacing, and the 2D state it carries for the 2D library.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/grow_array.h"
#include "platform/gl.h"
#include "platform/window.h"
#include "shell/display_types.h"
#include "shell/frame.h"

class Vantrel3D;

class OpenGLVantrel {
 public:
  OpenGLVantrel();
  virtual ~OpenGLVantrel();
  OpenGLVantrel(const OpenGLVantrel&) = delete;
  OpenGLVantrel& operator=(const OpenGLVantrel&) = delete;

  // Makes the window (hidden) and the GL context; a second call for a new window keeps the
  // context. The full-screen flag is not used.
  bool CreateWindowAndContext(plat::Hinstance instance, int width, int height, int colourBits,
                              int framesPerSecond, int multisample, bool fullScreen);
  // Frees sprites and background images (the 2D library's freeAllImages hook), leaves full
  // screen, releases the context and destroys the window; the context itself stays. Returns 0.
  int DestroyDisplay();

  bool SetDisplayMode(int width, int height, int colourBits, bool fullScreen);
  bool EnterFullscreen();
  bool EnterWindowedMode();
  bool HideWindow();
  void SetScreenSize(int width, int height);
  // Logical coordinates; a width or height of 0 or less means the whole screen (or target).
  void SetViewport(int x, int y, int width, int height);
  void Reset2DState();

  void SetFrameRate(int framesPerSecond);
  bool PumpMessages(MessageHook hook);
  bool PresentFrame(MessageHook hook);

  // The logical screen: the drawing area, turned a quarter for orientations 1 and 3.
  void LogicalSize(int* width, int* height) const;
  // Window pixels and logical screen coordinates for the orientation.
  void WindowToLogical(int x, int y, int* outX, int* outY) const;
  void LogicalToWindow(int x, int y, int* outX, int* outY) const;
  void LogicalToWindowDelta(int dx, int dy, int* outX, int* outY) const;
  void WindowToLogicalDelta(int dx, int dy, int* outX, int* outY) const;

  // 2D: text vertices, last texture binding, glyphs, sprites, drawing state.
  GrowArray<TextVertex> textVertices{128, 512};
  int32_t lastSpriteA = 0;
  int32_t lastSpriteB = 0;
  int32_t lastMipmapped = 0;
  GlyphMetrics glyphMetrics[kFontSlots][256];
  std::unique_ptr<SpriteRecord[]> sprites;  // kSpriteTableSize records
  float drawAlpha = 0.0f;
  float alphaTestThreshold = 0.0f;
  // Shell: what the frame flip clears, and whether BGRA textures are taken.
  uint8_t clearColourEachFrame = 1;
  uint8_t clearDepthNextFrame = 1;
  uint8_t bgraSupported = 0;
  // 2D: render targets, alpha masks, background images, filter.
  RenderTarget renderTargets[kRenderTargets];
  int32_t currentRenderTarget = -1;
  std::unique_ptr<uint8_t[]> alphaMasks[kSpriteTableSize];  // null: none built
  BackgroundSlot backgrounds[kBackgroundSlots];
  uint8_t linearFilter = 1;
  // Shell: window, drawing area, display mode, viewport.
  plat::Hwnd window = 0;
  int32_t screenWidth = 0;
  int32_t screenHeight = 0;
  int32_t colourBits = 0;
  uint8_t fullScreenActive = 0;
  int32_t multisampleSamples = 0;
  int32_t viewportX = 0;
  int32_t viewportY = 0;
  int32_t viewportWidth = 0;
  int32_t viewportHeight = 0;
  int32_t orientation = 0;  // 0 upright, 1-3 quarter turns
  // 2D: colour keys.
  int32_t spriteColourKey = 0x8000FF;
  int32_t fontColourKey = 0;
  // 3D: set when the 3D engine registers itself.
  Vantrel3D* engine3D = nullptr;
  // Shell: frame pacing, module and context.
  double nextFrameTime = 0.0;
  double framePeriod = 0.0;
  plat::Hinstance instance = 0;
  plat::Hglrc context = 0;

 private:
  plat::Hwnd MakeWindow(int width, int height);
  // Caption, system menu and minimise box, centred in the work area, shown.
  void PlaceWindowed();
  void GiveSoftwareWarning(int format);
  bool unlimitedRate_ = false;  // the last frame rate asked for was 0 or less
};

// The display engine made by the start-up; null before it and after the shutdown. It points at
// the engine MakeDisplayEngine keeps in its owner (tests may point it at one of their own).
extern OpenGLVantrel* DisplayEngine;
// The 3D engine, through which every 3D command reaches it: the one MakeEngine3D keeps in its
// owner (tests may point it at one of their own).
extern Vantrel3D* Engine3DPointer;

// A new display engine, held by the shell's owner, which DisplayEngine then points at; one
// held before is deleted first.
OpenGLVantrel& MakeDisplayEngine();
// Deletes the held display engine (sprites, backgrounds, window, context); DisplayEngine null.
void DeleteDisplayEngine();
// The 3D engine made for the display through g_shellHooks.createEngine3D, held together with
// the hook's deleteEngine3D of that moment, which frees it; nothing without the hook.
void MakeEngine3D(OpenGLVantrel& display);
// Frees the held 3D engine through its deleter (while the GL context exists); Engine3DPointer
// null.
void DeleteEngine3D();

// A multisampled pixel format of at least `samples` samples, halving the count until the
// driver has one; 0 when it has none or lacks the extension.
int FindMultisamplePixelFormat(plat::Hdc dc, const plat::PixelFormatDescriptor* pfd, int samples);
// The name as a whole word of the window-system extension string, else of the GL one.
bool IsExtensionSupported(const char* name);

// The program's command: records the mode reached in ProjectSettings.
void SetScreenMode(int width, int height, int fullScreen);

// Placements of the visible windows, kept while the display runs full screen.
struct SavedWindowPlacementsData {
  plat::Hwnd handles[256];
  plat::WindowPlacement placements[256];
  int32_t count;
};
extern SavedWindowPlacementsData SavedWindowPlacements;
void SaveWindowPlacements();
void RestoreWindowPlacements();
void RestoreWindowPlacementsTwice();

// Process-wide state of the display code back to its start (tests).
void ResetDisplayState();
