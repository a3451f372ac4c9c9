// The input object and the input commands, driven by SDL events pushed into the layer and by
// SDL virtual joysticks; frames run on the clock seams.
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/hooks.h"
#include "files/directory_listing.h"
#include "files/error_log.h"
#include "platform/dinput.h"
#include "platform/input.h"
#include "platform/messages.h"
#include "shell/display_engine.h"
#include "shell/frame.h"
#include "shell/hooks.h"
#include "shell/idle.h"
#include "shell/input_commands.h"
#include "shell/input_devices.h"
#include "shell/runtime.h"
#include "shell/settings.h"
#include "shell/shell.h"
#include "tests/shell/fake_clock.h"
#include "tests/shell/main_window_events.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/virtual_joystick.h"

using shelltest::FakeClock;
using shelltest::PushButton;
using shelltest::PushKey;
using shelltest::PushMotion;
using shelltest::PushText;
using shelltest::PushWheel;
using shelltest::Tap;
using testsupport::VirtualJoystick;

namespace {
plat::Point Cursor() {
  plat::Point p;
  plat::GetCursorPos(&p);
  plat::ScreenToClient(MainWindowHandle, &p);
  return p;
}

class GlInputDevices : public shelltest::ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    FakeClock::Install();
    engine_ = MakeEngine();
    MainWindowHandle = engine_->window;
    engine_->EnterWindowedMode();
    engine_->PumpMessages(nullptr);
  }
  void TearDown() override {
    plat::SetDirectInputAvailable(true);
    FakeClock::Remove();
    ShellFixture::TearDown();
    EXPECT_EQ(plat::LiveInputDevices(), 0);
    EXPECT_EQ(plat::LiveEffects(), 0);
  }
  // Another window of the process that takes the focus.
  plat::Hwnd OtherWindow() {
    static bool registered = false;
    if (!registered) {
      plat::WindowClass wc;
      wc.proc = plat::DefWindowProc;
      wc.name = "OtherInputTest";
      registered = plat::RegisterWindowClass(wc);
    }
    plat::Hwnd w = plat::CreateWindowEx(0, "OtherInputTest", "o", plat::WS_CAPTION, 0, 0, 50,
                                        50, 0, 1);
    plat::ShowWindow(w, plat::SW_SHOW);
    return w;
  }
  OpenGLVantrel* engine_ = nullptr;
};

class GlInputCommands : public GlInputDevices {};
class GlInputLine : public GlInputDevices {};
}  // namespace

TEST_F(GlInputDevices, KeysByScanCodeAndTheQuickTap) {
  InputDevices* input = MakeInput();
  struct Case {
    SDL_Scancode sc;
    uint32_t code;
  } cases[] = {{SDL_SCANCODE_ESCAPE, 1},      {SDL_SCANCODE_RETURN, 28}, {SDL_SCANCODE_LCTRL, 29},
               {SDL_SCANCODE_LSHIFT, 42},     {SDL_SCANCODE_RSHIFT, 54}, {SDL_SCANCODE_LALT, 56},
               {SDL_SCANCODE_F4, 62},         {SDL_SCANCODE_KP_ENTER, 156},
               {SDL_SCANCODE_RCTRL, 157},     {SDL_SCANCODE_HOME, 199},  {SDL_SCANCODE_UP, 200},
               {SDL_SCANCODE_PAGEUP, 201},    {SDL_SCANCODE_LEFT, 203},  {SDL_SCANCODE_RIGHT, 205},
               {SDL_SCANCODE_END, 207},       {SDL_SCANCODE_DOWN, 208},
               {SDL_SCANCODE_PAGEDOWN, 209},  {SDL_SCANCODE_INSERT, 210},
               {SDL_SCANCODE_DELETE, 211},    {SDL_SCANCODE_C, 46},      {SDL_SCANCODE_V, 47}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    PushKey(c.sc, true);
    input->PollKeyboard();
    for (const Case& o : cases) EXPECT_EQ(IsKeyDown(o.code), o.code == c.code ? 1 : 0) << o.code;
    EXPECT_EQ(IsKeyDown(c.code + 256), 1);  // only the low 8 bits count
    PushKey(c.sc, false);
    input->PollKeyboard();
    EXPECT_EQ(IsKeyDown(c.code), 0);
    // Pressed and released between two polls: down at one poll, up at the next.
    Tap(c.sc);
    input->PollKeyboard();
    EXPECT_EQ(IsKeyDown(c.code), 1);
    input->PollKeyboard();
    EXPECT_EQ(IsKeyDown(c.code), 0);
  }
  PushKey(SDL_SCANCODE_ESCAPE, true);
  input->PollKeyboard();
  EXPECT_EQ(IsKeyDown(257), IsKeyDown(1));
  PushKey(SDL_SCANCODE_ESCAPE, false);
  input->PollKeyboard();

  // The characters of scan codes: modifiers none, Enter a line feed, control characters none.
  struct CharCase {
    uint32_t code;
    int ch;
  } chars[] = {{54, 0},  {29, 0},  {42, 0},  {69, 0},   {56, 0},       {58, 0},  {221, 0},
               {28, 10}, {156, 10}, {14, 8}, {30, 'a'}, {0x39, ' '}, {15, 0},  {1, 0},
               {0x3B, 0}};
  for (const CharCase& c : chars) EXPECT_EQ(input->ScanCodeToChar(c.code), c.ch) << c.code;
}

TEST_F(GlInputDevices, KeyQueriesPollAgainAfter128AndNotForAnotherWindow) {
  InputDevices* input = MakeInput();
  showscreen();
  EXPECT_EQ(KeyQueryCounter, 0);
  PushKey(SDL_SCANCODE_A, true);
  for (int i = 0; i < 128; ++i) ASSERT_EQ(IsKeyDown(plat::DIK_A), 0) << i;
  EXPECT_EQ(KeyQueryCounter, 128);
  EXPECT_EQ(IsKeyDown(plat::DIK_A), 1);  // the 129th query polled
  EXPECT_EQ(KeyQueryCounter, 0);

  // While another window has the focus the keys stay as the last poll left them.
  plat::Hwnd other = OtherWindow();
  PushKey(SDL_SCANCODE_A, false);
  PushKey(SDL_SCANCODE_B, true);
  input->PollKeyboard();
  EXPECT_TRUE(input->KeyDown(plat::DIK_A));
  EXPECT_FALSE(input->KeyDown(0x30));
  plat::DestroyWindow(other);
  plat::SetActiveWindow(MainWindowHandle);
  input->PollKeyboard();  // the keyboard was taken away and is acquired again
  EXPECT_FALSE(input->KeyDown(plat::DIK_A));
  EXPECT_TRUE(input->KeyDown(0x30));
  PushKey(SDL_SCANCODE_B, false);
  input->PollKeyboard();
}

TEST_F(GlInputDevices, TypedCharactersFromTheMessagePump) {
  InputDevices* input = MakeInput();
  PushText("abcdefghijklmnopqrst");
  engine_->PumpMessages(nullptr);
  EXPECT_EQ(input->typedChars.count, 16);  // the 17th and later are lost
  while (input->DropTypedChar()) {
  }
  Tap(SDL_SCANCODE_RETURN);
  Tap(SDL_SCANCODE_TAB);
  Tap(SDL_SCANCODE_ESCAPE);
  Tap(SDL_SCANCODE_BACKSPACE);
  PushText("\xC3\xA9\xE2\x82\xAC");
  engine_->PumpMessages(nullptr);
  EXPECT_EQ(std::string(ReadTypedChar().data), "\n");
  EXPECT_EQ(std::string(ReadTypedChar().data), "\t");
  EXPECT_EQ(std::string(ReadTypedChar().data), "\b");
  EXPECT_EQ(std::string(ReadTypedChar().data), "\xE9");
  EXPECT_EQ(input->PopTypedChar(), int(int8_t(0x80)));
  EXPECT_EQ(ReadTypedChar().length, 0);

  // Alt+letter is a command for the window, not a character for the program.
  PushKey(SDL_SCANCODE_LALT, true);
  PushKey(SDL_SCANCODE_X, true, SDLK_x);
  PushText("x");
  PushKey(SDL_SCANCODE_X, false, SDLK_x);
  PushKey(SDL_SCANCODE_LALT, false);
  PushText("y");
  engine_->PumpMessages(nullptr);
  EXPECT_EQ(std::string(ReadTypedChar().data), "y");
  EXPECT_EQ(ReadTypedChar().length, 0);
}

TEST(ShellInput, TypedCharacterQueue) {
  InputDevices input;
  InputDevicesPointer = &input;
  for (int ch : {0, 13, 9, 8, 27, 1, 31, int('a'), 200, 127}) QueueTypedChar(ch);
  for (int ch : {10, 9, 8, int('a'), int(int8_t(200)), 127}) EXPECT_EQ(input.PopTypedChar(), ch);
  EXPECT_EQ(input.PopTypedChar(), 0);
  EXPECT_FALSE(input.DropTypedChar());
  for (int i = 0; i < 20; ++i) QueueTypedChar('A' + i);
  int n = 0;
  while (int ch = input.PopTypedChar()) EXPECT_EQ(ch, 'A' + n++);
  EXPECT_EQ(n, 16);
  QueueTypedChar(0x141);  // the low byte counts
  EXPECT_TRUE(input.DropTypedChar());
  InputDevicesPointer = nullptr;
  QueueTypedChar('x');  // no input object: dropped
  EXPECT_EQ(ReadTypedChar().length, 0);
  EXPECT_EQ(IsKeyDown(1), 0);
  EXPECT_EQ(GetMouseAxis(3), 0);
  EXPECT_EQ(GetJoystickPovY(0), 0.0);
}

TEST_F(GlInputDevices, MouseRecordsAbsoluteAndRelative) {
  InputDevices* input = MakeInput(false);
  ASSERT_EQ(input->pointerShown, 1);
  MouseState s;
  PushMotion(10, 10);
  input->ReadMouse(&s, true);
  PushMotion(15, 13);
  for (int i = 0; i < 2; ++i) {  // without update the motion stays measured from the last update
    input->ReadMouse(&s, false);
    EXPECT_EQ(s.motionX, 5);
    EXPECT_EQ(s.motionY, 3);
  }
  EXPECT_EQ(input->CurrentMouse().x, 10);  // absolute reads without update write nothing
  input->ReadMouse(&s, true);
  EXPECT_EQ(s.motionX, 5);
  input->ReadMouse(&s, false);
  EXPECT_EQ(s.motionX, 0);  // no movement: no motion
  EXPECT_EQ(s.motionY, 0);

  // The position is clamped to the window's size, the size itself included.
  PushMotion(5000, -40);
  input->ReadMouse(&s, true);
  EXPECT_EQ(input->CurrentMouse().previousX, 640);
  EXPECT_EQ(input->CurrentMouse().previousY, 0);

  // Hidden: an exclusive mouse device, relative motion.
  input = MakeInput(true);
  ASSERT_EQ(input->pointerShown, 0);
  ASSERT_NE(input->mouse, 0);
  EXPECT_EQ(input->mouseCooperativeLevel, 5);
  EXPECT_FALSE(plat::IsCursorShown());
  input->ReadMouse(&s, true);
  MouseRecord& r = input->CurrentMouse();
  r.x = r.previousX = 100;
  r.y = r.previousY = 100;
  PushMotion(0, 0, 7, -3);
  PushButton(true, SDL_BUTTON_RIGHT);
  for (int i = 0; i < 2; ++i) {
    input->ReadMouse(&s, false);
    EXPECT_EQ(s.motionX, 7);
    EXPECT_EQ(s.motionY, -3);
    EXPECT_EQ(r.x, 107);  // relative reads keep the position even without update
  }
  EXPECT_EQ(s.button2, 1);
  input->ReadMouse(&s, true);
  input->ReadMouse(&s, false);
  EXPECT_EQ(s.motionX, 0);

  // A wheel step read without update stays in the record until a read with update.
  PushWheel(1);
  input->ReadMouse(&s, false);
  EXPECT_EQ(s.wheel, 1);
  input->ReadMouse(&s, false);
  EXPECT_EQ(s.wheel, 1);
  PushWheel(3);  // one step a read, whatever the notches
  input->ReadMouse(&s, true);
  EXPECT_EQ(s.wheel, 2);
  input->ReadMouse(&s, false);
  EXPECT_EQ(s.wheel, 0);
  PushWheel(-1);
  input->ReadMouse(&s, false);
  EXPECT_EQ(s.wheel, -1);
  PushMotion(0, 0, 100000, 0);
  input->ReadMouse(&s, true);
  EXPECT_EQ(r.x, 640);
  PushButton(false, SDL_BUTTON_RIGHT);
  input->ReadMouse(&s, true);
}

TEST_F(GlInputDevices, HiddenPointerWithoutMouseDeviceRecentresOnlyWhileActive) {
  InputDevices* input = MakeInput(false);  // shown at start: no mouse device
  ShowMousePointer(0);
  ASSERT_EQ(input->mouse, 0);
  MouseState s;
  input->ReadMouse(&s, true);
  EXPECT_EQ(Cursor().x, 320);  // back in the middle of the window
  EXPECT_EQ(Cursor().y, 240);
  PushMotion(350, 250, 30, 10);  // SDL's relative motion from the centre
  input->ReadMouse(&s, false);
  EXPECT_EQ(s.motionX, 30);
  EXPECT_EQ(s.motionY, 10);
  EXPECT_EQ(Cursor().x, 320);

  // Another window has the focus: the user's pointer is left where it is.
  plat::Hwnd other = OtherWindow();
  input->ReadMouse(&s, true);
  PushMotion(400, 300, 50, 50);
  input->ReadMouse(&s, false);
  EXPECT_EQ(s.motionX, 0);
  EXPECT_EQ(s.motionY, 0);
  EXPECT_EQ(Cursor().x, 400);
  EXPECT_EQ(Cursor().y, 300);
  // Back: the first read puts the pointer in the middle again without a jump.
  plat::DestroyWindow(other);
  plat::SetActiveWindow(MainWindowHandle);
  input->ReadMouse(&s, true);
  EXPECT_EQ(s.motionX, 0);
  EXPECT_EQ(s.motionY, 0);
  EXPECT_EQ(Cursor().x, 320);
  PushMotion(330, 245, 10, 5);
  input->ReadMouse(&s, true);
  EXPECT_EQ(s.motionX, 10);
  EXPECT_EQ(s.motionY, 5);
}

// What happens while another window has the focus is not handed over when it comes back:
// a key released meanwhile reads up, the hidden pointer does not jump, a click is not seen.
TEST_F(GlInputDevices, NothingOfTheTimeAwayArrivesWhenTheFocusComesBack) {
  InputDevices* input = MakeInput(true);
  MouseState s;
  showscreen();
  PushKey(SDL_SCANCODE_LALT, true);
  plat::Hwnd other = OtherWindow();
  PushKey(SDL_SCANCODE_LALT, false);
  PushMotion(0, 0, 40, 30);
  PushButton(true);
  PushButton(false);
  input->PollKeyboard();  // another window is active: the keys stay as they were
  EXPECT_FALSE(input->KeyDown(plat::DIK_LMENU));
  plat::DestroyWindow(other);
  plat::SetActiveWindow(MainWindowHandle);
  const MouseRecord before = input->CurrentMouse();
  showscreen();
  EXPECT_FALSE(input->KeyDown(plat::DIK_LMENU));
  EXPECT_EQ(input->CurrentMouse().x, before.x);
  EXPECT_EQ(input->CurrentMouse().y, before.y);
  input->ReadMouse(&s, false);
  EXPECT_EQ(s.button1, 0);
  EXPECT_EQ(s.motionX, 0);
}

TEST_F(GlInputDevices, QuickClickIsSeenByTheFrameThatPolledIt) {
  MakeInput(true);
  PushButton(true);
  PushButton(false);
  showscreen();
  int x, y, b1, b2;
  GetMouseState(&x, &y, &b1, &b2);
  EXPECT_EQ(b1, 1);
  EXPECT_EQ(b2, 0);
  EXPECT_EQ(GetMouseAxis(3), 1);  // the same frame reads the same
  showscreen();
  GetMouseState(&x, &y, &b1, &b2);
  EXPECT_EQ(b1, 0);
  EXPECT_EQ(GetMouseAxis(3), 0);

  // The idle wait's click test sees a whole click once.
  PushButton(true, SDL_BUTTON_MIDDLE);
  PushButton(false, SDL_BUTTON_MIDDLE);
  EXPECT_TRUE(InputDevicesPointer->AnyMouseButtonDown());
  EXPECT_FALSE(InputDevicesPointer->AnyMouseButtonDown());
}

namespace {
// The mouse moved to (x, y) of the window, from (fromX, fromY): the relative motion is what a
// hidden pointer reads.
void MoveMouse(int fromX, int fromY, int x, int y) { PushMotion(x, y, x - fromX, y - fromY); }

struct MouseSeen {
  int x, y, b1;
  bool operator==(const MouseSeen& o) const { return x == o.x && y == o.y && b1 == o.b1; }
};
std::ostream& operator<<(std::ostream& os, const MouseSeen& m) {
  return os << "(" << m.x << ", " << m.y << ") " << m.b1;
}
MouseSeen ReadMouseState() {
  MouseSeen m;
  int b2;
  GetMouseState(&m.x, &m.y, &m.b1, &b2);
  return m;
}

// Two quick clicks, at (100, 100) and at (150, 120), and a move on to (200, 140), all between
// two reads; the mouse stands at (100, 100) before.
void PushTwoClicksAndAMove() {
  PushButton(true, SDL_BUTTON_LEFT, 100, 100);
  PushButton(false, SDL_BUTTON_LEFT, 100, 100);
  MoveMouse(100, 100, 150, 120);
  PushButton(true, SDL_BUTTON_LEFT, 150, 120);
  PushButton(false, SDL_BUTTON_LEFT, 150, 120);
  MoveMouse(150, 120, 200, 140);
}
const MouseSeen kTwoClicksAndAMove[] = {
    {100, 100, 1}, {100, 100, 0}, {150, 120, 1}, {150, 120, 0}, {200, 140, 0}};
}  // namespace

// Clicks faster than the frames: each press and each release is taken by a frame of its own, in
// the order they came and at the place each came, and every read of that frame sees the same.
// With the pointer hidden (the mouse device, relative motion) and shown (the cursor and the
// buttons' key states).
TEST_F(GlInputDevices, EachFrameTakesOneChangeOfTheButtonsInTheirOrder) {
  for (const bool hidden : {true, false}) {
    SCOPED_TRACE(hidden ? "hidden" : "shown");
    plat::ResetInputState();  // no press left over for the buttons' key states
    InputDevices* input = MakeInput(hidden);
    MouseRecord& r = input->CurrentMouse();
    PushMotion(100, 100);
    showscreen();
    r.x = r.previousX = 100;
    r.y = r.previousY = 100;
    ASSERT_EQ(ReadMouseState(), (MouseSeen{100, 100, 0}));
    PushTwoClicksAndAMove();
    for (const MouseSeen& want : kTwoClicksAndAMove) {
      showscreen();
      EXPECT_EQ(ReadMouseState(), want);
      EXPECT_EQ(ReadMouseState(), want);  // the second read of the frame: the same
      EXPECT_EQ(GetMouseAxis(3), want.b1);
    }
  }
}

// A program that reads the mouse without flipping frames takes one change with every read. A
// frame's change is seen by 128 reads; a program that reads on without a flip goes on from the
// 129th, one change a read, as key queries poll the keyboard again.
TEST_F(GlInputDevices, ReadsWithoutFramesTakeOneChangeEach) {
  InputDevices* input = MakeInput(false);
  MouseRecord& r = input->CurrentMouse();
  PushMotion(100, 100);
  r.x = r.previousX = 100;
  r.y = r.previousY = 100;
  ASSERT_EQ(ReadMouseState(), (MouseSeen{100, 100, 0}));
  PushTwoClicksAndAMove();
  for (const MouseSeen& want : kTwoClicksAndAMove) EXPECT_EQ(ReadMouseState(), want);

  PushTwoClicksAndAMove();  // from (200, 140) to (100, 100): the cursor is absolute
  showscreen();
  for (int i = 0; i < 128; ++i) ASSERT_EQ(ReadMouseState(), (MouseSeen{100, 100, 1})) << i;
  for (int i = 1; i < 5; ++i) EXPECT_EQ(ReadMouseState(), kTwoClicksAndAMove[i]);
}

// Ten thousand clicks between two frames: the oldest give way, so that only a few whole clicks
// wait, each taken in its two frames; the burst is over within a few frames and a click after
// it, elsewhere, is taken. Every read of a frame sees the same.
TEST_F(GlInputDevices, ABurstOfClicksIsOverWithinAFewFramesAndAClickAfterItIsTaken) {
  for (const bool hidden : {true, false}) {
    SCOPED_TRACE(hidden ? "hidden" : "shown");
    plat::ResetInputState();
    InputDevices* input = MakeInput(hidden);
    MouseRecord& r = input->CurrentMouse();
    PushMotion(100, 100);
    showscreen();
    r.x = r.previousX = 100;
    r.y = r.previousY = 100;
    for (int i = 0; i < 10000; ++i) {
      PushButton(true, SDL_BUTTON_LEFT, 100, 100);
      PushButton(false, SDL_BUTTON_LEFT, 100, 100);
    }
    MoveMouse(100, 100, 200, 150);
    PushButton(true, SDL_BUTTON_LEFT, 200, 150);
    PushButton(false, SDL_BUTTON_LEFT, 200, 150);
    int frames = 0, presses = 0, before = 0;
    bool after = false;
    while (!after && frames < 50) {
      showscreen();
      ++frames;
      const MouseSeen m = ReadMouseState();
      EXPECT_EQ(ReadMouseState(), m);
      presses += m.b1 && !before;
      before = m.b1;
      after = m.b1 && m.x == 200 && m.y == 150;
    }
    EXPECT_TRUE(after);
    // The first click, the waiting ones (the last three of the burst and the one after it).
    EXPECT_EQ(presses, plat::kWaitingClicks + 1);
    EXPECT_EQ(frames, 2 * plat::kWaitingClicks + 1);
    showscreen();
    EXPECT_EQ(ReadMouseState(), (MouseSeen{200, 150, 0}));
  }
}

// The motion and the wheel are never held behind a click: the motion of a frame is the change
// since the last frame, so the relative reads of a run of frames add up to the whole movement,
// and every wheel step is read once. A frame that took a change of the buttons reads the motion
// and the wheel that came after its poll; a whole click between two frames takes nothing of
// the motion before it; what came after the last read of a frame is the next frame's.
TEST_F(GlInputDevices, TheMotionAndTheWheelAddUpOverFramesWithClicks) {
  struct Frame {
    bool clickBefore;       // a whole click at the pointer between the last frame and this one
    int moveBefore[2];      // motion before it
    int moveAfter[2];       // motion after the frame's poll, before its read
    int wheelAfter;         // notches after the poll
    int moveLate[2];        // motion after the frame's read
    int read[3];            // GetMouseAxis 0, 1 and 2 (the wheel with a mouse device only)
  } frames[] = {
      {false, {0, 0}, {10, 0}, 0, {0, 0}, {10, 0, 0}},
      {true, {0, 0}, {10, 4}, 1, {0, 0}, {10, 4, 1}},   // the poll took the press
      {false, {0, 0}, {0, 0}, 0, {0, 0}, {0, 0, 0}},    // the release: nothing twice
      {true, {5, 0}, {0, 0}, 0, {0, 0}, {5, 0, 0}},     // motion, then a whole click
      {false, {0, 0}, {-7, 3}, 0, {6, 6}, {-7, 3, 0}},  // the release; a late move
      {false, {0, 0}, {0, 0}, 1, {0, 0}, {6, 6, 1}},    // the late move is this frame's
      {false, {0, 0}, {0, 0}, 0, {0, 0}, {0, 0, 0}},
  };
  struct Mode {
    const char* what;
    bool hidden, showAfter;
  } modes[] = {{"device, hidden", true, false},
               {"device, shown", true, true},
               {"no device, shown", false, false},
               {"no device, hidden later", false, true}};
  for (const Mode& mode : modes) {
    SCOPED_TRACE(mode.what);
    plat::ResetInputState();
    InputDevices* input = MakeInput(mode.hidden);
    // With a device it is shown later; without one it is hidden later.
    if (mode.showAfter) ShowMousePointer(mode.hidden ? 1 : 0);
    const bool wheel = input->mouse != 0;
    int x = 100, y = 100;
    auto move = [&](const int d[2]) {
      if (!d[0] && !d[1]) return;
      MoveMouse(x, y, x + d[0], y + d[1]);
      x += d[0];
      y += d[1];
    };
    PushMotion(x, y);
    showscreen();
    GetMouseAxis(0);
    showscreen();
    int sum[3] = {0, 0, 0}, want[3] = {0, 0, 0};
    for (const Frame& f : frames) {
      SCOPED_TRACE(&f - frames);
      move(f.moveBefore);
      if (f.clickBefore) {
        PushButton(true, SDL_BUTTON_LEFT, x, y);
        PushButton(false, SDL_BUTTON_LEFT, x, y);
      }
      showscreen();
      move(f.moveAfter);
      if (f.wheelAfter) PushWheel(f.wheelAfter);
      for (int a = 0; a < 3; ++a) {
        const int expected = a == 2 && !wheel ? 0 : f.read[a];
        const int got = GetMouseAxis(uint32_t(a));
        EXPECT_EQ(got, expected) << "axis " << a;
        sum[a] += got;
        want[a] += a < 2 ? f.moveBefore[a] + f.moveAfter[a] + f.moveLate[a] : wheel * f.wheelAfter;
      }
      move(f.moveLate);
    }
    for (int a = 0; a < 3; ++a) EXPECT_EQ(sum[a], want[a]) << "axis " << a;
  }
}

// The pointer hidden without a mouse device, the cursor re-centred at every read: a frame reads
// its own motion, also when a whole click comes between two frames.
TEST_F(GlInputDevices, TheHiddenPointerWithoutADeviceReadsEachFramesMotionAcrossAClick) {
  InputDevices* input = MakeInput(false);
  ShowMousePointer(0);
  ASSERT_EQ(input->mouse, 0u);
  MouseState s;
  input->ReadMouse(&s, true);
  std::vector<int> reads;
  for (int f = 0; f < 5; ++f) {
    if (f == 1) {
      PushButton(true, SDL_BUTTON_LEFT, 320, 240);
      PushButton(false, SDL_BUTTON_LEFT, 320, 240);
    }
    showscreen();
    if (f < 4) PushMotion(350, 250, 30, 10);  // 30 px from the centre after the poll
    reads.push_back(GetMouseAxis(0));
  }
  EXPECT_EQ(reads, (std::vector<int>{30, 30, 30, 30, 0}));
}

// Motion and wheel of frames that no read looked at stay theirs: the first frame that reads
// again sees the change since the last frame, not the frames before it.
TEST_F(GlInputDevices, FramesThatNoReadLookedAtKeepTheirChangeToThemselves) {
  struct Mode {
    const char* what;
    bool hidden, showAfter;
  } modes[] = {{"no device, shown", false, false},
               {"device, hidden", true, false},
               {"device, shown", true, true}};
  for (const Mode& mode : modes) {
    SCOPED_TRACE(mode.what);
    plat::ResetInputState();
    InputDevices* input = MakeInput(mode.hidden);
    if (mode.showAfter) ShowMousePointer(1);
    const int notch = input->mouse != 0;  // the wheel needs a mouse device
    int x = 100;
    PushMotion(x, 100);
    showscreen();
    GetMouseAxis(0);
    showscreen();
    GetMouseAxis(0);
    for (int f = 0; f < 6; ++f) {  // five frames unread, then one that reads
      MoveMouse(x, 100, x + 10, 100);
      x += 10;
      PushWheel(1);
      showscreen();
    }
    EXPECT_EQ(GetMouseAxis(0), 10);
    EXPECT_EQ(GetMouseAxis(2), notch);
    showscreen();  // nothing twice
    EXPECT_EQ(GetMouseAxis(0), 0);
    EXPECT_EQ(GetMouseAxis(2), 0);
  }
}

namespace {
// The four ways of reading the mouse, with and without a mouse device.
struct ReadMode {
  const char* what;
  shelltest::PointerMode mode;
  bool showAfter;  // the device's pointer shown later
} const kReadModes[] = {{"device, hidden", shelltest::PointerMode::HiddenDevice, false},
                        {"device, shown", shelltest::PointerMode::HiddenDevice, true},
                        {"no device, shown", shelltest::PointerMode::Shown, false},
                        {"no device, hidden", shelltest::PointerMode::HiddenRecentred, false}};

// After a few frames in the window: a move of 9 px and a wheel notch read in the next frame.
void ExpectMotionAndWheelRead(int notch) {
  PushMotion(100, 100);
  showscreen();
  GetMouseAxis(0);
  showscreen();
  GetMouseAxis(0);
  MoveMouse(100, 100, 109, 100);
  PushWheel(1);
  showscreen();
  EXPECT_EQ(GetMouseAxis(0), 9);
  EXPECT_EQ(GetMouseAxis(2), notch);
}
}  // namespace

// The main window made anew (a switch to full screen) while the program is in front or not, the
// focus away to no window or to another one, once or twice in a row, then back: the motion and
// the wheel read on in the new window.
TEST_F(GlInputDevices, MotionAndWheelReadOnAfterTheWindowIsMadeAnew) {
  const int w = plat::GetSystemMetrics(plat::SM_CXSCREEN);
  const int h = plat::GetSystemMetrics(plat::SM_CYSCREEN);
  enum class Away { None, NoWindow, OtherWindow };
  struct Case {
    const char* what;
    Away away;
    int anew;        // times the window is made anew
    bool awayAfter;  // the focus away again after each (the new window shown takes it here)
  } cases[] = {
      {"in front", Away::None, 1, false},
      {"away to no window", Away::NoWindow, 1, false},
      {"away to no window, and after", Away::NoWindow, 1, true},
      {"away to no window, made anew twice", Away::NoWindow, 2, true},
      {"away to another window that stays open", Away::OtherWindow, 1, false},
      {"away to another window, made anew twice", Away::OtherWindow, 2, true},
  };
  for (const ReadMode& mode : kReadModes) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(mode.what) + ", " + c.what);
      InputDevices* input = MakeInputIn(mode.mode);
      if (mode.showAfter) ShowMousePointer(1);
      const int notch = input->mouse != 0;  // the wheel needs a mouse device
      shelltest::PushFocus(false);  // away and back: the layer knows the window that has it
      showscreen();
      shelltest::PushFocus(true);
      showscreen();
      GetMouseAxis(0);
      plat::Hwnd other = 0;
      auto goAway = [&] {
        if (c.away == Away::NoWindow) {
          shelltest::PushFocus(false);
        } else if (c.away == Away::OtherWindow) {
          if (!other) other = OtherWindow();
          testsupport::PushFocus(other, true);
        }
        plat::GetActiveWindow();  // the focus event taken
      };
      goAway();
      for (int i = 0; i < c.anew; ++i) {
        const plat::Hwnd before = MainWindowHandle;
        SetScreenMode(w, h, 1);
        ASSERT_NE(MainWindowHandle, before);
        if (c.awayAfter) goAway();
      }
      shelltest::PushFocus(true);
      ExpectMotionAndWheelRead(notch);
      if (other) plat::DestroyWindow(other);
      SetScreenMode(640, 480, 0);
    }
  }
}

// A program in full screen opens the file dialog: the hide gives the focus away and the restore
// makes the window anew; the motion and the wheel read on after it.
TEST_F(GlInputDevices, MotionAndWheelReadOnAfterTheFileDialogInFullScreen) {
  // A stand-in for the desktop's dialog helper that the user cancels.
  ASSERT_EQ(mkdir((dir_ + "/bin").c_str(), 0700), 0);
  const std::string helper = dir_ + "/bin/zenity";
  FILE* f = fopen(helper.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs("#!/bin/sh\nexit 1\n", f);
  fclose(f);
  ASSERT_EQ(chmod(helper.c_str(), 0700), 0);
  const char* path = std::getenv("PATH");
  const std::string oldPath = path ? path : "";
  setenv("PATH", (dir_ + "/bin:" + oldPath).c_str(), 1);
  const CoreHooks core = g_coreHooks;
  RegisterShell();  // the dialog's hide and restore of the main window
  g_coreHooks = core;
  const int w = plat::GetSystemMetrics(plat::SM_CXSCREEN);
  const int h = plat::GetSystemMetrics(plat::SM_CYSCREEN);
  for (const ReadMode& mode : kReadModes) {
    SCOPED_TRACE(mode.what);
    InputDevices* input = MakeInputIn(mode.mode);
    if (mode.showAfter) ShowMousePointer(1);
    const int notch = input->mouse != 0;
    SetScreenMode(w, h, 1);
    ExpectMotionAndWheelRead(notch);
    const plat::Hwnd before = MainWindowHandle;
    EXPECT_EQ(FileRequester(true, "Text|*.txt").str(), "NO_FILE");
    ASSERT_NE(MainWindowHandle, before);
    EXPECT_EQ(DisplayEngine->fullScreenActive, 1);
    shelltest::PushFocus(true);
    SCOPED_TRACE("after the dialog");
    ExpectMotionAndWheelRead(notch);
    SetScreenMode(640, 480, 0);
  }
  setenv("PATH", oldPath.c_str(), 1);
}

// A quick click made as the main window is made anew (a switch to full screen), taken by the
// layer after the new window took the focus and before the first read in it: the idle wait after
// the switch wakes on it, and the reads see it held, then free.
TEST_F(GlInputDevices, AClickMadeAsTheWindowIsMadeAnewIsSeen) {
  const int w = plat::GetSystemMetrics(plat::SM_CXSCREEN);
  const int h = plat::GetSystemMetrics(plat::SM_CYSCREEN);
  for (const ReadMode& mode : kReadModes) {
    SCOPED_TRACE(mode.what);
    MakeInputIn(mode.mode);
    if (mode.showAfter) ShowMousePointer(1);
    showscreen();
    int frames = 0;
    g_testFrameHook = [&] {
      if (++frames > 1) return;
      PushButton(true, SDL_BUTTON_LEFT, 100, 100);
      PushButton(false, SDL_BUTTON_LEFT, 100, 100);
    };
    SetScreenMode(w, h, 1);
    g_testFrameHook = nullptr;
    FakeClock::sleeps.clear();
    hibernate();
    EXPECT_LT(FakeClock::sleeps.size(), 15u) << "the idle wait did not wake on the press";
    int x, y, b1, b2;
    GetMouseState(&x, &y, &b1, &b2);
    EXPECT_EQ(b1, 1);
    showscreen();
    GetMouseState(&x, &y, &b1, &b2);
    EXPECT_EQ(b1, 0);
    SetScreenMode(640, 480, 0);
  }
}

// A click of the extra button (X1) is a change of its own, and the left click after it is seen
// by every read of the frame that took it.
TEST_F(GlInputDevices, AnExtraButtonClickThenALeftClickAreSeenAlikeByEveryReadOfAFrame) {
  for (const bool hidden : {true, false}) {
    SCOPED_TRACE(hidden ? "hidden" : "shown");
    plat::ResetInputState();
    MakeInput(hidden);
    showscreen();
    PushButton(true, SDL_BUTTON_X1, 0, 0);
    PushButton(false, SDL_BUTTON_X1, 0, 0);
    PushButton(true, SDL_BUTTON_LEFT, 0, 0);
    PushButton(false, SDL_BUTTON_LEFT, 0, 0);
    std::vector<int> left;
    for (int i = 0; i < 5; ++i) {
      showscreen();
      const MouseSeen first = ReadMouseState();
      EXPECT_EQ(ReadMouseState(), first) << i;
      EXPECT_EQ(GetMouseAxis(3), first.b1) << i;
      left.push_back(first.b1);
    }
    EXPECT_EQ(left, (std::vector<int>{0, 0, 1, 0, 0}));
  }
}

namespace {
using shelltest::PointerMode;
constexpr PointerMode kFrameModes[] = {PointerMode::Shown, PointerMode::HiddenDevice};

struct Spot {
  int x, y;
};
// A few pixels: the jitter of a hand.
bool SamePlace(const Spot& a, const Spot& b) {
  return std::abs(a.x - b.x) <= 3 && std::abs(a.y - b.y) <= 3;
}
// The pointer stands at (x, y) of the window in the frames after this, the mouse record there.
void StandAt(int x, int y) {
  PushMotion(x, y);
  showscreen();
  SetMousePosition(x, y);
  ReadMouseState();
  showscreen();
  ReadMouseState();
}
}  // namespace

// A quick run of clicks between two frames at a low frame rate: a click that no later click of
// the run repeats at its place (the same button within a few pixels) is taken there, in its
// order, so each acts on the widget it was made on; of the clicks that repeat one place at
// least one is taken. Every read of a frame sees the same.
TEST_F(GlInputDevices, AQuickRunOfClicksTakesEveryPlaceInItsOrder) {
  struct Case {
    const char* what;
    std::vector<Spot> clicks;
    std::vector<Spot> places;  // the places taken, in order
  } cases[] = {
      {"six clicks 10 px apart",
       {{100, 100}, {110, 100}, {120, 100}, {130, 100}, {140, 100}, {150, 100}},
       {{100, 100}, {110, 100}, {120, 100}, {130, 100}, {140, 100}, {150, 100}}},
      {"two widgets, three clicks on a third, an empty spot",
       {{100, 100}, {200, 100}, {300, 200}, {300, 200}, {300, 200}, {400, 300}},
       {{100, 100}, {200, 100}, {300, 200}, {400, 300}}},
      {"two widgets, then eight clicks on a third with a jittery hand",
       {{100, 100}, {200, 100}, {300, 200}, {301, 200}, {300, 202}, {302, 201}, {300, 200},
        {299, 201}, {301, 199}, {300, 200}},
       {{100, 100}, {200, 100}, {300, 200}}},
  };
  for (const PointerMode mode : kFrameModes) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(NameOf(mode)) + ": " + c.what);
      MakeInputIn(mode);
      StandAt(100, 100);
      Spot at{100, 100};
      for (const Spot& p : c.clicks) {
        MoveMouse(at.x, at.y, p.x, p.y);
        at = p;
        PushButton(true, SDL_BUTTON_LEFT, p.x, p.y);
        PushButton(false, SDL_BUTTON_LEFT, p.x, p.y);
      }
      std::vector<Spot> places;
      int before = 0;
      for (int f = 0; f < 40; ++f) {
        showscreen();
        const MouseSeen m = ReadMouseState();
        EXPECT_EQ(ReadMouseState(), m);
        if (m.b1 && !before && (places.empty() || !SamePlace(places.back(), {m.x, m.y})))
          places.push_back({m.x, m.y});
        before = m.b1;
      }
      bool same = places.size() == c.places.size();
      std::string taken;
      for (size_t i = 0; i < places.size(); ++i) {
        same = same && SamePlace(places[i], c.places[i]);
        taken += " (" + std::to_string(places[i].x) + ", " + std::to_string(places[i].y) + ")";
      }
      EXPECT_TRUE(same) << "the places taken:" << taken;
      EXPECT_EQ(ReadMouseState(), (MouseSeen{at.x, at.y, 0}));
    }
  }
}

// A click with a jittery hand: a move of a pixel or two while the button is held is no change
// of its own, so the click takes the frames of a clean one, the press in one, the release
// (where it came) in the next; quick, or pressed before one frame and released before the next.
TEST_F(GlInputDevices, AClickWithAJitteryHandTakesTheFramesOfACleanOne) {
  struct Case {
    const char* what;
    std::vector<Spot> moves;  // while the button is held
  } cases[] = {{"clean", {}},
               {"1 px right", {{1, 0}}},
               {"2 px down", {{0, 2}}},
               {"2 px left, 1 up", {{-2, -1}}},
               {"there and back", {{1, 0}, {-1, 1}}}};
  for (const PointerMode mode : kFrameModes) {
    for (const bool quick : {true, false}) {
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(NameOf(mode)) + (quick ? ", quick: " : ", held: ") + c.what);
        MakeInputIn(mode);
        StandAt(100, 100);
        std::vector<MouseSeen> reads;
        PushButton(true, SDL_BUTTON_LEFT, 100, 100);
        if (!quick) {
          showscreen();
          reads.push_back(ReadMouseState());
        }
        Spot at{100, 100};
        for (const Spot& d : c.moves) {
          MoveMouse(at.x, at.y, at.x + d.x, at.y + d.y);
          at = {at.x + d.x, at.y + d.y};
        }
        PushButton(false, SDL_BUTTON_LEFT, at.x, at.y);
        while (reads.size() < 3) {
          showscreen();
          reads.push_back(ReadMouseState());
        }
        EXPECT_EQ(reads, (std::vector<MouseSeen>{
                             {100, 100, 1}, {at.x, at.y, 0}, {at.x, at.y, 0}}));
      }
    }
  }
}

// A drag whose release comes after the frame's poll that took its last move (before the
// program's read, or while the frame limiter waits): that frame's reads see the pointer there
// with the button held, the next frame's the release there, so the drag ends where it was
// released.
TEST_F(GlInputDevices, ADragReleasedAfterTheFramesPollEndsWhereItWasReleased) {
  const auto release = [] { PushButton(false, SDL_BUTTON_LEFT, 200, 120); };
  for (const PointerMode mode : kFrameModes) {
    for (const bool whileTheLimiterWaits : {false, true}) {
      SCOPED_TRACE(std::string(NameOf(mode)) +
                   (whileTheLimiterWaits ? ": released while the frame limiter waits"
                                         : ": released before the program's read"));
      MakeInputIn(mode);
      StandAt(100, 100);
      PushButton(true, SDL_BUTTON_LEFT, 100, 100);
      showscreen();
      std::vector<MouseSeen> reads = {ReadMouseState()};
      MoveMouse(100, 100, 150, 110);
      MoveMouse(150, 110, 200, 120);
      if (whileTheLimiterWaits) {
        shelltest::ShowscreenWhileTheLimiterWaits(release);
      } else {
        showscreen();
        release();
      }
      reads.push_back(ReadMouseState());
      showscreen();
      reads.push_back(ReadMouseState());
      EXPECT_EQ(reads, (std::vector<MouseSeen>{{100, 100, 1}, {200, 120, 1}, {200, 120, 0}}));
    }
  }
}

TEST_F(GlInputCommands, MousePositionMotionAndOrientation) {
  MakeInput(false);
  showscreen();
  PushMotion(5000, 300);
  int x, y, b1, b2;
  GetMouseState(&x, &y, &b1, &b2);
  EXPECT_EQ(x, 640);  // the width itself, not width - 1
  EXPECT_EQ(y, 300);
  double dx, dy, d1, d2;
  GetMouseStateReal(&dx, &dy, &d1, &d2);
  EXPECT_EQ(dx, 640.0);
  EXPECT_EQ(dy, 300.0);

  // The set position is measured from; the cursor does not move.
  SetMousePosition(100, 100);
  PushMotion(130, 90);
  EXPECT_EQ(GetMouseAxis(0), 30);
  EXPECT_EQ(GetMouseAxis(1), -10);
  EXPECT_EQ(GetMouseAxis(2), 0);
  EXPECT_EQ(GetMouseAxis(6), 0);
  // Turned a quarter: the window's motion in logical coordinates.
  engine_->orientation = 1;
  EXPECT_EQ(GetMouseAxis(0), -10);
  EXPECT_EQ(GetMouseAxis(1), -30);
  engine_->orientation = 2;
  EXPECT_EQ(GetMouseAxis(0), -30);
  EXPECT_EQ(GetMouseAxis(1), 10);
  engine_->orientation = 0;
  EXPECT_EQ(CountMice(), 1);
  SelectMouse(3);
  EXPECT_EQ(InputDevicesPointer->currentMouse, 0);
}

TEST_F(GlInputCommands, PointerModesAndTheScreenModeChange) {
  InputDevices* input = MakeInput(true);
  MouseRecord& r = input->CurrentMouse();
  r.previousX = 50;
  r.previousY = 70;
  ShowMousePointer(1);
  EXPECT_EQ(input->pointerShown, 1);
  EXPECT_EQ(input->mouseCooperativeLevel, 6);
  EXPECT_TRUE(plat::IsCursorShown());
  EXPECT_EQ(Cursor().x, 50);  // the pointer comes back where the mouse was
  EXPECT_EQ(Cursor().y, 70);
  ShowMousePointer(0);
  EXPECT_EQ(input->mouseCooperativeLevel, 5);
  EXPECT_FALSE(plat::IsCursorShown());
  SetScreenMode(640, 480, 0);
  EXPECT_EQ(input->window, engine_->window);
  EXPECT_EQ(input->mouseCooperativeLevel, 5);
  EXPECT_FALSE(plat::IsCursorShown());
  ShowMousePointer(std::nan(""));
  EXPECT_EQ(input->pointerShown, 1);
  // The destructor shows the pointer and frees every device.
  ShowMousePointer(0);
  DeleteInputDevices();
  EXPECT_TRUE(plat::IsCursorShown());
  EXPECT_EQ(plat::LiveInputDevices(), 0);
}

TEST_F(GlInputDevices, DevicesThatCannotBeAcquiredAtStartAreAcquiredWhenRead) {
  plat::Hwnd other = OtherWindow();
  InputDevices* input = &MakeInputDevices();
  EXPECT_EQ(input->CreateDevices(MainWindowHandle, 1, true), kInputNoExclusiveMouse);
  EXPECT_NE(Log().find("can't aquire keyboard - first try\ncan't aquire mouse - first try\n"
                       "No DX_Mouse\n"),
            std::string::npos);
  plat::DestroyWindow(other);
  plat::SetActiveWindow(MainWindowHandle);
  PushKey(SDL_SCANCODE_Q, true);
  input->PollKeyboard();
  EXPECT_TRUE(input->KeyDown(plat::DIK_Q));
  PushKey(SDL_SCANCODE_Q, false);
  int x = 10, y = 10;
  PushMotion(0, 0, 5, 5);
  PushButton(true);
  // Acquired again and read: from the state it finds (the button held), without the motion
  // made before it was acquired.
  EXPECT_EQ(input->ReadMouseDevice(&x, &y), 1);
  EXPECT_EQ(x, 10);
  PushMotion(0, 0, 5, 5);
  input->ReadMouseDevice(&x, &y);
  EXPECT_EQ(x, 15);
  // Taken away again: the read that finds it fails to acquire it and reads nothing, and what
  // the mouse did meanwhile is not handed over when the focus comes back.
  plat::Hwnd third = OtherWindow();
  PushMotion(0, 0, 5, 5);
  EXPECT_EQ(input->ReadMouseDevice(&x, &y), 0);
  EXPECT_EQ(x, 15);
  plat::DestroyWindow(third);
  plat::SetActiveWindow(MainWindowHandle);
  PushButton(false);
  EXPECT_EQ(input->ReadMouseDevice(&x, &y), 0);
  EXPECT_EQ(x, 15);
}

TEST_F(GlInputDevices, WithoutDirectInputTheSystemFunctionsStandIn) {
  VirtualJoystick pad("Old Pad");
  ASSERT_TRUE(pad.ok());
  plat::SetDirectInputAvailable(false);
  InputDevices* input = &MakeInputDevices();
  EXPECT_EQ(input->CreateDevices(MainWindowHandle, 1, true), kInputNoDirectInput);
  EXPECT_NE(Log().find("No DX_Input\n"), std::string::npos);
  EXPECT_EQ(input->GetJoystickCount(), 10);  // 16 ids, at most 10
  EXPECT_EQ(std::string(GetJoystickName(0).data), "Old Pad");
  EXPECT_EQ(std::string(GetJoystickName(3).data), "");
  EXPECT_EQ(input->keyTable[21], 90);  // QWERTZ
  EXPECT_EQ(input->keyTable[156], 28);
  EXPECT_EQ(input->keyTable[60], 113);
  EXPECT_EQ(input->keyTable[100], 255);

  // Keys through the async state of the table's virtual key.
  PushKey(SDL_SCANCODE_A, true, SDLK_a);
  PushKey(SDL_SCANCODE_KP_ENTER, true);
  PushKey(SDL_SCANCODE_CAPSLOCK, true);
  EXPECT_EQ(IsKeyDown(30), 1);
  EXPECT_EQ(IsKeyDown(156), 0);  // the table's keypad Enter is no key of this keyboard
  EXPECT_EQ(IsKeyDown(58), 0);
  PushKey(SDL_SCANCODE_A, false, SDLK_a);
  PushKey(SDL_SCANCODE_KP_ENTER, false);
  PushKey(SDL_SCANCODE_CAPSLOCK, false);

  // Controllers 0 and 1 read the raw positions with the centre at 0; 2-9 read as centred.
  plat::DIJOYSTATE s;
  EXPECT_EQ(input->ReadJoystick(&s, 0), 1);
  EXPECT_EQ(s.lX, 0);
  EXPECT_EQ(s.rgdwPOV[0], 0xFFFFu);
  pad.Axis(0, 32767);
  pad.Button(7, true);
  input->ReadJoystick(&s, 0);
  EXPECT_EQ(s.lX, 32767);
  EXPECT_EQ(s.rgbButtons[7], 128);
  EXPECT_EQ(input->ReadJoystick(&s, 1), 1);  // no joystick there: centred
  EXPECT_EQ(s.lX, 0);
  EXPECT_EQ(s.rgdwPOV[0], plat::kHatCentred);
  EXPECT_EQ(input->ReadJoystick(&s, 2), 0);
  EXPECT_EQ(s.rgdwPOV[0], plat::kHatCentred);
  EXPECT_EQ(GetJoystickPovY(5), 0.0);

  // Ten controllers at rest do not wake the idle wait (once it has seen the keys' presses).
  pad.Axis(0, 0);
  pad.Button(7, false);
  hibernate();
  FakeClock::sleeps.clear();
  hibernate();
  EXPECT_EQ(FakeClock::sleeps.size(), 15u);
}

TEST_F(GlInputCommands, ControllersAxesButtonsHatsAndNames) {
  VirtualJoystick oneAxis("One Axis", 1, 2, 0, false);  // its dead zone cannot be set on Y
  VirtualJoystick pad("Pad A");
  ASSERT_TRUE(pad.ok());
  MakeInput();
  EXPECT_EQ(CountJoysticks(), 1.0);
  EXPECT_EQ(std::string(GetJoystickName(0).data), "Pad A, Pad A");
  EXPECT_EQ(std::string(GetJoystickName(1).data), "");
  EXPECT_EQ(std::string(GetJoystickName(-1).data), "");

  struct AxisCase {
    int value;
    double unit;
    int direction;
  } axes[] = {{32767, 1.0, 1},          {-32768, -1.0, -1}, {0, 0.0, 0},
              {29999, 29999 / 32767.0, 0}, {30000, 30000 / 32767.0, 1},
              {-30000, -30000 / 32767.0, -1}};
  for (const AxisCase& c : axes) {
    SCOPED_TRACE(c.value);
    pad.Axis(0, c.value);
    pad.Axis(5, c.value);
    EXPECT_DOUBLE_EQ(GetJoystickX(0), c.unit);
    EXPECT_DOUBLE_EQ(GetJoystickRz(0), c.unit);
    int x, y, b1, b2;
    ReadJoystickDirection(&x, &y, &b1, &b2);
    EXPECT_EQ(x, c.direction);
    EXPECT_EQ(y, 0);
  }
  pad.Axis(0, 0);
  pad.Axis(5, 0);
  pad.Axis(1, 16384);
  pad.Axis(2, -16384);
  pad.Axis(3, 8192);
  pad.Axis(4, -8192);
  EXPECT_NEAR(GetJoystickY(0), 0.5, 1e-4);
  EXPECT_NEAR(GetJoystickZ(0), -0.5, 1e-4);
  EXPECT_NEAR(GetJoystickRx(0), 0.25, 1e-4);
  EXPECT_NEAR(GetJoystickRy(0), -0.25, 1e-4);

  pad.Button(0, true);
  pad.Button(31, true);
  EXPECT_EQ(GetJoystickButton(0, 0), 128);
  EXPECT_EQ(GetJoystickButton(0, 31), 128);
  EXPECT_EQ(GetJoystickButton(0, 1), 0);
  EXPECT_EQ(GetJoystickButton(0, 32), 0);
  double dx, dy, d1, d2;
  ReadJoystickDirectionReal(&dx, &dy, &d1, &d2);
  EXPECT_EQ(d1, 128.0);
  EXPECT_EQ(d2, 0.0);
  pad.Button(0, false);
  pad.Button(31, false);

  struct HatCase {
    Uint8 hat;
    double x, y;
  } hats[] = {{SDL_HAT_UP, 0, -1},      {SDL_HAT_RIGHTUP, 1, -1},  {SDL_HAT_RIGHT, 1, 0},
              {SDL_HAT_RIGHTDOWN, 1, 1}, {SDL_HAT_DOWN, 0, 1},      {SDL_HAT_LEFTDOWN, -1, 1},
              {SDL_HAT_LEFT, -1, 0},     {SDL_HAT_LEFTUP, -1, -1},  {SDL_HAT_CENTERED, 0, 0}};
  for (const HatCase& c : hats) {
    SCOPED_TRACE(int(c.hat));
    pad.Hat(0, c.hat);
    EXPECT_EQ(GetJoystickPovX(0), c.x);
    EXPECT_EQ(GetJoystickPovY(0), c.y);
  }
  // Turned a quarter, sticks and the hat turn with the screen.
  engine_->orientation = 1;
  pad.Axis(1, 0);
  pad.Axis(0, 32767);
  pad.Hat(0, SDL_HAT_RIGHT);
  EXPECT_EQ(GetJoystickX(0), 0.0);
  EXPECT_EQ(GetJoystickY(0), 1.0);
  EXPECT_EQ(GetJoystickPovX(0), 0.0);
  EXPECT_EQ(GetJoystickPovY(0), 1.0);
  engine_->orientation = 0;

  // A controller index without a controller reads as centred.
  plat::DIJOYSTATE s;
  for (int index : {-1, 10}) {
    EXPECT_EQ(InputDevicesPointer->ReadJoystick(&s, index), 0);
    EXPECT_EQ(s.lX, 0);
    EXPECT_EQ(s.rgdwPOV[0], plat::kHatCentred);
  }
  EXPECT_EQ(GetJoystickPovY(4), 0.0);
  EXPECT_EQ(GetJoystickButton(4, 0), 0);

  // A button wakes the idle wait at once.
  pad.Hat(0, SDL_HAT_CENTERED);
  pad.Axis(0, 0);
  pad.Button(4, true);
  FakeClock::sleeps.clear();
  hibernate();
  EXPECT_EQ(FakeClock::sleeps.size(), 0u);
  pad.Button(4, false);

  // Unplugged: its poll fails and it reads as centred.
  pad.Axis(0, 32767);
  pad.Hat(0, SDL_HAT_UP);
  EXPECT_EQ(GetJoystickX(0), 1.0);
  pad.Detach();
  EXPECT_EQ(InputDevicesPointer->ReadJoystick(&s, 0), 1);
  EXPECT_EQ(s.lX, 0);
  EXPECT_EQ(s.rgdwPOV[0], plat::kHatCentred);
}

TEST_F(GlInputCommands, RumbleCarriesTheMagnitudeAndKeepsOneEffect) {
  VirtualJoystick pad("Rumble Pad");
  VirtualJoystick plain("Plain Pad", 6, 4, 1, false);
  ASSERT_TRUE(pad.ok());
  MakeInput();
  ASSERT_EQ(CountJoysticks(), 2.0);
  const int index = std::string(GetJoystickName(0).data) == "Rumble Pad, Rumble Pad" ? 0 : 1;
  struct Case {
    double x, y;
    int strength;
  } cases[] = {{1, 1, 65535},          // magnitude 10000
               {1, 0, 32767},          // magnitude 5000
               {-3, 0, 32767},         // clamped to -1
               {0.5, 0.5, 16383},      // 2500
               {std::nan(""), 0, 0}};  // no number: no force
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    RumbleJoystick(index, 200, c.x, c.y);
    ASSERT_FALSE(pad.rumbles().empty());
    EXPECT_EQ(pad.rumbles().back().low, c.strength);
    EXPECT_EQ(pad.rumbles().back().high, c.strength);
    EXPECT_EQ(plat::LiveEffects(), 1);  // the last effect was replaced, not kept
  }
  // Durations beyond the field and controllers without force feedback do no harm.
  RumbleJoystick(index, 1e300, 1, 1);
  RumbleJoystick(index, -5, 1, 1);
  RumbleJoystick(1 - index, 100, 1, 1);
  RumbleJoystick(7, 100, 1, 1);
  RumbleJoystick(-1, 100, 1, 1);
  EXPECT_EQ(plat::LiveEffects(), 1);
}

namespace {
struct Drawing {
  std::vector<std::string> calls;
  std::vector<std::string> texts;  // of each editing pass
  int enterAfter = 0;              // passes before Enter is typed (0: never by this)
};
Drawing g_draw;

void InstallDrawingRecorders() {
  g_draw = Drawing{};
  g_shellHooks.captureScreenToBackground = [](OpenGLVantrel&, int slot) {
    g_draw.calls.push_back("capture " + std::to_string(slot));
  };
  g_shellHooks.drawBackgroundSlot = [](OpenGLVantrel&, int slot) {
    g_draw.calls.push_back("background " + std::to_string(slot));
  };
  g_shellHooks.freeBackgroundSlot = [](OpenGLVantrel&, int slot) {
    g_draw.calls.push_back("free " + std::to_string(slot));
  };
  g_shellHooks.drawTextStrip = [](OpenGLVantrel&, int font, const char* text, float x, float y,
                                  float z, int proportional) {
    g_draw.calls.push_back("strip " + std::to_string(font) + " " + text + " " +
                           std::to_string(int(x)) + "," + std::to_string(int(y)) + " " +
                           std::to_string(int(z)) + " " + std::to_string(proportional));
  };
  g_shellHooks.drawText2D = [](const RtString& text, double x, double y, int proportional) {
    g_draw.texts.push_back(text.data);
    g_draw.calls.push_back("text " + std::to_string(int(x)) + "," + std::to_string(int(y)) +
                           " " + std::to_string(proportional));
    if (int(g_draw.texts.size()) == g_draw.enterAfter) Tap(SDL_SCANCODE_RETURN);
  };
}
}  // namespace

TEST_F(GlInputLine, EditsWithBackspaceAndEndsOnEnter) {
  MakeInput();
  InstallDrawingRecorders();
  CurrentFont = 2;
  RtString text("ab");
  Tap(SDL_SCANCODE_BACKSPACE);
  Tap(SDL_SCANCODE_BACKSPACE);
  Tap(SDL_SCANCODE_BACKSPACE);
  PushText("c");
  Tap(SDL_SCANCODE_RETURN);
  InputLine(text, 12, 34, 1);
  EXPECT_EQ(std::string(text.data), "c");
  ASSERT_GE(g_draw.calls.size(), 4u);
  EXPECT_EQ(g_draw.calls[0], "capture 3");
  EXPECT_EQ(g_draw.calls[1], "background 3");
  EXPECT_EQ(g_draw.calls[2], "strip 2 ab 12,34 0 0");  // the first text: fixed width
  EXPECT_EQ(g_draw.calls[3], "background 3");
  EXPECT_EQ(g_draw.calls[4], "text 12,34 1");
  EXPECT_EQ(g_draw.calls.back(), "free 3");
  EXPECT_EQ(g_draw.texts, (std::vector<std::string>{"a", "", "", "c"}));
  CurrentFont = 0;

  int number = -1;
  PushText("12x");
  Tap(SDL_SCANCODE_RETURN);
  InputLineInt(&number, 0, 0, 0);
  EXPECT_EQ(number, 12);
  Tap(SDL_SCANCODE_KP_ENTER);
  InputLineInt(&number, 0, 0, 0);
  EXPECT_EQ(number, 0);
  double real = 0;
  PushText("2.5e1");
  Tap(SDL_SCANCODE_RETURN);
  InputLineReal(&real, 0, 0, 0);
  EXPECT_EQ(real, 25.0);
  // Tab is kept; other control keys never arrive.
  RtString tabbed;
  Tap(SDL_SCANCODE_TAB);
  Tap(SDL_SCANCODE_ESCAPE);
  PushText("\xC3\xA4");
  Tap(SDL_SCANCODE_RETURN);
  SetEndOnEscape(0);
  InputLine(tabbed, 0, 0, 0);
  EXPECT_EQ(std::string(tabbed.data), "\t\xE4");
}

TEST_F(GlInputLine, CursorBlinksAfterTwentyOneQuietFrames) {
  MakeInput();
  InstallDrawingRecorders();
  g_draw.enterAfter = 45;
  RtString text("x");
  InputLine(text, 0, 0, 0);
  EXPECT_EQ(std::string(text.data), "x");
  ASSERT_EQ(g_draw.texts.size(), 45u);
  for (size_t i = 0; i < g_draw.texts.size(); ++i) {
    const bool shown = i + 1 >= 21 && i + 1 < 42;
    EXPECT_EQ(g_draw.texts[i], shown ? "x_" : "x") << i;
  }
}
