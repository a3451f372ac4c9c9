// The runtime's input object: the DirectInput keyboard, mouse and up to 10 game controllers
// (with the Win32 keyboard and cursor and the winmm joysticks where one is missing), the key
// state of the last poll, the mouse record and the characters typed into the main window.
#pragma once
#include <cstdint>

#include "core/grow_array.h"
#include "platform/dinput.h"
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
  int32_t wheel = 0;  // wheel steps since the last update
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
  // Who reads the mouse. The device gives one change of the buttons a read (a press or a
  // release, with the motion before it); the frame's poll takes the next one, and every read
  // until the next poll sees that change and takes no other. A poll that finds none leaves the
  // frame's change to the first read that finds one, and the idle wait's poll leaves the change
  // it woke for to the reads after it. So each frame takes one change, however many reads it
  // makes, and every click takes two frames, one for its press and one for its release. Reads
  // without polls take one change each; so do the reads from the 129th after a frame's change
  // on, for a program that reads on without flipping frames.
  enum class MouseRead {
    Report,      // handed to the program
    Sample,      // the frame's poll: takes the next change
    IdleSample,  // the idle wait's poll: takes the next change and keeps it for the next read
    Look,        // compared by the idle wait: sees the last change taken, takes none
  };
  // Reads of the mouse that see a frame's change before a read takes the next one.
  static constexpr int kReadsOfAFrameChange = 128;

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
  // 2 right, 4 middle; wheel := -1, 0 or 1.
  int ReadMouseDevice(int* x, int* y, int* wheel);
  void ReadMouse(MouseState* out, bool update, MouseRead kind = MouseRead::Report);
  // The frame's poll of every mouse record (kind Sample or IdleSample): a read with update
  // whose result is not used. A change that the idle wait's poll took is left to the reads
  // after it: the next poll takes none but makes it its frame's change.
  void SampleMice(MouseRead kind = MouseRead::Sample);
  // Button bits (1 left, 2 right, 4 middle) as a look within a frame sees them: held now, or
  // as the last change taken left them. Takes no change, so looks between the frame's reads
  // never take a click for themselves.
  int HeldMouseButtons();
  bool AnyMouseButtonDown();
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
  // Whether a read of this kind takes the mouse's next change; and what a read that took one
  // makes of the frame.
  bool TakesMouseChange(MouseRead kind);
  void NoteMouseTaken(MouseRead kind, int bits);
  // A read that takes nothing: the buttons of the last change taken, the position of the
  // cursor (shown) or of the record (hidden), clamped as the device's are.
  int LookAtMouse(int* x, int* y) const;

  // The frame as the reads of the mouse see it.
  enum class MouseFrame {
    None,     // no poll since the last change a read took after the frame's: reads take
    Waiting,  // polled without a change: the first read that finds one takes it
    Taken,    // the frame's change is taken: reads see it
  };

  plat::Heffect effects_[kMaxControllers] = {};
  bool cursorCentred_ = false;  // the last read without a mouse device centred the cursor
  int takenButtons_ = 0;        // the buttons as the last change taken left them
  MouseFrame mouseFrame_ = MouseFrame::None;
  int readsOfFrameChange_ = 0;  // reads that saw the frame's change
  bool keptForRead_ = false;    // the idle wait's poll took a change that no read has seen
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
