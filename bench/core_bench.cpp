// Number texts and appends against the C library and std::string, in one run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/rt_string.h"

namespace {
const double kValues[] = {60.0, -1.5, 0.1, 1.0 / 3.0, 123456.789, 0.05, 2.5e10, 1.5e-5};

void BM_NumberToText_Rt(benchmark::State& st) {
  size_t i = 0;
  for (auto _ : st) {
    RtString s(kValues[i++ & 7]);
    benchmark::DoNotOptimize(s.data);
  }
}
void BM_NumberToText_Snprintf(benchmark::State& st) {
  size_t i = 0;
  char buf[64];
  for (auto _ : st) {
    int n = snprintf(buf, sizeof buf, "%.10g", kValues[i++ & 7]);
    benchmark::DoNotOptimize(n);
    benchmark::DoNotOptimize(buf);
  }
}

const char* kTexts[] = {"60", "-1.5", "0.1", "0.3333333333", "123456.789", "5.e-002", "2.5e+010", "1.5e-005"};

void BM_TextToNumber_Rt(benchmark::State& st) {
  size_t i = 0;
  for (auto _ : st) benchmark::DoNotOptimize(RtAtof(kTexts[i++ & 7]));
}
void BM_TextToNumber_Strtod(benchmark::State& st) {
  size_t i = 0;
  for (auto _ : st) benchmark::DoNotOptimize(std::strtod(kTexts[i++ & 7], nullptr));
}

void BM_AppendChars_Rt(benchmark::State& st) {
  for (auto _ : st) {
    RtString s;
    for (int i = 0; i < st.range(0); ++i) s.Append(char('a' + (i & 15)));
    benchmark::DoNotOptimize(s.data);
  }
}
void BM_AppendChars_StdString(benchmark::State& st) {
  for (auto _ : st) {
    std::string s;
    for (int i = 0; i < st.range(0); ++i) s.push_back(char('a' + (i & 15)));
    benchmark::DoNotOptimize(s.data());
  }
}
}  // namespace

BENCHMARK(BM_NumberToText_Rt);
BENCHMARK(BM_NumberToText_Snprintf);
BENCHMARK(BM_TextToNumber_Rt);
BENCHMARK(BM_TextToNumber_Strtod);
BENCHMARK(BM_AppendChars_Rt)->Arg(64)->Arg(1024);
BENCHMARK(BM_AppendChars_StdString)->Arg(64)->Arg(1024);
