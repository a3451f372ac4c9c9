#include "core/numeric.h"

#include <locale.h>

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

int DoubleToInt(double v) {
  if (!(v > -2147483649.0 && v < 2147483648.0)) return INT_MIN;
  return int(v);
}

i64 DoubleToInt64(double v) {
  if (!(v >= -9223372036854775808.0 && v < 9223372036854775808.0)) return LLONG_MIN;
  return i64(v);
}

namespace {
bool IsSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

const char* SkipSpace(const char* p) {
  while (IsSpace(static_cast<unsigned char>(*p))) ++p;
  return p;
}

locale_t CLocale() {
  static locale_t loc = newlocale(LC_ALL_MASK, "C", locale_t(0));
  return loc;
}

// Reads sign and digits; sets *over when the magnitude passes limit.
unsigned long long ReadDigits(const char*& p, unsigned long long limit, bool* over) {
  unsigned long long v = 0;
  *over = false;
  while (IsDigit(static_cast<unsigned char>(*p))) {
    unsigned d = unsigned(*p - '0');
    if (!*over) {
      if (v > (limit - d) / 10) *over = true;
      else v = v * 10 + d;
    }
    ++p;
  }
  return v;
}

// The end of the digits, point and exponent of a number.
const char* NumberRunEnd(const char* p) {
  while (IsDigit(static_cast<unsigned char>(*p))) ++p;
  if (*p == '.') {
    ++p;
    while (IsDigit(static_cast<unsigned char>(*p))) ++p;
  }
  if (*p == 'e' || *p == 'E') {
    const char* q = p + 1;
    if (*q == '+' || *q == '-') ++q;
    if (IsDigit(static_cast<unsigned char>(*q))) {
      while (IsDigit(static_cast<unsigned char>(*q))) ++q;
      p = q;
    }
  }
  return p;
}

// Values from_chars leaves alone (beyond the range of a double, or so small that they become
// zero) are read by strtod, which gives the infinity or the zero that atof gives.
double ReadOutOfRange(const char* start, size_t n) {
  char small[128];
  char* buf = n < sizeof small ? small : static_cast<char*>(std::malloc(n + 1));
  if (!buf) return 0.0;
  std::memcpy(buf, start, n);
  buf[n] = 0;
  double v = strtod_l(buf, nullptr, CLocale());
  if (buf != small) std::free(buf);
  return v;
}
}  // namespace

double RtAtof(const char* text) {
  if (!text) return 0.0;
  const char* p = SkipSpace(text);
  bool neg = false;
  if (*p == '+' || *p == '-') neg = *p++ == '-';
  // A number has a digit before or after its point; from_chars reads the run behind the sign.
  if (!IsDigit(static_cast<unsigned char>(p[0])) &&
      !(p[0] == '.' && IsDigit(static_cast<unsigned char>(p[1]))))
    return 0.0;
  const char* end = NumberRunEnd(p);
  double v = 0.0;
  if (std::from_chars(p, end, v).ec != std::errc()) v = ReadOutOfRange(p, size_t(end - p));
  return neg ? -v : v;
}

namespace {
// Sign and digits, clamped to [lowest, highest] of T.
template <typename T>
T ReadSigned(const char* text) {
  if (!text) return 0;
  const char* p = SkipSpace(text);
  bool neg = false;
  if (*p == '+' || *p == '-') neg = *p++ == '-';
  constexpr unsigned long long kMax = static_cast<unsigned long long>(std::numeric_limits<T>::max());
  bool over;
  unsigned long long v = ReadDigits(p, neg ? kMax + 1 : kMax, &over);
  if (over) return neg ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
  if (neg) return v == kMax + 1 ? std::numeric_limits<T>::min() : T(-static_cast<T>(v));
  return static_cast<T>(v);
}
}  // namespace

int RtAtoi(const char* text) { return ReadSigned<int>(text); }

i64 RtAtoi64(const char* text) { return ReadSigned<i64>(text); }

int FormatInt(int value, char* buf) {
  return FormatInt64(value, buf);
}

int FormatInt64(i64 value, char* buf) {
  char tmp[24];
  int n = 0;
  unsigned long long u = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                   : static_cast<unsigned long long>(value);
  do {
    tmp[n++] = char('0' + u % 10);
    u /= 10;
  } while (u);
  int len = 0;
  if (value < 0) buf[len++] = '-';
  while (n) buf[len++] = tmp[--n];
  buf[len] = 0;
  return len;
}

int FormatDouble(double value, char* buf) {
  if (std::isnan(value)) {
    std::strcpy(buf, "nan");
    return 3;
  }
  if (std::isinf(value)) {
    std::strcpy(buf, value < 0 ? "-inf" : "inf");
    return value < 0 ? 4 : 3;
  }
  if (value == 0.0) {
    std::strcpy(buf, "0");
    return 1;
  }
  // Ten significant digits, correctly rounded (as printf's "%.9e"), and the exponent after
  // rounding: "-d.ddddddddde-XX", the exponent of two or three digits.
  char e[32];
  const char* const eEnd = std::to_chars(e, e + sizeof e, value, std::chars_format::scientific, 9).ptr;
  const char* p = e;
  const bool neg = *p == '-';
  if (neg) ++p;
  char digits[10];
  digits[0] = p[0];
  std::memcpy(digits + 1, p + 2, 9);
  int exp = 0;
  for (const char* q = p + 13; q < eEnd; ++q) exp = exp * 10 + (*q - '0');
  if (p[12] == '-') exp = -exp;

  int len = 0;
  if (neg) buf[len++] = '-';
  if (exp >= -1 && exp <= 9) {
    if (exp < 0) {
      buf[len++] = '0';
      buf[len++] = '.';
      for (int i = 0; i < 10; ++i) buf[len++] = digits[i];
    } else {
      for (int i = 0; i <= exp; ++i) buf[len++] = digits[i];
      buf[len++] = '.';
      for (int i = exp + 1; i < 10; ++i) buf[len++] = digits[i];
    }
    while (buf[len - 1] == '0') --len;
    if (buf[len - 1] == '.') --len;
    buf[len] = 0;
    return len;
  }
  buf[len++] = digits[0];
  buf[len++] = '.';
  int last = 9;
  while (last >= 1 && digits[last] == '0') --last;
  for (int i = 1; i <= last; ++i) buf[len++] = digits[i];
  buf[len++] = 'e';
  buf[len++] = exp < 0 ? '-' : '+';
  const int a = exp < 0 ? -exp : exp;
  buf[len++] = char('0' + a / 100 % 10);
  buf[len++] = char('0' + a / 10 % 10);
  buf[len++] = char('0' + a % 10);
  buf[len] = 0;
  return len;
}
