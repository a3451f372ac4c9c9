// Checked array access (sums of doubles and int32, int32 fills, four-index reads over a
// 1000 x 1000 array, random reads), byte search, random numbers and the string sort, each
// against a plain baseline in the same run.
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
constexpr int kElements = 1000000, kSide = 1000;

// The loops live in functions of their own, as they would in a program. Each checked loop has
// a plain loop over the same storage as its baseline; both must give the same result before
// a time is reported.
template <typename T>
__attribute__((noinline)) T SumAt(RtArray<T>& a, int n) {
  T sum = 0;
  for (int i = 0; i < n; ++i) sum += a.At(i);
  return sum;
}

template <typename T>
__attribute__((noinline)) T SumRaw(const T* p, int n) {
  T sum = 0;
  for (int i = 0; i < n; ++i) sum += p[i];
  return sum;
}

__attribute__((noinline)) double SumAt4(RtArray<double>& a, int w, int h) {
  double sum = 0;
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) sum += a.At(i, j, 0, 0);
  return sum;
}

__attribute__((noinline)) double SumRaw2D(const double* p, int w, int h) {
  double sum = 0;
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) sum += p[i + j * w];
  return sum;
}

__attribute__((noinline)) int32_t SumAtRandom(RtArray<int32_t>& a, const int32_t* at, int n) {
  int32_t sum = 0;
  for (int k = 0; k < n; ++k) sum += a.At(at[k]);
  return sum;
}

__attribute__((noinline)) int32_t SumRawRandom(const int32_t* p, const int32_t* at, int n) {
  int32_t sum = 0;
  for (int k = 0; k < n; ++k) sum += p[at[k]];
  return sum;
}

__attribute__((noinline)) void FillAt(RtArray<int32_t>& a, int n) {
  for (int i = 0; i < n; ++i) a.At(i) = i * 7;
}

__attribute__((noinline)) void FillRaw(int32_t* p, int n) {
  for (int i = 0; i < n; ++i) p[i] = i * 7;
}

// The plain loops once more, one element per step as the checked loops run: a loop that can
// leave at any element is not vectorised, so these show what the check itself costs.
__attribute__((noinline, optimize("no-tree-vectorize"))) int32_t SumRawScalar(const int32_t* p,
                                                                               int n) {
  int32_t sum = 0;
  for (int i = 0; i < n; ++i) sum += p[i];
  return sum;
}

__attribute__((noinline, optimize("no-tree-vectorize"))) void FillRawScalar(int32_t* p, int n) {
  for (int i = 0; i < n; ++i) p[i] = i * 7;
}

// One array of each kind, filled alike for the checked and the plain loop.
struct Arrays {
  RtArray<double> doubles, grid;
  RtArray<int32_t> ints;
  std::vector<int32_t> randomAt;
  Arrays() {
    doubles.Allocate(kElements, 0, 0, 0);
    ints.Allocate(kElements, 0, 0, 0);
    grid.Allocate(kSide, kSide, 0, 0);
    std::mt19937 rng(3);
    for (int i = 0; i < kElements; ++i) {
      doubles.data[i] = i & 255;
      ints.data[i] = int32_t(rng() % 2001) - 1000;
      grid.data[i] = (i * 7) & 511;
      randomAt.push_back(int32_t(rng() % kElements));
    }
  }
};

Arrays& TheArrays() {
  static Arrays a;
  return a;
}

template <typename Result>
bool Agree(benchmark::State& st, Result checked, Result plain) {
  if (checked == plain) return true;
  st.SkipWithError("the checked and the plain loop disagree");
  return false;
}

void BM_SumDouble_At(benchmark::State& st) {
  Arrays& a = TheArrays();
  if (!Agree(st, SumAt(a.doubles, kElements), SumRaw(a.doubles.data, kElements))) return;
  for (auto _ : st) benchmark::DoNotOptimize(SumAt(a.doubles, kElements));
  st.SetItemsProcessed(st.iterations() * kElements);
}

void BM_SumDouble_Raw(benchmark::State& st) {
  Arrays& a = TheArrays();
  for (auto _ : st) benchmark::DoNotOptimize(SumRaw(a.doubles.data, kElements));
  st.SetItemsProcessed(st.iterations() * kElements);
}

void BM_SumInt_At(benchmark::State& st) {
  Arrays& a = TheArrays();
  if (!Agree(st, SumAt(a.ints, kElements), SumRaw(a.ints.data, kElements))) return;
  for (auto _ : st) benchmark::DoNotOptimize(SumAt(a.ints, kElements));
  st.SetItemsProcessed(st.iterations() * kElements);
}

void BM_SumInt_Raw(benchmark::State& st) {
  Arrays& a = TheArrays();
  for (auto _ : st) benchmark::DoNotOptimize(SumRaw(a.ints.data, kElements));
  st.SetItemsProcessed(st.iterations() * kElements);
}

void BM_SumInt_RawScalar(benchmark::State& st) {
  Arrays& a = TheArrays();
  if (!Agree(st, SumRawScalar(a.ints.data, kElements), SumRaw(a.ints.data, kElements))) return;
  for (auto _ : st) benchmark::DoNotOptimize(SumRawScalar(a.ints.data, kElements));
  st.SetItemsProcessed(st.iterations() * kElements);
}

void BM_Sum2D_At4(benchmark::State& st) {
  Arrays& a = TheArrays();
  if (!Agree(st, SumAt4(a.grid, kSide, kSide), SumRaw2D(a.grid.data, kSide, kSide))) return;
  for (auto _ : st) benchmark::DoNotOptimize(SumAt4(a.grid, kSide, kSide));
  st.SetItemsProcessed(st.iterations() * kElements);
}

void BM_Sum2D_Raw(benchmark::State& st) {
  Arrays& a = TheArrays();
  for (auto _ : st) benchmark::DoNotOptimize(SumRaw2D(a.grid.data, kSide, kSide));
  st.SetItemsProcessed(st.iterations() * kElements);
}

void BM_RandomReads_At(benchmark::State& st) {
  Arrays& a = TheArrays();
  const int32_t* at = a.randomAt.data();
  if (!Agree(st, SumAtRandom(a.ints, at, kElements), SumRawRandom(a.ints.data, at, kElements)))
    return;
  for (auto _ : st) benchmark::DoNotOptimize(SumAtRandom(a.ints, at, kElements));
  st.SetItemsProcessed(st.iterations() * kElements);
}

void BM_RandomReads_Raw(benchmark::State& st) {
  Arrays& a = TheArrays();
  for (auto _ : st) benchmark::DoNotOptimize(SumRawRandom(a.ints.data, a.randomAt.data(), kElements));
  st.SetItemsProcessed(st.iterations() * kElements);
}

void BM_FillInt_At(benchmark::State& st) {
  RtArray<int32_t> a;
  a.Allocate(kElements, 0, 0, 0);
  std::vector<int32_t> plain(kElements);
  FillAt(a, kElements);
  FillRaw(plain.data(), kElements);
  if (!Agree(st, std::memcmp(a.data, plain.data(), plain.size() * sizeof(int32_t)), 0)) return;
  for (auto _ : st) {
    FillAt(a, kElements);
    benchmark::ClobberMemory();
  }
  st.SetItemsProcessed(st.iterations() * kElements);
}

void BM_FillInt_Raw(benchmark::State& st) {
  std::vector<int32_t> v(kElements);
  int32_t* p = v.data();
  for (auto _ : st) {
    FillRaw(p, kElements);
    benchmark::ClobberMemory();
  }
  st.SetItemsProcessed(st.iterations() * kElements);
}

void BM_FillInt_RawScalar(benchmark::State& st) {
  std::vector<int32_t> v(kElements), plain(kElements);
  int32_t* p = v.data();
  FillRawScalar(p, kElements);
  FillRaw(plain.data(), kElements);
  if (!Agree(st, std::memcmp(p, plain.data(), plain.size() * sizeof(int32_t)), 0)) return;
  for (auto _ : st) {
    FillRawScalar(p, kElements);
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

BENCHMARK(BM_SumDouble_At);
BENCHMARK(BM_SumDouble_Raw);
BENCHMARK(BM_SumInt_At);
BENCHMARK(BM_SumInt_Raw);
BENCHMARK(BM_SumInt_RawScalar);
BENCHMARK(BM_FillInt_At);
BENCHMARK(BM_FillInt_Raw);
BENCHMARK(BM_FillInt_RawScalar);
BENCHMARK(BM_Sum2D_At4);
BENCHMARK(BM_Sum2D_Raw);
BENCHMARK(BM_RandomReads_At);
BENCHMARK(BM_RandomReads_Raw);
BENCHMARK(BM_FindBytes)->Arg(0)->Arg(1);
BENCHMARK(BM_Memmem)->Arg(0)->Arg(1);
BENCHMARK(BM_NextRandom);
BENCHMARK(BM_StdMt19937);
BENCHMARK(BM_SortStringRange);
BENCHMARK(BM_StdSort);
