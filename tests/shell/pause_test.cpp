// Pause on focus loss, the window procedure's activation handling, hibernate as pause loop and
// idle wait, and the waits built on it. Focus, keys and the mouse come as pushed SDL events;
// sleeps go through the clock seams.
#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/call_by_name.h"
#include "core/error_state.h"
#include "core/hooks.h"
#include "platform/input.h"
#include "platform/messages.h"
#include "shell/display_engine.h"
#include "shell/frame.h"
#include "shell/idle.h"
#include "shell/input_commands.h"
#include "shell/input_devices.h"
#include "shell/runtime.h"
#include "shell/settings.h"
#include "shell/window_proc.h"
#include "tests/shell/fake_clock.h"
#include "tests/shell/main_window_events.h"
#include "tests/shell/shell_fixture.h"

using shelltest::FakeClock;
using shelltest::PushFocus;
using shelltest::PushKey;
using shelltest::PushMotion;
using shelltest::PushText;

namespace {
int g_pauses = 0;
int g_resumes = 0;
const CallByNameEntry kCallbacks[] = {{[] { return double(++g_pauses); }, "QVN_ON_PAUSE"},
                                      {[] { return double(++g_resumes); }, "QVN_ON_RESUME"},
                                      {nullptr, nullptr}};

// The left button, pressed or released at (50, 60).
void PushLeftButton(bool down) { shelltest::PushButton(down, SDL_BUTTON_LEFT, 50, 60); }

std::string Title() {
  char buf[64];
  plat::GetWindowText(MainWindowHandle, buf, sizeof buf);
  return buf;
}

class GlPause : public shelltest::ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    FakeClock::Install();
    g_coreHooks.programFunctions = kCallbacks;
    g_pauses = g_resumes = 0;
    engine_ = MakeEngine();
    MainWindowHandle = engine_->window;
    GetSavedWindowTitle() = "Marnovi";
    engine_->EnterWindowedMode();
    MakeInput();
    showscreen();  // takes the activation
  }
  void TearDown() override {
    g_coreHooks.programFunctions = nullptr;
    FakeClock::Remove();
    ShellFixture::TearDown();
  }
  OpenGLVantrel* engine_ = nullptr;
};

class GlIdle : public GlPause {};
}  // namespace

TEST_F(GlPause, FocusLossPausesUntilAFocusGainArrivesFromATimer) {
  EXPECT_EQ(Title(), "Marnovi");
  PushFocus(false);
  testing::internal::CaptureStdout();
  showscreen();
  EXPECT_EQ(Title(), "Marnovi <pause>");
  EXPECT_EQ(g_pauseState.paused, 1);
  EXPECT_EQ(g_pauses, 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  // The next flip sits in the pause loop until the focus comes back, sent by a timer on
  // another thread once the loop has begun.
  std::atomic<bool> looping{false}, sent{false};
  int sleepsAfter = 0;
  FakeClock::onSleep = [&](int, int ms) {
    EXPECT_EQ(ms, 200);
    looping = true;
    if (sent) ++sleepsAfter;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  std::thread timer([&] {
    while (!looping) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    PushFocus(true);
    sent = true;
  });
  FakeClock::sleeps.clear();
  testing::internal::CaptureStdout();
  showscreen();
  timer.join();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "pause loop in showscreen/hibernate\npause loop ended\n");
  EXPECT_LE(sleepsAfter, 1);  // at most one pass of the pause loop after the focus came back
  EXPECT_EQ(g_pauseState.paused, 0);
  EXPECT_EQ(g_resumes, 1);
  EXPECT_EQ(g_pauses, 1);
  EXPECT_EQ(Title(), "Marnovi");
}

TEST_F(GlPause, WithoutAutoPauseOrInADebugBuildNothingPauses) {
  struct Case {
    const char* name;
    int autoPause, debugBuild;
    const char* inactiveTitle;
  } cases[] = {{"auto-pause off", 0, 0, "Marnovi <pause>"}, {"debug build", 1, 1, "Marnovi"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetAutoPause(c.autoPause);
    ProjectSettings.debugBuild = c.debugBuild;
    PushFocus(false);
    showscreen();
    EXPECT_EQ(Title(), c.inactiveTitle);
    EXPECT_EQ(g_pauseState.paused, 0);
    PushFocus(true);
    showscreen();
    EXPECT_EQ(Title(), "Marnovi");
  }
  EXPECT_EQ(g_pauses + g_resumes, 0);

  // Once the shutdown has begun activation is ignored.
  ProjectSettings.debugBuild = 0;
  SetAutoPause(1);
  plat::Hwnd w = MainWindowHandle;
  ShutdownRuntime();
  EXPECT_EQ(MainWindowProc(w, plat::WM_ACTIVATE, plat::WA_INACTIVE, 0), 0);
  EXPECT_EQ(g_pauseState.paused, 0);
  EXPECT_EQ(g_pauses, 0);
}

TEST_F(GlPause, WindowProcedureMessages) {
  plat::Hwnd w = MainWindowHandle;
  EXPECT_EQ(MainWindowProc(w, plat::WM_ERASEBKGND, 0, 0), 1);
  EXPECT_EQ(MainWindowProc(w, plat::WM_SYSKEYUP, plat::VK_MENU, 0), 0);
  EXPECT_EQ(MainWindowProc(w, plat::WM_ACTIVATE, 7, 0), 0);  // not an activation state
  EXPECT_EQ(Title(), "Marnovi");
  EXPECT_EQ(MainWindowProc(w, plat::WM_ACTIVATE, plat::WA_INACTIVE, 0), 0);
  EXPECT_EQ(Title(), "Marnovi <pause>");
  EXPECT_EQ(MainWindowProc(w, plat::WM_ACTIVATE, plat::WA_CLICKACTIVE | 0x10000, 0), 0);
  EXPECT_EQ(Title(), "Marnovi");
  EXPECT_EQ(g_pauses, 1);
  EXPECT_EQ(g_resumes, 1);
  // While the window is active the screen saver and the monitor's power saving are refused.
  EXPECT_FALSE(plat::ScreenSaverAllowed());
  EXPECT_FALSE(SDL_IsScreenSaverEnabled());
  PushFocus(false);
  showscreen();
  EXPECT_TRUE(plat::ScreenSaverAllowed());
  EXPECT_EQ(Ends(), 0);
}

TEST_F(GlPause, BreakpointNoticeBringsTheWindowForward) {
  plat::ShowWindow(MainWindowHandle, plat::SW_MINIMIZE);
  EXPECT_EQ(plat::GetActiveWindow(), 0);
  BreakpointHit = 1;
  testing::internal::CaptureStdout();
  showscreen();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "activate\nok\n");
  EXPECT_EQ(BreakpointHit, 0);
  EXPECT_EQ(plat::GetActiveWindow(), MainWindowHandle);
  EXPECT_EQ(g_pauseState.paused, 0);  // the deactivation and the activation both came through
  EXPECT_EQ(g_pauses, 1);
  EXPECT_EQ(g_resumes, 1);
}

TEST_F(GlIdle, HibernateReturnsOnInputOrAfterFifteenPasses) {
  struct Case {
    const char* name;
    void (*before)();
    void (*onThirdSleep)();
    size_t sleeps;
  } cases[] = {
      {"no input", [] {}, nullptr, 15},
      {"a held key", [] { PushKey(SDL_SCANCODE_SPACE, true); }, nullptr, 0},
      {"a key from the third pass on", [] {}, [] { PushKey(SDL_SCANCODE_Q, true); }, 3},
      {"the mouse moves", [] {}, [] { PushMotion(90, 80); }, 3},
      {"a button goes down", [] {}, [] { PushLeftButton(true); }, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.before();
    FakeClock::sleeps.clear();
    FakeClock::onSleep = [&c](int count, int) {
      if (count == 3 && c.onThirdSleep) c.onThirdSleep();
    };
    hibernate();
    EXPECT_EQ(FakeClock::sleeps.size(), c.sleeps);
    for (int ms : FakeClock::sleeps) EXPECT_EQ(ms, 5);
    FakeClock::onSleep = nullptr;
    PushKey(SDL_SCANCODE_SPACE, false);
    PushKey(SDL_SCANCODE_Q, false);
    PushLeftButton(false);
    hibernate();  // takes the releases
  }
  EXPECT_EQ(Ends(), 0);
}

TEST_F(GlIdle, EscInHibernateEndsWhileEnabledAndKeepsTheError) {
  SetError(7);
  PushKey(SDL_SCANCODE_ESCAPE, true);
  FakeClock::sleeps.clear();
  hibernate();
  EXPECT_EQ(Ends(), 1);
  EXPECT_EQ(GetErrorCode(), 7);
  EXPECT_TRUE(FakeClock::sleeps.empty());
  SetEndOnEscape(0);
  hibernate();
  EXPECT_EQ(Ends(), 1);
  PushKey(SDL_SCANCODE_ESCAPE, false);
}

TEST_F(GlIdle, MouseOutsideTheScreenIsClampedForTheIdleWait) {
  PushMotion(5000, -40);
  hibernate();
  const MouseRecord& m = InputDevicesPointer->CurrentMouse();
  EXPECT_EQ(m.previousX, 640);  // the width itself is a position
  EXPECT_EQ(m.previousY, 0);
  // Turned a quarter: the window's right edge is logical y -1, clamped to 0.
  engine_->orientation = 1;
  PushMotion(5000, 300);
  hibernate();
  EXPECT_EQ(m.previousX, 639);
  EXPECT_EQ(m.previousY, 300);
}

TEST_F(GlIdle, WaitForKeyDropsOldCharactersAndWaitsForANewOne) {
  PushText("ab");
  engine_->PumpMessages(nullptr);
  FakeClock::sleeps.clear();
  FakeClock::onSleep = [](int count, int) {
    if (count == 20) PushText("c");
  };
  WaitForKey();
  EXPECT_GE(FakeClock::sleeps.size(), 20u);
  EXPECT_LE(FakeClock::sleeps.size(), 30u);
  EXPECT_EQ(InputDevicesPointer->PopTypedChar(), 0);
}

TEST_F(GlIdle, WaitForMouseClickWaitsForTheReleaseThenForAWholeClick) {
  PushLeftButton(true);  // held when the wait begins
  std::atomic<int> stage{0};
  FakeClock::onSleep = [&](int count, int) {
    if (count >= 3 && stage == 1) {
      PushLeftButton(true);
      stage = 2;
    }
  };
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    PushLeftButton(false);
    stage = 1;
    while (stage != 2) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    PushLeftButton(false);
    stage = 3;
  });
  FakeClock::sleeps.clear();
  WaitForMouseClick();
  releaser.join();
  EXPECT_EQ(stage, 3);
  EXPECT_GE(FakeClock::sleeps.size(), 3u);  // the idle wait ran until the new press
  EXPECT_FALSE(InputDevicesPointer->AnyMouseButtonDown());
}

// Clicks that wait when the wait begins are discarded: it waits for a new press and its release.
TEST_F(GlIdle, WaitForMouseClickWaitsForANewClickWhateverWaits) {
  for (int i = 0; i < 2; ++i) {
    PushLeftButton(true);
    PushLeftButton(false);
  }
  bool clicked = false;
  FakeClock::onSleep = [&](int count, int) {
    if (count < 3 || clicked) return;
    PushLeftButton(true);
    PushLeftButton(false);
    clicked = true;
  };
  FakeClock::sleeps.clear();
  WaitForMouseClick();
  FakeClock::onSleep = nullptr;
  EXPECT_TRUE(clicked);
  EXPECT_GE(FakeClock::sleeps.size(), 3u);
  EXPECT_FALSE(InputDevicesPointer->AnyMouseButtonDown());
}

// The idle wait is no frame: the motion after the last read of the frame before it is read by
// the frame after it, while the motion of the wait's passes, which no read of the program looks
// at, is the wait's.
TEST_F(GlIdle, MotionDuringWaitForKeyIsNotReadByTheFrameAfterIt) {
  struct Case {
    const char* what;
    int keyAt;  // the sleep at which the key comes; each sleep before it moves the mouse
  } cases[] = {{"forty passes", 40}, {"one pass", 1}};
  for (const bool hidden : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(hidden ? "hidden, " : "shown, ") + c.what);
      plat::ResetInputState();
      MakeInput(hidden);
      int x = 100;
      PushMotion(x, 100);
      showscreen();
      GetMouseAxis(0);
      showscreen();
      GetMouseAxis(0);
      x += 9;
      PushMotion(x, 100, 9, 0);  // after the frame's last read
      FakeClock::onSleep = [&](int count, int) {
        if (count < c.keyAt) {
          PushMotion(x + 5, 100, 5, 0);
          x += 5;
        }
        if (count == c.keyAt) PushText("a");
      };
      FakeClock::sleeps.clear();
      WaitForKey();
      FakeClock::onSleep = nullptr;
      EXPECT_EQ(x, 109 + 5 * (c.keyAt - 1));
      showscreen();
      EXPECT_EQ(GetMouseAxis(0), 9);
      PushMotion(x + 7, 100, 7, 0);
      EXPECT_EQ(GetMouseAxis(0), 16);
      showscreen();
      EXPECT_EQ(GetMouseAxis(0), 0);
    }
  }
}

// A pause between two frames is no frame of its own: motion after the last read of the frame
// before it is read by the frame after it.
TEST_F(GlIdle, MotionBeforeAPauseIsReadByTheFrameAfterIt) {
  for (const bool hidden : {false, true}) {
    SCOPED_TRACE(hidden ? "hidden" : "shown");
    plat::ResetInputState();
    MakeInput(hidden);
    PushMotion(100, 100);
    showscreen();
    GetMouseAxis(0);
    showscreen();
    GetMouseAxis(0);
    PushMotion(109, 100, 9, 0);
    g_pauseState.paused = 1;
    FakeClock::onSleep = [](int, int) { g_pauseState.paused = 0; };
    testing::internal::CaptureStdout();
    showscreen();
    testing::internal::GetCapturedStdout();
    FakeClock::onSleep = nullptr;
    EXPECT_EQ(GetMouseAxis(0), 9);
    showscreen();
    EXPECT_EQ(GetMouseAxis(0), 0);
  }
}

namespace {
using shelltest::PointerMode;

// A quick click at the middle of the window, where the pointer stands.
void QuickClickInTheMiddle() {
  shelltest::PushButton(true, SDL_BUTTON_LEFT, 320, 240);
  shelltest::PushButton(false, SDL_BUTTON_LEFT, 320, 240);
}
int ReadLeftButton() {
  int x, y, b1, b2;
  GetMouseState(&x, &y, &b1, &b2);
  return b1;
}
// The steps of a program's loop.
enum class Step { Frame, Wait, Read };
}  // namespace

// A click that comes just before an idle wait: while the program works between its read and
// hibernate, or after showscreen's poll while the frame limiter waits. The wait wakes on it,
// and the program reads the button down, then up. In every pointer mode, in four loops.
TEST_F(GlIdle, AClickJustBeforeTheIdleWaitIsReadDownThenUp) {
  struct Loop {
    const char* what;
    std::vector<Step> pass;  // one pass of the program's loop
    size_t clickAt;  // the step of the first pass after which the click comes (a frame: while
                     // its limiter waits)
  } loops[] = {
      {"read, hibernate; clicked while the program works", {Step::Read, Step::Wait}, 0},
      {"showscreen, read, hibernate; clicked while the program works",
       {Step::Frame, Step::Read, Step::Wait}, 1},
      {"read, showscreen, hibernate; clicked while the frame limiter waits",
       {Step::Read, Step::Frame, Step::Wait}, 1},
      {"showscreen, hibernate, read; clicked while the frame limiter waits",
       {Step::Frame, Step::Wait, Step::Read}, 0},
  };
  for (const PointerMode mode : shelltest::kPointerModes) {
    for (const Loop& loop : loops) {
      SCOPED_TRACE(std::string(NameOf(mode)) + ": " + loop.what);
      MakeInputIn(mode);
      PushMotion(320, 240);
      std::vector<int> reads;  // the reads after the click
      int firstWaitSleeps = -1;   // the sleeps of the first wait after it
      bool clicked = false;
      for (int pass = 0; pass < 8 && reads.size() < 3; ++pass) {
        for (size_t i = 0; i < loop.pass.size(); ++i) {
          const bool click = pass == 2 && i == loop.clickAt;  // two passes settle first
          switch (loop.pass[i]) {
            case Step::Frame:
              if (click) shelltest::ShowscreenWhileTheLimiterWaits(QuickClickInTheMiddle);
              else showscreen();
              break;
            case Step::Wait:
              FakeClock::sleeps.clear();
              hibernate();
              if (clicked && firstWaitSleeps < 0) firstWaitSleeps = int(FakeClock::sleeps.size());
              break;
            case Step::Read: {
              const int b1 = ReadLeftButton();
              if (clicked && reads.size() < 3) reads.push_back(b1);
              if (click) QuickClickInTheMiddle();
              break;
            }
          }
          clicked = clicked || click;
        }
      }
      EXPECT_EQ(reads, (std::vector<int>{1, 0, 0}));
      EXPECT_GE(firstWaitSleeps, 0);
      EXPECT_LT(firstWaitSleeps, 15) << "the wait did not wake on the press";
    }
  }
}

// In a showscreen, hibernate, read loop: a press that the frame's poll took, and its release
// after that poll, before the wait (while the frame limiter waits, or while the program works).
// The wait wakes on the press, which the program then reads, and the release after it.
TEST_F(GlIdle, APressTheFramesPollTookIsReadBeforeTheWaitTakesItsRelease) {
  const auto release = [] { shelltest::PushButton(false, SDL_BUTTON_LEFT, 320, 240); };
  for (const PointerMode mode : shelltest::kPointerModes) {
    for (const bool whileTheLimiterWaits : {true, false}) {
      SCOPED_TRACE(std::string(NameOf(mode)) +
                   (whileTheLimiterWaits ? ": released while the frame limiter waits"
                                         : ": released before the wait"));
      MakeInputIn(mode);
      PushMotion(320, 240);
      for (int pass = 0; pass < 2; ++pass) {
        showscreen();
        hibernate();
        ReadLeftButton();
      }
      shelltest::PushButton(true, SDL_BUTTON_LEFT, 320, 240);
      if (whileTheLimiterWaits) {
        shelltest::ShowscreenWhileTheLimiterWaits(release);
      } else {
        showscreen();
        release();
      }
      FakeClock::sleeps.clear();
      hibernate();
      EXPECT_LT(FakeClock::sleeps.size(), 15u) << "the wait did not wake on the press";
      std::vector<int> reads = {ReadLeftButton()};
      for (int pass = 0; pass < 2; ++pass) {
        showscreen();
        hibernate();
        reads.push_back(ReadLeftButton());
      }
      EXPECT_EQ(reads, (std::vector<int>{1, 0, 0}));
    }
  }
}

// Reads between idle waits with no frame between them: the motion and the wheel step that came
// before the first wait are read once, after it; the reads after the next waits get nothing.
TEST_F(GlIdle, ReadsBetweenWaitsWithoutAFrameGetEachMotionAndWheelStepOnce) {
  struct Wait {
    const char* what;
    void (*wait)();
  } waits[] = {{"hibernate", [] { hibernate(); }},
               {"WaitForKey", [] {
                  FakeClock::onSleep = [](int count, int) {
                    if (count == 1) PushText("k");
                  };
                  FakeClock::sleeps.clear();
                  WaitForKey();
                  FakeClock::onSleep = nullptr;
                }}};
  for (const PointerMode mode : shelltest::kPointerModes) {
    for (const Wait& w : waits) {
      SCOPED_TRACE(std::string(NameOf(mode)) + ", " + w.what);
      InputDevices* input = MakeInputIn(mode);
      const int notch = input->mouse != 0;  // the wheel needs a mouse device
      PushMotion(320, 240);
      for (int f = 0; f < 2; ++f) {
        showscreen();
        GetMouseAxis(0);
        GetMouseAxis(2);
      }
      PushMotion(329, 240, 9, 0);
      shelltest::PushWheel(1);
      std::vector<int> motion, wheel;
      for (int i = 0; i < 3; ++i) {
        w.wait();
        motion.push_back(GetMouseAxis(0));
        wheel.push_back(GetMouseAxis(2));
      }
      EXPECT_EQ(motion, (std::vector<int>{9, 0, 0}));
      EXPECT_EQ(wheel, (std::vector<int>{notch, 0, 0}));
    }
  }
}

TEST(ShellIdle, ControllersThatWakeTheIdleWait) {
  auto reading = [](int32_t x, int32_t y, int32_t z, uint32_t hat, int button) {
    plat::DIJOYSTATE r = CentredJoystickState();
    r.lX = x;
    r.lY = y;
    r.lZ = z;
    r.rgdwPOV[0] = hat;
    if (button >= 0) r.rgbButtons[button] = 0x80;
    return r;
  };
  const uint32_t centred = plat::kHatCentred;
  struct Case {
    plat::DIJOYSTATE r;
    bool wakes;
  } cases[] = {
      {reading(0, 0, 0, centred, -1), false},
      {reading(0, 0, 0, 0xFFFF, -1), false},      // centred hat, low 16 bits set
      {reading(1638, -1638, 1638, centred, -1), false},  // resting at 0.05
      {reading(6554, 0, 0, centred, -1), true},
      {reading(0, -6554, 0, centred, -1), true},
      {reading(0, 0, 40000, centred, -1), true},  // beyond the range: clamped to 1
      {reading(0, 0, 0, 1000, -1), false},        // between two directions
      {reading(0, 0, 0, 0, -1), true},
      {reading(0, 0, 0, 27000, -1), true},
      {reading(0, 0, 0, centred, 31), true},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
    EXPECT_EQ(ControllerWakes(cases[i].r), cases[i].wakes) << i;
  // The record of a missing controller does not wake it either.
  EXPECT_FALSE(ControllerWakes(CentredJoystickState()));
}
