// The event fold of the layer: focus, keys, typed text, the mouse, the click latch, the
// translation of keys to characters, Alt+F4, the screen saver and the signals. Driven by
// events pushed into SDL on the offscreen driver.
#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "platform/input.h"
#include "platform/messages.h"
#include "platform/window.h"
#include "tests/support/sdl_events.h"

namespace {
std::vector<plat::Msg> g_got;
bool g_refuseSaver = false;

intptr_t Proc(plat::Hwnd w, unsigned msg, uintptr_t wp, intptr_t lp) {
  g_got.push_back(plat::Msg{w, msg, wp, lp});
  if (g_refuseSaver && msg == plat::WM_SYSCOMMAND &&
      ((wp & 0xFFF0) == plat::SC_SCREENSAVE || (wp & 0xFFF0) == plat::SC_MONITORPOWER))
    return 0;
  return plat::DefWindowProc(w, msg, wp, lp);
}

class GlInput : public ::testing::Test {
 protected:
  void SetUp() override {
    g_got.clear();
    g_refuseSaver = false;
    plat::WindowClass wc;
    wc.proc = Proc;
    wc.name = "InputTest";
    ASSERT_TRUE(plat::RegisterWindowClass(wc));
  }
  void TearDown() override {
    for (plat::Hwnd w : windows_) plat::DestroyWindow(w);
    EXPECT_TRUE(plat::UnregisterWindowClass("InputTest"));
    Drain(0);
    plat::ResetInputState();
  }
  plat::Hwnd Make(bool shown) {
    plat::Hwnd w = plat::CreateWindowEx(0, "InputTest", "t", plat::WS_CAPTION, 0, 0, 200, 100,
                                        0, 1);
    if (w) windows_.push_back(w);
    if (w && shown) plat::SetWindowPos(w, 0, 30, 40, 200, 100, plat::SWP_SHOWWINDOW);
    return w;
  }
  // Every message of the window (0: all), in order; the procedure sees none of them.
  std::vector<plat::Msg> Drain(plat::Hwnd w) {
    std::vector<plat::Msg> out;
    plat::Msg m;
    while (plat::PeekMessage(&m, w, plat::PM_REMOVE)) {
      if (m.message == plat::WM_QUIT) continue;
      out.push_back(m);
    }
    return out;
  }
  static void Key(plat::Hwnd w, SDL_Scancode sc, bool down, SDL_Keycode sym = 0) {
    ASSERT_TRUE(testsupport::PushKey(w, sc, down, sym));
  }
  static void Text(plat::Hwnd w, const char* utf8) { ASSERT_TRUE(testsupport::PushText(w, utf8)); }
  static void Focus(plat::Hwnd w, bool gained) { ASSERT_TRUE(testsupport::PushFocus(w, gained)); }
  std::vector<plat::Hwnd> windows_;
};
}  // namespace

TEST_F(GlInput, FocusFollowsShowingAndTheDriversEvents) {
  plat::Hwnd a = Make(false);
  plat::Hwnd b = Make(false);
  EXPECT_EQ(plat::GetActiveWindow(), 0);
  plat::ShowWindow(a, plat::SW_SHOW);
  EXPECT_EQ(plat::GetActiveWindow(), a);
  plat::ShowWindow(b, plat::SW_SHOWNOACTIVATE);
  EXPECT_EQ(plat::GetActiveWindow(), a);
  plat::SetForegroundWindow(b);
  EXPECT_EQ(plat::GetActiveWindow(), b);

  auto got = Drain(0);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].window, a);
  EXPECT_EQ(got[0].message, plat::WM_ACTIVATE);
  EXPECT_EQ(got[0].wParam, plat::WA_ACTIVE);
  EXPECT_EQ(got[1].window, a);
  EXPECT_EQ(got[1].wParam, plat::WA_INACTIVE);
  EXPECT_EQ(got[1].lParam, b);
  EXPECT_EQ(got[2].window, b);
  EXPECT_EQ(got[2].wParam, plat::WA_ACTIVE);
  EXPECT_EQ(got[2].lParam, a);

  // The driver's focus events count as well.
  Focus(b, false);
  EXPECT_EQ(plat::GetActiveWindow(), 0);
  Focus(a, true);
  EXPECT_EQ(plat::GetActiveWindow(), a);
  got = Drain(0);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].window, b);
  EXPECT_EQ(got[0].wParam, plat::WA_INACTIVE);
  EXPECT_EQ(got[1].window, a);
  EXPECT_EQ(got[1].wParam, plat::WA_ACTIVE);

  // Hiding loses the focus; destroying loses it without a message.
  plat::ShowWindow(a, plat::SW_HIDE);
  EXPECT_EQ(plat::GetActiveWindow(), 0);
  EXPECT_EQ(Drain(a).size(), 1u);
  plat::ShowWindow(b, plat::SW_SHOW);
  Drain(0);
  plat::DestroyWindow(b);
  EXPECT_EQ(plat::GetActiveWindow(), 0);
  EXPECT_TRUE(Drain(0).empty());
}

TEST_F(GlInput, KeysFoldIntoMessagesAndKeyBytes) {
  plat::Hwnd w = Make(true);
  Drain(0);
  Key(w, SDL_SCANCODE_A, true, SDLK_a);
  Key(w, SDL_SCANCODE_A, false, SDLK_a);
  // A layout with Z where the US keyboard has Y: the letter follows the layout, the scan code
  // the position.
  Key(w, SDL_SCANCODE_Y, true, SDLK_z);
  Key(w, SDL_SCANCODE_RIGHT, true);
  auto got = Drain(w);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].message, plat::WM_KEYDOWN);
  EXPECT_EQ(got[0].wParam, uintptr_t('A'));
  EXPECT_EQ(got[0].lParam, intptr_t(1 | plat::DIK_A << 16));
  EXPECT_EQ(got[1].message, plat::WM_KEYUP);
  EXPECT_EQ(uint32_t(got[1].lParam), 1u | plat::DIK_A << 16 | 1u << 30 | 1u << 31);
  EXPECT_EQ(got[2].wParam, uintptr_t('Z'));
  EXPECT_EQ((got[2].lParam >> 16) & 0xFF, plat::DIK_Y);
  EXPECT_EQ(got[3].wParam, uintptr_t(plat::VK_RIGHT));
  EXPECT_EQ((got[3].lParam >> 16) & 0x1FF, 0x100 | (plat::DIK_RIGHT & 0x7F));  // extended

  uint8_t keys[256];
  plat::KeyboardMark mark;  // from the start
  plat::GetKeyboardDeviceState(keys, &mark);
  // The tap of A is reported once, then A reads up; Y and Right are held.
  EXPECT_EQ(keys[plat::DIK_A], 0x80);
  EXPECT_EQ(keys[plat::DIK_Y], 0x80);
  EXPECT_EQ(keys[plat::DIK_RIGHT], 0x80);
  EXPECT_EQ(keys[plat::DIK_Z], 0);
  plat::GetKeyboardDeviceState(keys, &mark);
  EXPECT_EQ(keys[plat::DIK_A], 0);
  EXPECT_EQ(keys[plat::DIK_Y], 0x80);

  // The async state keeps its own latch: down now (bit 15), pressed since the last ask (bit 0).
  EXPECT_EQ(uint16_t(plat::GetAsyncKeyState('A')), 1u);
  EXPECT_EQ(plat::GetAsyncKeyState('A'), 0);
  EXPECT_EQ(uint16_t(plat::GetAsyncKeyState(plat::VK_RIGHT)), 0x8001u);
  EXPECT_EQ(uint16_t(plat::GetAsyncKeyState(plat::VK_RIGHT)), 0x8000u);
  Key(w, SDL_SCANCODE_RSHIFT, true);
  EXPECT_NE(plat::GetAsyncKeyState(plat::VK_SHIFT), 0);
  EXPECT_NE(plat::GetAsyncKeyState(plat::VK_RSHIFT), 0);
  EXPECT_EQ(plat::GetAsyncKeyState(plat::VK_LSHIFT), 0);
  Key(w, SDL_SCANCODE_RSHIFT, false);
  EXPECT_EQ(plat::GetAsyncKeyState(plat::VK_SHIFT) & 0x8000, 0);
}

TEST_F(GlInput, TranslationAndTypedText) {
  plat::Hwnd w = Make(true);
  Drain(0);
  struct Case {
    SDL_Scancode sc;
    bool ctrl;
    int ch;  // 0: no character
  } cases[] = {{SDL_SCANCODE_RETURN, false, 13}, {SDL_SCANCODE_KP_ENTER, false, 13},
               {SDL_SCANCODE_BACKSPACE, false, 8}, {SDL_SCANCODE_TAB, false, 9},
               {SDL_SCANCODE_ESCAPE, false, 27},   {SDL_SCANCODE_C, true, 3},
               {SDL_SCANCODE_C, false, 0},          {SDL_SCANCODE_F1, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.sc));
    if (c.ctrl) Key(w, SDL_SCANCODE_LCTRL, true);
    Key(w, c.sc, true);
    Key(w, c.sc, false);
    if (c.ctrl) Key(w, SDL_SCANCODE_LCTRL, false);
    std::vector<int> chars;
    plat::Msg m;
    while (plat::PeekMessage(&m, w, plat::PM_REMOVE)) {
      bool translated = plat::TranslateMessage(m);
      if (m.message == plat::WM_CHAR) chars.push_back(int(m.wParam));
      else if (m.message == plat::WM_KEYDOWN && m.wParam != unsigned(plat::VK_CONTROL))
        EXPECT_EQ(translated, c.ch != 0);
      else EXPECT_FALSE(translated);
    }
    EXPECT_EQ(chars, c.ch ? std::vector<int>{c.ch} : std::vector<int>{});
  }

  // The character of a key comes before whatever followed the key.
  Key(w, SDL_SCANCODE_RETURN, true);
  Key(w, SDL_SCANCODE_RETURN, false);
  plat::Msg m;
  ASSERT_TRUE(plat::PeekMessage(&m, w, plat::PM_REMOVE));
  plat::TranslateMessage(m);
  ASSERT_TRUE(plat::PeekMessage(&m, w, plat::PM_REMOVE));
  EXPECT_EQ(m.message, plat::WM_CHAR);
  Drain(w);

  // Typed text arrives as Windows-1252 bytes; characters it lacks become '?'.
  Text(w, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
  auto got = Drain(w);
  ASSERT_EQ(got.size(), 4u);
  const unsigned expected[] = {'a', 0xE9, 0x80, '?'};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(got[i].message, plat::WM_CHAR);
    EXPECT_EQ(got[i].wParam, expected[i]);
  }

  // With Alt held a letter is a system character, Alt+letter being a command, not text. The
  // right Alt types the characters it makes on layouts where it is AltGr.
  struct AltCase {
    SDL_Scancode alt;
    SDL_Scancode key;
    SDL_Keycode sym;
    const char* text;
    unsigned message;
  } alts[] = {{SDL_SCANCODE_LALT, SDL_SCANCODE_F, SDLK_f, "f", plat::WM_SYSCHAR},
              {SDL_SCANCODE_LALT, SDL_SCANCODE_F, SDLK_f, "F", plat::WM_SYSCHAR},
              {SDL_SCANCODE_LALT, SDL_SCANCODE_2, SDLK_2, "\"", plat::WM_SYSCHAR},
              {SDL_SCANCODE_RALT, SDL_SCANCODE_F, SDLK_f, "f", plat::WM_SYSCHAR},
              {SDL_SCANCODE_RALT, SDL_SCANCODE_Q, SDLK_q, "@", plat::WM_CHAR},
              {SDL_SCANCODE_RALT, SDL_SCANCODE_E, SDLK_e, "\xE2\x82\xAC", plat::WM_CHAR}};
  for (const AltCase& c : alts) {
    SCOPED_TRACE(c.text);
    Key(w, c.alt, true);
    Key(w, c.key, true, c.sym);
    Text(w, c.text);
    Key(w, c.key, false, c.sym);
    Key(w, c.alt, false);
    got = Drain(w);
    std::vector<unsigned> chars;
    for (const plat::Msg& msg : got)
      if (msg.message == plat::WM_CHAR || msg.message == plat::WM_SYSCHAR) chars.push_back(msg.message);
    EXPECT_EQ(chars, std::vector<unsigned>{c.message});
  }
  Text(w, "f");  // Alt released: typed again
  got = Drain(w);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].message, plat::WM_CHAR);
}

TEST_F(GlInput, AltF4BecomesTheCloseCommand) {
  plat::Hwnd w = Make(true);
  Drain(0);
  Key(w, SDL_SCANCODE_LALT, true);
  Key(w, SDL_SCANCODE_F4, true);
  Key(w, SDL_SCANCODE_F4, false);
  Key(w, SDL_SCANCODE_LALT, false);
  auto got = Drain(w);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].message, plat::WM_SYSKEYDOWN);
  EXPECT_EQ(got[0].wParam, uintptr_t(plat::VK_MENU));
  EXPECT_EQ(got[1].message, plat::WM_SYSKEYDOWN);
  EXPECT_EQ(got[1].wParam, uintptr_t(plat::VK_F4));
  EXPECT_NE(got[1].lParam & (1 << 29), 0);
  EXPECT_EQ(got[2].message, plat::WM_SYSKEYUP);
  EXPECT_EQ(got[3].message, plat::WM_SYSKEYUP);
  // F4 alone is an ordinary key and closes nothing.
  plat::DispatchMessage(plat::Msg{w, plat::WM_SYSKEYDOWN, plat::VK_F4, 0});
  EXPECT_TRUE(plat::IsWindow(w));
  g_got.clear();
  plat::DispatchMessage(got[1]);
  ASSERT_GE(g_got.size(), 3u);
  EXPECT_EQ(g_got[1].message, plat::WM_SYSCOMMAND);
  EXPECT_EQ(g_got[1].wParam, plat::SC_CLOSE);
  EXPECT_EQ(g_got[2].message, plat::WM_CLOSE);
  EXPECT_FALSE(plat::IsWindow(w));
}

TEST_F(GlInput, MouseMessagesCursorMotionAndTheClickLatch) {
  plat::Hwnd w = Make(true);  // at 30, 40
  Drain(0);
  testsupport::PushMotion(w, 10, 20, 4, -2);
  testsupport::PushMotion(w, 12, 25, 2, 5);
  testsupport::PushButton(w, true, SDL_BUTTON_RIGHT, 12, 25);
  testsupport::PushButton(w, false, SDL_BUTTON_RIGHT, 12, 25);
  testsupport::PushWheel(w, -1);

  auto got = Drain(w);
  ASSERT_EQ(got.size(), 4u);  // the two moves are one message
  EXPECT_EQ(got[0].message, plat::WM_MOUSEMOVE);
  EXPECT_EQ(got[0].lParam, 12 | 25 << 16);
  EXPECT_EQ(got[1].message, plat::WM_RBUTTONDOWN);
  EXPECT_EQ(got[1].wParam, plat::MK_RBUTTON);
  EXPECT_EQ(got[2].message, plat::WM_RBUTTONUP);
  EXPECT_EQ(got[3].message, plat::WM_MOUSEWHEEL);
  EXPECT_EQ(int16_t(got[3].wParam >> 16), -plat::WHEEL_DELTA);

  plat::Point p;
  ASSERT_TRUE(plat::GetCursorPos(&p));
  EXPECT_EQ(p.x, 42);
  EXPECT_EQ(p.y, 65);
  ASSERT_TRUE(plat::ScreenToClient(w, &p));
  EXPECT_EQ(p.x, 12);
  EXPECT_EQ(p.y, 25);
  ASSERT_TRUE(plat::ClientToScreen(w, &p));
  EXPECT_EQ(p.x, 42);
  EXPECT_FALSE(plat::ScreenToClient(0, &p));

  plat::MouseDeviceState m;
  plat::MouseMark mark;  // from the start
  plat::GetMouseDeviceState(&m, &mark);
  EXPECT_EQ(m.dx, 6);
  EXPECT_EQ(m.dy, 3);
  EXPECT_EQ(m.wheel, -plat::WHEEL_DELTA);
  EXPECT_EQ(m.buttons[1], 0x80);  // the click between two reads
  EXPECT_EQ(m.buttons[0], 0);
  plat::GetMouseDeviceState(&m, &mark);
  EXPECT_EQ(m.dx, 0);
  EXPECT_EQ(m.wheel, 0);
  EXPECT_EQ(m.buttons[1], 0);
  EXPECT_EQ(uint16_t(plat::GetAsyncKeyState(plat::VK_RBUTTON)), 1u);
  EXPECT_EQ(plat::GetAsyncKeyState(plat::VK_RBUTTON), 0);
}

TEST_F(GlInput, WindowThatRefusesTheScreenSaverHoldsItOffWhileActive) {
  plat::Hwnd plain = Make(true);
  Drain(0);
  EXPECT_TRUE(plat::ScreenSaverAllowed());
  EXPECT_TRUE(SDL_IsScreenSaverEnabled());

  g_refuseSaver = true;
  plat::Hwnd refusing = Make(true);
  g_got.clear();
  Drain(0);
  EXPECT_FALSE(plat::ScreenSaverAllowed());
  EXPECT_FALSE(SDL_IsScreenSaverEnabled());
  ASSERT_GE(g_got.size(), 2u);
  EXPECT_EQ(g_got[0].message, plat::WM_SYSCOMMAND);
  EXPECT_EQ(g_got[0].wParam, plat::SC_SCREENSAVE);

  Focus(refusing, false);
  Drain(0);
  EXPECT_TRUE(plat::ScreenSaverAllowed());
  EXPECT_TRUE(SDL_IsScreenSaverEnabled());
  Focus(refusing, true);
  Drain(0);
  EXPECT_FALSE(SDL_IsScreenSaverEnabled());
  plat::DestroyWindow(refusing);
  EXPECT_TRUE(SDL_IsScreenSaverEnabled());
  (void)plain;
}

TEST_F(GlInput, SignalsArriveAsTheCloseCommand) {
  Make(false);
  plat::Hwnd shown = Make(true);
  Drain(0);
  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig);
    ASSERT_EQ(raise(sig), 0);
    auto got = Drain(0);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].window, shown);
    EXPECT_EQ(got[0].message, plat::WM_SYSCOMMAND);
    EXPECT_EQ(got[0].wParam, plat::SC_CLOSE);
  }
}

// The window the program reads the mouse in made anew, the old one gone before or after the new
// one takes the focus, once or twice: a click and a move made in the new one before the first
// read in it are read there, the click held, then free, and the motion and the wheel counted.
TEST_F(GlInput, AClickAndAMoveInAWindowMadeAnewBeforeTheFirstReadInItAreRead) {
  struct Case {
    const char* what;
    bool goneFirst;
    int anew;
  } const cases[] = {{"the old one gone, then the new one given the focus", true, 1},
                     {"the new one given the focus, then the old one gone", false, 1},
                     {"made anew twice", true, 2},
                     {"made anew twice, the focus first", false, 2}};
  const plat::MouseMeasure relative;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plat::Hwnd w = Make(true);
    plat::SetMouseMeasure(w, relative);
    plat::DoMouse(plat::MouseOp::Poll);
    plat::DoMouse(plat::MouseOp::Update);
    for (int i = 0; i < c.anew; ++i) {
      const plat::Hwnd old = w;
      w = Make(false);
      if (!c.goneFirst) plat::ShowWindow(w, plat::SW_SHOW);
      plat::DestroyWindow(old);
      if (c.goneFirst) plat::ShowWindow(w, plat::SW_SHOW);
    }
    ASSERT_EQ(plat::GetActiveWindow(), w);
    testsupport::PushButton(w, true, SDL_BUTTON_LEFT, 10, 10);
    testsupport::PushButton(w, false, SDL_BUTTON_LEFT, 10, 10);
    testsupport::PushMotion(w, 19, 10, 9, 0);
    testsupport::PushWheel(w, 1);
    plat::GetActiveWindow();  // taken by the layer, as a frame's first query does
    plat::SetMouseMeasure(w, relative);
    plat::DoMouse(plat::MouseOp::Poll);
    plat::MouseAnswer a = plat::DoMouse(plat::MouseOp::Update);
    EXPECT_TRUE(plat::MouseButtonDown(0));
    plat::DoMouse(plat::MouseOp::Poll);
    a.dx += plat::DoMouse(plat::MouseOp::Update).dx;
    EXPECT_FALSE(plat::MouseButtonDown(0));
    EXPECT_EQ(a.dx, 9);
    EXPECT_EQ(a.wheel, 1);
    plat::DestroyWindow(w);
  }
}
