/*
 * Holds the keyboard, mouse and typed-character state used until the input devices exist: a key
 * byte array filled by polling, one mouse record, and a typed-character queue created on first use
 * and never destroyed. The message pump feeds the queue through QueueTypedChar, and PopTypedChar
 * or DropTypedChar drain it oldest first. PollKeyboard refreshes the key bytes, and IsKeyDown
 * counts queries so that a long run of them polls again. ReadMouse takes the cursor in client
 * pixels, and Reset returns all of this state to its start.
 */
#include "shell/live_input.h"

#include <cstring>

#include "core/grow_array.h"
#include "platform/input.h"
#include "platform/window.h"
#include "shell/settings.h"

int32_t KeyQueryCounter = 0;

namespace {
constexpr int kMaxTypedChars = 16;

GrowArray<uint8_t>& TypedChars() {
  static auto* queue = new GrowArray<uint8_t>(128, 512);
  return *queue;
}

uint8_t g_keyState[256];
liveinput::MouseRecord g_mouse;
}  // namespace

void QueueTypedChar(int ch) {
  // Only the low byte counts, so 0x10D is read as 13 and then queued as 10.
  unsigned c = unsigned(ch) & 0xFF;
  if (c == 0) return;
  if (c == 13) c = 10;
  // This test runs after 13 has become 10, so a carriage return passes as a line feed.
  if (c < 32 && c != 8 && c != 9 && c != 10) return;
  GrowArray<uint8_t>& q = TypedChars();
  // A 17th character is dropped; the oldest waiting ones are kept.
  if (q.count >= kMaxTypedChars) return;
  q.Append(uint8_t(c));
}

namespace liveinput {

void PollKeyboard() {
  // With no main window, or with another window active, the key bytes keep their values from the
  // last poll.
  if (!MainWindowHandle || plat::GetActiveWindow() != MainWindowHandle) return;
  plat::GetKeyboardDeviceState(g_keyState);
}

bool KeyDown(uint32_t code) { return (g_keyState[code & 0xFF] & 0x80) != 0; }

int IsKeyDown(uint32_t code) {
  // After a poll the counter is 0, and queries 1 to 128 only raise it. On the 129th query the
  // counter is at 128, so 129 > 128 holds, the counter goes back to 0 and the keyboard is polled.
  if (KeyQueryCounter + 1 > 128) {
    KeyQueryCounter = 0;
    PollKeyboard();
  } else {
    ++KeyQueryCounter;
  }
  return KeyDown(code) ? 1 : 0;
}

MouseRecord& CurrentMouse() { return g_mouse; }

int ReadMouse(bool update) {
  plat::Point p;
  plat::GetCursorPos(&p);
  plat::ScreenToClient(MainWindowHandle, &p);
  plat::Rect r;
  int w = 0, h = 0;
  // If the rectangle cannot be read, w and h stay 0 and every position clamps to 0,0.
  if (plat::GetWindowRect(MainWindowHandle, &r)) {
    w = r.right - r.left;
    h = r.bottom - r.top;
  }
  p.x = p.x < 0 ? 0 : p.x > w ? w : p.x;
  p.y = p.y < 0 ? 0 : p.y > h ? h : p.y;
  int bits = 0;
  if (plat::GetAsyncKeyState(plat::VK_LBUTTON)) bits |= 1;
  if (plat::GetAsyncKeyState(plat::VK_RBUTTON)) bits |= 2;
  if (plat::GetAsyncKeyState(plat::VK_MBUTTON)) bits |= 4;
  if (update) {
    // The previous position is set to the current one, so any motion measured from this record
    // starts at zero.
    g_mouse.x = g_mouse.previousX = p.x;
    g_mouse.y = g_mouse.previousY = p.y;
    g_mouse.wheel = 0;
  }
  return bits;
}

bool AnyMouseButtonDown() {
  // A click that came and went since the last read shows in the updating read: it counts.
  int bits = 0;
  for (int i = 0; i < kMouseCount; ++i) bits |= ReadMouse(true);
  return ((bits | ReadMouse(false)) & 7) != 0;
}

int PopTypedChar() {
  GrowArray<uint8_t>& q = TypedChars();
  if (q.count == 0) return 0;
  int c = q[0];
  // The remaining bytes are shifted down by one; with a single character waiting, nothing is
  // moved.
  std::memmove(q.data, q.data + 1, size_t(q.count - 1));
  --q.count;
  // The byte is read as signed, so 200 comes back as -56.
  return int(int8_t(uint8_t(c)));
}

bool DropTypedChar() {
  if (TypedChars().count == 0) return false;
  PopTypedChar();
  return true;
}

int JoystickCount() { return 0; }

bool ReadJoystick(int, JoystickReading* out) {
  if (out) *out = JoystickReading{};
  return false;
}

void Reset() {
  KeyQueryCounter = 0;
  std::memset(g_keyState, 0, sizeof g_keyState);
  g_mouse = MouseRecord{};
  TypedChars().Clear(true);
}

}  // namespace liveinput
