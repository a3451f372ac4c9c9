// The runtime's clock and frame times.
#pragma once
#include <cstdint>
#include <functional>

struct ClockStateData {
  int32_t counterAvailable;  // 1: the performance counter is used
  double counterFrequency;   // counts per second
  double firstReading;       // ms; 0 = none yet
};
extern ClockStateData ClockState;

// Milliseconds of ReadClockMs.
struct FrameTimesData {
  double thisFrame;
  double previousFrame;
  double programStart;
};
extern FrameTimesData FrameTimes;

void InitClock();
// Milliseconds since the first reading (the first call gives 0).
double ReadClockMs();
double GetMsSinceStart();
void SleepMs(int milliseconds);

// A program function called before each window message that a pump takes.
using MessageHook = double (*)();

// The program's "QVN_WIN32_MSG", looked up by name once per process.
struct Win32MsgHookData {
  int32_t state;          // -1 not looked up yet, 1 found, 0 absent
  MessageHook function;   // null when absent
};
extern Win32MsgHookData Win32MsgHook;
// The hook (null when the program has none), looked up on the first call.
MessageHook LookUpWin32MsgHook();
// Calls "QVN_WIN32_MSG" when the program has it.
void InvokeWin32MsgHook();

// The frame flip: frame times, the pause, keyboard and mouse, Esc and Alt+F4, the 3D engine's
// frame steps, the message pump, the presentation with the frame limiter, the 2D state.
void showscreen();

// Test-only: called by showscreen once per frame, first of all, while the frame just drawn is
// still in the back buffer; input it pushes into the platform layer is polled by the same flip
// and seen by the next frame. Empty unless a test sets it.
extern std::function<void()> g_testFrameHook;
