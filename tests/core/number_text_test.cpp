// The text forms of doubles and the reading of numbers from text, compared over a million
// random inputs with the C library's formatter ("%.9e") and reader (strtod) and the runtime's
// rules written out here once more.
#include <gtest/gtest.h>
#include <locale.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "core/numeric.h"

namespace {

// The text form of a double from snprintf's ten correctly rounded digits.
std::string LibraryDoubleText(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  if (value == 0.0) return "0";
  char e[40];
  std::snprintf(e, sizeof e, "%.9e", value);
  const char* p = e;
  std::string out;
  if (*p == '-') {
    out += '-';
    ++p;
  }
  const std::string digits = std::string(1, p[0]) + std::string(p + 2, 9);
  const int exp = std::atoi(p + 12);
  if (exp >= -1 && exp <= 9) {
    std::string fixed = exp < 0 ? "0." + digits : digits.substr(0, size_t(exp) + 1) + "." + digits.substr(size_t(exp) + 1);
    while (fixed.back() == '0') fixed.pop_back();
    if (fixed.back() == '.') fixed.pop_back();
    if (fixed == ".0") fixed = "0";
    return out + fixed;
  }
  std::string mantissa = digits.substr(0, 1) + "." + digits.substr(1);
  while (mantissa.back() == '0') mantissa.pop_back();
  char tail[16];
  std::snprintf(tail, sizeof tail, "e%c%03d", exp < 0 ? '-' : '+', exp < 0 ? -exp : exp);
  return out + mantissa + tail;
}

std::string RuntimeDoubleText(double value) {
  char buf[32];
  const int n = FormatDouble(value, buf);
  EXPECT_EQ(size_t(n), std::strlen(buf));
  return std::string(buf, size_t(n));
}

// atof by strtod in the C locale over the run of sign, digits, point and exponent (no hex,
// infinities or NaN).
double LibraryRead(const char* text) {
  static locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
  const char* start = text;
  while (*start == ' ' || (*start >= '\t' && *start <= '\r')) ++start;
  const char* p = start;
  if (*p == '+' || *p == '-') ++p;
  bool any = false;
  while (*p >= '0' && *p <= '9') ++p, any = true;
  if (*p == '.') {
    ++p;
    while (*p >= '0' && *p <= '9') ++p, any = true;
  }
  if (!any) return 0.0;
  if (*p == 'e' || *p == 'E') {
    const char* q = p + 1;
    if (*q == '+' || *q == '-') ++q;
    if (*q >= '0' && *q <= '9') {
      while (*q >= '0' && *q <= '9') ++q;
      p = q;
    }
  }
  const std::string run(start, p);
  return strtod_l(run.c_str(), nullptr, c);
}

bool SameDouble(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Values that lie exactly halfway between two ten-digit texts: odd multiples of 5 with eleven
// digits, scaled by powers of ten where the result stays exact.
double HalfwayValue(std::mt19937_64& rng) {
  const int kind = int(rng() % 3);
  if (kind == 0) {  // m / 2^k = (m * 5^k) / 10^k with m * 5^k of eleven digits, k = 1..15
    const int k = 1 + int(rng() % 15);
    double five = std::pow(5.0, k);
    const double lo = std::ceil(1e10 / five), hi = std::floor((1e11 - 1) / five);
    if (lo > hi) return 1234567892.5;
    double m = lo + double(rng() % uint64_t(hi - lo + 1));
    if (std::fmod(m, 2.0) == 0.0) m += m + 1 <= hi ? 1 : -1;
    return std::ldexp(m, -k);
  }
  // Eleven-digit integers ending in 5, times 10^j while exact.
  double n = double(1000000000 + rng() % 9000000000ULL) * 10 + 5;
  for (int j = int(rng() % 5); j > 0; --j) n *= 10;
  return kind == 1 ? n : -n;
}

double RandomValue(std::mt19937_64& rng, int i) {
  switch (i % 8) {
    case 0: {  // any finite bit pattern
      double d;
      do {
        const uint64_t bits = rng();
        std::memcpy(&d, &bits, sizeof d);
      } while (!std::isfinite(d));
      return d;
    }
    case 1: return HalfwayValue(rng);
    case 2: {  // around the change between fixed and exponent forms
      const int e = int(rng() % 16) - 4;
      return std::ldexp(double(rng() >> 11), -53) * std::pow(10.0, e) * (rng() & 1 ? 1 : -1);
    }
    case 3: {  // just below powers of ten, where rounding carries into the exponent
      const int e = int(rng() % 40) - 20;
      return std::pow(10.0, e) * (1.0 - std::ldexp(double(rng() % 2000), -40));
    }
    case 4: return double(int64_t(rng() % 20000000001ULL) - 10000000000LL) / std::pow(10.0, int(rng() % 12));
    case 5: return double(float(std::ldexp(double(rng() >> 11), int(rng() % 200) - 150)));
    case 6: return std::ldexp(double(rng() >> 11), int(rng() % 2098) - 1126);  // subnormals to huge
    default: return double(int64_t(rng()) >> int(rng() % 64));
  }
}

std::string RandomNumberText(std::mt19937_64& rng, int i) {
  if (i % 4 == 0) return LibraryDoubleText(RandomValue(rng, i / 4));
  if (i % 4 == 1) {
    char buf[64];
    static const char* const kFormats[] = {"%.17g", "%.3e", "%.25f", "%a"};
    std::snprintf(buf, sizeof buf, kFormats[rng() % 4], RandomValue(rng, i / 4));
    return buf;
  }
  static const char kPieces[] = " \t+-.eE0123456789x";
  std::string t;
  if (rng() % 4 == 0) t += " \t\n"[rng() % 3];
  if (rng() % 3 == 0) t += "+-"[rng() % 2];
  for (int k = int(rng() % 30); k > 0; --k) t += char('0' + rng() % 10);
  if (rng() % 2) t += '.';
  for (int k = int(rng() % 12); k > 0; --k) t += char('0' + rng() % 10);
  if (rng() % 2) {
    t += "eE"[rng() % 2];
    if (rng() % 2) t += "+-"[rng() % 2];
    for (int k = int(rng() % 6); k > 0; --k) t += char('0' + rng() % 10);
  }
  for (int k = int(rng() % 3); k > 0; --k) t += kPieces[rng() % (sizeof kPieces - 1)];
  return t;
}

}  // namespace

TEST(NumberTexts, MillionDoublesAgreeWithTheLibraryFormatter) {
  std::mt19937_64 rng(20240601);
  int mismatches = 0;
  for (int i = 0; i < 1000000 && mismatches < 10; ++i) {
    const double v = RandomValue(rng, i);
    const std::string want = LibraryDoubleText(v), got = RuntimeDoubleText(v);
    if (got != want) {
      ++mismatches;
      ADD_FAILURE() << "value " << std::hexfloat << v << ": " << got << " instead of " << want;
    }
  }
  // Halfway cases round to the even digit, in both forms.
  EXPECT_EQ(RuntimeDoubleText(12345678925.0), "1.234567892e+010");
  EXPECT_EQ(RuntimeDoubleText(12345678935.0), "1.234567894e+010");
  EXPECT_EQ(RuntimeDoubleText(123456789.25), "123456789.2");
  EXPECT_EQ(RuntimeDoubleText(123456789.75), "123456789.8");
  EXPECT_EQ(RuntimeDoubleText(-0.0), "0");
  EXPECT_EQ(RuntimeDoubleText(-INFINITY), "-inf");
}

TEST(NumberTexts, MillionTextsReadAsTheLibraryReadsThem) {
  std::mt19937_64 rng(77);
  int mismatches = 0;
  for (int i = 0; i < 1000000 && mismatches < 10; ++i) {
    const std::string t = RandomNumberText(rng, i);
    const double want = LibraryRead(t.c_str()), got = RtAtof(t.c_str());
    if (!SameDouble(got, want)) {
      ++mismatches;
      ADD_FAILURE() << "'" << t << "': " << got << " instead of " << want;
    }
  }
  for (const char* t : {"1e400", "-1e400", "1e-400", "-1e-400", "4.9e-324", "2.4703282292062327e-324",
                        "1e99999999999999999999", "0e99999999999", "-0", ".", "-.e5", "+.5"})
    EXPECT_TRUE(SameDouble(RtAtof(t), LibraryRead(t))) << t;
}
