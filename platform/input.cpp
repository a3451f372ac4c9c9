#include "platform/input.h"

#include <SDL.h>

#include <cstdint>
#include <cstring>
#include <utility>
#include <string>

#include "platform/cp1252.h"
#include "platform/messages.h"
#include "platform/mouse_pacer.h"
#include "platform/video_internal.h"

namespace plat {
namespace {

struct KeyCodes {
  int scan = 0;   // DirectInput scan code
  int vk = 0;     // virtual key of the key messages (Shift, Ctrl, Alt without side)
  int sided = 0;  // the left or right virtual key of Shift, Ctrl and Alt
};

// DirectInput scan codes of the letters A-Z by their US position.
const uint8_t kLetterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                 0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

KeyCodes PositionalCodes(int sc) {
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z)
    return {kLetterScan[sc - SDL_SCANCODE_A], 'A' + (sc - SDL_SCANCODE_A)};
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9)
    return {DIK_1 + (sc - SDL_SCANCODE_1), '1' + (sc - SDL_SCANCODE_1)};
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F10)
    return {DIK_F1 + (sc - SDL_SCANCODE_F1), VK_F1 + (sc - SDL_SCANCODE_F1)};
  switch (sc) {
    case SDL_SCANCODE_0: return {DIK_0, '0'};
    case SDL_SCANCODE_RETURN: return {DIK_RETURN, VK_RETURN};
    case SDL_SCANCODE_ESCAPE: return {DIK_ESCAPE, VK_ESCAPE};
    case SDL_SCANCODE_BACKSPACE: return {DIK_BACK, VK_BACK};
    case SDL_SCANCODE_TAB: return {DIK_TAB, VK_TAB};
    case SDL_SCANCODE_SPACE: return {DIK_SPACE, VK_SPACE};
    case SDL_SCANCODE_MINUS: return {0x0C, 0xBD};
    case SDL_SCANCODE_EQUALS: return {0x0D, 0xBB};
    case SDL_SCANCODE_LEFTBRACKET: return {0x1A, 0xDB};
    case SDL_SCANCODE_RIGHTBRACKET: return {0x1B, 0xDD};
    case SDL_SCANCODE_BACKSLASH: return {0x2B, 0xDC};
    case SDL_SCANCODE_NONUSHASH: return {0x2B, 0xDC};
    case SDL_SCANCODE_SEMICOLON: return {0x27, 0xBA};
    case SDL_SCANCODE_APOSTROPHE: return {0x28, 0xDE};
    case SDL_SCANCODE_GRAVE: return {0x29, 0xC0};
    case SDL_SCANCODE_COMMA: return {0x33, 0xBC};
    case SDL_SCANCODE_PERIOD: return {0x34, 0xBE};
    case SDL_SCANCODE_SLASH: return {0x35, 0xBF};
    case SDL_SCANCODE_CAPSLOCK: return {0x3A, 0x14};
    case SDL_SCANCODE_F11: return {0x57, 0x7A};
    case SDL_SCANCODE_F12: return {0x58, 0x7B};
    case SDL_SCANCODE_F13: return {0x64, 0x7C};
    case SDL_SCANCODE_F14: return {0x65, 0x7D};
    case SDL_SCANCODE_F15: return {0x66, 0x7E};
    case SDL_SCANCODE_PRINTSCREEN: return {0xB7, 0x2C};
    case SDL_SCANCODE_SCROLLLOCK: return {0x46, 0x91};
    case SDL_SCANCODE_PAUSE: return {0xC5, 0x13};
    case SDL_SCANCODE_INSERT: return {0xD2, 0x2D};
    case SDL_SCANCODE_HOME: return {DIK_HOME, 0x24};
    case SDL_SCANCODE_PAGEUP: return {0xC9, 0x21};
    case SDL_SCANCODE_DELETE: return {DIK_DELETE, 0x2E};
    case SDL_SCANCODE_END: return {DIK_END, 0x23};
    case SDL_SCANCODE_PAGEDOWN: return {0xD1, 0x22};
    case SDL_SCANCODE_RIGHT: return {DIK_RIGHT, VK_RIGHT};
    case SDL_SCANCODE_LEFT: return {DIK_LEFT, VK_LEFT};
    case SDL_SCANCODE_DOWN: return {DIK_DOWN, VK_DOWN};
    case SDL_SCANCODE_UP: return {DIK_UP, VK_UP};
    case SDL_SCANCODE_NUMLOCKCLEAR: return {0x45, 0x90};
    case SDL_SCANCODE_KP_DIVIDE: return {0xB5, 0x6F};
    case SDL_SCANCODE_KP_MULTIPLY: return {0x37, 0x6A};
    case SDL_SCANCODE_KP_MINUS: return {0x4A, 0x6D};
    case SDL_SCANCODE_KP_PLUS: return {0x4E, 0x6B};
    case SDL_SCANCODE_KP_ENTER: return {DIK_NUMPADENTER, VK_RETURN};
    case SDL_SCANCODE_KP_1: return {0x4F, 0x61};
    case SDL_SCANCODE_KP_2: return {0x50, 0x62};
    case SDL_SCANCODE_KP_3: return {0x51, 0x63};
    case SDL_SCANCODE_KP_4: return {0x4B, 0x64};
    case SDL_SCANCODE_KP_5: return {0x4C, 0x65};
    case SDL_SCANCODE_KP_6: return {0x4D, 0x66};
    case SDL_SCANCODE_KP_7: return {0x47, 0x67};
    case SDL_SCANCODE_KP_8: return {0x48, 0x68};
    case SDL_SCANCODE_KP_9: return {0x49, 0x69};
    case SDL_SCANCODE_KP_0: return {0x52, 0x60};
    case SDL_SCANCODE_KP_PERIOD: return {0x53, 0x6E};
    case SDL_SCANCODE_NONUSBACKSLASH: return {0x56, 0xE2};
    case SDL_SCANCODE_APPLICATION: return {0xDD, 0x5D};
    case SDL_SCANCODE_LCTRL: return {DIK_LCONTROL, VK_CONTROL, VK_LCONTROL};
    case SDL_SCANCODE_RCTRL: return {DIK_RCONTROL, VK_CONTROL, VK_RCONTROL};
    case SDL_SCANCODE_LSHIFT: return {DIK_LSHIFT, VK_SHIFT, VK_LSHIFT};
    case SDL_SCANCODE_RSHIFT: return {DIK_RSHIFT, VK_SHIFT, VK_RSHIFT};
    case SDL_SCANCODE_LALT: return {DIK_LMENU, VK_MENU, VK_LMENU};
    case SDL_SCANCODE_RALT: return {DIK_RMENU, VK_MENU, VK_RMENU};
    case SDL_SCANCODE_LGUI: return {0xDB, 0x5B};
    case SDL_SCANCODE_RGUI: return {0xDC, 0x5C};
    case SDL_SCANCODE_MENU: return {0xDD, 0x5D};
    case SDL_SCANCODE_SYSREQ: return {0xB7, 0x2C};
    case SDL_SCANCODE_KP_EQUALS: return {0x8D, 0x92};
    case SDL_SCANCODE_KP_COMMA: return {0xB3, 0x6C};
    // Keys of Japanese and Brazilian keyboards.
    case SDL_SCANCODE_INTERNATIONAL1: return {0x73, 0xC1};
    case SDL_SCANCODE_INTERNATIONAL2: return {0x70, 0x15};
    case SDL_SCANCODE_INTERNATIONAL3: return {0x7D, 0xDC};
    case SDL_SCANCODE_INTERNATIONAL4: return {0x79, 0x1C};
    case SDL_SCANCODE_INTERNATIONAL5: return {0x7B, 0x1D};
    // Media and browser keys.
    case SDL_SCANCODE_MUTE:
    case SDL_SCANCODE_AUDIOMUTE: return {0xA0, 0xAD};
    case SDL_SCANCODE_VOLUMEDOWN: return {0xAE, 0xAE};
    case SDL_SCANCODE_VOLUMEUP: return {0xB0, 0xAF};
    case SDL_SCANCODE_AUDIONEXT: return {0x99, 0xB0};
    case SDL_SCANCODE_AUDIOPREV: return {0x90, 0xB1};
    case SDL_SCANCODE_AUDIOSTOP: return {0xA4, 0xB2};
    case SDL_SCANCODE_AUDIOPLAY: return {0xA2, 0xB3};
    case SDL_SCANCODE_MAIL: return {0xEC, 0xB4};
    case SDL_SCANCODE_MEDIASELECT: return {0xED, 0xB5};
    case SDL_SCANCODE_COMPUTER: return {0xEB, 0xB6};
    case SDL_SCANCODE_CALCULATOR: return {0xA1, 0xB7};
    case SDL_SCANCODE_AC_BACK: return {0xEA, 0xA6};
    case SDL_SCANCODE_AC_FORWARD: return {0xE9, 0xA7};
    case SDL_SCANCODE_AC_REFRESH: return {0xE7, 0xA8};
    case SDL_SCANCODE_AC_STOP: return {0xE8, 0xA9};
    case SDL_SCANCODE_AC_SEARCH: return {0xE5, 0xAA};
    case SDL_SCANCODE_AC_BOOKMARKS: return {0xE6, 0xAB};
    case SDL_SCANCODE_AC_HOME:
    case SDL_SCANCODE_WWW: return {0xB2, 0xAC};
    case SDL_SCANCODE_POWER: return {0xDE, 0};
    case SDL_SCANCODE_SLEEP: return {0xDF, 0x5F};
    // F16-F24 have no scan code of their own.
    case SDL_SCANCODE_F16: case SDL_SCANCODE_F17: case SDL_SCANCODE_F18:
    case SDL_SCANCODE_F19: case SDL_SCANCODE_F20: case SDL_SCANCODE_F21:
    case SDL_SCANCODE_F22: case SDL_SCANCODE_F23: case SDL_SCANCODE_F24:
      return {0, 0x7F + (sc - SDL_SCANCODE_F16)};
    default: return {};
  }
}

KeyCodes CodesOf(int sc, int keycode) {
  KeyCodes k = PositionalCodes(sc);
  // Letters and digits, and the punctuation keys that carry letters on some layouts, take
  // the layout's letter or digit.
  const bool layoutKey = (k.vk >= '0' && k.vk <= '9') || (k.vk >= 'A' && k.vk <= 'Z') ||
                         (k.vk >= 0xBA && k.vk <= 0xE2);
  if (layoutKey) {
    if (keycode >= 'a' && keycode <= 'z') k.vk = 'A' + (keycode - 'a');
    else if (keycode >= '0' && keycode <= '9') k.vk = keycode;
  }
  return k;
}

struct Keyboard {
  uint8_t down[256];       // by scan code
  uint32_t presses[256];   // presses by scan code since the start
  uint8_t vkDown[256];     // by virtual key
  uint8_t vkPressed[256];  // pressed since the last async ask
  uint8_t vkTaken[256];    // as of the key messages taken from the queue
  uint8_t vkToggled[256];  // flipped by each press taken from the queue
};
Keyboard g_keys;

// The mouse buttons as the mouse messages have them, which are never held.
struct Mouse {
  uint8_t sent[4];
};
Mouse g_mouse;

// A cursor move of our own: its motion event (at the target) is no motion of the mouse.
struct Warp {
  bool pending = false;
  uint32_t sdlWindowId = 0;
  int x = 0, y = 0;
};
Warp g_warp;

const int kButtonVk[4] = {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON, 0x05};

void SetVk(int vk, bool down) {
  if (vk <= 0 || vk > 255) return;
  if (down && !g_keys.vkDown[vk]) g_keys.vkPressed[vk] = 1;
  g_keys.vkDown[vk] = down ? 1 : 0;
}

void UpdateVk(const KeyCodes& k, bool down) {
  if (!k.sided) {
    SetVk(k.vk, down);
    return;
  }
  SetVk(k.sided, down);
  const int left = k.vk == VK_SHIFT ? VK_LSHIFT : k.vk == VK_CONTROL ? VK_LCONTROL : VK_LMENU;
  SetVk(k.vk, g_keys.vkDown[left] || g_keys.vkDown[left + 1]);
}

// The window an input event belongs to: its own, else the one with the focus.
Hwnd TargetOf(uint32_t sdlWindowId) {
  Hwnd h = detail::WindowOfSdlId(sdlWindowId);
  return h ? h : detail::ActiveWindow();
}

intptr_t PackPoint(int x, int y) {
  return intptr_t(uint32_t(uint16_t(int16_t(x))) | uint32_t(uint16_t(int16_t(y))) << 16);
}

// A point of a window on the screen (a point of the screen when the window is not one of ours).
Point OnScreen(uint32_t sdlWindowId, int x, int y) {
  int wx = 0, wy = 0;
  if (SDL_Window* w = SdlWindowOf(detail::WindowOfSdlId(sdlWindowId)))
    SDL_GetWindowPosition(w, &wx, &wy);
  return Point{wx + x, wy + y};
}

bool AltHeld() { return g_keys.vkDown[VK_MENU] != 0; }

// The key code of the last key pressed: the character it makes without a modifier.
int g_lastPressedKey = 0;

// A typed character is a system character while Alt is held. The right Alt is AltGr on many
// layouts, and what it makes there (any character other than the key's own) is typed.
bool SystemCharacter(unsigned char ch) {
  if (g_keys.vkDown[VK_LMENU]) return true;
  if (!g_keys.vkDown[VK_RMENU]) return false;
  const int key = g_lastPressedKey;
  if (key >= 'a' && key <= 'z') return ch == key || ch == key - 'a' + 'A';
  return key > 0 && ch == key;
}

// The MK_ flags of the mouse buttons and of Shift and Ctrl.
unsigned MouseKeyFlags() {
  unsigned f = 0;
  if (g_mouse.sent[0]) f |= MK_LBUTTON;
  if (g_mouse.sent[1]) f |= MK_RBUTTON;
  if (g_mouse.sent[2]) f |= MK_MBUTTON;
  if (g_keys.vkDown[VK_SHIFT]) f |= MK_SHIFT;
  if (g_keys.vkDown[VK_CONTROL]) f |= MK_CONTROL;
  return f;
}

int ButtonIndex(uint8_t sdlButton) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    case SDL_BUTTON_X1: return 3;
    default: return -1;
  }
}

// The window the program reads the mouse in (0: none named, or the one named is gone).
Hwnd g_mouseWindow = 0;

// Whether the program has the focus, for the mouse: the window it reads the mouse in has it.
bool ProgramHasFocus(Hwnd active) {
  return active != 0 && (g_mouseWindow == 0 || active == g_mouseWindow);
}

// The mouse's one rule; the buttons' virtual keys follow what it lets in.
detail::MousePacer& Pacer() {
  static detail::MousePacer pacer;
  static bool wired = false;
  if (!wired) {
    wired = true;
    pacer.onButton = [](int b, bool down) { SetVk(kButtonVk[b], down); };
  }
  return pacer;
}

// The program reads the mouse in this window from now on (0: none named). Where the window
// named anew has the focus, or the one named before had it, the pacer is told as of a focus
// change.
void NameMouseWindow(Hwnd window) {
  if (window == g_mouseWindow) return;
  const Hwnd active = detail::ActiveWindow();
  const bool before = ProgramHasFocus(active);
  g_mouseWindow = window;
  if (ProgramHasFocus(active) != before) Pacer().Focus(!before);
}
}  // namespace

namespace detail {

void FoldKey(const SDL_KeyboardEvent& e) {
  const KeyCodes k = CodesOf(e.keysym.scancode, e.keysym.sym);
  const bool press = e.type == SDL_KEYDOWN;
  const bool wasDown = k.scan ? g_keys.down[k.scan] != 0 : g_keys.vkDown[k.vk] != 0;
  if (press) g_lastPressedKey = e.keysym.sym;
  if (k.scan) {
    g_keys.down[k.scan] = press ? 1 : 0;
    if (press) ++g_keys.presses[k.scan];
  }
  UpdateVk(k, press);

  Hwnd h = TargetOf(e.windowID);
  if (!h || !k.vk) return;
  const bool alt = AltHeld();
  const bool system = alt || k.vk == VK_MENU || k.vk == VK_F10;
  uint32_t lp = 1u | uint32_t(k.scan & 0x7F) << 16;
  if (k.scan & 0x80) lp |= 1u << 24;
  if (alt) lp |= 1u << 29;
  if (!press || wasDown) lp |= 1u << 30;
  if (!press) lp |= 1u << 31;
  unsigned msg = press ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
  PostMessage(h, msg, uintptr_t(k.vk), intptr_t(lp));
}

void FoldText(const SDL_TextInputEvent& e) {
  Hwnd h = TargetOf(e.windowID);
  if (!h) return;
  const std::string bytes = Utf8ToCp1252(std::string_view(e.text, strnlen(e.text, sizeof e.text)));
  for (unsigned char b : bytes) {
    if (b < 32 || b == 127) continue;
    if (SystemCharacter(b)) PostMessage(h, WM_SYSCHAR, b, intptr_t(1 | 1u << 29));
    else PostMessage(h, WM_CHAR, b, 1);
  }
}

void FoldMouseMotion(const SDL_MouseMotionEvent& e) {
  // The event of our own cursor move (SDL may send it for no window): the cursor is where
  // the move put it, and nothing moved the mouse.
  if (g_warp.pending && (e.windowID == g_warp.sdlWindowId || e.windowID == 0) &&
      e.x == g_warp.x && e.y == g_warp.y) {
    g_warp.pending = false;
    if (Hwnd h = WindowOfSdlId(g_warp.sdlWindowId))
      PostMouseMove(h, MouseKeyFlags(), PackPoint(e.x, e.y));
    return;
  }
  if (Hwnd h = WindowOfSdlId(e.windowID)) PostMouseMove(h, MouseKeyFlags(), PackPoint(e.x, e.y));
  const Point p = OnScreen(e.windowID, e.x, e.y);
  Pacer().Move(p.x, p.y, e.xrel, e.yrel);
}

void FoldMouseButton(const SDL_MouseButtonEvent& e) {
  const int b = ButtonIndex(e.button);
  if (b < 0) return;
  const bool press = e.type == SDL_MOUSEBUTTONDOWN;
  g_mouse.sent[b] = press ? 1 : 0;
  Hwnd h = WindowOfSdlId(e.windowID);
  if (h && b != 3) {
    static const unsigned kDown[3] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
    PostMessage(h, press ? kDown[b] : kDown[b] + 1, MouseKeyFlags(), PackPoint(e.x, e.y));
  }
  const Point p = OnScreen(e.windowID, e.x, e.y);
  Pacer().Button(b, press, p.x, p.y);
}

void FoldMouseWheel(const SDL_MouseWheelEvent& e) {
  int steps = e.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.y : e.y;
  if (steps == 0) return;
  Pacer().Wheel(steps);
  Hwnd h = TargetOf(e.windowID);
  if (!h) return;
  uintptr_t wp = MouseKeyFlags() | uintptr_t(uint16_t(int16_t(steps * WHEEL_DELTA))) << 16;
  PostMessage(h, WM_MOUSEWHEEL, wp, PackPoint(Pacer().X(), Pacer().Y()));
}

void NoteMouseFocus(Hwnd active) { Pacer().Focus(ProgramHasFocus(active)); }

void NoteMouseWindowGone(Hwnd window) {
  if (window == g_mouseWindow) NameMouseWindow(0);
}

bool KeyDownByTakenMessages(int virtualKey) {
  return virtualKey > 0 && virtualKey < 256 && g_keys.vkTaken[virtualKey] != 0;
}

void NoteKeyMessageTaken(const Msg& msg) {
  auto set = [](int vk, bool down) {
    if (down && !g_keys.vkTaken[vk]) g_keys.vkToggled[vk] ^= 1;
    g_keys.vkTaken[vk] = down ? 1 : 0;
  };
  const int vk = int(msg.wParam & 0xFF);
  switch (msg.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: set(vk, true); break;
    case WM_KEYUP:
    case WM_SYSKEYUP: set(vk, false); break;
    case WM_LBUTTONDOWN: set(VK_LBUTTON, true); break;
    case WM_LBUTTONUP: set(VK_LBUTTON, false); break;
    case WM_RBUTTONDOWN: set(VK_RBUTTON, true); break;
    case WM_RBUTTONUP: set(VK_RBUTTON, false); break;
    case WM_MBUTTONDOWN: set(VK_MBUTTON, true); break;
    case WM_MBUTTONUP: set(VK_MBUTTON, false); break;
    default: break;
  }
}

}  // namespace detail

int ScanCodeOfSdl(int sdlScancode) { return PositionalCodes(sdlScancode).scan; }

void MarkKeyboard(KeyboardMark* mark) {
  PumpEvents();
  if (mark) std::memcpy(mark->presses, g_keys.presses, sizeof mark->presses);
}

void GetKeyboardDeviceState(uint8_t state[256], KeyboardMark* mark) {
  PumpEvents();
  for (int i = 0; i < 256; ++i) {
    const bool pressed = mark && mark->presses[i] != g_keys.presses[i];
    if (state) state[i] = (g_keys.down[i] || pressed) ? 0x80 : 0;
  }
  if (mark) std::memcpy(mark->presses, g_keys.presses, sizeof mark->presses);
}

int16_t GetAsyncKeyState(int virtualKey) {
  if (virtualKey <= 0 || virtualKey > 255) return 0;
  PumpEvents();
  uint16_t r = g_keys.vkDown[virtualKey] ? 0x8000 : 0;
  if (g_keys.vkPressed[virtualKey]) r |= 1;
  g_keys.vkPressed[virtualKey] = 0;
  return int16_t(r);
}

namespace {
void SetMark(MouseMark* mark) {
  const detail::MousePacer& p = Pacer();
  mark->dx = p.TakenDx();
  mark->dy = p.TakenDy();
  mark->wheel = p.Notches() * WHEEL_DELTA;
  for (int b = 0; b < 4; ++b) mark->presses[b] = p.Presses(b);
}

int32_t Since(int64_t now, int64_t mark) {
  const int64_t d = now - mark;
  return d > INT32_MAX ? INT32_MAX : d < INT32_MIN ? INT32_MIN : int32_t(d);
}

MouseAnswer AnswerOf(const detail::MousePacer::Answer& a) {
  return MouseAnswer{a.motion.x, a.motion.y, a.motion.wheel, a.wake};
}
}  // namespace

void MarkMouse(MouseMark* mark) {
  PumpEvents();
  if (mark) SetMark(mark);
}

void SetMouseMeasure(Hwnd window, const MouseMeasure& measure) {
  NameMouseWindow(window);
  Pacer().SetMeasure(measure);
}

MouseAnswer DoMouse(MouseOp op) {
  PumpEvents();
  return AnswerOf(Pacer().Do(op));
}

void DiscardWaitingMouse() {
  PumpEvents();
  Pacer().ModalStart();
  // The presses let in are reported to nobody.
  for (int vk : kButtonVk) g_keys.vkPressed[vk] = 0;
}

void PlaceMouse(int64_t x, int64_t y) { Pacer().Place(x, y); }

int HeldMouseButtons() {
  PumpEvents();
  return Pacer().Held() & 7;
}

void GetMouseDeviceState(MouseDeviceState* state, MouseMark* mark, MouseOp op,
                         MouseAnswer* answer) {
  PumpEvents();
  if (!mark) return;
  const MouseAnswer a = AnswerOf(Pacer().Do(op));
  if (answer) *answer = a;
  if (state) {
    const detail::MousePacer& p = Pacer();
    state->dx = Since(p.TakenDx(), mark->dx);
    state->dy = Since(p.TakenDy(), mark->dy);
    state->wheel = Since(p.Notches() * WHEEL_DELTA, mark->wheel);
    for (int b = 0; b < 4; ++b)
      state->buttons[b] = (p.Down(b) || p.Presses(b) != mark->presses[b]) ? 0x80 : 0;
  }
  SetMark(mark);
}

bool MouseButtonDown(int button) {
  if (button < 0 || button > 3) return false;
  PumpEvents();
  return Pacer().Down(button);
}

bool GetKeyboardState(uint8_t state[256]) {
  if (!state) return false;
  for (int i = 0; i < 256; ++i)
    state[i] = uint8_t((g_keys.vkTaken[i] ? 0x80 : 0) | (g_keys.vkToggled[i] & 1));
  return true;
}

namespace {
// The SDL scancode at the place of a scan code (the first one listed), 0 when none.
int SdlOfScanCode(unsigned code) {
  static int table[256];
  static bool built = false;
  if (!built) {
    built = true;
    for (int sc = SDL_NUM_SCANCODES - 1; sc > 0; --sc) {
      int scan = PositionalCodes(sc).scan;
      if (scan > 0 && scan < 256) table[scan] = sc;
    }
  }
  return code < 256 ? table[code] : 0;
}

int KeyOf(int sc) { return detail::VideoReady() ? int(SDL_GetKeyFromScancode(SDL_Scancode(sc))) : 0; }

// What Shift makes of the unshifted characters of the US keyboard.
int ShiftedUs(int ch) {
  static const char kPlain[] = "`1234567890-=[]\\;',./";
  static const char kShifted[] = "~!@#$%^&*()_+{}|:\"<>?";
  for (int i = 0; kPlain[i]; ++i)
    if (kPlain[i] == ch) return kShifted[i];
  return ch;
}
}  // namespace

Hkl GetKeyboardLayout(int) { return 1; }

unsigned MapVirtualKeyEx(unsigned code, unsigned mapType, Hkl) {
  if (mapType != MAPVK_VSC_TO_VK) return 0;
  int sc = SdlOfScanCode(code);
  return sc ? unsigned(CodesOf(sc, KeyOf(sc)).vk) : 0;
}

int ToAsciiEx(unsigned, unsigned scanCode, const uint8_t state[256], uint16_t* out, unsigned,
              Hkl) {
  if (!state || !out) return 0;
  const int sc = SdlOfScanCode(scanCode & 0xFF);
  if (!sc) return 0;
  const bool shift = state[VK_SHIFT] & 0x80;
  const bool ctrl = state[VK_CONTROL] & 0x80;
  const bool alt = state[VK_MENU] & 0x80;
  const bool caps = state[VK_CAPITAL] & 1;
  const bool numLock = state[VK_NUMLOCK] & 1;
  int ch = 0;
  if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9) ch = numLock ? '1' + (sc - SDL_SCANCODE_KP_1) : 0;
  else if (sc == SDL_SCANCODE_KP_0) ch = numLock ? '0' : 0;
  else if (sc == SDL_SCANCODE_KP_PERIOD) ch = numLock ? '.' : 0;
  else if (sc == SDL_SCANCODE_KP_DIVIDE) ch = '/';
  else if (sc == SDL_SCANCODE_KP_MULTIPLY) ch = '*';
  else if (sc == SDL_SCANCODE_KP_MINUS) ch = '-';
  else if (sc == SDL_SCANCODE_KP_PLUS) ch = '+';
  else if (sc == SDL_SCANCODE_KP_ENTER) ch = '\r';
  else {
    const int key = KeyOf(sc);
    if (key == SDLK_RETURN) ch = '\r';
    else if (key == SDLK_BACKSPACE) ch = 8;
    else if (key == SDLK_TAB) ch = 9;
    else if (key == SDLK_ESCAPE) ch = 27;
    else if (key >= 0x20 && key < 0x7F) ch = key;
    else if (key >= 0xA0 && key <= 0xFF) ch = key;  // Latin-1 is Windows-1252 here
    if (alt && ctrl) return 0;
    const bool letter = (ch >= 'a' && ch <= 'z') || (ch >= 0xE0 && ch <= 0xFE && ch != 0xF7);
    if (ctrl && !alt) ch = (ch >= 'a' && ch <= 'z') ? ch - 'a' + 1 : 0;
    else if (letter) ch = (shift != caps) ? ch - 0x20 : ch;
    else if (shift) ch = ShiftedUs(ch);
  }
  if (ch == 0) return 0;
  out[0] = uint16_t(ch);
  return 1;
}

bool SetCursorPos(int x, int y) {
  PumpEvents();
  // What is held back keeps its place relative to the cursor: the pointer moves on from here.
  Pacer().Warp(x, y);
  if (!detail::VideoReady()) return true;
  for (auto& [h, rec] : detail::Windows()) {
    if (!rec.visible || !rec.sdl) continue;
    int wx = 0, wy = 0, ww = 0, wh = 0;
    SDL_GetWindowPosition(rec.sdl, &wx, &wy);
    SDL_GetWindowSize(rec.sdl, &ww, &wh);
    if (x < wx || y < wy || x >= wx + ww || y >= wy + wh) continue;
    g_warp = Warp{true, rec.sdlId, x - wx, y - wy};
    SDL_WarpMouseInWindow(rec.sdl, x - wx, y - wy);
    return true;
  }
  g_warp = Warp{};
  SDL_WarpMouseGlobal(x, y);
  return true;
}

bool GetCursorPos(Point* point) {
  if (!point) return false;
  PumpEvents();
  *point = Point{Pacer().X(), Pacer().Y()};
  return true;
}

bool ScreenToClient(Hwnd window, Point* point) {
  SDL_Window* w = SdlWindowOf(window);
  if (!w || !point) return false;
  int wx = 0, wy = 0;
  SDL_GetWindowPosition(w, &wx, &wy);
  point->x -= wx;
  point->y -= wy;
  return true;
}

bool ClientToScreen(Hwnd window, Point* point) {
  SDL_Window* w = SdlWindowOf(window);
  if (!w || !point) return false;
  int wx = 0, wy = 0;
  SDL_GetWindowPosition(w, &wx, &wy);
  point->x += wx;
  point->y += wy;
  return true;
}

void ResetInputState() {
  PumpEvents();
  g_keys = Keyboard{};
  g_mouse = Mouse{};
  detail::MousePacer& p = Pacer();
  auto onButton = std::move(p.onButton);
  p = detail::MousePacer{};
  p.onButton = std::move(onButton);
  g_mouseWindow = 0;
  if (!ProgramHasFocus(detail::ActiveWindow())) p.Focus(false);
  g_lastPressedKey = 0;
  g_warp = Warp{};
}

}  // namespace plat
