// The runtime's clock and frame times.
#pragma once
#include <cstdint>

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

// The frame flip.
void showscreen();
