// Number texts and appends against the C library and std::string, in one run. Each pair makes
// the same text (or reads the same number) before it is timed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/rt_string.h"

namespace {
// Eight values, so each loop's index masked with 7 visits every one in turn; their exponents run
// from -5 to 10, covering both the fixed form (exponents -1 to 9) and the exponent form.
const double kValues[] = {60.0, -1.5, 0.1, 1.0 / 3.0, 123456.789, 0.05, 2.5e10, 1.5e-5};

// The runtime's text form from snprintf's ten digits: the exponent forms and the trimming.
int SnprintfText(double value, char* buf) {
  char e[40];
  // "%.9e" gives one digit, a point, nine digits, 'e', a sign and the exponent digits, so p[0] is
  // the lead digit, p[2] to p[10] the other nine and p + 12 the signed exponent; 60 gives
  // "6.000000000e+01".
  std::snprintf(e, sizeof e, "%.9e", value);
  const char* p = e;
  int len = 0;
  if (*p == '-') buf[len++] = *p++;
  // atoi reads the sign at p[12] together with the digits, so "e-02" gives -2.
  const int exp = std::atoi(p + 12);
  if (exp >= -1 && exp <= 9) {
    // Only -1 reaches here: 0.1 becomes "0.1000000000" before trimming.
    if (exp < 0) {
      buf[len++] = '0';
      buf[len++] = '.';
      buf[len++] = p[0];
      std::memcpy(buf + len, p + 2, 9);
      len += 9;
    } else {
      // The lead digit and exp more digits stand before the point: 60 gives "60.00000000", then
      // "60" once the zeros and the point are dropped.
      buf[len++] = p[0];
      std::memcpy(buf + len, p + 2, size_t(exp));
      len += exp;
      buf[len++] = '.';
      std::memcpy(buf + len, p + 2 + exp, size_t(9 - exp));
      len += 9 - exp;
    }
    while (buf[len - 1] == '0') --len;
    if (buf[len - 1] == '.') --len;
    buf[len] = 0;
    return len;
  }
  // The loop stops at index 1, the point, when every fraction digit is zero: 0.05 keeps "5." and
  // gets "e-002", while 2.5e10 keeps "2.5" and gets "e+010"; %03d pads the exponent to at least
  // three digits.
  int last = 10;
  while (last >= 2 && p[last] == '0') --last;
  std::memcpy(buf + len, p, size_t(last + 1));
  len += last + 1;
  // snprintf returns the length of the exponent text it wrote, which is added to the mantissa's
  // length.
  return len + std::snprintf(buf + len, 16, "e%c%03d", exp < 0 ? '-' : '+', exp < 0 ? -exp : exp);
}

bool TextsAgree(benchmark::State& st) {
  for (double v : kValues) {
    char buf[64];
    SnprintfText(v, buf);
    if (std::strcmp(RtString(v).data, buf) != 0) {
      st.SkipWithError("the texts differ");
      return false;
    }
  }
  return true;
}

void BM_NumberToText_Rt(benchmark::State& st) {
  if (!TextsAgree(st)) return;
  size_t i = 0;
  for (auto _ : st) {
    RtString s(kValues[i++ & 7]);
    benchmark::DoNotOptimize(s.data);
  }
}

// The same text through snprintf's "%.9e" and the runtime's rules.
void BM_NumberToText_Snprintf(benchmark::State& st) {
  if (!TextsAgree(st)) return;
  size_t i = 0;
  char buf[64];
  for (auto _ : st) {
    int n = SnprintfText(kValues[i++ & 7], buf);
    benchmark::DoNotOptimize(n);
    benchmark::DoNotOptimize(buf);
  }
}

// Reference: the library's own ten-digit text ("%.10g", another notation), checked to read
// back as the same number.
void BM_NumberToText_SnprintfG(benchmark::State& st) {
  for (double v : kValues) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.10g", v);
    // The "%.10g" text has another notation, so only the numbers are compared, against the
    // runtime's own text read back.
    if (std::strtod(buf, nullptr) != RtString(v).ToDouble()) {
      st.SkipWithError("the numbers differ");
      return;
    }
  }
  size_t i = 0;
  char buf[64];
  for (auto _ : st) {
    int n = std::snprintf(buf, sizeof buf, "%.10g", kValues[i++ & 7]);
    benchmark::DoNotOptimize(n);
    benchmark::DoNotOptimize(buf);
  }
}

// The runtime's texts of kValues in the same order, its exponent forms included, so both readers
// get the text the runtime writes.
const char* kTexts[] = {"60", "-1.5", "0.1", "0.3333333333", "123456.789", "5.e-002", "2.5e+010", "1.5e-005"};

bool ReadsAgree(benchmark::State& st) {
  for (const char* t : kTexts) {
    const double a = RtAtof(t), b = std::strtod(t, nullptr);
    // Compared bit for bit, so the readers must also agree where == cannot tell values apart, such
    // as zeros of either sign.
    if (std::memcmp(&a, &b, sizeof a) != 0) {
      st.SkipWithError("the numbers differ");
      return false;
    }
  }
  return true;
}

void BM_TextToNumber_Rt(benchmark::State& st) {
  if (!ReadsAgree(st)) return;
  size_t i = 0;
  for (auto _ : st) benchmark::DoNotOptimize(RtAtof(kTexts[i++ & 7]));
}
void BM_TextToNumber_Strtod(benchmark::State& st) {
  if (!ReadsAgree(st)) return;
  size_t i = 0;
  for (auto _ : st) benchmark::DoNotOptimize(std::strtod(kTexts[i++ & 7], nullptr));
}

// Sixteen letters from 'a' on, repeating, so both strings receive the same bytes.
char CharAt(int i) { return char('a' + (i & 15)); }

bool AppendsAgree(benchmark::State& st) {
  RtString s;
  std::string t;
  for (int i = 0; i < st.range(0); ++i) {
    s.Append(CharAt(i));
    t.push_back(CharAt(i));
  }
  if (s.view() == t) return true;
  st.SkipWithError("the texts differ");
  return false;
}

void BM_AppendChars_Rt(benchmark::State& st) {
  if (!AppendsAgree(st)) return;
  for (auto _ : st) {
    RtString s;
    for (int i = 0; i < st.range(0); ++i) s.Append(CharAt(i));
    benchmark::DoNotOptimize(s.data);
  }
}
void BM_AppendChars_StdString(benchmark::State& st) {
  if (!AppendsAgree(st)) return;
  for (auto _ : st) {
    std::string s;
    for (int i = 0; i < st.range(0); ++i) s.push_back(CharAt(i));
    benchmark::DoNotOptimize(s.data());
  }
}
}  // namespace

BENCHMARK(BM_NumberToText_Rt);
BENCHMARK(BM_NumberToText_Snprintf);
BENCHMARK(BM_NumberToText_SnprintfG);
BENCHMARK(BM_TextToNumber_Rt);
BENCHMARK(BM_TextToNumber_Strtod);
// Lengths of 64 and 1024 characters, each checked by AppendsAgree before timing.
BENCHMARK(BM_AppendChars_Rt)->Arg(64)->Arg(1024);
BENCHMARK(BM_AppendChars_StdString)->Arg(64)->Arg(1024);
