/*
 * Waits on the user without keeping the processor busy. hibernate is one short idle wait: it
 * returns on a key, a mouse change or controller input, or after a few sleeps, and it runs the
 * pause loop while the program is paused. WaitForKey and WaitForMouseClick repeat it until their
 * event comes, and they drain what was pending before and after so that one press counts once.
 * Every pass keeps the music looping and the window's messages pumped. Each wait looks up the
 * input object and display engine again, because the program's end can take them away.
 */
#include "shell/idle.h"

#include "core/call_by_name.h"
#include "core/error_state.h"
#include "platform/process.h"
#include "shell/display_engine.h"
#include "shell/frame.h"
#include "shell/input_commands.h"
#include "shell/input_devices.h"
#include "shell/music.h"
#include "shell/runtime.h"

namespace {
void PumpMainWindow() {
  MessageHook hook = LookUpWin32MsgHook();
  // Pumps with the hook found by name; nothing happens while no display engine exists.
  if (OpenGLVantrel* e = DisplayEngine) e->PumpMessages(hook);
}

// Scales a raw axis to -1..1 and wakes beyond a tenth either way: 4000 gives about 0.122 and
// wakes, while 3000 gives about 0.092 and does not.
bool AxisWakes(int32_t value) {
  double a = value / 32767.0;
  a = a < -1.0 ? -1.0 : a > 1.0 ? 1.0 : a;
  return a > 0.1 || a < -0.1;
}
}  // namespace

bool ControllerWakes(const plat::DIJOYSTATE& r) {
  for (uint8_t b : r.rgbButtons)
    if (b) return true;
  if (AxisWakes(r.lX) || AxisWakes(r.lY) || AxisWakes(r.lZ)) return true;
  // Only the eight listed hat values wake; any other reading, including the centred one, does not.
  switch (r.rgdwPOV[0]) {
    case 0: case 4500: case 9000: case 13500: case 18000: case 22500: case 27000: case 31500:
      return true;
    default:
      return false;
  }
}

void hibernate() {
  using Op = plat::MouseOp;
  // The mouse at the start of the wait, for the later look to compare against; it keeps its zero
  // defaults without input.
  LogicalMouse before;
  if (InputDevices* input = InputDevicesPointer) before = ReadLogicalMouse(*input, Op::WaitBegin);
  for (int pass = 0;;) {
    CheckMusicLoop();
    PumpMainWindow();
    if (g_pauseState.paused) {
      plat::WriteStdoutLine("pause loop in showscreen/hibernate");
      // Runs until the pause clears or a breakpoint is hit, then returns without looking at any
      // input.
      while (g_pauseState.paused && !BreakpointHit) {
        CheckMusicLoop();
        PumpMainWindow();
        SleepMs(200);
      }
      plat::WriteStdoutLine("pause loop ended");
      return;
    }

    // Restarts the count so that the key queries below answer from the poll just made.
    KeyQueryCounter = 0;
    if (InputDevices* input = InputDevicesPointer) {
      input->PollKeyboard();
      input->SampleMice(Op::WaitPoll);
      if (EndOnEscape && input->EscapeDown()) EndProgram(EndKind::Normal);
    }
    for (uint32_t code = 0; code < 255; ++code)
      if (IsKeyDown(code)) return;
    // The program's end may have taken the input object away.
    if (InputDevices* input = InputDevicesPointer) {
      // A change that no read of the program has seen wakes it, also one taken before it.
      bool wake = false;
      if (ReadLogicalMouse(*input, Op::WaitLook, &wake) != before || wake) return;
      for (int j = input->GetJoystickCount() - 1; j >= 0; --j) {
        plat::DIJOYSTATE r;
        input->ReadJoystick(&r, j);
        if (ControllerWakes(r)) return;
      }
    }

    SleepMs(5);
    // Stops after the fifteenth pass, so the wait lasts at most 15 sleeps of 5 ms plus the work of
    // each pass.
    if (++pass > 14) return;
  }
}

bool DropTypedChar() {
  InputDevices* input = InputDevicesPointer;
  return input && input->DropTypedChar();
}

bool AnyMouseButtonDown() {
  InputDevices* input = InputDevicesPointer;
  return input && input->AnyMouseButtonDown();
}

void WaitForKey() {
  // Nothing could end the wait without a window and input.
  if (!InputDevicesPointer || !DisplayEngine) return;
  // Drops what was typed before the wait, so only a new character ends it.
  while (DropTypedChar()) {
  }
  while (!DropTypedChar()) {
    if (!InputDevicesPointer || !DisplayEngine) return;
    CheckMusicLoop();
    PumpMainWindow();
    hibernate();
  }
  while (DropTypedChar()) {
  }
}

void DiscardWaitingMouse() {
  if (InputDevices* input = InputDevicesPointer) input->DiscardWaitingMouse();
}

void WaitForMouseClick() {
  if (!InputDevicesPointer || !DisplayEngine) return;
  DiscardWaitingMouse();
  // A button already held must be released first, so a press from before the wait does not count
  // as the click.
  while (AnyMouseButtonDown()) {
  }
  do {
    if (!InputDevicesPointer || !DisplayEngine) return;
    hibernate();
  } while (!AnyMouseButtonDown());
  // Waits for the release, so the next check does not see the click's button still down.
  while (AnyMouseButtonDown()) {
  }
}
