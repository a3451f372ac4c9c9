/*
 * Supplies degree-based trigonometry, clamped inverse sine and cosine, remainders guarded against
 * zero divisors, mixed-type Max and Min, rectangle overlap and the ISAAC generator held in
 * g_isaac. SeedRandom builds the state: it zeroes g_isaac, stirs the seed into a Mixer, fills
 * memory with two Pass calls and generates the first batch. NextRandom and RandomInt then
 * regenerate all 256 results on every draw and use only the first word.
 */
#include "core/math_random.h"

#include <cmath>
#include <cstring>

#include "core/numeric.h"

IsaacState g_isaac = {};

namespace {
constexpr double kRadPerDeg = 0.017453292519943295;
constexpr double kDegPerRad = 57.29577951308232;

void Generate(IsaacState& st) {
  uint32_t* mm = st.memory;
  uint32_t* r = st.results;
  uint32_t a = st.aa;
  // cc counts batches, and its new value is added to b, so a batch differs from the one before
  // even when memory repeats.
  uint32_t b = st.bb + (++st.cc);
  for (int i = 0; i < 256; ++i) {
    const uint32_t x = mm[i];
    switch (i & 3) {
      case 0: a ^= a << 13; break;
      case 1: a ^= a >> 6; break;
      case 2: a ^= a << 2; break;
      default: a ^= a >> 16; break;
    }
    a += mm[(i + 128) & 255];
    const uint32_t y = mm[(x >> 2) & 255] + a + b;
    mm[i] = y;
    b = mm[(y >> 10) & 255] + x;
    r[i] = b;
  }
  st.aa = a;
  st.bb = b;
}

struct Mixer {
  uint32_t a, b, c, d, e, f, g, h;
  void Mix() {
    a ^= b << 11; d += a; b += c;
    b ^= c >> 2;  e += b; c += d;
    c ^= d << 8;  f += c; d += e;
    d ^= e >> 16; g += d; e += f;
    e ^= f << 10; h += e; f += g;
    f ^= g >> 4;  a += f; g += h;
    g ^= h << 8;  b += g; h += a;
    h ^= a >> 9;  c += h; a += b;
  }
  void Pass(const uint32_t* src, uint32_t* dst) {
    for (int i = 0; i < 256; i += 8) {
      a += src[i]; b += src[i + 1]; c += src[i + 2]; d += src[i + 3];
      e += src[i + 4]; f += src[i + 5]; g += src[i + 6]; h += src[i + 7];
      Mix();
      dst[i] = a; dst[i + 1] = b; dst[i + 2] = c; dst[i + 3] = d;
      dst[i + 4] = e; dst[i + 5] = f; dst[i + 6] = g; dst[i + 7] = h;
    }
  }
};
}  // namespace

double SinDeg(double x) { return std::sin(x * kRadPerDeg); }
double CosDeg(double x) { return std::cos(x * kRadPerDeg); }
double TanDeg(double x) { return std::tan(x * kRadPerDeg); }
double ATan2Deg(double y, double x) { return std::atan2(y, x) * kDegPerRad; }

double ASinDeg(double x) {
  // Inputs at or past the ends return the end angle directly instead of reaching asin; a NaN input
  // still goes through to asin.
  if (x >= 1) return 90;
  if (x <= -1) return -90;
  return std::asin(x) * kDegPerRad;
}

double ACosDeg(double x) {
  if (x >= 1) return 0;
  if (x <= -1) return 180;
  return std::acos(x) * kDegPerRad;
}

double Power(double x, double y) { return std::pow(x, y); }
double SquareRoot(double x) { return std::sqrt(x); }
double NaturalLog(double x) { return std::log(x); }

double FloatMod(double x, double y) { return y == 0 ? 0 : std::fmod(x, y); }

int IntMod(int a, int b) {
  if (b == 0 || b == -1) return 0;  // -1 divides everything; INT_MIN % -1 would trap
  return a % b;
}

double Max(double a, double b) { return a > b ? a : b; }
double Min(double a, double b) { return b > a ? a : b; }
int Max(int a, double b) {
  // An out-of-range or NaN b becomes INT_MIN, so Max then returns a.
  int t = DoubleToInt(b);
  return t >= a ? t : a;
}
int Min(int a, double b) {
  int t = DoubleToInt(b);
  return t <= a ? t : a;
}
int Max(int a, int b) { return b < a ? a : b; }
int Min(int a, int b) { return a < b ? a : b; }

namespace {
void Range(int p, int size, long long& lo, long long& hi) {
  // For p = 5: size 3 gives end 7 (cells 5..7), size 0 gives end 5, and size -3 gives end 3 (cells
  // 3..5). The 64-bit sum keeps p + size from overflowing.
  long long end = size > 0 ? (long long)p + size - 1 : size == 0 ? p : (long long)p + size + 1;
  lo = end < p ? end : p;
  hi = end < p ? p : end;
}

bool AxisOverlap(int p1, int s1, int p2, int s2) {
  long long lo1, hi1, lo2, hi2;
  Range(p1, s1, lo1, hi1);
  Range(p2, s2, lo2, hi2);
  // Two spans meet when the smaller upper end is at least the larger lower end; for example 5..7
  // and 7..9 share 7.
  return (hi1 < hi2 ? hi1 : hi2) >= (lo1 > lo2 ? lo1 : lo2);
}
}  // namespace

int RectsOverlap(int x1, int y1, int w1, int h1, int x2, int y2, int w2, int h2) {
  return AxisOverlap(x1, w1, x2, w2) && AxisOverlap(y1, h1, y2, h2) ? 1 : 0;
}

uint32_t SeedRandom(uint32_t seed) {
  std::memset(&g_isaac, 0, sizeof g_isaac);
  const uint32_t golden = 0x9e3779b9;
  Mixer m{golden, golden, golden, golden, golden, golden, golden, golden};
  for (int i = 0; i < 32; ++i) {
    m.a += seed;
    m.Mix();
  }
  for (int i = 0; i < 4; ++i) m.Mix();
  // results is still zero after the memset, so the first pass spreads the seeded mixer state into
  // memory, and the second pass stirs memory with itself.
  m.Pass(g_isaac.results, g_isaac.memory);
  m.Pass(g_isaac.memory, g_isaac.memory);
  Generate(g_isaac);
  g_isaac.count = 256;
  return g_isaac.results[0];
}

uint32_t NextRandom() {
  Generate(g_isaac);
  return g_isaac.results[0];
}

int RandomInt(int n) {
  if (n <= 0) return 0;
  // Using n + 1 as the modulus makes n itself reachable: n = 6 gives NextRandom() % 7, which is
  // 0..6. For n = INT_MAX the unsigned sum is 2^31 and does not overflow.
  return int(NextRandom() % (uint32_t(n) + 1u));
}
