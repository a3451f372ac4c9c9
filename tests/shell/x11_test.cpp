// Full screen and back on a real X server (an 800x600 screen under xvfb-run).
#include <GL/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include "core/call_by_name.h"
#include "platform/gl.h"
#include "platform/input.h"
#include "platform/window.h"
#include "shell/display_engine.h"
#include "shell/frame.h"
#include "shell/input_commands.h"
#include "shell/input_devices.h"
#include "shell/settings.h"
#include "tests/shell/fake_clock.h"
#include "tests/shell/main_window_events.h"
#include "tests/shell/shell_fixture.h"

namespace {
class X11Display : public shelltest::ShellFixture {};

// With no window manager the server itself gives a window shown the focus, a moment later.
void ServersFocusArrives() {
  for (int i = 0; i < 500 && plat::GetActiveWindow() != MainWindowHandle; ++i) SDL_Delay(10);
  ASSERT_EQ(plat::GetActiveWindow(), MainWindowHandle);
}
}  // namespace

TEST_F(X11Display, FullScreenAndBackKeepTheContextAndItsTextures) {
  ASSERT_EQ(plat::GetSystemMetrics(plat::SM_CXSCREEN), 800);
  ASSERT_EQ(plat::GetSystemMetrics(plat::SM_CYSCREEN), 600);
  OpenGLVantrel* e = MakeEngine(800, 600);
  ASSERT_TRUE(e->EnterWindowedMode());
  plat::SetWindowText(e->window, "Marnovi");
  plat::Hwnd first = e->window;
  plat::Hglrc context = e->context;
  GLuint tex = 0;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);

  ASSERT_TRUE(e->EnterFullscreen());
  EXPECT_EQ(e->fullScreenActive, 1);
  EXPECT_NE(e->window, first);
  EXPECT_FALSE(plat::IsWindow(first));
  EXPECT_EQ(e->context, context);
  EXPECT_EQ(glIsTexture(tex), GL_TRUE);
  EXPECT_DOUBLE_EQ(e->framePeriod, 1000.0 / 60);
  char title[32];
  plat::GetWindowText(e->window, title, sizeof title);
  EXPECT_STREQ(title, "Marnovi");
  plat::DisplayMode mode;
  ASSERT_TRUE(plat::GetChangedDisplayMode(&mode));
  EXPECT_EQ(mode.width, 800);
  EXPECT_EQ(mode.height, 600);
  EXPECT_EQ(plat::GetWindowLong(e->window, plat::GWL_STYLE),
            plat::WS_POPUP | plat::WS_MAXIMIZE | plat::WS_VISIBLE);
  EXPECT_TRUE(plat::IsTopmost(e->window));
  EXPECT_NE(SDL_GetWindowFlags(plat::SdlWindowOf(e->window)) & SDL_WINDOW_FULLSCREEN, 0u);
  // The new window draws.
  glClearColor(0, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  unsigned char px[4] = {};
  glReadPixels(400, 300, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
  EXPECT_EQ(px[2], 255);

  ASSERT_TRUE(e->EnterWindowedMode());
  EXPECT_EQ(e->fullScreenActive, 0);
  EXPECT_FALSE(plat::GetChangedDisplayMode(nullptr));
  EXPECT_EQ(SDL_GetWindowFlags(plat::SdlWindowOf(e->window)) & SDL_WINDOW_FULLSCREEN, 0u);
  EXPECT_EQ(plat::GetWindowLong(e->window, plat::GWL_STYLE),
            plat::WS_CAPTION | plat::WS_SYSMENU | plat::WS_MINIMIZEBOX | plat::WS_VISIBLE);
  EXPECT_FALSE(plat::IsTopmost(e->window));
  EXPECT_EQ(glIsTexture(tex), GL_TRUE);

  // A mode the screen does not have: the line, and windowed at the size asked for.
  ClearLog();
  plat::Hwnd windowed = e->window;
  EXPECT_FALSE(e->SetDisplayMode(640, 480, 0, true));
  EXPECT_EQ(Log(), "No Fullscreen Mode available\n");
  EXPECT_EQ(e->window, windowed);
  EXPECT_EQ(e->fullScreenActive, 0);
  EXPECT_EQ(e->screenWidth, 640);
  plat::Rect r;
  plat::GetClientRect(e->window, &r);
  EXPECT_EQ(r.right, 640);
  EXPECT_EQ(r.bottom, 480);

  // The program's command: 800x600 full screen keeps the frame rate and is recorded.
  SetScreenMode(800, 600, 1);
  EXPECT_EQ(ProjectSettings.fullScreen, 1);
  EXPECT_EQ(MainWindowHandle, e->window);
  EXPECT_DOUBLE_EQ(e->framePeriod, 1000.0 / 60);
  SetScreenMode(640, 480, 1);
  EXPECT_EQ(ProjectSettings.fullScreen, 0);
  EXPECT_EQ(ProjectSettings.windowWidth, 640);
  EXPECT_EQ(glIsTexture(tex), GL_TRUE);
}

// The user in another program while the program switches to full screen, twice: the driver
// reports the focus, which the new window gets from the server after the old one is gone. In it
// the motion and the wheel read on, in each way of reading the mouse.
TEST_F(X11Display, MotionAndWheelReadOnAfterTheWindowIsMadeAnewWhileAway) {
  struct Mode {
    const char* what;
    shelltest::PointerMode mode;
    bool showAfter;
  } const modes[] = {{"device, hidden", shelltest::PointerMode::HiddenDevice, false},
                     {"device, shown", shelltest::PointerMode::HiddenDevice, true},
                     {"no device, shown", shelltest::PointerMode::Shown, false},
                     {"no device, hidden", shelltest::PointerMode::HiddenRecentred, false}};
  shelltest::FakeClock::Install();
  OpenGLVantrel* e = MakeEngine(800, 600);
  MainWindowHandle = e->window;
  ASSERT_TRUE(e->EnterWindowedMode());
  g_pauseState.autoPause = 0;  // frames go on while the program is not in front
  for (const Mode& m : modes) {
    SCOPED_TRACE(m.what);
    InputDevices* input = MakeInputIn(m.mode);
    if (m.showAfter) ShowMousePointer(1);
    const int notch = input->mouse != 0;  // the wheel needs a mouse device
    shelltest::PushFocus(false);  // away and back: the layer knows the window that has it
    showscreen();
    shelltest::PushFocus(true);
    showscreen();
    ASSERT_EQ(plat::GetActiveWindow(), MainWindowHandle);
    for (int i = 0; i < 2; ++i) {
      shelltest::PushFocus(false);
      showscreen();
      ASSERT_EQ(plat::GetActiveWindow(), 0);
      const plat::Hwnd before = MainWindowHandle;
      SetScreenMode(800, 600, 1);
      ASSERT_NE(MainWindowHandle, before);
      ServersFocusArrives();
      shelltest::PushMotion(100, 100);
      showscreen();
      GetMouseAxis(0);
      showscreen();
      GetMouseAxis(0);
      shelltest::PushMotion(109, 100, 9, 0);
      shelltest::PushWheel(1);
      showscreen();
      EXPECT_EQ(GetMouseAxis(0), 9);
      EXPECT_EQ(GetMouseAxis(2), notch);
    }
  }
  // Windowed once, at the end: the server's own focus events after leaving full screen come late.
  SetScreenMode(640, 480, 0);
  shelltest::FakeClock::Remove();
}
