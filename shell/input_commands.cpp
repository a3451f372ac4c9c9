/*
 * Turns the input object's raw readings into the program's input commands, and each command works
 * even when the input object or display engine is missing. A controller read starts from the
 * centred state, is turned into the screen orientation through the display engine and is then
 * scaled to -1..1. Mouse reads go the other way, from window to logical coordinates, and the
 * logical position is clamped and written back into the mouse record. Key queries share
 * KeyQueryCounter with the idle wait. The line editor draws through the 2D hooks and flips the
 * screen on every pass.
 */
#include "shell/input_commands.h"

#include <cstring>

#include "platform/input.h"

#include "shell/display_engine.h"
#include "shell/frame.h"
#include "shell/hooks.h"

namespace {
plat::DIJOYSTATE ReadController(int index) {
  // Starting centred means that a missing input object or an index it rejects reads as no buttons,
  // zero axes and a centred hat.
  plat::DIJOYSTATE s = CentredJoystickState();
  if (InputDevices* input = InputDevicesPointer) input->ReadJoystick(&s, index);
  return s;
}

double Unit(int value) {
  double v = value / 32767.0;
  // Divides by 32767 and clamps, so the raw -32768 would give just below -1 and is clamped to -1.
  return v < -1.0 ? -1.0 : v > 1.0 ? 1.0 : v;
}

// A pair of controller axes turned for the screen orientation.
void TurnToWindow(int x, int y, int* outX, int* outY) {
  *outX = x;
  *outY = y;
  // Without a display engine the pair passes through unturned.
  if (const OpenGLVantrel* e = DisplayEngine) e->LogicalToWindowDelta(x, y, outX, outY);
}

// The X/Y stick or the Rx/Ry stick of a controller, turned for the screen orientation.
struct Stick {
  int x, y;
};
Stick TurnedStick(int index, bool rotation) {
  const plat::DIJOYSTATE s = ReadController(index);
  Stick t;
  // rotation selects the Rx/Ry pair instead of X/Y. Both parts of the chosen pair go through the
  // turn together.
  TurnToWindow(rotation ? s.lRx : s.lX, rotation ? s.lRy : s.lY, &t.x, &t.y);
  return t;
}

// Hat 0 as a direction: x and y each -1, 0 or 1, centred for anything but the eight values.
void HatDirection(int index, int* x, int* y) {
  const plat::DIJOYSTATE s = ReadController(index);
  int hx = 0, hy = 0;
  // Value 0 gives (0,-1) and 9000 gives (1,0), so y grows downward as on the screen. The pair is
  // then turned like the sticks.
  switch (s.rgdwPOV[0]) {
    case 0: hy = -1; break;
    case 4500: hx = 1; hy = -1; break;
    case 9000: hx = 1; break;
    case 13500: hx = 1; hy = 1; break;
    case 18000: hy = 1; break;
    case 22500: hx = -1; hy = 1; break;
    case 27000: hx = -1; break;
    case 31500: hx = -1; hy = -1; break;
    default: break;
  }
  TurnToWindow(hx, hy, x, y);
}

void Drawn(OpenGLVantrel* e, void (*step)(OpenGLVantrel&, int), int slot) {
  // Runs a 2D drawing hook, and skips it when either the engine or the hook is null.
  if (e && step) step(*e, slot);
}
}  // namespace

int IsKeyDown(uint32_t code) {
  InputDevices* input = InputDevicesPointer;
  if (!input) return 0;
  // Polls only when the count would pass kReadsOfAPoll, then restarts it. Otherwise it counts the
  // query and answers from the last poll, so a run of queries costs one poll.
  if (KeyQueryCounter + 1 > plat::kReadsOfAPoll) {
    KeyQueryCounter = 0;
    input->PollKeyboard();
  } else {
    ++KeyQueryCounter;
  }
  return input->KeyDown(code) ? 1 : 0;
}

RtString ReadTypedChar() {
  RtString s;
  InputDevices* input = InputDevicesPointer;
  if (!input) return s;
  // PopTypedChar gives 0 when nothing is queued, which leaves the string empty.
  if (int ch = input->PopTypedChar()) s.Append(char(ch));
  return s;
}

int GetJoystickButton(int index, uint32_t button) {
  // Buttons above 31 read as 0; the controller index is checked by ReadJoystick.
  if (button > 31) return 0;
  return ReadController(index).rgbButtons[button];
}

double GetJoystickX(int index) { return Unit(TurnedStick(index, false).x); }

double GetJoystickY(int index) { return Unit(TurnedStick(index, false).y); }

// Z and Rz are scaled only; they are not turned for the screen as the X/Y and Rx/Ry pairs are.
double GetJoystickZ(int index) { return Unit(ReadController(index).lZ); }

double GetJoystickRx(int index) { return Unit(TurnedStick(index, true).x); }

double GetJoystickRy(int index) { return Unit(TurnedStick(index, true).y); }

double GetJoystickRz(int index) { return Unit(ReadController(index).lRz); }

void ReadJoystickDirection(int* x, int* y, int* button1, int* button2) {
  const plat::DIJOYSTATE s = ReadController(0);
  // Integer division makes each axis -1, 0 or 1, so a stick counts only beyond 30000: 29999 gives
  // 0 and 32767 gives 1. Only controller 0 is read, and it is not turned for the screen.
  if (x) *x = s.lX / 30000;
  if (y) *y = s.lY / 30000;
  if (button1) *button1 = s.rgbButtons[0];
  if (button2) *button2 = s.rgbButtons[1];
}

void ReadJoystickDirectionReal(double* x, double* y, double* button1, double* button2) {
  int ix, iy, b1, b2;
  ReadJoystickDirection(&ix, &iy, &b1, &b2);
  if (x) *x = ix;
  if (y) *y = iy;
  if (button1) *button1 = b1;
  if (button2) *button2 = b2;
}

double GetJoystickPovX(int index) {
  int x, y;
  HatDirection(index, &x, &y);
  return x;
}

double GetJoystickPovY(int index) {
  int x, y;
  HatDirection(index, &x, &y);
  return y;
}

RtString GetJoystickName(int index) {
  char name[kControllerNameSize] = {};
  if (InputDevices* input = InputDevicesPointer) input->CopyJoystickName(name, index);
  return RtString(name);
}

double CountJoysticks() {
  InputDevices* input = InputDevicesPointer;
  return input ? input->GetJoystickCount() : 0;
}

void RumbleJoystick(int index, double durationMs, double x, double y) {
  // One iteration of a constant force; PlayForceEffect clamps x and y.
  if (InputDevices* input = InputDevicesPointer)
    input->PlayForceEffect(index, 1, float(durationMs), float(x), float(y));
}

int CountMice() { return 1; }

void SelectMouse(int index) {
  if (InputDevices* input = InputDevicesPointer) input->SelectMouse(index);
}

int GetMouseAxis(uint32_t axis) {
  InputDevices* input = InputDevicesPointer;
  if (!input) return 0;
  MouseState s;
  // A read without update leaves the record's previous position alone.
  input->ReadMouse(&s, false);
  int mx = s.motionX, my = s.motionY;
  // Motion is a delta, so only the turn applies, with no shift of an origin.
  if (const OpenGLVantrel* e = DisplayEngine)
    e->WindowToLogicalDelta(s.motionX, s.motionY, &mx, &my);
  switch (axis) {
    case 0: return mx;
    case 1: return my;
    case 2: return s.wheel;
    case 3: return s.button1;
    case 4: return s.button2;
    case 5: return s.button3;
    default: return 0;
  }
}

LogicalMouse ReadLogicalMouse(InputDevices& input, plat::MouseOp op, bool* wake) {
  MouseState s;
  plat::MouseAnswer a;
  // A read with update, so the record's previous position now holds the newly read one.
  input.ReadMouse(&s, true, op, &a);
  // The wake answer is passed out even when the position has not changed, and the idle wait wakes
  // on it alone.
  if (wake) *wake = a.wake;
  MouseRecord& r = input.CurrentMouse();
  LogicalMouse m;
  m.x = r.previousX;
  m.y = r.previousY;
  if (const OpenGLVantrel* e = DisplayEngine) {
    e->WindowToLogical(r.previousX, r.previousY, &m.x, &m.y);
    int w, h;
    e->LogicalSize(&w, &h);
    // Clamps to 0..w and 0..h, both ends included, then writes the clamped point back in window
    // coordinates so later reads go on from inside the screen. For example, a logical x of 900 on
    // a screen 800 wide becomes 800.
    m.x = m.x < 0 ? 0 : m.x > w ? w : m.x;
    m.y = m.y < 0 ? 0 : m.y > h ? h : m.y;
    e->LogicalToWindow(m.x, m.y, &r.previousX, &r.previousY);
  }
  m.button1 = s.button1 != 0;
  m.button2 = s.button2 != 0;
  return m;
}

void GetMouseState(int* x, int* y, int* button1, int* button2) {
  LogicalMouse m;
  // Without input, the defaults give (0,0) and no buttons.
  if (InputDevices* input = InputDevicesPointer) m = ReadLogicalMouse(*input, plat::MouseOp::Update);
  if (x) *x = m.x;
  if (y) *y = m.y;
  if (button1) *button1 = m.button1;
  if (button2) *button2 = m.button2;
}

void GetMouseStateReal(double* x, double* y, double* button1, double* button2) {
  int ix, iy, b1, b2;
  GetMouseState(&ix, &iy, &b1, &b2);
  if (x) *x = ix;
  if (y) *y = iy;
  if (button1) *button1 = b1;
  if (button2) *button2 = b2;
}

bool MouseButtonOneHeld() {
  InputDevices* input = InputDevicesPointer;
  // Bit 1 of the held buttons is button 1.
  return input && (input->HeldMouseButtons() & 1) != 0;
}

void ShowMousePointer(double show) {
  // NaN is not 0.0, so it shows the pointer.
  if (InputDevices* input = InputDevicesPointer) input->ApplyMouseMode(show != 0.0, true);
}

void SetMousePosition(int x, int y) {
  InputDevices* input = InputDevicesPointer;
  if (!input) return;
  int wx = x, wy = y;
  // Logical to window coordinates; without an engine the values are used as window coordinates as
  // they are.
  if (const OpenGLVantrel* e = DisplayEngine) e->LogicalToWindow(x, y, &wx, &wy);
  input->PlaceMouse(wx, wy);
}

void InputLine(RtString& text, int x, int y, int proportional) {
  // Without a window or input nothing could end the line: the text stays as it is.
  OpenGLVantrel* engine = DisplayEngine;
  if (!engine || !InputDevicesPointer) return;
  // Background slot 3 holds the screen under the line. It is drawn again on every pass to erase
  // the last text.
  constexpr int kSlot = 3;
  // The screen is captured, and the starting text drawn once, before the loop begins.
  Drawn(engine, g_shellHooks.captureScreenToBackground, kSlot);
  Drawn(engine, g_shellHooks.drawBackgroundSlot, kSlot);
  if (g_shellHooks.drawTextStrip)
    g_shellHooks.drawTextStrip(*engine, CurrentFont, text.data, float(x), float(y), 0.0f, 0);
  showscreen();

  // blink toggles the underscore after more than 20 passes with no key. counter reaches 21 and
  // resets to 0, so the cursor toggles every 21 idle passes.
  int blink = 0, counter = 0;
  for (;;) {
    // The frame flip may end the program, and a test's end returns: look the objects up again.
    InputDevices* input = InputDevicesPointer;
    engine = DisplayEngine;
    if (!input || !engine) return;
    input->PollKeyboard();
    const int ch = input->PopTypedChar();
    // Either 13 or 10 ends the line, and PopTypedChar already turns 13 into 10.
    if (ch == 13 || ch == 10) break;
    if (ch == 8) {
      // Backspace on empty text does nothing.
      if (text.length > 0) text.Truncate(text.length - 1);
    } else if (ch != 0) {
      text.Append(char(ch));
    } else if (++counter > 20) {
      blink = 1 - blink;
      counter = 0;
    }
    Drawn(engine, g_shellHooks.drawBackgroundSlot, kSlot);
    if (g_shellHooks.drawText2D) {
      // The cursor goes on a copy, so text never holds the underscore.
      RtString shown = text;
      if (blink) shown += "_";
      g_shellHooks.drawText2D(shown, double(x), double(y), proportional);
    }
    showscreen();
  }
  // Frees the slot through the engine found again after the loop; nothing happens when it is gone.
  Drawn(DisplayEngine, g_shellHooks.freeBackgroundSlot, kSlot);
}

void InputLineInt(int* result, int x, int y, int proportional) {
  RtString text;
  InputLine(text, x, y, proportional);
  // The entered text as an integer; a null result pointer discards it.
  if (result) *result = text.ToInt();
}

void InputLineReal(double* result, int x, int y, int proportional) {
  RtString text;
  InputLine(text, x, y, proportional);
  if (result) *result = text.ToDouble();
}
