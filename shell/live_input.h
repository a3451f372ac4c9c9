// Keyboard, mouse and typed characters as the frame flip, the idle wait and the message pump
// use them, read from the platform layer's live state: the keyboard as its device (key bytes
// by scan code), the mouse through the cursor and the async button states with the pointer
// shown. The input devices take these over.
#pragma once
#include <cstdint>

// Key queries since the last keyboard poll (the frame flip and the idle wait reset it).
extern int32_t KeyQueryCounter;

// A typed character from the message pump (WM_CHAR), taken as its low byte: 0 is dropped,
// 13 becomes 10, control characters other than 8, 9 and 10 are dropped, and so is any
// character while 16 are waiting.
void QueueTypedChar(int ch);

namespace liveinput {

// The key bytes of the last poll := the layer's, while the main window has the focus;
// otherwise they stay as they were.
void PollKeyboard();
// Bit 7 of the polled byte of a scan code (the low 8 bits of code are used).
bool KeyDown(uint32_t code);
// As the key command: counts the query, and the 129th since a poll polls again.
int IsKeyDown(uint32_t code);

// The mouse record: positions in window pixels.
struct MouseRecord {
  int32_t x = 0, y = 0;
  int32_t previousX = 100, previousY = 100;
  int32_t wheel = 0;
};
MouseRecord& CurrentMouse();
inline constexpr int kMouseCount = 1;
// Reads the cursor (clamped to the window rectangle's width and height, both included) and
// returns the button bits 1 left, 2 right, 4 middle. With update the record takes the position.
int ReadMouse(bool update);
bool AnyMouseButtonDown();

// The oldest typed character (13 as 10, 128-255 negative), 0 when none; Drop says whether one
// was removed.
int PopTypedChar();
bool DropTypedChar();

// The parts of a game controller's state that the idle wait looks at.
struct JoystickReading {
  int32_t x = 0, y = 0, z = 0;
  uint32_t hat0 = 0xFFFFFFFFu;
  uint8_t buttons[32] = {};
};
// No controllers are read before the input devices exist.
int JoystickCount();
bool ReadJoystick(int index, JoystickReading* out);

// Back to the start: no keys, a new mouse record, no typed characters (tests).
void Reset();

}  // namespace liveinput
