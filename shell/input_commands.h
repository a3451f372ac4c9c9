// The input commands: keys, typed characters, the mouse, game controllers, the pointer and the
// one-line text editor. Positions and directions are in logical screen coordinates (the
// display engine's orientation). Without an input object they read as nothing pressed.
#pragma once
#include <cstdint>

#include "core/rt_string.h"
#include "shell/input_devices.h"

// Keys by scan code (the low 8 bits); the 129th query since a poll polls the keyboard again.
int IsKeyDown(uint32_t code);
// The next typed character as a one-character string, "" when none is waiting.
RtString ReadTypedChar();

// Controllers, read afresh on every call. Axes are -1..1; buttons as the controller gives them
// (128 while down); the hat as -1, 0 or 1 on each axis.
int GetJoystickButton(int index, uint32_t button);
double GetJoystickX(int index);
double GetJoystickY(int index);
double GetJoystickZ(int index);
double GetJoystickRx(int index);
double GetJoystickRy(int index);
double GetJoystickRz(int index);
void ReadJoystickDirection(int* x, int* y, int* button1, int* button2);
void ReadJoystickDirectionReal(double* x, double* y, double* button1, double* button2);
double GetJoystickPovX(int index);
double GetJoystickPovY(int index);
RtString GetJoystickName(int index);
double CountJoysticks();
void RumbleJoystick(int index, double durationMs, double x, double y);

int CountMice();
void SelectMouse(int index);
// 0, 1 the motion since the last frame, 2 the wheel, 3-5 the buttons; else 0.
int GetMouseAxis(uint32_t axis);
// The position clamped to the logical screen (both ends included) and buttons 1 and 2.
void GetMouseState(int* x, int* y, int* button1, int* button2);
void GetMouseStateReal(double* x, double* y, double* button1, double* button2);
// Whether button 1 is down for a look inside the frame: held now, or down as the change the
// frame took left it. Takes no change from the reads that follow.
bool MouseButtonOneHeld();
void ShowMousePointer(double show);
// The mouse record's position (the system cursor does not move).
void SetMousePosition(int x, int y);

// Edits text in place on the screen at (x, y) until Enter; Backspace removes a character.
void InputLine(RtString& text, int x, int y, int proportional);
void InputLineInt(int* result, int x, int y, int proportional);
void InputLineReal(double* result, int x, int y, int proportional);

// The mouse as GetMouseState reads it (with update), clamped and written back to the record;
// the idle wait compares such reads, and its looks answer whether a change no read has seen
// wakes it.
struct LogicalMouse {
  int x = 0, y = 0;
  bool button1 = false, button2 = false;
  bool operator!=(const LogicalMouse& o) const {
    return x != o.x || y != o.y || button1 != o.button1 || button2 != o.button2;
  }
};
LogicalMouse ReadLogicalMouse(InputDevices& input, plat::MouseOp op, bool* wake = nullptr);
