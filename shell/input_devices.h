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
  // Who reads the mouse, for the pacing of its changes (platform/input.h): the frame's poll
  // takes the next change and every read of the frame sees it.
  using MouseRead = plat::MouseRead;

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
  // 2 right, 4 middle; wheel := -1, 0 or 1. kind: what the read is to the pacing of the
  // mouse's changes.
  int ReadMouseDevice(int* x, int* y, int* wheel, MouseRead kind = MouseRead::Report);
  // The motion is the relative motion since the frame's start, counted apart from the
  // position (which a waiting change holds back): what no read of the program saw before the
  // next frame's poll is the next frame's, so the reads of a run of frames add up to the whole
  // movement. The wheel likewise: a step no read saw goes on to the next frame. Only one frame:
  // a frame that no read of the program looked at keeps its change, and the next one gets what
  // came since that frame's poll.
  void ReadMouse(MouseState* out, bool update, MouseRead kind = MouseRead::Report);
  // The frame's poll of every mouse record (kind Frame or Idle): a read with update whose
  // result is not used. A change that the idle wait's poll took is left to the reads after it:
  // the next poll takes none but makes it its frame's change.
  void SampleMice(MouseRead kind = MouseRead::Frame);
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
  // Where the relative motion stands now: the live cursor (shown), or the live relative motion
  // (hidden: the mouse device's, or without one the layer's while the cursor is re-centred).
  void MeasureMotion(int64_t* x, int64_t* y) const;
  // A read with update that is not the program's (a frame's poll, an idle wait's, or a look):
  // the next frame's motion and wheel start after what the program's reads saw, and never
  // before the last poll. An idle wait is no frame: what came unread before it goes on to the
  // frame after it, and what comes during it is nobody's.
  void CarryToNextFrame(MouseRecord& r, int64_t lx, int64_t ly, int wheel, MouseRead kind);

  plat::Heffect effects_[kMaxControllers] = {};
  bool cursorCentred_ = false;  // the last read without a mouse device centred the cursor
  int lastBits_ = 0;                 // the buttons as the last read left them
  int64_t liveX_ = 0, liveY_ = 0;    // the hidden mouse's live motion since its creation
  int64_t travelX_ = 0, travelY_ = 0;  // the layer's live motion at the last read without a device
  int64_t baseX_ = 0, baseY_ = 0;    // where the frame's motion is measured from
  int64_t seenX_ = 0, seenY_ = 0;    // where the last read of the program saw it
  bool seen_ = false;                // a read of the program saw it since the last update
  int wheelSeen_ = 0;                // the wheel the last read of the program saw
  int64_t pollX_ = 0, pollY_ = 0;    // where the motion stood at the last poll
  int wheelSincePoll_ = 0;           // wheel steps read since then
  bool baseSincePoll_ = false;       // the base was set after it (not only carried across it)
  bool waiting_ = false;             // idle polls since the last frame's poll
  int64_t waitCarryX_ = 0, waitCarryY_ = 0;  // the motion unread when the wait began
  int waitWheel_ = 0;                // and the wheel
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
