// The DirectInput stand-in and the winmm-style joysticks: cooperative levels and the focus,
// the keyboard and mouse devices over the event fold, controllers and force feedback over SDL
// virtual joysticks, cursor moves, the keyboard layout calls.
#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/dinput.h"
#include "platform/input.h"
#include "platform/joystick.h"
#include "platform/messages.h"
#include "platform/window.h"
#include "tests/support/sdl_events.h"
#include "tests/support/virtual_joystick.h"

using testsupport::VirtualJoystick;

namespace {
class GlDirectInput : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::WindowClass wc;
    wc.proc = plat::DefWindowProc;
    wc.name = "DinputTest";
    ASSERT_TRUE(plat::RegisterWindowClass(wc));
    ASSERT_EQ(plat::DirectInput8Create(1, plat::DIRECTINPUT_VERSION, &di_), plat::DI_OK);
  }
  void TearDown() override {
    for (plat::Hdevice d : devices_) plat::ReleaseDevice(d);
    plat::ReleaseDirectInput(di_);
    for (plat::Hwnd w : windows_) plat::DestroyWindow(w);
    EXPECT_TRUE(plat::UnregisterWindowClass("DinputTest"));
    Drain();
    plat::ResetInputState();
    EXPECT_EQ(plat::LiveInputDevices(), 0);
    EXPECT_EQ(plat::LiveEffects(), 0);
  }
  plat::Hwnd Make(int x = 30, int y = 40) {
    plat::Hwnd w = plat::CreateWindowEx(0, "DinputTest", "t", plat::WS_CAPTION, 0, 0, 200, 100,
                                        0, 1);
    windows_.push_back(w);
    plat::SetWindowPos(w, 0, x, y, 200, 100, plat::SWP_SHOWWINDOW);
    Drain();
    return w;
  }
  plat::Hdevice Device(const plat::Guid& guid, plat::DataFormat format, plat::Hwnd w,
                       unsigned level) {
    plat::Hdevice d = 0;
    EXPECT_EQ(plat::CreateDevice(di_, guid, &d), plat::DI_OK);
    devices_.push_back(d);
    EXPECT_EQ(plat::SetDataFormat(d, format), plat::DI_OK);
    EXPECT_EQ(plat::SetCooperativeLevel(d, w, level), plat::DI_OK);
    return d;
  }
  static void Drain() {
    plat::Msg m;
    while (plat::PeekMessage(&m, 0, plat::PM_REMOVE)) {
    }
  }
  static void Key(plat::Hwnd w, SDL_Scancode sc, bool down) {
    ASSERT_TRUE(testsupport::PushKey(w, sc, down));
  }
  static void Focus(plat::Hwnd w, bool gained) { ASSERT_TRUE(testsupport::PushFocus(w, gained)); }
  // A window with the focus, its shared keyboard and exclusive mouse (not acquired yet), and
  // another window to take the focus.
  struct FocusedDevices {
    plat::Hwnd window, other;
    plat::Hdevice keyboard, mouse;
  };
  FocusedDevices MakeFocusedDevices();
  plat::Hdinput di_ = 0;
  std::vector<plat::Hdevice> devices_;
  std::vector<plat::Hwnd> windows_;
};

constexpr unsigned kShared = plat::DISCL_NONEXCLUSIVE | plat::DISCL_FOREGROUND;
constexpr unsigned kExclusive = plat::DISCL_EXCLUSIVE | plat::DISCL_FOREGROUND;

GlDirectInput::FocusedDevices GlDirectInput::MakeFocusedDevices() {
  FocusedDevices f;
  f.window = Make();
  f.other = Make(300, 40);
  Focus(f.window, true);
  f.keyboard = Device(plat::GUID_SysKeyboard, plat::c_dfDIKeyboard, f.window, kShared);
  f.mouse = Device(plat::GUID_SysMouse, plat::c_dfDIMouse, f.window, kExclusive);
  return f;
}
}  // namespace

TEST_F(GlDirectInput, ForegroundDevicesFollowTheFocus) {
  plat::Hwnd w = Make();
  plat::Hwnd other = Make(300, 40);  // shown last: it has the focus
  plat::Hdevice kb = Device(plat::GUID_SysKeyboard, plat::c_dfDIKeyboard, w, kShared);
  uint8_t keys[256];
  EXPECT_EQ(plat::Acquire(kb), plat::DIERR_OTHERAPPHASPRIO);
  EXPECT_EQ(plat::GetDeviceState(kb, 256, keys), plat::DIERR_NOTACQUIRED);

  Focus(w, true);
  EXPECT_EQ(plat::Acquire(kb), plat::DI_OK);
  EXPECT_EQ(plat::Acquire(kb), plat::DI_NOEFFECT);
  EXPECT_EQ(plat::SetCooperativeLevel(kb, w, kShared), int32_t(0x800700AAu));  // acquired
  Key(w, SDL_SCANCODE_A, true);
  EXPECT_EQ(plat::GetDeviceState(kb, 256, keys), plat::DI_OK);
  EXPECT_EQ(keys[plat::DIK_A], 0x80);

  // Losing the focus takes the device away: the next read says so once.
  Focus(other, true);
  EXPECT_EQ(plat::GetDeviceState(kb, 256, keys), plat::DIERR_INPUTLOST);
  EXPECT_EQ(plat::GetDeviceState(kb, 256, keys), plat::DIERR_NOTACQUIRED);
  EXPECT_EQ(plat::Acquire(kb), plat::DIERR_OTHERAPPHASPRIO);
  Focus(w, true);
  EXPECT_EQ(plat::Acquire(kb), plat::DI_OK);
  Key(w, SDL_SCANCODE_A, false);

  // A background device reads whatever has the focus; bad arguments fail cleanly.
  plat::Hdevice bg = Device(plat::GUID_SysKeyboard, plat::c_dfDIKeyboard, 0,
                            plat::DISCL_NONEXCLUSIVE | plat::DISCL_BACKGROUND);
  Focus(other, true);
  EXPECT_EQ(plat::Acquire(bg), plat::DI_OK);
  EXPECT_EQ(plat::GetDeviceState(bg, 255, keys), plat::DIERR_INVALIDPARAM);
  EXPECT_EQ(plat::SetDataFormat(bg, plat::c_dfDIMouse), int32_t(0x800700AAu));
  plat::Hdevice mouse = 0;
  ASSERT_EQ(plat::CreateDevice(di_, plat::GUID_SysMouse, &mouse), plat::DI_OK);
  devices_.push_back(mouse);
  EXPECT_EQ(plat::SetDataFormat(mouse, plat::c_dfDIKeyboard), plat::DIERR_INVALIDPARAM);
  EXPECT_EQ(plat::Acquire(mouse), plat::DIERR_INVALIDPARAM);  // no data format yet
  EXPECT_EQ(plat::SetCooperativeLevel(mouse, w, plat::DISCL_EXCLUSIVE | plat::DISCL_NONEXCLUSIVE |
                                                    plat::DISCL_FOREGROUND),
            plat::DIERR_INVALIDPARAM);
  EXPECT_EQ(plat::SetCooperativeLevel(mouse, 999, kExclusive), plat::DIERR_INVALIDPARAM);
  EXPECT_EQ(plat::Acquire(12345), plat::DIERR_INVALIDPARAM);
  plat::Hdevice none = 7;
  EXPECT_EQ(plat::CreateDevice(0, plat::GUID_SysMouse, &none), plat::DIERR_NOTINITIALIZED);
  EXPECT_EQ(none, 0);
  EXPECT_EQ(plat::CreateDevice(di_, plat::Guid{plat::kGuidKindJoystick, 424242}, &none),
            plat::DIERR_DEVICENOTREG);
}

// A foreground device reports nothing of the time it was not acquired: what was pressed or
// moved before the focus went, or while it was away, is dropped; it starts again from the
// keys held now.
TEST_F(GlDirectInput, DevicesStartFromTheCurrentStateWhenTheFocusComesBack) {
  const FocusedDevices f = MakeFocusedDevices();
  const plat::Hwnd w = f.window, other = f.other;
  const plat::Hdevice kb = f.keyboard, mouse = f.mouse;
  ASSERT_EQ(plat::Acquire(kb), plat::DI_OK);
  ASSERT_EQ(plat::Acquire(mouse), plat::DI_OK);
  uint8_t keys[256];
  plat::DIMOUSESTATE m;
  ASSERT_EQ(plat::GetDeviceState(kb, 256, keys), plat::DI_OK);
  ASSERT_EQ(plat::GetDeviceState(mouse, sizeof m, &m), plat::DI_OK);

  // Alt pressed and the focus gone before a read; Alt released, a tap, a held key, motion,
  // the wheel and a click while away.
  Key(w, SDL_SCANCODE_LALT, true);
  testsupport::PushMotion(w, 20, 20, 5, 5);
  Focus(other, true);
  Key(w, SDL_SCANCODE_LALT, false);
  Key(w, SDL_SCANCODE_Q, true);
  Key(w, SDL_SCANCODE_Q, false);
  Key(w, SDL_SCANCODE_W, true);
  testsupport::PushMotion(w, 90, 60, 70, 40);
  testsupport::PushWheel(w, 3);
  testsupport::PushButton(w, true, SDL_BUTTON_LEFT);
  testsupport::PushButton(w, false, SDL_BUTTON_LEFT);
  EXPECT_EQ(plat::GetDeviceState(kb, 256, keys), plat::DIERR_INPUTLOST);
  EXPECT_EQ(plat::GetDeviceState(mouse, sizeof m, &m), plat::DIERR_INPUTLOST);

  Focus(w, true);
  ASSERT_EQ(plat::Acquire(kb), plat::DI_OK);
  ASSERT_EQ(plat::Acquire(mouse), plat::DI_OK);
  ASSERT_EQ(plat::GetDeviceState(kb, 256, keys), plat::DI_OK);
  EXPECT_EQ(keys[plat::DIK_LMENU], 0);
  EXPECT_EQ(keys[plat::DIK_Q], 0);
  EXPECT_EQ(keys[0x11], 0x80);  // W is held now
  ASSERT_EQ(plat::GetDeviceState(mouse, sizeof m, &m), plat::DI_OK);
  EXPECT_EQ(m.lX, 0);
  EXPECT_EQ(m.lY, 0);
  EXPECT_EQ(m.lZ, 0);
  EXPECT_EQ(m.rgbButtons[0], 0);

  // What comes after the acquisition counts as before.
  Key(w, SDL_SCANCODE_W, false);
  Key(w, SDL_SCANCODE_Q, true);
  Key(w, SDL_SCANCODE_Q, false);
  testsupport::PushMotion(w, 92, 61, 2, 1);
  ASSERT_EQ(plat::GetDeviceState(kb, 256, keys), plat::DI_OK);
  EXPECT_EQ(keys[plat::DIK_Q], 0x80);
  EXPECT_EQ(keys[0x11], 0);
  ASSERT_EQ(plat::GetDeviceState(mouse, sizeof m, &m), plat::DI_OK);
  EXPECT_EQ(m.lX, 2);
  EXPECT_EQ(m.lY, 1);

  // Two devices of the same kind each see every press once.
  plat::Hdevice kb2 = Device(plat::GUID_SysKeyboard, plat::c_dfDIKeyboard, w, kShared);
  ASSERT_EQ(plat::Acquire(kb2), plat::DI_OK);
  Key(w, SDL_SCANCODE_E, true);
  Key(w, SDL_SCANCODE_E, false);
  ASSERT_EQ(plat::GetDeviceState(kb, 256, keys), plat::DI_OK);
  EXPECT_EQ(keys[0x12], 0x80);
  ASSERT_EQ(plat::GetDeviceState(kb2, 256, keys), plat::DI_OK);
  EXPECT_EQ(keys[0x12], 0x80);
}

TEST_F(GlDirectInput, KeyboardBytesByScanCodeAndTheQuickTap) {
  plat::Hwnd w = Make();
  plat::Hdevice kb = Device(plat::GUID_SysKeyboard, plat::c_dfDIKeyboard, w, kShared);
  ASSERT_EQ(plat::Acquire(kb), plat::DI_OK);
  struct Case {
    SDL_Scancode sc;
    int dik;
  } cases[] = {
      {SDL_SCANCODE_ESCAPE, 1},      {SDL_SCANCODE_RETURN, 28},    {SDL_SCANCODE_LCTRL, 29},
      {SDL_SCANCODE_LSHIFT, 42},     {SDL_SCANCODE_RSHIFT, 54},    {SDL_SCANCODE_LALT, 56},
      {SDL_SCANCODE_F4, 62},         {SDL_SCANCODE_KP_ENTER, 156}, {SDL_SCANCODE_RCTRL, 157},
      {SDL_SCANCODE_HOME, 199},      {SDL_SCANCODE_UP, 200},       {SDL_SCANCODE_PAGEUP, 201},
      {SDL_SCANCODE_LEFT, 203},      {SDL_SCANCODE_RIGHT, 205},    {SDL_SCANCODE_END, 207},
      {SDL_SCANCODE_DOWN, 208},      {SDL_SCANCODE_PAGEDOWN, 209}, {SDL_SCANCODE_INSERT, 210},
      {SDL_SCANCODE_DELETE, 211},    {SDL_SCANCODE_BACKSPACE, 14}, {SDL_SCANCODE_TAB, 15},
      {SDL_SCANCODE_C, 46},          {SDL_SCANCODE_V, 47},         {SDL_SCANCODE_F12, 0x58},
      {SDL_SCANCODE_KP_5, 0x4C},     {SDL_SCANCODE_KP_DIVIDE, 0xB5}, {SDL_SCANCODE_RALT, 0xB8},
      {SDL_SCANCODE_LGUI, 0xDB},     {SDL_SCANCODE_APPLICATION, 0xDD},
      {SDL_SCANCODE_NONUSBACKSLASH, 0x56}, {SDL_SCANCODE_KP_EQUALS, 0x8D},
      {SDL_SCANCODE_INTERNATIONAL3, 0x7D}, {SDL_SCANCODE_VOLUMEUP, 0xB0},
  };
  uint8_t keys[256];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dik);
    EXPECT_EQ(plat::ScanCodeOfSdl(c.sc), c.dik);
    Key(w, c.sc, true);
    ASSERT_EQ(plat::GetDeviceState(kb, 256, keys), plat::DI_OK);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(keys[i], i == c.dik ? 0x80 : 0) << i;
    Key(w, c.sc, false);
    // Pressed and released between two reads: down once, then up.
    Key(w, c.sc, true);
    Key(w, c.sc, false);
    ASSERT_EQ(plat::GetDeviceState(kb, 256, keys), plat::DI_OK);
    EXPECT_EQ(keys[c.dik], 0x80);
    ASSERT_EQ(plat::GetDeviceState(kb, 256, keys), plat::DI_OK);
    EXPECT_EQ(keys[c.dik], 0);
  }
  // Every key of a full keyboard has a place of its own.
  std::vector<int> seen(256, 0);
  for (int sc = SDL_SCANCODE_A; sc <= SDL_SCANCODE_RGUI; ++sc) {
    int dik = plat::ScanCodeOfSdl(sc);
    if (sc == SDL_SCANCODE_NONUSHASH || sc == SDL_SCANCODE_SYSREQ || sc == SDL_SCANCODE_MENU ||
        (sc >= SDL_SCANCODE_F16 && sc <= SDL_SCANCODE_F24) || sc == SDL_SCANCODE_MUTE)
      continue;  // the same key as another, or one without a scan code
    if (dik) ++seen[dik];
  }
  const SDL_Scancode full[] = {SDL_SCANCODE_GRAVE, SDL_SCANCODE_MINUS, SDL_SCANCODE_EQUALS,
                               SDL_SCANCODE_LEFTBRACKET, SDL_SCANCODE_RIGHTBRACKET,
                               SDL_SCANCODE_BACKSLASH, SDL_SCANCODE_SEMICOLON,
                               SDL_SCANCODE_APOSTROPHE, SDL_SCANCODE_COMMA, SDL_SCANCODE_PERIOD,
                               SDL_SCANCODE_SLASH, SDL_SCANCODE_CAPSLOCK, SDL_SCANCODE_PRINTSCREEN,
                               SDL_SCANCODE_SCROLLLOCK, SDL_SCANCODE_PAUSE, SDL_SCANCODE_NUMLOCKCLEAR,
                               SDL_SCANCODE_KP_MULTIPLY, SDL_SCANCODE_KP_MINUS, SDL_SCANCODE_KP_PLUS,
                               SDL_SCANCODE_KP_PERIOD, SDL_SCANCODE_KP_0, SDL_SCANCODE_RGUI,
                               SDL_SCANCODE_SPACE, SDL_SCANCODE_F11};
  for (SDL_Scancode sc : full) EXPECT_NE(plat::ScanCodeOfSdl(sc), 0) << int(sc);
  for (int dik = 0; dik < 256; ++dik) EXPECT_LE(seen[dik], 1) << dik;
}

TEST_F(GlDirectInput, MouseMotionWheelButtonsAndCursorMoves) {
  plat::Hwnd w = Make();  // at 30, 40
  plat::Hdevice mouse = Device(plat::GUID_SysMouse, plat::c_dfDIMouse, w, kExclusive);
  ASSERT_EQ(plat::Acquire(mouse), plat::DI_OK);
  testsupport::PushMotion(w, 20, 20, 7, -3);
  testsupport::PushWheel(w, 2);
  testsupport::PushButton(w, true, SDL_BUTTON_MIDDLE);
  testsupport::PushButton(w, false, SDL_BUTTON_MIDDLE);
  plat::DIMOUSESTATE s;
  ASSERT_EQ(plat::GetDeviceState(mouse, sizeof s, &s), plat::DI_OK);
  EXPECT_EQ(s.lX, 7);
  EXPECT_EQ(s.lY, -3);
  EXPECT_EQ(s.lZ, 240);
  EXPECT_EQ(s.rgbButtons[2], 0x80);  // the click between two reads
  ASSERT_EQ(plat::GetDeviceState(mouse, sizeof s, &s), plat::DI_OK);
  EXPECT_EQ(s.lX, 0);
  EXPECT_EQ(s.lZ, 0);
  EXPECT_EQ(s.rgbButtons[2], 0);

  // A cursor move of our own is no motion (SDL sends an event for it); the next real motion
  // counts again.
  ASSERT_TRUE(plat::SetCursorPos(130, 90));
  plat::Point p;
  plat::GetCursorPos(&p);
  EXPECT_EQ(p.x, 130);
  EXPECT_EQ(p.y, 90);
  testsupport::PushMotion(w, 104, 50, 4, 0);
  ASSERT_EQ(plat::GetDeviceState(mouse, sizeof s, &s), plat::DI_OK);
  EXPECT_EQ(s.lX, 4);
  EXPECT_EQ(s.lY, 0);
  plat::GetCursorPos(&p);
  EXPECT_EQ(p.x, 134);
  EXPECT_EQ(plat::GetDeviceState(mouse, 20, &s), plat::DIERR_INVALIDPARAM);
}

// Presses and releases faster than the reads: each is reported by a read of its own, in order,
// with the motion that came before it, and the motion of a drag before its release by a read of
// its own with the button still down; until the next read the cursor stays where that change
// left it, and a look at the button sees it as that read reported it.
TEST_F(GlDirectInput, EachPressAndReleaseIsReportedByAReadOfItsOwn) {
  plat::Hwnd w = Make();  // at 30, 40
  plat::Hdevice mouse = Device(plat::GUID_SysMouse, plat::c_dfDIMouse, w, kShared);
  ASSERT_EQ(plat::Acquire(mouse), plat::DI_OK);
  plat::DIMOUSESTATE s;
  ASSERT_EQ(plat::GetDeviceState(mouse, sizeof s, &s), plat::DI_OK);
  testsupport::PushMotion(w, 10, 10, 5, 0);
  testsupport::PushButton(w, true, SDL_BUTTON_LEFT, 10, 10);
  testsupport::PushMotion(w, 11, 10, 1, 0);  // two moves while held back: one of 3
  testsupport::PushMotion(w, 13, 10, 2, 0);
  testsupport::PushButton(w, false, SDL_BUTTON_LEFT, 13, 10);
  testsupport::PushMotion(w, 20, 12, 7, 2);
  testsupport::PushButton(w, true, SDL_BUTTON_RIGHT, 20, 12);
  testsupport::PushButton(w, false, SDL_BUTTON_RIGHT, 20, 12);
  testsupport::PushMotion(w, 25, 12, 5, 0);
  struct Read {
    int dx, dy;
    uint8_t left, right;
    int x, y;  // the cursor in the window
  } reads[] = {{5, 0, 0x80, 0, 10, 10}, {3, 0, 0x80, 0, 13, 10}, {0, 0, 0, 0, 13, 10},
               {7, 2, 0, 0x80, 20, 12}, {0, 0, 0, 0, 20, 12},    {5, 0, 0, 0, 25, 12},
               {0, 0, 0, 0, 25, 12}};
  for (const Read& want : reads) {
    SCOPED_TRACE(&want - reads);
    ASSERT_EQ(plat::GetDeviceState(mouse, sizeof s, &s), plat::DI_OK);
    EXPECT_EQ(s.lX, want.dx);
    EXPECT_EQ(s.lY, want.dy);
    EXPECT_EQ(s.rgbButtons[0], want.left);
    EXPECT_EQ(s.rgbButtons[1], want.right);
    plat::Point p;
    ASSERT_TRUE(plat::GetCursorPos(&p));
    EXPECT_EQ(p.x, 30 + want.x);
    EXPECT_EQ(p.y, 40 + want.y);
    EXPECT_EQ(plat::MouseButtonDown(0), want.left != 0);
    EXPECT_EQ(plat::MouseButtonDown(1), want.right != 0);
  }
}

// A device unacquired and acquired again (as a change of cooperative level does) still reports
// what it had received before and not reported; of the keys nothing of the time between, while
// the mouse's events held back behind a change come in afterwards, one change a read; and after
// a loss of the focus nothing of before either.
TEST_F(GlDirectInput, ReacquiredDevicesReportWhatCameBeforeTheirUnacquire) {
  const FocusedDevices f = MakeFocusedDevices();
  const plat::Hwnd w = f.window, other = f.other;
  const plat::Hdevice kb = f.keyboard, mouse = f.mouse;
  uint8_t keys[256];
  plat::DIMOUSESTATE m;
  auto reacquire = [&](unsigned mouseLevel, const std::function<void()>& between) {
    ASSERT_EQ(plat::Unacquire(kb), plat::DI_OK);
    ASSERT_EQ(plat::Unacquire(mouse), plat::DI_OK);
    between();
    ASSERT_EQ(plat::SetCooperativeLevel(mouse, w, mouseLevel), plat::DI_OK);
    ASSERT_EQ(plat::Acquire(kb), plat::DI_OK);
    ASSERT_EQ(plat::Acquire(mouse), plat::DI_OK);
  };
  auto readMouse = [&](uint8_t left, uint8_t right, int dx, int dy, int wheel) {
    ASSERT_EQ(plat::GetDeviceState(mouse, sizeof m, &m), plat::DI_OK);
    EXPECT_EQ(m.rgbButtons[0], left);
    EXPECT_EQ(m.rgbButtons[1], right);
    EXPECT_EQ(m.lX, dx);
    EXPECT_EQ(m.lY, dy);
    EXPECT_EQ(m.lZ, wheel);
  };
  ASSERT_EQ(plat::Acquire(kb), plat::DI_OK);
  ASSERT_EQ(plat::Acquire(mouse), plat::DI_OK);
  ASSERT_EQ(plat::GetDeviceState(kb, 256, keys), plat::DI_OK);
  ASSERT_EQ(plat::GetDeviceState(mouse, sizeof m, &m), plat::DI_OK);

  for (unsigned level : {kShared, kExclusive, kExclusive}) {
    SCOPED_TRACE(level);
    // Before the unacquire: a tap, motion, the wheel and a click. Between: another tap, and a
    // click of the other button with motion.
    Key(w, SDL_SCANCODE_Q, true);
    Key(w, SDL_SCANCODE_Q, false);
    testsupport::PushMotion(w, 50, 50, 6, -2);
    testsupport::PushWheel(w, 1);
    testsupport::PushButton(w, true, SDL_BUTTON_LEFT);
    testsupport::PushButton(w, false, SDL_BUTTON_LEFT);
    reacquire(level, [&] {
      Key(w, SDL_SCANCODE_E, true);
      Key(w, SDL_SCANCODE_E, false);
      testsupport::PushButton(w, true, SDL_BUTTON_RIGHT);
      testsupport::PushButton(w, false, SDL_BUTTON_RIGHT);
      testsupport::PushMotion(w, 60, 60, 10, 10);
    });
    ASSERT_EQ(plat::GetDeviceState(kb, 256, keys), plat::DI_OK);
    EXPECT_EQ(keys[plat::DIK_Q], 0x80);
    EXPECT_EQ(keys[0x12], 0);  // E
    readMouse(0x80, 0, 6, -2, 120);
    // Reported once.
    ASSERT_EQ(plat::GetDeviceState(kb, 256, keys), plat::DI_OK);
    EXPECT_EQ(keys[plat::DIK_Q], 0);
    readMouse(0, 0, 0, 0, 0);  // the release
    // The mouse held back what came behind the click: it comes in now, a change a read.
    readMouse(0, 0x80, 0, 0, 0);
    readMouse(0, 0, 0, 0, 0);
    readMouse(0, 0, 10, 10, 0);
  }

  // Unacquired, then the focus goes and comes back: what came before is not reported.
  Key(w, SDL_SCANCODE_Q, true);
  Key(w, SDL_SCANCODE_Q, false);
  testsupport::PushButton(w, true, SDL_BUTTON_LEFT);
  testsupport::PushButton(w, false, SDL_BUTTON_LEFT);
  reacquire(kShared, [&] {
    Focus(other, true);
    plat::PumpEvents();
    Focus(w, true);
    plat::PumpEvents();
  });
  ASSERT_EQ(plat::GetDeviceState(kb, 256, keys), plat::DI_OK);
  EXPECT_EQ(keys[plat::DIK_Q], 0);
  ASSERT_EQ(plat::GetDeviceState(mouse, sizeof m, &m), plat::DI_OK);
  EXPECT_EQ(m.rgbButtons[0], 0);
}

TEST_F(GlDirectInput, ControllersOverVirtualJoysticks) {
  plat::Hwnd w = Make();
  VirtualJoystick pad("Test Pad");
  VirtualJoystick stick("One Axis", 1, 2, 0, false);
  ASSERT_TRUE(pad.ok());
  ASSERT_TRUE(stick.ok());
  struct Found {
    std::vector<plat::DeviceInstance> list;
  } found;
  const plat::EnumDevicesCallback collect = [](const plat::DeviceInstance* d, void* ref) {
    static_cast<Found*>(ref)->list.push_back(*d);
    return plat::DIENUM_CONTINUE;
  };
  ASSERT_EQ(plat::EnumDevices(di_, plat::DI8DEVCLASS_GAMECTRL, collect, &found,
                              plat::DIEDFL_ATTACHEDONLY),
            plat::DI_OK);
  plat::DeviceInstance padInst, stickInst;
  int seen = 0;
  for (const auto& d : found.list) {
    if (std::string(d.tszInstanceName) == "Test Pad") padInst = d, ++seen;
    if (std::string(d.tszProductName) == "One Axis") stickInst = d, ++seen;
  }
  ASSERT_EQ(seen, 2);

  plat::Hdevice one = Device(stickInst.guidInstance, plat::c_dfDIJoystick, w, kExclusive);
  plat::DIPROPDWORD dead;
  dead.dwObj = plat::DIJOFS_X;
  EXPECT_EQ(plat::SetDeadZoneProperty(one, dead), plat::DI_OK);
  dead.dwObj = plat::DIJOFS_Y;
  EXPECT_EQ(plat::SetDeadZoneProperty(one, dead), plat::DIERR_OBJECTNOTFOUND);

  plat::Hdevice dev = Device(padInst.guidInstance, plat::c_dfDIJoystick, w, kExclusive);
  for (uint32_t offset = 0; offset <= plat::DIJOFS_RZ; offset += 4) {
    plat::DIPROPRANGE range;
    range.dwObj = offset;
    range.lMin = -32768;
    range.lMax = 32768;
    EXPECT_EQ(plat::SetRangeProperty(dev, range), plat::DI_OK);
  }
  plat::DIJOYSTATE s;
  EXPECT_EQ(plat::Poll(dev), plat::DIERR_NOTACQUIRED);
  ASSERT_EQ(plat::Acquire(dev), plat::DI_OK);
  pad.Axis(0, 32767);
  pad.Axis(1, -32768);
  pad.Axis(2, 0);
  pad.Axis(3, 16384);
  pad.Axis(6, 32767);  // first slider, default range 0-65535
  pad.Hat(0, SDL_HAT_RIGHTUP);
  pad.Hat(1, SDL_HAT_LEFT);
  pad.Button(0, true);
  pad.Button(31, true);
  ASSERT_EQ(plat::Poll(dev), plat::DI_OK);
  ASSERT_EQ(plat::GetDeviceState(dev, sizeof s, &s), plat::DI_OK);
  EXPECT_EQ(s.lX, 32768);
  EXPECT_EQ(s.lY, -32768);
  EXPECT_EQ(s.lZ, 0);
  EXPECT_EQ(s.lRx, 16384);
  EXPECT_EQ(s.rglSlider[0], 65535);
  EXPECT_EQ(s.rglSlider[1], 32767);
  EXPECT_EQ(s.rgdwPOV[0], 4500u);
  EXPECT_EQ(s.rgdwPOV[1], 27000u);
  EXPECT_EQ(s.rgdwPOV[2], plat::kHatCentred);
  EXPECT_EQ(s.rgbButtons[0], 0x80);
  EXPECT_EQ(s.rgbButtons[1], 0);
  EXPECT_EQ(s.rgbButtons[31], 0x80);

  // A dead zone reads as the centre.
  dead.dwObj = plat::DIJOFS_RX;
  dead.dwData = 6000;
  ASSERT_EQ(plat::SetDeadZoneProperty(dev, dead), plat::DI_OK);
  plat::Poll(dev);
  plat::GetDeviceState(dev, sizeof s, &s);
  EXPECT_EQ(s.lRx, 0);

  plat::DIDEVCAPS caps;
  ASSERT_EQ(plat::GetCapabilities(dev, &caps), plat::DI_OK);
  EXPECT_EQ(caps.dwFlags, plat::DIDC_ATTACHED | plat::DIDC_FORCEFEEDBACK);
  EXPECT_EQ(caps.dwButtons, 32u);
  EXPECT_EQ(caps.dwPOVs, 4u);
  caps.dwSize = 40;
  EXPECT_EQ(plat::GetCapabilities(dev, &caps), plat::DIERR_INVALIDPARAM);

  // Unplugged: the poll fails and the controller cannot be acquired again.
  pad.Detach();
  EXPECT_EQ(plat::Poll(dev), plat::DIERR_INPUTLOST);
  EXPECT_EQ(plat::Acquire(dev), plat::DIERR_UNPLUGGED);
  EXPECT_EQ(plat::Poll(dev), plat::DIERR_NOTACQUIRED);
  ASSERT_EQ(plat::GetCapabilities(dev, &(caps = plat::DIDEVCAPS{})), plat::DI_OK);
  EXPECT_EQ(caps.dwFlags & plat::DIDC_ATTACHED, 0u);
}

TEST_F(GlDirectInput, ConstantForceRumblesWithItsMagnitude) {
  plat::Hwnd w = Make();
  VirtualJoystick pad("Rumble Pad");
  ASSERT_TRUE(pad.ok());
  plat::Hdevice dev = 0;
  ASSERT_EQ(plat::CreateDevice(di_, plat::Guid{plat::kGuidKindJoystick, -5}, &dev),
            plat::DIERR_DEVICENOTREG);
  struct Found {
    plat::Guid guid;
  } found;
  plat::EnumDevices(di_, plat::DI8DEVCLASS_GAMECTRL,
                    [](const plat::DeviceInstance* d, void* ref) {
                      if (std::string(d->tszInstanceName) != "Rumble Pad") return plat::DIENUM_CONTINUE;
                      static_cast<Found*>(ref)->guid = d->guidInstance;
                      return plat::DIENUM_STOP;
                    },
                    &found, 0);
  dev = Device(found.guid, plat::c_dfDIJoystick, w, kExclusive);
  plat::DICONSTANTFORCE force{10000};
  const uint32_t axes[2] = {plat::DIJOFS_X, plat::DIJOFS_Y};
  const int32_t dirs[2] = {32767, 0};
  plat::DIEFFECT effect;
  effect.dwFlags = plat::DIEFF_CARTESIAN | plat::DIEFF_OBJECTOFFSETS;
  effect.dwDuration = 250000;
  effect.cAxes = 2;
  effect.rgdwAxes = axes;
  effect.rglDirection = dirs;
  effect.cbTypeSpecificParams = sizeof force;
  effect.lpvTypeSpecificParams = &force;
  plat::Heffect fx = 0;
  ASSERT_EQ(plat::CreateEffect(dev, plat::GUID_ConstantForce, &effect, &fx), plat::DI_OK);
  EXPECT_EQ(plat::StartEffect(fx, 1, 0), plat::DIERR_NOTACQUIRED);
  ASSERT_EQ(plat::Acquire(dev), plat::DI_OK);
  ASSERT_EQ(plat::StartEffect(fx, 1, 0), plat::DI_OK);
  ASSERT_FALSE(pad.rumbles().empty());
  EXPECT_EQ(pad.rumbles().back().low, 65535);
  EXPECT_EQ(pad.rumbles().back().high, 65535);
  // Half the magnitude at half the gain: a quarter of full strength.
  force.lMagnitude = 5000;
  effect.dwGain = 5000;
  plat::Heffect half = 0;
  ASSERT_EQ(plat::CreateEffect(dev, plat::GUID_ConstantForce, &effect, &half), plat::DI_OK);
  ASSERT_EQ(plat::StartEffect(half, 1, 0), plat::DI_OK);
  EXPECT_EQ(pad.rumbles().back().low, 16383);
  // Stopping all and releasing stop the motors.
  EXPECT_EQ(plat::SendForceFeedbackCommand(dev, plat::DISFFC_RESET), plat::DI_OK);
  EXPECT_EQ(pad.rumbles().back().low, 0);
  EXPECT_EQ(plat::LiveEffects(), 2);
  plat::ReleaseEffect(fx);
  plat::ReleaseEffect(half);
  EXPECT_EQ(plat::LiveEffects(), 0);
  // Only constant forces with their parameters.
  EXPECT_EQ(plat::CreateEffect(dev, plat::GUID_SysMouse, &effect, &fx), plat::DIERR_UNSUPPORTED);
  effect.cbTypeSpecificParams = 2;
  EXPECT_EQ(plat::CreateEffect(dev, plat::GUID_ConstantForce, &effect, &fx), plat::DIERR_INVALIDPARAM);
  EXPECT_EQ(fx, 0);
}

TEST_F(GlDirectInput, WinmmJoysticksAndTheMissingInterface) {
  VirtualJoystick pad("Old Stick");
  ASSERT_TRUE(pad.ok());
  EXPECT_EQ(plat::joyGetNumDevs(), 16u);
  // The virtual joystick is the last one attached.
  const uint32_t id = uint32_t(SDL_NumJoysticks() - 1);
  plat::JOYCAPS caps;
  ASSERT_EQ(plat::joyGetDevCaps(id, &caps, sizeof caps), plat::JOYERR_NOERROR);
  EXPECT_STREQ(caps.szPname, "Old Stick");
  EXPECT_EQ(caps.wNumButtons, 32u);
  pad.Axis(0, 0);
  pad.Axis(1, -32768);
  pad.Axis(2, 32767);
  pad.Hat(0, SDL_HAT_DOWN);
  pad.Button(0, true);
  pad.Button(5, true);
  plat::JOYINFOEX info;
  ASSERT_EQ(plat::joyGetPosEx(id, &info), plat::JOYERR_NOERROR);
  EXPECT_EQ(info.dwXpos, 32768u);
  EXPECT_EQ(info.dwYpos, 0u);
  EXPECT_EQ(info.dwZpos, 65535u);
  EXPECT_EQ(info.dwPOV, 18000u);
  EXPECT_EQ(info.dwButtons, 0x21u);
  pad.Hat(0, SDL_HAT_CENTERED);
  plat::joyGetPosEx(id, &info);
  EXPECT_EQ(info.dwPOV, plat::JOY_POVCENTERED);
  EXPECT_EQ(plat::joyGetPosEx(id + 1, &info), plat::JOYERR_UNPLUGGED);
  EXPECT_EQ(plat::joyGetPosEx(16, &info), plat::JOYERR_PARMS);
  info.dwSize = 40;
  EXPECT_EQ(plat::joyGetPosEx(id, &info), plat::MMSYSERR_INVALPARAM);
  pad.Detach();
  info.dwSize = 52;
  EXPECT_EQ(plat::joyGetPosEx(id, &info), plat::JOYERR_UNPLUGGED);

  plat::SetDirectInputAvailable(false);
  plat::Hdinput none = 5;
  EXPECT_EQ(plat::DirectInput8Create(1, plat::DIRECTINPUT_VERSION, &none), plat::DIERR_NOTINITIALIZED);
  EXPECT_EQ(none, 0);
  plat::SetDirectInputAvailable(true);
  EXPECT_EQ(plat::DirectInput8Create(1, 0x0700, &none), plat::DIERR_INVALIDPARAM);
}

TEST_F(GlDirectInput, KeyboardStateAndCharactersOfKeys) {
  plat::Hwnd w = Make();
  auto press = [&](SDL_Scancode sc, bool down) {
    Key(w, sc, down);
    Drain();  // the messages taken move the keyboard state
  };
  uint8_t state[256];
  press(SDL_SCANCODE_LSHIFT, true);
  ASSERT_TRUE(plat::GetKeyboardState(state));
  EXPECT_EQ(state[plat::VK_SHIFT] & 0x80, 0x80);
  const plat::Hkl layout = plat::GetKeyboardLayout(0);
  uint16_t ch = 0;
  struct Case {
    int dik;
    bool shift, caps, ctrl, numLock;
    int ch;  // 0: none
  } cases[] = {
      {plat::DIK_A, false, false, false, false, 'a'}, {plat::DIK_A, true, false, false, false, 'A'},
      {plat::DIK_A, true, true, false, false, 'a'},   {plat::DIK_A, false, false, true, false, 1},
      {plat::DIK_1, true, false, false, false, '!'},  {plat::DIK_SPACE, false, false, false, false, ' '},
      {0x4C, false, false, false, true, '5'},         {0x4C, false, false, false, false, 0},
      {plat::DIK_F1, false, false, false, false, 0},  {plat::DIK_RETURN, false, false, false, false, 13},
      {0x35, true, false, false, false, '?'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dik);
    uint8_t s[256] = {};
    if (c.shift) s[plat::VK_SHIFT] = 0x80;
    if (c.ctrl) s[plat::VK_CONTROL] = 0x80;
    if (c.caps) s[plat::VK_CAPITAL] = 1;
    if (c.numLock) s[plat::VK_NUMLOCK] = 1;
    const unsigned vk = plat::MapVirtualKeyEx(unsigned(c.dik), plat::MAPVK_VSC_TO_VK, layout);
    ch = 0;
    EXPECT_EQ(plat::ToAsciiEx(vk, unsigned(c.dik), s, &ch, 0, layout), c.ch ? 1 : 0);
    if (c.ch) {
      EXPECT_EQ(ch, c.ch);
    }
  }
  EXPECT_EQ(plat::MapVirtualKeyEx(plat::DIK_A, plat::MAPVK_VSC_TO_VK, layout), unsigned('A'));
  EXPECT_EQ(plat::MapVirtualKeyEx(0x100, plat::MAPVK_VSC_TO_VK, layout), 0u);

  // Caps Lock toggles with each press taken.
  press(SDL_SCANCODE_LSHIFT, false);
  press(SDL_SCANCODE_CAPSLOCK, true);
  press(SDL_SCANCODE_CAPSLOCK, false);
  plat::GetKeyboardState(state);
  EXPECT_EQ(state[plat::VK_CAPITAL], 1);
  EXPECT_EQ(state[plat::VK_SHIFT] & 0x80, 0);
  press(SDL_SCANCODE_CAPSLOCK, true);
  press(SDL_SCANCODE_CAPSLOCK, false);
  plat::GetKeyboardState(state);
  EXPECT_EQ(state[plat::VK_CAPITAL], 0);
}
