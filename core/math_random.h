// Numeric commands (angles in degrees) and the runtime's ISAAC random generator.
#pragma once
#include <cstdint>

double SinDeg(double x);
double CosDeg(double x);
double TanDeg(double x);
// The angle of the point (x, y), -180 to 180.
double ATan2Deg(double y, double x);
// Arguments at or beyond +-1 give the end values (90 / -90, 0 / 180).
double ASinDeg(double x);
double ACosDeg(double x);
double Power(double x, double y);
double SquareRoot(double x);
double NaturalLog(double x);
// fmod, but 0 for a zero divisor.
double FloatMod(double x, double y);
// Truncating remainder (sign of a); 0 when b is 0 or -1.
int IntMod(int a, int b);

// On ties and NaN the second argument wins. The mixed forms cut b toward zero first.
double Max(double a, double b);
double Min(double a, double b);
int Max(int a, double b);
int Min(int a, double b);
int Max(int a, int b);
int Min(int a, int b);

// 1 when the rectangles share a cell. Per axis a rectangle covers p..p+size-1 for size > 0,
// p alone for size 0, and p+size+1..p for size < 0.
int RectsOverlap(int x1, int y1, int w1, int h1, int x2, int y2, int w2, int h2);

struct IsaacState {
  uint32_t count;
  uint32_t results[256];
  uint32_t memory[256];
  uint32_t aa, bb, cc;
};
extern IsaacState g_isaac;

// Seeds the generator (the start-up seeds it with the milliseconds since start); returns the
// first result word of the new state.
uint32_t SeedRandom(uint32_t seed);
// One whole generation batch per call; its first word.
uint32_t NextRandom();
// 0 to n inclusive; 0 without drawing for n <= 0.
int RandomInt(int n);
