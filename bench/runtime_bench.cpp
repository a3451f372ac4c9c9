// Array access, byte search, random numbers and the string sort, each against a plain baseline
// in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/math_random.h"
#include "core/rt_array.h"
#include "core/string_funcs.h"

namespace {
constexpr int kElements = 1000000;

// The loops live in functions of their own, as they would in a program.
__attribute__((noinline)) double SumAt(RtArray<double>& a, int n) {
  double sum = 0;
  for (int i = 0; i < n; ++i) sum += a.At(i);
  return sum;
}

__attribute__((noinline)) double SumAt4(RtArray<double>& a, int w, int h) {
  double sum = 0;
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) sum += a.At(i, j, 0, 0);
  return sum;
}

__attribute__((noinline)) double SumRaw(const double* p, int n) {
  double sum = 0;
  for (int i = 0; i < n; ++i) sum += p[i];
  return sum;
}

__attribute__((noinline)) void FillAt(RtArray<int32_t>& a, int n) {
  for (int i = 0; i < n; ++i) a.At(i) = i;
}

__attribute__((noinline)) void FillRaw(int32_t* p, int n) {
  for (int i = 0; i < n; ++i) p[i] = i;
}

void BM_ArrayAt(benchmark::State& st) {
  RtArray<double> a;
  a.Allocate(kElements, 0, 0, 0);
  for (int i = 0; i < kElements; ++i) a.At(i) = i & 255;
  for (auto _ : st) benchmark::DoNotOptimize(SumAt(a, kElements));
  st.SetItemsProcessed(st.iterations() * kElements);
}

void BM_ArrayAt4(benchmark::State& st) {
  RtArray<double> a;
  a.Allocate(1000, 1000, 0, 0);
  for (auto _ : st) benchmark::DoNotOptimize(SumAt4(a, 1000, 1000));
  st.SetItemsProcessed(st.iterations() * kElements);
}

void BM_RawPointer(benchmark::State& st) {
  std::vector<double> v(kElements);
  for (int i = 0; i < kElements; ++i) v[size_t(i)] = i & 255;
  const double* p = v.data();
  for (auto _ : st) benchmark::DoNotOptimize(SumRaw(p, kElements));
  st.SetItemsProcessed(st.iterations() * kElements);
}

void BM_ArrayFill(benchmark::State& st) {
  RtArray<int32_t> a;
  a.Allocate(kElements, 0, 0, 0);
  for (auto _ : st) {
    FillAt(a, kElements);
    benchmark::ClobberMemory();
  }
  st.SetItemsProcessed(st.iterations() * kElements);
}

void BM_RawFill(benchmark::State& st) {
  std::vector<int32_t> v(kElements);
  int32_t* p = v.data();
  for (auto _ : st) {
    FillRaw(p, kElements);
    benchmark::ClobberMemory();
  }
  st.SetItemsProcessed(st.iterations() * kElements);
}

// The input both searches get: 64 KB of random letters 'a'-'t', then "needle in the haystack",
// then (short) "yz". Either pattern is found only behind the random letters, so every search
// scans them all.
struct SearchCase {
  std::string text;
  const char* pattern;
  int patternLength;
  explicit SearchCase(bool shortPattern) : pattern(shortPattern ? "yz" : "the haystack") {
    std::mt19937 rng(1);
    text.assign(1 << 16, ' ');
    for (char& c : text) c = char('a' + rng() % 20);
    text += "needle in the haystack";
    if (shortPattern) text += "yz";
    patternLength = int(std::strlen(pattern));
  }
};

void BM_FindBytes(benchmark::State& st) {
  const SearchCase c(st.range(0) == 0);
  for (auto _ : st)
    benchmark::DoNotOptimize(FindBytes(c.text.data(), int(c.text.size()), c.pattern, c.patternLength));
  st.SetBytesProcessed(st.iterations() * int64_t(c.text.size()));
}

void BM_Memmem(benchmark::State& st) {
  const SearchCase c(st.range(0) == 0);
  for (auto _ : st)
    benchmark::DoNotOptimize(memmem(c.text.data(), c.text.size(), c.pattern, size_t(c.patternLength)));
  st.SetBytesProcessed(st.iterations() * int64_t(c.text.size()));
}

void BM_NextRandom(benchmark::State& st) {
  SeedRandom(1);
  for (auto _ : st) benchmark::DoNotOptimize(NextRandom());
}

void BM_StdMt19937(benchmark::State& st) {
  std::mt19937 rng(1);
  for (auto _ : st) benchmark::DoNotOptimize(rng());
}

std::vector<RtString> SortInput() {
  std::mt19937 rng(2);
  std::vector<RtString> v;
  for (int i = 0; i < 10000; ++i) {
    std::string s;
    for (int k = 0; k < 12; ++k) s += char('a' + rng() % 26);
    v.emplace_back(s.c_str());
  }
  return v;
}

// Sorts a fresh copy of the same 10,000 strings per iteration; the copy is not timed.
template <typename Sort>
void SortCopies(benchmark::State& st, Sort sort) {
  const std::vector<RtString> input = SortInput();
  for (auto _ : st) {
    st.PauseTiming();
    std::vector<RtString> v = input;
    st.ResumeTiming();
    sort(v);
    benchmark::DoNotOptimize(v.front().data);
  }
  st.SetItemsProcessed(st.iterations() * int64_t(input.size()));
}

void BM_SortStringRange(benchmark::State& st) {
  SortCopies(st, [](std::vector<RtString>& v) { SortStringRange(&v.front(), &v.back(), nullptr); });
}

// Reference only: a library sort may order equal keys differently and cannot stand in.
void BM_StdSort(benchmark::State& st) {
  SortCopies(st, [](std::vector<RtString>& v) {
    std::sort(v.begin(), v.end(), [](const RtString& a, const RtString& b) { return std::strcmp(a.data, b.data) < 0; });
  });
}
}  // namespace

BENCHMARK(BM_ArrayAt);
BENCHMARK(BM_ArrayAt4);
BENCHMARK(BM_RawPointer);
BENCHMARK(BM_ArrayFill);
BENCHMARK(BM_RawFill);
BENCHMARK(BM_FindBytes)->Arg(0)->Arg(1);
BENCHMARK(BM_Memmem)->Arg(0)->Arg(1);
BENCHMARK(BM_NextRandom);
BENCHMARK(BM_StdMt19937);
BENCHMARK(BM_SortStringRange);
BENCHMARK(BM_StdSort);
