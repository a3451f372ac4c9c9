// The runtime's input object: the DirectInput keyboard, mouse and up to 10 game controllers
// (with the Win32 keyboard and cursor and the winmm joysticks where one is missing), the key
// state of the last poll, the mouse record and the characters typed into the main window.
#pragma once
#include <cstdint>

#include "core/grow_array.h"
#include "platform/dinput.h"
#include "platform/input.h"
#include "platform/window.h"

// Characters typed into the main window, oldest first; never more than 16.
using TypedCharQueue = GrowArray<uint8_t>;
inline constexpr int kMaxTypedChars = 16;

// One mouse, in window client pixels.
struct MouseRecord {
  int32_t x = 0;
  int32_t y = 0;
  int32_t previousX = 100;
  int32_t previousY = 100;
};

struct MouseState {
  int16_t button1 = 0;  // left
  int16_t button2 = 0;  // right
  int16_t button3 = 0;  // middle
  int16_t motionX = 0;
  int16_t motionY = 0;
  int16_t wheel = 0;
};

inline constexpr int kMaxControllers = 10;
inline constexpr int kControllerNameSize = 522;

// CreateDevices results.
inline constexpr int kInputNoDirectInput = int(0x8000000Au);
inline constexpr int kInputNoExclusiveMouse = int(0x8000000Cu);

// A controller record that reads as untouched: axes 0, buttons up, hats centred.
plat::DIJOYSTATE CentredJoystickState();

class InputDevices {
 public:
  // What a read of the mouse is to the pacing of its changes and the count of its motion
  // (platform/mouse_pacer.h): a frame's poll, a read of the program, an idle wait's look.
  using MouseOp = plat::MouseOp;

  InputDevices();
  ~InputDevices();
  InputDevices(const InputDevices&) = delete;
  InputDevices& operator=(const InputDevices&) = delete;

  // 1, or kInputNoDirectInput, or kInputNoExclusiveMouse when the hidden mouse could not be
  // acquired.
  int CreateDevices(plat::Hwnd window, plat::Hinstance instance, bool hideMouse);
  // Identity (a DirectInput keyboard) or scan code -> virtual key.
  void BuildKeyTable(bool identity);
  // The key state := the keyboard's, while the window has the focus.
  void PollKeyboard();
  // Whether a key (low 8 bits of the code) is down by the last poll; without a DirectInput
  // keyboard by the async state of its virtual key. Counts no query.
  bool KeyDown(uint32_t code);
  // Esc (key 1, or 129) by the last poll.
  bool EscapeDown();

  // x and y come in holding a position and are updated; returns the button bits 1 left,
  // 2 right, 4 middle. op: what the read is to the mouse's pacing; answer: its motion and wheel
  // (nothing when the device could not be read).
  int ReadMouseDevice(int* x, int* y, MouseOp op = MouseOp::Read,
                      plat::MouseAnswer* answer = nullptr);
  // A read of the program (with update: Update, else Read). The motion and the wheel are the
  // pacing's: the change since the last frame as the program saw it (platform/mouse_pacer.h).
  void ReadMouse(MouseState* out, bool update) {
    ReadMouse(out, update, update ? MouseOp::Update : MouseOp::Read);
  }
  void ReadMouse(MouseState* out, bool update, MouseOp op, plat::MouseAnswer* answer = nullptr);
  // The frame's poll (or the idle wait's) of every mouse record: a read with update whose
  // result is not used.
  void SampleMice(MouseOp op = MouseOp::Poll);
  // Button bits (1 left, 2 right, 4 middle) as a look within a frame sees them: held now, or
  // as the last read left them. Takes no change.
  int HeldMouseButtons();
  bool AnyMouseButtonDown();
  // A modal wait begins: what waits is discarded, so the wait sees the buttons as they are.
  void DiscardWaitingMouse();
  // The mouse record at a window position, the motion measured from there.
  void PlaceMouse(int x, int y);
  void SelectMouse(int index);
  int GetMouseCount() const { return 1; }
  MouseRecord& CurrentMouse() { return mouseRecords[currentMouse]; }

  // 0 for an index outside 0-9, or above 1 without a DirectInput controller; else 1. A missing
  // or failing controller reads as centred.
  int ReadJoystick(plat::DIJOYSTATE* out, int index);
  int GetJoystickCount() const { return joystickCount; }
  // The name for 0 <= index < count, else "" (dst has room for kControllerNameSize bytes).
  void CopyJoystickName(char* dst, int index) const;
  // A constant force toward (x, y), each clamped to -1..1, of magnitude (x*x + y*y) / 2; one
  // effect per controller, replaced by the next.
  void PlayForceEffect(int index, int iterations, float durationMs, float x, float y);

  // The oldest typed character (13 as 10, 128-255 negative), 0 when none.
  int PopTypedChar();
  bool DropTypedChar();
  // The character a scan code makes under the keyboard layout and state, 0 for none.
  int ScanCodeToChar(uint32_t code);

  // The pointer shown (absolute mouse, level 6) or hidden (level 5, or the re-centred
  // cursor). placeCursor: a pointer that comes back appears at the mouse position.
  void ApplyMouseMode(bool show, bool placeCursor);

  TypedCharQueue typedChars{128, 512};
  GrowArray<MouseRecord> mouseRecords{1, 4};
  int32_t currentMouse = 0;
  plat::Hdinput directInput = 0;
  plat::Hdevice keyboard = 0;
  plat::Hdevice mouse = 0;
  plat::Hdevice controllers[kMaxControllers] = {};
  char controllerNames[kMaxControllers][kControllerNameSize] = {};
  uint8_t keyState[256] = {};
  plat::Hwnd window = 0;
  uint8_t pointerShown = 0;
  int32_t mouseCooperativeLevel = 0;
  int32_t joystickCount = 0;
  uint16_t keyTable[256] = {};

 private:
  void CursorInClient(int* x, int* y) const;
  // Clamps to the window rectangle's width and height, both included.
  void ClampToWindow(int* x, int* y) const;
  // How the motion is measured: the shown pointer's client position, clamped as positions
  // are; the hidden pointer's relative motion.
  plat::MouseMeasure Measure() const;

  plat::Heffect effects_[kMaxControllers] = {};
  bool cursorCentred_ = false;  // the last read without a mouse device centred the cursor
};

// The input object made by the start-up; null before it and after the shutdown. It points at
// the one MakeInputDevices keeps in its owner (tests may point it at one of their own).
extern InputDevices* InputDevicesPointer;
// A new input object (no devices yet), held by the shell's owner, which InputDevicesPointer
// then points at; one held before is deleted first.
InputDevices& MakeInputDevices();
// Deletes the held input object (devices released, the pointer shown); InputDevicesPointer
// null.
void DeleteInputDevices();

// Key queries since the last keyboard poll (the frame flip and the idle wait reset it).
extern int32_t KeyQueryCounter;

// A typed character from the message pump, taken as its low byte: 0 is dropped, 13 becomes 10,
// control characters other than 8, 9 and 10 are dropped, and so is any character while 16 are
// waiting (or while there is no input object).
void QueueTypedChar(int ch);
