// Display modes, the viewport, the 2D state reset and the orientation mappings.
#include <GL/gl.h>

#include <cmath>
#include <cstring>

#include "files/error_log.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "shell/display_engine.h"
#include "shell/gl_state.h"
#include "shell/hooks.h"
#include "shell/input_devices.h"
#include "shell/settings.h"
#include "shell/sound.h"

int32_t CurrentFont = 0;
SavedWindowPlacementsData SavedWindowPlacements = {};

// A width, height or depth of 0 keeps the current value. For example, SetDisplayMode(0, 600, 0,
// false) keeps the width and depth, sets the height to 600 and switches to windowed mode. The
// result is whatever that switch returns.
bool OpenGLVantrel::SetDisplayMode(int width, int height, int bits, bool fullScreen) {
  if (width) screenWidth = width;
  if (height) screenHeight = height;
  if (bits) colourBits = bits;
  return fullScreen ? EnterFullscreen() : EnterWindowedMode();
}

bool OpenGLVantrel::EnterFullscreen() {
  plat::DisplayMode mode;
  mode.fields = plat::DM_PELSWIDTH | plat::DM_PELSHEIGHT;
  mode.width = screenWidth;
  mode.height = screenHeight;
  // The depth is requested only when one is set and it differs from the desktop's. A depth of 0,
  // or the desktop's own depth, leaves the mode's depth field unset.
  if (colourBits != 0 && colourBits != plat::GetDesktopColourBits()) {
    mode.fields |= plat::DM_BITSPERPEL;
    mode.bitsPerPixel = colourBits;
  }
  // If the mode with a depth is refused, a second attempt asks for the size alone. If that also
  // fails, the engine beeps, logs, falls back to windowed mode and returns false.
  if (plat::ChangeDisplaySettings(&mode, plat::CDS_FULLSCREEN) != plat::DISP_CHANGE_SUCCESSFUL) {
    mode.fields = plat::DM_PELSWIDTH | plat::DM_PELSHEIGHT;
    if (plat::ChangeDisplaySettings(&mode, plat::CDS_FULLSCREEN) != plat::DISP_CHANGE_SUCCESSFUL) {
      plat::MessageBeep(plat::MB_ICONWARNING);
      AppendErrorLog("No Fullscreen Mode available\n");
      EnterWindowedMode();
      return false;
    }
  }
  // The title is read from the old window, which is destroyed only after the new window exists.
  plat::Hwnd oldWindow = window;
  char title[512];
  plat::GetWindowText(oldWindow, title, sizeof title);
  // The unlimited rate stays unlimited; any other rate is the one the period gives.
  int fps = 0;
  // Without the flag, the 2 ms period set for an unlimited rate would read back as 500 fps. A
  // 16.67 ms period gives lround(59.99) = 60.
  if (!unlimitedRate_ && framePeriod > 0) fps = int(std::lround(1000.0 / framePeriod));
  if (!CreateWindowAndContext(instance, screenWidth, screenHeight, colourBits, fps,
                              multisampleSamples, false))
    return false;
  plat::SetWindowText(window, title);
  plat::DestroyWindow(oldWindow);
  SetViewport(0, 0, 0, 0);
  plat::SetWindowLong(window, plat::GWL_STYLE, plat::WS_POPUP | plat::WS_MAXIMIZE);
  plat::ShowWindow(window, plat::SW_RESTORE);
  plat::UpdateWindow(window);
  plat::SetForegroundWindow(window);
  plat::SetFocus(window);
  plat::SetWindowPos(window, plat::HWND_TOPMOST, 0, 0, screenWidth, screenHeight, 0);
  // This is set only on success. EnterWindowedMode and HideWindow read it to decide whether the
  // desktop mode must be put back.
  fullScreenActive = 1;
  return true;
}

bool OpenGLVantrel::EnterWindowedMode() {
  // Leaving full screen restores the desktop mode first, then the placements held in
  // SavedWindowPlacements.
  if (fullScreenActive) {
    plat::ChangeDisplaySettings(nullptr, 0);
    RestoreWindowPlacementsTwice();
  }
  if (window) PlaceWindowed();
  SetViewport(0, 0, 0, 0);
  fullScreenActive = 0;
  return true;
}

void OpenGLVantrel::PlaceWindowed() {
  plat::SetWindowLong(window, plat::GWL_EXSTYLE, 0);
  plat::SetWindowLong(window, plat::GWL_STYLE,
                      plat::WS_CAPTION | plat::WS_SYSMENU | plat::WS_MINIMIZEBOX);
  plat::UpdateWindow(window);
  plat::Rect work;
  if (!plat::GetMonitorWorkArea(window, &work)) plat::GetWorkArea(&work);
  // The outer size is the drawing area plus six borders each way, and the caption vertically. The
  // offsets use the drawing-area size against the work area's extent: a 1920x1040 work area and an
  // 800x600 screen give dx 560 and dy 220.
  plat::Rect outer{0, 0, screenWidth + 6 * plat::GetSystemMetrics(plat::SM_CXBORDER),
                   plat::GetSystemMetrics(plat::SM_CYCAPTION) + screenHeight +
                       6 * plat::GetSystemMetrics(plat::SM_CYBORDER)};
  int dx = (work.right - work.left - screenWidth) / 2;
  int dy = (work.bottom - work.top - screenHeight) / 2;
  plat::SetWindowPos(window, plat::HWND_NOTOPMOST, outer.left + dx, outer.top + dy,
                     outer.right - outer.left, outer.bottom - outer.top, plat::SWP_SHOWWINDOW);
  plat::ShowWindow(window, plat::SW_SHOWNORMAL);
  plat::InvalidateRect(0);
  plat::UpdateWindow(window);
  plat::BringWindowToTop(window);
}

bool OpenGLVantrel::HideWindow() {
  // Only the display mode is restored here, not the saved placements. The new style drops the
  // caption and system menu.
  if (fullScreenActive) plat::ChangeDisplaySettings(nullptr, 0);
  plat::SetWindowLong(window, plat::GWL_EXSTYLE, 0);
  plat::SetWindowLong(window, plat::GWL_STYLE, plat::WS_CLIPSIBLINGS | plat::WS_CLIPCHILDREN);
  plat::ShowWindow(window, plat::SW_HIDE);
  plat::UpdateWindow(window);
  fullScreenActive = 0;
  PumpMessages(nullptr);
  return true;
}

// Only the stored size changes; the display mode and the window stay as they are.
void OpenGLVantrel::SetScreenSize(int width, int height) {
  screenHeight = height;
  screenWidth = width;
  SetViewport(0, 0, 0, 0);
}

void OpenGLVantrel::SetViewport(int x, int y, int width, int height) {
  // A render target counts only when currentRenderTarget is 0-31; -1 or any other value draws to
  // the screen.
  const RenderTarget* target = currentRenderTarget >= 0 && currentRenderTarget < kRenderTargets
                                   ? &renderTargets[currentRenderTarget]
                                   : nullptr;
  // A width or height of 0 or less makes the viewport the whole target or logical screen, starting
  // at 0,0.
  if (width <= 0 || height <= 0) {
    x = 0;
    y = 0;
    if (target) {
      width = target->width;
      height = target->height;
    } else {
      LogicalSize(&width, &height);
    }
  }
  if (target) {
    int imageHeight = 0;
    if (sprites && target->sprite >= 0 && target->sprite < kSpriteTableSize)
      imageHeight = sprites[target->sprite].imageHeight;
    // GL counts rows from the bottom, so y is flipped against the target sprite's image height. A
    // 256-high image with y 10 and height 100 gives a GL y of 146. Without a valid sprite, the
    // height used is 0.
    glViewport(x, imageHeight - height - y, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, width, height, 0, -1, 1);
  } else {
    // The projection is loaded as a quarter-turn matrix (column-major) for the orientation, and
    // glOrtho multiplies onto it. The viewport rectangle is turned the same way into window
    // pixels.
    GLfloat m[16] = {0};
    m[10] = m[15] = 1.0f;
    const int W = screenWidth, H = screenHeight;
    int wx = x, wy = y, ww = width, wh = height;
    switch (orientation) {
      case 1:
        m[1] = -1.0f;
        m[4] = 1.0f;
        // On an 800x600 window, a full 600x800 logical viewport gives wx = 800 - 0 - 800 = 0, wy 0
        // and a size of 800x600.
        wx = W - y - height;
        wy = x;
        ww = height;
        wh = width;
        break;
      case 2:
        m[0] = -1.0f;
        m[5] = -1.0f;
        // On an 800x600 window, x 10, y 20, 100x50 gives wx 690 and wy 530, so the call is
        // glViewport(690, 600 - 50 - 530 = 20, 100, 50).
        wx = W - x - width;
        wy = H - y - height;
        break;
      case 3:
        m[1] = 1.0f;
        m[4] = -1.0f;
        wx = y;
        wy = H - x - width;
        ww = height;
        wh = width;
        break;
      default:
        m[0] = m[5] = 1.0f;
        break;
    }
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(m);
    glViewport(wx, H - wh - wy, ww, wh);
    glOrtho(0, width, height, 0, -1, 1);
  }
  // These fields hold the logical values after the defaults above, not window pixels.
  viewportX = x;
  viewportY = y;
  viewportWidth = width;
  viewportHeight = height;
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

void OpenGLVantrel::Reset2DState() {
  SetViewport(0, 0, 0, 0);
  // The cache is emptied first, so the switches below are not judged against on/off values from
  // before the reset.
  ForgetGlStateCache();
  SwitchGlState(kCacheDepthTest, false);
  SwitchGlState(kCacheCullFace, false);
  glFrontFace(GL_CCW);
  SwitchGlState(kCacheAlphaTest, true);
  // Fragments with alpha 0.05 or less are dropped. The same threshold is kept in
  // alphaTestThreshold.
  glAlphaFunc(GL_GREATER, 0.05f);
  alphaTestThreshold = 0.05f;
  glColor4f(1, 1, 1, 1);
  SwitchGlState(kCacheFog, false);
  SwitchGlState(kCacheLineSmooth, false);
  SwitchGlState(kCachePointSmooth, false);
  SwitchGlState(kCacheStencilTest, false);
  SwitchGlState(kCacheNormalize, false);
  SwitchGlState(kCacheLighting, false);
  glShadeModel(GL_FLAT);
  SwitchGlState(kCacheColourMaterial, false);
  SwitchGlState(kCacheDither, false);
  SwitchGlState(kCachePolygonSmooth, false);
  SwitchGlState(kCachePolygonOffsetPoint, false);
  SwitchGlState(kCacheAutoNormal, false);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_FASTEST);
  glHint(GL_POLYGON_SMOOTH_HINT, GL_FASTEST);
  linearFilter = 1;
  if (g_shellHooks.bindSpriteTextures) g_shellHooks.bindSpriteTextures(*this, -1, -1, false, nullptr);
  SwitchGlState(kCacheBlend, false);
  drawAlpha = 1.0f;
  glColor4f(1, 1, 1, 1);
}

// An 800x600 drawing area reads as 600x800 in orientations 1 and 3.
void OpenGLVantrel::LogicalSize(int* width, int* height) const {
  const bool turned = orientation == 1 || orientation == 3;
  *width = turned ? screenHeight : screenWidth;
  *height = turned ? screenWidth : screenHeight;
}

// This is the inverse of LogicalToWindow; the -1 keeps coordinates within 0 to size-1. In
// orientation 1 with W 800, window (799, 0) maps to logical (0, 0). Either output pointer may be
// null.
void OpenGLVantrel::WindowToLogical(int x, int y, int* outX, int* outY) const {
  const int W = screenWidth, H = screenHeight;
  int lx = x, ly = y;
  switch (orientation) {
    case 1: lx = y; ly = W - 1 - x; break;
    case 2: lx = W - 1 - x; ly = H - 1 - y; break;
    case 3: lx = H - 1 - y; ly = x; break;
    default: break;
  }
  if (outX) *outX = lx;
  if (outY) *outY = ly;
}

void OpenGLVantrel::LogicalToWindow(int x, int y, int* outX, int* outY) const {
  const int W = screenWidth, H = screenHeight;
  int wx = x, wy = y;
  switch (orientation) {
    case 1: wx = W - 1 - y; wy = x; break;
    case 2: wx = W - 1 - x; wy = H - 1 - y; break;
    case 3: wx = y; wy = H - 1 - x; break;
    default: break;
  }
  if (outX) *outX = wx;
  if (outY) *outY = wy;
}

// Deltas turn like points but without the size offsets: in orientation 1, (5, 2) becomes (-2, 5).
void OpenGLVantrel::LogicalToWindowDelta(int dx, int dy, int* outX, int* outY) const {
  int wx = dx, wy = dy;
  switch (orientation) {
    case 1: wx = -dy; wy = dx; break;
    case 2: wx = -dx; wy = -dy; break;
    case 3: wx = dy; wy = -dx; break;
    default: break;
  }
  if (outX) *outX = wx;
  if (outY) *outY = wy;
}

// This is the inverse of LogicalToWindowDelta: in orientation 1, (-2, 5) comes back as (5, 2).
void OpenGLVantrel::WindowToLogicalDelta(int dx, int dy, int* outX, int* outY) const {
  int lx = dx, ly = dy;
  switch (orientation) {
    case 1: lx = dy; ly = -dx; break;
    case 2: lx = -dx; ly = -dy; break;
    case 3: lx = -dy; ly = dx; break;
    default: break;
  }
  if (outX) *outX = lx;
  if (outY) *outY = ly;
}

void SetScreenMode(int width, int height, int fullScreen) {
  // The request is stored first, so the settings hold it even when no display engine exists.
  ProjectSettings.fullScreen = fullScreen;
  ProjectSettings.windowHeight = height;
  ProjectSettings.windowWidth = width;
  if (!DisplayEngine) return;
  DisplayEngine->SetDisplayMode(width, height, 0, fullScreen != 0);
  // What was reached, which is not what was asked for when full screen is not available or a
  // size of 0 kept the old one.
  ProjectSettings.fullScreen = DisplayEngine->fullScreenActive;
  ProjectSettings.windowWidth = DisplayEngine->screenWidth;
  ProjectSettings.windowHeight = DisplayEngine->screenHeight;
  // Full screen creates a new window, so the main handle, input and sound are pointed at the
  // current one.
  MainWindowHandle = DisplayEngine->window;
  if (InputDevices* input = InputDevicesPointer) {
    input->window = DisplayEngine->window;
    input->ApplyMouseMode(input->pointerShown != 0, false);
  }
  if (SoundDevicePointer) SoundDevicePointer->SetWindow(DisplayEngine->window);
  for (int i = 0; i < 5; ++i) showscreen();
}

void SaveWindowPlacements() {
  // Only visible top-level windows whose placement can be read are kept, up to 256. Enumeration
  // continues past that but stores nothing more.
  SavedWindowPlacements.count = 0;
  plat::EnumWindows(
      [](plat::Hwnd h, void*) {
        SavedWindowPlacementsData& s = SavedWindowPlacements;
        if (s.count < 256 && plat::IsWindowVisible(h)) {
          plat::WindowPlacement& p = s.placements[s.count];
          p.length = sizeof(plat::WindowPlacement);
          if (plat::GetWindowPlacement(h, &p)) {
            s.handles[s.count] = h;
            ++s.count;
          }
        }
        return true;
      },
      nullptr);
}

void RestoreWindowPlacements() {
  // Each handle is checked first, since a saved window may have closed.
  for (int i = 0; i < SavedWindowPlacements.count; ++i)
    if (plat::IsWindow(SavedWindowPlacements.handles[i]))
      plat::SetWindowPlacement(SavedWindowPlacements.handles[i],
                               &SavedWindowPlacements.placements[i]);
}

void RestoreWindowPlacementsTwice() {
  RestoreWindowPlacements();
  // The second pass is for windows that the desktop moved back late; with nothing saved
  // there is nothing to wait for.
  if (SavedWindowPlacements.count == 0) return;
  plat::Sleep(500);
  RestoreWindowPlacements();
}
