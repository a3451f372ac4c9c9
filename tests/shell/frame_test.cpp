// The frame flip: clocks, the frame limiter and its grid, the message pump with the program's
// hook, the order of showscreen's steps, Esc and Alt+F4. Timing runs on the clock seams.
#include <GL/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/call_by_name.h"
#include "core/error_state.h"
#include "core/hooks.h"
#include "platform/gl.h"
#include "platform/input.h"
#include "platform/messages.h"
#include "shell/display_engine.h"
#include "shell/frame.h"
#include "shell/gl_state.h"
#include "shell/hooks.h"
#include "shell/input_devices.h"
#include "shell/runtime.h"
#include "shell/settings.h"
#include "tests/shell/fake_clock.h"
#include "tests/shell/main_window_events.h"
#include "tests/gfx2d/gl_readback.h"
#include "tests/shell/shell_fixture.h"

using shelltest::FakeClock;

namespace {
// The frame period at 60 frames a second, about 16.67 ms; the spacing checks below allow 1 ms
// either way.
constexpr double kPeriod = 1000.0 / 60;

// The order in which the hooks and steps of a flip ran, read back by the tests that check
// ordering; SetUp clears it.
std::vector<std::string> g_notes;
int g_hookCalls = 0;

// The program's message hook, found under its name in the call-by-name tables; it counts its calls
// and notes "msg" so that its place among showscreen's steps can be checked.
double OnMessage() {
  ++g_hookCalls;
  g_notes.push_back("msg");
  return 0;
}

class GlFrame : public shelltest::ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    FakeClock::Install();
    g_notes.clear();
    g_hookCalls = 0;
  }
  void TearDown() override {
    // Cleared before the fixture tears down, so no later test looks up a hook in a table that
    // belonged to this one.
    g_coreHooks.programFunctions = nullptr;
    FakeClock::Remove();
    ShellFixture::TearDown();
  }
  // The engine as the start-up leaves it: the main window shown, with the focus taken.
  OpenGLVantrel* StartEngine() {
    // One pump after the window is shown and the input is made takes the window's start-up events,
    // so the keys a test pushes later are the first thing the input sees.
    OpenGLVantrel* e = MakeEngine();
    MainWindowHandle = e->window;
    GetSavedWindowTitle() = "Marnovi";
    e->EnterWindowedMode();
    MakeInput();
    e->PumpMessages(nullptr);
    return e;
  }
  // The ASSERT is inside a void helper, so a failed push ends only this helper and the test goes
  // on.
  static void Key(SDL_Scancode sc, bool down) { ASSERT_TRUE(shelltest::PushKey(sc, down)); }
};
}  // namespace

TEST(ShellClock, FirstReadingIsZeroAndTicksHaveMilliseconds) {
  FakeClock::Install();
  EXPECT_EQ(ClockState.counterAvailable, 1);
  // Consecutive readings here are 0.02 ms apart beyond what Advance adds: 0, then 2.5 + 0.02 =
  // 2.52, then 2.54, which less the start of 1.0 gives 1.54.
  EXPECT_DOUBLE_EQ(ReadClockMs(), 0.0);
  FakeClock::Advance(2.5);
  EXPECT_NEAR(ReadClockMs(), 2.52, 1e-6);
  FrameTimes.programStart = 1.0;
  EXPECT_NEAR(GetMsSinceStart(), 1.54, 1e-6);

  // Without the counter: whole milliseconds of the tick count.
  ClockState = ClockStateData{0, 0.0, 0.0};
  // Without the counter, the 3.7 ms advance reads as a whole 4.0.
  EXPECT_DOUBLE_EQ(ReadClockMs(), 0.0);
  FakeClock::Advance(3.7);
  EXPECT_DOUBLE_EQ(ReadClockMs(), 4.0);
  FakeClock::Remove();
  // This test has no fixture, so it zeroes the clock globals itself before later tests read them.
  ClockState = ClockStateData{0, 0.0, 0.0};
  FrameTimes = FrameTimesData{0.0, 0.0, 0.0};
}

TEST_F(GlFrame, SixtyFramesAPeriodApartWithOneSleepEach) {
  MakeEngine();
  EXPECT_TRUE(FakeClock::sleeps.empty());  // the first wait, at creation, is empty
  std::vector<double> released;
  for (int i = 0; i < 12; ++i) {
    FakeClock::sleeps.clear();
    FakeClock::Advance(1.0);  // the frame's work
    double before = ReadClockMs();
    showscreen();
    released.push_back(ReadClockMs());
    // thisFrame lies one reading step after the reading taken before the flip, not some 16 ms
    // later, so it is stamped before the limiter's wait.
    EXPECT_NEAR(FrameTimes.thisFrame - before, 0.02, 1e-6);
    // One sleep that ends 3 ms early, then the last milliseconds are pumped away.
    ASSERT_EQ(FakeClock::sleeps.size(), 1u) << i;
    // 16.67 ms period, less 1 ms of work, less the 3 ms the sleep ends early, is about 12.7 ms;
    // this range allows for the rounding.
    EXPECT_GE(FakeClock::sleeps[0], 11);
    EXPECT_LE(FakeClock::sleeps[0], 14);
  }
  // Counting starts at 1 because the first release has nothing before it to be measured from.
  for (size_t i = 1; i < released.size(); ++i)
    EXPECT_NEAR(released[i] - released[i - 1], kPeriod, 1.0) << i;
  EXPECT_NEAR(FrameTimes.thisFrame - FrameTimes.previousFrame, kPeriod, 1.0);
}

TEST_F(GlFrame, LateFramesKeepTheGridOrStartANewOne) {
  OpenGLVantrel* e = MakeEngine();
  // The first present sets nextFrameTime, the slot each case below is late against.
  e->PresentFrame(nullptr);
  struct Case {
    double late;       // ms after the slot when the frame is presented
    double nextSlots;  // the next frame's time in periods after the slot; 0: a new grid
  } cases[] = {{10, 1}, {25, 2}, {100, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.late);
    const double slot = e->nextFrameTime;
    FakeClock::SetMs(slot + c.late);
    FakeClock::sleeps.clear();
    e->PresentFrame(nullptr);
    const double presented = ReadClockMs();
    EXPECT_TRUE(FakeClock::sleeps.empty());  // released at once
    // Late by 10, the frame is still within its period and the next slot is slot + 16.67. Late by
    // 25, that slot has already passed, so the next one is slot + 33.33. Late by 100, the grid
    // starts over at the presented time + 16.67.
    const double next = c.nextSlots ? slot + c.nextSlots * kPeriod : presented + kPeriod;
    EXPECT_NEAR(e->nextFrameTime, next, 0.05);
    // After 1 ms of work, the next present is held until the expected time.
    FakeClock::Advance(1.0);
    e->PresentFrame(nullptr);
    EXPECT_NEAR(ReadClockMs(), next, 1.0);
  }
}

TEST_F(GlFrame, UnlimitedRateStillKeepsTwoMillisecondsBetweenFrames) {
  OpenGLVantrel* e = MakeEngine();
  EXPECT_EQ(plat::GetSwapIntervalExt(), 1);
  for (int fps : {0, -3}) {
    SCOPED_TRACE(fps);
    // A rate of 0 or below turns the swap interval off and sets a 2 ms period, which still spaces
    // the presents.
    e->SetFrameRate(fps);
    EXPECT_EQ(plat::GetSwapIntervalExt(), 0);
    EXPECT_DOUBLE_EQ(e->framePeriod, 2.0);
    e->PresentFrame(nullptr);
    double last = ReadClockMs();
    for (int i = 0; i < 50; ++i) {
      e->PresentFrame(nullptr);
      double now = ReadClockMs();
      EXPECT_GE(now - last, 2.0 - 0.05);
      EXPECT_LE(now - last, 2.0 + 0.05);
      last = now;
    }
  }
  // Going back to 60 turns the swap interval on again.
  e->SetFrameRate(60);
  EXPECT_EQ(plat::GetSwapIntervalExt(), 1);
}

TEST_F(GlFrame, PresentClearsOnlyWhatIsAsked) {
  OpenGLVantrel* e = MakeEngine();
  // Red with depth 0.25 is drawn, then blue and 1.0 are left as the clear values. A clear by the
  // present shows blue or 1.0, and a skipped clear leaves red or 0.25.
  auto fill = [] {
    glClearColor(1, 0, 0, 1);
    glClearDepth(0.25);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glClearColor(0, 0, 1, 1);
    glClearDepth(1.0);
  };
  auto pixel = [] {
    unsigned char p[4] = {};
    glReadPixels(5, 5, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return p[0] == 255 ? 'r' : p[2] == 255 ? 'b' : '?';
  };
  auto depth = [] {
    float d = 0;
    glReadPixels(5, 5, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &d);
    return d;
  };
  struct Case {
    uint8_t colourEachFrame, depthNext;
    char colour;
    float depth;
  } cases[] = {{0, 0, 'r', 0.25f}, {0, 1, 'r', 1.0f}, {1, 0, 'b', 0.25f}, {1, 1, 'b', 1.0f}};
  for (const Case& c : cases) {
    // The trace is 0 to 3, matching the order of the cases.
    SCOPED_TRACE(int(c.colourEachFrame) * 2 + c.depthNext);
    fill();
    e->clearColourEachFrame = c.colourEachFrame;
    e->clearDepthNextFrame = c.depthNext;
    e->PresentFrame(nullptr);
    // The depth clear is used once: the present resets its flag.
    EXPECT_EQ(e->clearDepthNextFrame, 0);
    EXPECT_EQ(pixel(), c.colour);
    EXPECT_NEAR(depth(), c.depth, 1e-3);
  }
}

TEST_F(GlFrame, HookRunsOncePerMessageAndOnlyForMessagesTaken) {
  static const CallByNameEntry table[] = {{OnMessage, "QVN_WIN32_MSG"}, {nullptr, nullptr}};
  OpenGLVantrel* e = MakeEngine();
  MakeInput();
  g_coreHooks.programFunctions = table;
  // -1 before any lookup. The first showscreen looks the table up and leaves it at 1, even with no
  // message queued.
  EXPECT_EQ(Win32MsgHook.state, -1);
  showscreen();  // nothing queued
  EXPECT_EQ(Win32MsgHook.state, 1);
  EXPECT_EQ(g_hookCalls, 0);

  for (int i = 0; i < 3; ++i) plat::PostMessage(e->window, plat::WM_USER + i, 0, 0);
  // Posted to no window, this message is never taken by the window's pump, so it is the one left
  // queued.
  plat::PostMessage(0, plat::WM_USER, 0, 0);  // a thread message is never taken
  showscreen();
  EXPECT_EQ(g_hookCalls, 3);
  EXPECT_EQ(plat::QueuedMessageCount(), 1);

  // A hook that takes the message itself: the pump handles no stale copy of it.
  static const CallByNameEntry taking[] = {
      {[]() -> double {
         ++g_hookCalls;
         plat::Msg m;
         // The hook removes the message itself, so the pump must not handle its stale copy; no 'x'
         // is typed.
         plat::PeekMessage(&m, DisplayEngine->window, plat::PM_REMOVE);
         return 0;
       },
       "QVN_WIN32_MSG"},
      {nullptr, nullptr}};
  // Resetting the hook to -1 makes the next lookup read the new table.
  Win32MsgHook = Win32MsgHookData{-1, nullptr};
  g_coreHooks.programFunctions = taking;
  g_hookCalls = 0;
  plat::PostMessage(e->window, plat::WM_CHAR, 'x', 0);
  e->PumpMessages(LookUpWin32MsgHook());
  EXPECT_EQ(g_hookCalls, 1);
  EXPECT_EQ(InputDevicesPointer->PopTypedChar(), 0);

  // Without a hook every message is handled: characters are queued, Enter through the
  // translation of its key (as 10), text as Windows-1252 bytes.
  testsupport::PushKey(e->window, SDL_SCANCODE_RETURN, true);
  // The two UTF-8 bytes come back as the single byte 0xE9, read as a signed char.
  testsupport::PushText(e->window, "\xC3\xA9");
  e->PumpMessages(nullptr);
  EXPECT_EQ(InputDevicesPointer->PopTypedChar(), 10);
  EXPECT_EQ(InputDevicesPointer->PopTypedChar(), int(int8_t(0xE9)));
  EXPECT_EQ(InputDevicesPointer->PopTypedChar(), 0);
  plat::Msg m;
  // Drains the queue, including the thread message, so no later test finds it.
  while (plat::PeekMessage(&m, 0, plat::PM_REMOVE)) {
  }
}

TEST_F(GlFrame, ShowscreenRunsItsStepsInOrder) {
  static const CallByNameEntry table[] = {{OnMessage, "QVN_WIN32_MSG"}, {nullptr, nullptr}};
  static int fake3D = 0;
  OpenGLVantrel* e = MakeEngine();
  g_coreHooks.programFunctions = table;
  // Never dereferenced here: the shadow hook only compares the pointer.
  Engine3DPointer = reinterpret_cast<Vantrel3D*>(&fake3D);
  g_shellHooks.setShadowPass = [](Vantrel3D* v, bool on) {
    EXPECT_EQ(v, Engine3DPointer);
    g_notes.push_back(on ? "shadow on" : "shadow off");
  };
  g_shellHooks.endRenderTarget = [](OpenGLVantrel&) { g_notes.push_back("end target"); };
  g_shellHooks.selectMipmappedTextures = [](int f) { g_notes.push_back("mip " + std::to_string(f)); };
  g_shellHooks.useShader = [](Vantrel3D*, int s) { g_notes.push_back("shader " + std::to_string(s)); };
  plat::PostMessage(e->window, plat::WM_USER, 0, 0);
  // Blend switched on and alpha at 0.5 let the flip's reset of both be seen.
  SwitchGlState(kCacheBlend, true);
  e->drawAlpha = 0.5f;
  showscreen();
  EXPECT_EQ(g_notes, (std::vector<std::string>{"shadow off", "msg", "end target", "mip 0",
                                               "shader -1"}));
  EXPECT_EQ(GlStateCache[kCacheBlend], 0);
  EXPECT_EQ(glIsEnabled(GL_BLEND), GL_FALSE);
  EXPECT_FLOAT_EQ(e->drawAlpha, 1.0f);
  float colour[4] = {};
  glGetFloatv(GL_CURRENT_COLOR, colour);
  EXPECT_FLOAT_EQ(colour[3], 1.0f);
  Engine3DPointer = nullptr;
}

TEST_F(GlFrame, EscEndsOnlyWhileEnabledAndAltF4Always) {
  StartEngine();
  struct Case {
    const char* name;
    int endOnEscape;
    std::vector<SDL_Scancode> keys;
    int ends;
  } cases[] = {
      {"Esc", 1, {SDL_SCANCODE_ESCAPE}, 1},
      {"Esc switched off", 0, {SDL_SCANCODE_ESCAPE}, 0},
      {"another key", 1, {SDL_SCANCODE_A}, 0},
      {"F4 alone", 1, {SDL_SCANCODE_F4}, 0},
      // The key test ends the program, and so does the close command that Alt+F4 makes.
      {"Alt+F4", 0, {SDL_SCANCODE_LALT, SDL_SCANCODE_F4}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = Ends();
    SetEndOnEscape(c.endOnEscape);
    // With error 9 set, an end shows as the error code cleared to 0.
    SetError(9);
    for (SDL_Scancode k : c.keys) Key(k, true);
    showscreen();
    EXPECT_EQ(Ends() - before, c.ends);
    EXPECT_EQ(GetErrorCode(), c.ends ? 0 : 9);
    for (SDL_Scancode k : c.keys) Key(k, false);
    // Cases that do not end take one more flip so the key releases are polled before the next
    // case.
    if (!c.ends) showscreen();
  }
  EXPECT_FALSE(plat::IsWindow(MainWindowHandle));  // the close went through to the window
  // The close destroyed the window, so both handles are cleared.
  MainWindowHandle = 0;
  DisplayEngine->window = 0;
}

TEST_F(GlFrame, TheTestFrameHookRunsFirstWhileTheFrameIsStillDrawn) {
  StartEngine();
  g_shellHooks.endRenderTarget = [](OpenGLVantrel&) { g_notes.push_back("end target"); };
  int calls = 0;
  uint32_t seen = 0;
  // The hook captures calls and seen by reference. It is replaced before the test returns, and the
  // second hook clears itself, so no hook outlives these locals.
  g_testFrameHook = [&] {
    ++calls;
    g_notes.push_back("hook");
    seen = gfxtest::BackPixel(10, 10);
    Key(SDL_SCANCODE_A, true);  // polled by this very flip
  };
  gfxtest::ClearBack(0x0000FF);
  showscreen();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seen, 0x0000FFu);
  EXPECT_EQ(g_notes, (std::vector<std::string>{"hook", "end target"}));
  EXPECT_TRUE(InputDevicesPointer->KeyDown(plat::DIK_A));

  // Once per flip; it may end the program and take itself away.
  g_testFrameHook = [&] {
    ++calls;
    EndProgram(EndKind::Normal);
    g_testFrameHook = nullptr;
  };
  showscreen();
  showscreen();
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(Ends(), 1);
  EXPECT_FALSE(g_testFrameHook);
}
