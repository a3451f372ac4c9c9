// Keyboard and mouse as the layer folds them from SDL's events: key bytes by DirectInput scan
// code, key states by virtual key, the cursor, mouse motion, wheel and buttons. Every query
// drains the events first, so a loop that never pumps messages still sees input.
//
// A press and a release that both arrive between two reads of the same query are reported as
// down by the first read and up by the next, so a short tap or click is never lost.
//
// The mouse goes further, paced by one rule (platform/mouse_pacer.h): its position and buttons
// come in one change at a time, each seen by a read of the program at the position where it
// happened before the next is taken; motion and the wheel are never held back, and the mouse
// messages neither.
#pragma once
#include <cstdint>

#include "platform/window.h"

namespace plat {

// DirectInput scan codes (positional: the key's place on the keyboard, not its letter).
inline constexpr int DIK_ESCAPE = 0x01;
inline constexpr int DIK_1 = 0x02;
inline constexpr int DIK_0 = 0x0B;
inline constexpr int DIK_BACK = 0x0E;
inline constexpr int DIK_TAB = 0x0F;
inline constexpr int DIK_Q = 0x10;
inline constexpr int DIK_Y = 0x15;
inline constexpr int DIK_RETURN = 0x1C;
inline constexpr int DIK_LCONTROL = 0x1D;
inline constexpr int DIK_A = 0x1E;
inline constexpr int DIK_LSHIFT = 0x2A;
inline constexpr int DIK_Z = 0x2C;
inline constexpr int DIK_C = 0x2E;
inline constexpr int DIK_RSHIFT = 0x36;
inline constexpr int DIK_LMENU = 0x38;
inline constexpr int DIK_SPACE = 0x39;
inline constexpr int DIK_F1 = 0x3B;
inline constexpr int DIK_F4 = 0x3E;
inline constexpr int DIK_F10 = 0x44;
inline constexpr int DIK_NUMLOCK = 0x45;
inline constexpr int DIK_CAPITAL = 0x3A;
inline constexpr int DIK_F11 = 0x57;
inline constexpr int DIK_F12 = 0x58;
inline constexpr int DIK_NUMPADENTER = 0x9C;
inline constexpr int DIK_RCONTROL = 0x9D;
inline constexpr int DIK_RMENU = 0xB8;
inline constexpr int DIK_HOME = 0xC7;
inline constexpr int DIK_UP = 0xC8;
inline constexpr int DIK_LEFT = 0xCB;
inline constexpr int DIK_RIGHT = 0xCD;
inline constexpr int DIK_END = 0xCF;
inline constexpr int DIK_DOWN = 0xD0;
inline constexpr int DIK_PRIOR = 0xC9;
inline constexpr int DIK_NEXT = 0xD1;
inline constexpr int DIK_INSERT = 0xD2;
inline constexpr int DIK_DELETE = 0xD3;
inline constexpr int DIK_APPS = 0xDD;

// Virtual keys.
inline constexpr int VK_LBUTTON = 0x01;
inline constexpr int VK_RBUTTON = 0x02;
inline constexpr int VK_MBUTTON = 0x04;
inline constexpr int VK_BACK = 0x08;
inline constexpr int VK_TAB = 0x09;
inline constexpr int VK_RETURN = 0x0D;
inline constexpr int VK_SHIFT = 0x10;
inline constexpr int VK_CONTROL = 0x11;
inline constexpr int VK_MENU = 0x12;
inline constexpr int VK_CAPITAL = 0x14;
inline constexpr int VK_ESCAPE = 0x1B;
inline constexpr int VK_SPACE = 0x20;
inline constexpr int VK_LEFT = 0x25;
inline constexpr int VK_UP = 0x26;
inline constexpr int VK_RIGHT = 0x27;
inline constexpr int VK_DOWN = 0x28;
inline constexpr int VK_F1 = 0x70;
inline constexpr int VK_F4 = 0x73;
inline constexpr int VK_F10 = 0x79;
inline constexpr int VK_NUMLOCK = 0x90;
inline constexpr int VK_LSHIFT = 0xA0;
inline constexpr int VK_RSHIFT = 0xA1;
inline constexpr int VK_LCONTROL = 0xA2;
inline constexpr int VK_RCONTROL = 0xA3;
inline constexpr int VK_LMENU = 0xA4;
inline constexpr int VK_RMENU = 0xA5;

// The scan code of an SDL scancode (0 when the key has none).
int ScanCodeOfSdl(int sdlScancode);

// The keyboard as a device, for one reader: 256 bytes by scan code, bit 7 set while the key is
// down or was pressed since the reader's mark; the read moves the mark. A mark set with
// MarkKeyboard sees nothing of what came before it (a zero mark: everything since the start).
struct KeyboardMark {
  uint32_t presses[256] = {};
};
void MarkKeyboard(KeyboardMark* mark);
void GetKeyboardDeviceState(uint8_t state[256], KeyboardMark* mark);

// The keys by virtual key as of the key and button messages taken from the queue: bit 7 while
// down, bit 0 toggled by each press (Caps Lock, Num Lock).
bool GetKeyboardState(uint8_t state[256]);

// The keyboard layout in force (there is one, SDL's key map).
using Hkl = int;
Hkl GetKeyboardLayout(int thread);
inline constexpr unsigned MAPVK_VSC_TO_VK = 1;
// The virtual key of a scan code under the layout (0 for a code without a key).
unsigned MapVirtualKeyEx(unsigned code, unsigned mapType, Hkl layout);
// The character of a key with the modifier and toggle states given by virtual key: 1 and the
// Windows-1252 character in out[0], or 0 when the key makes none. Letters follow the layout,
// Shift and Caps Lock; Ctrl with a letter gives 1-26; the keypad gives digits with Num Lock.
int ToAsciiEx(unsigned virtualKey, unsigned scanCode, const uint8_t state[256], uint16_t* out,
              unsigned flags, Hkl layout);

// A virtual key now: bit 15 while down, bit 0 when it was pressed since the last ask for it.
// The mouse buttons are VK_LBUTTON, VK_RBUTTON and VK_MBUTTON.
int16_t GetAsyncKeyState(int virtualKey);

// Reads that one poll serves: key queries after a keyboard poll, and the mouse's reads of a
// frame that see the frame's change; the next read polls, or takes, anew.
inline constexpr int kReadsOfAPoll = 128;
// Presses that may wait behind the mouse's change before the oldest whole click that a later
// waiting click repeats (the same button within a few pixels) gives way; a click that no later
// one repeats waits up to a larger bound (several places).
inline constexpr int kWaitingClicks = 4;

// What an operation of the program is to the mouse (the rule is platform/mouse_pacer.h's).
enum class MouseOp {
  Poll,       // a frame's poll
  Read,       // a read of the program without update
  Update,     // a read of the program with update: motion is measured on from here
  WaitBegin,  // an idle wait's first look
  WaitPoll,   // an idle wait's poll
  WaitLook,   // an idle wait's look after its poll
  Look,       // a look that takes nothing (a device read whose answer nobody uses)
};
// How the mouse's motion is measured: the absolute position in a box (the pointer shown:
// screen coordinates less the box's corner, clamped to 0..width and 0..height), or the relative
// motion of the events (the pointer hidden).
struct MouseMeasure {
  bool absolute = false;
  int left = 0, top = 0, width = 0, height = 0;
  bool operator==(const MouseMeasure& o) const {
    return absolute == o.absolute && left == o.left && top == o.top && width == o.width &&
           height == o.height;
  }
};
// What an operation answers: motion and wheel steps since its base, and for an idle wait's look
// whether a change no read has seen wakes it.
struct MouseAnswer {
  int64_t dx = 0, dy = 0, wheel = 0;
  bool wake = false;
};
// The window the program reads the mouse in, and the measure of the operations that follow (a
// change keeps the motion's count). The program has the focus, for the mouse, while that window
// has it; before the program names one, and after the one named is destroyed, while any of the
// layer's windows has it (so a window made anew counts from its focus on).
void SetMouseMeasure(Hwnd window, const MouseMeasure& measure);
// An operation on the mouse, for a reader of the cursor and the buttons' key states: they then
// stand as the changes it let in leave them.
MouseAnswer DoMouse(MouseOp op);

// The mouse as a device, for one reader: motion (as the changes let in move the pointer) and
// wheel (120 per notch, up positive, as it came) since the reader's mark, buttons 0 left,
// 1 right, 2 middle, 3 extra, each 0x80 while down or when pressed since the mark; the read
// moves the mark. MarkMouse as MarkKeyboard.
struct MouseDeviceState {
  int32_t dx = 0, dy = 0, wheel = 0;
  uint8_t buttons[4] = {0, 0, 0, 0};
};
struct MouseMark {
  int64_t dx = 0, dy = 0, wheel = 0;
  uint32_t presses[4] = {};
};
void MarkMouse(MouseMark* mark);
// Reads the mouse device as the operation (without a mark nothing is read or done).
void GetMouseDeviceState(MouseDeviceState* state, MouseMark* mark, MouseOp op = MouseOp::Read,
                         MouseAnswer* answer = nullptr);
// A modal wait begins: everything that waits is let in at once as seen, so the wait sees the
// buttons as they are now and waits for a new press; the motion is measured anew.
void DiscardWaitingMouse();
// The shown pointer's motion is measured from this point of the measure (the hidden one's
// from now).
void PlaceMouse(int64_t x, int64_t y);
// Buttons (bits 1 left, 2 right, 4 middle) as the last read of the program saw them or as the
// changes let in leave them: a look within a frame, which takes nothing.
int HeldMouseButtons();

// A mouse button (0 left, 1 right, 2 middle, 3 extra) as the events let in so far leave it:
// down or up now, whatever was pressed meanwhile. Takes nothing from any reader's mark.
bool MouseButtonDown(int button);

struct Point {
  int x = 0, y = 0;
};
// The cursor in screen coordinates (window position plus the position in the window), as the
// last mouse event let in put it.
bool GetCursorPos(Point* point);
bool ScreenToClient(Hwnd window, Point* point);
bool ClientToScreen(Hwnd window, Point* point);
// Moves the cursor to a screen point (inside one of the layer's windows the pointer follows).
// The move itself is no mouse motion: the device's relative motion does not count it. What is
// held back moves with it, as the pointer goes on from there.
bool SetCursorPos(int x, int y);

// Every key and button up, no motion, nothing latched (tests).
void ResetInputState();

}  // namespace plat
