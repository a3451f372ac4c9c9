#include "shell/idle.h"

#include "core/call_by_name.h"
#include "core/error_state.h"
#include "platform/process.h"
#include "shell/display_engine.h"
#include "shell/frame.h"
#include "shell/music.h"
#include "shell/runtime.h"

namespace {
struct MouseSample {
  int x = 0, y = 0;
  bool button1 = false, button2 = false;
  bool operator!=(const MouseSample& o) const {
    return x != o.x || y != o.y || button1 != o.button1 || button2 != o.button2;
  }
};

// Reads the mouse as the mouse-state command does: the position in logical coordinates,
// clamped to the logical screen (both ends included) and written back to the record.
MouseSample SampleMouse() {
  const int bits = liveinput::ReadMouse(true);
  liveinput::MouseRecord& m = liveinput::CurrentMouse();
  MouseSample s;
  s.x = m.previousX;
  s.y = m.previousY;
  if (const OpenGLVantrel* e = DisplayEngine) {
    e->WindowToLogical(m.previousX, m.previousY, &s.x, &s.y);
    const bool turned = e->orientation == 1 || e->orientation == 3;
    const int w = turned ? e->screenHeight : e->screenWidth;
    const int h = turned ? e->screenWidth : e->screenHeight;
    s.x = s.x < 0 ? 0 : s.x > w ? w : s.x;
    s.y = s.y < 0 ? 0 : s.y > h ? h : s.y;
    e->LogicalToWindow(s.x, s.y, &m.previousX, &m.previousY);
  }
  s.button1 = (bits & 1) != 0;
  s.button2 = (bits & 2) != 0;
  return s;
}

void PumpMainWindow() {
  MessageHook hook = LookUpWin32MsgHook();
  if (OpenGLVantrel* e = DisplayEngine) e->PumpMessages(hook);
}

bool AxisWakes(int32_t value) {
  double a = value / 32767.0;
  a = a < -1.0 ? -1.0 : a > 1.0 ? 1.0 : a;
  return a > 0.1 || a < -0.1;
}
}  // namespace

bool ControllerWakes(const liveinput::JoystickReading& r) {
  for (uint8_t b : r.buttons)
    if (b) return true;
  if (AxisWakes(r.x) || AxisWakes(r.y) || AxisWakes(r.z)) return true;
  switch (r.hat0) {
    case 0: case 4500: case 9000: case 13500: case 18000: case 22500: case 27000: case 31500:
      return true;
    default:
      return false;
  }
}

void hibernate() {
  const MouseSample before = SampleMouse();
  for (int pass = 0;;) {
    CheckMusicLoop();
    PumpMainWindow();
    if (g_pauseState.paused) {
      plat::WriteStdoutLine("pause loop in showscreen/hibernate");
      while (g_pauseState.paused && !BreakpointHit) {
        CheckMusicLoop();
        PumpMainWindow();
        SleepMs(200);
      }
      plat::WriteStdoutLine("pause loop ended");
      return;
    }

    KeyQueryCounter = 0;
    liveinput::PollKeyboard();
    for (int i = 0; i < liveinput::kMouseCount; ++i) liveinput::ReadMouse(true);
    if (EndOnEscape && (liveinput::KeyDown(129) || liveinput::KeyDown(1)))
      EndProgram(EndKind::Normal);
    for (uint32_t code = 0; code < 255; ++code)
      if (liveinput::IsKeyDown(code)) return;
    if (SampleMouse() != before) return;
    for (int j = liveinput::JoystickCount() - 1; j >= 0; --j) {
      liveinput::JoystickReading r;
      liveinput::ReadJoystick(j, &r);
      if (ControllerWakes(r)) return;
    }

    SleepMs(5);
    if (++pass > 14) return;
  }
}

void WaitForKey() {
  while (liveinput::DropTypedChar()) {
  }
  while (!liveinput::DropTypedChar()) {
    CheckMusicLoop();
    PumpMainWindow();
    hibernate();
  }
  while (liveinput::DropTypedChar()) {
  }
}

void WaitForMouseClick() {
  while (liveinput::AnyMouseButtonDown()) {
  }
  do {
    hibernate();
  } while (!liveinput::AnyMouseButtonDown());
  while (liveinput::AnyMouseButtonDown()) {
  }
}
