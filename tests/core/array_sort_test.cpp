/*
 * Tests SortStringRange, which sorts an inclusive range of RtString records in place with a
 * comparison returning a double, or byte order when the comparison is nullptr. The cases check
 * fixed orders for ties, agreement with the recursive model ModelSort on inputs full of equal
 * keys, and that records are exchanged rather than their texts copied. They also check that
 * inconsistent, NaN or huge comparison results still leave a permutation inside the range, and
 * that a long sorted range sorts on a small thread stack.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/rt_array.h"

namespace {
// Each C text becomes one RtString, in the given order.
std::vector<RtString> Strings(std::initializer_list<const char*> texts) {
  std::vector<RtString> v;
  for (const char* t : texts) v.emplace_back(t);
  return v;
}

std::vector<std::string> Texts(const std::vector<RtString>& v) {
  std::vector<std::string> r;
  for (const RtString& s : v) r.push_back(s.str());
  return r;
}

// Returns the strcasecmp result as a double, so "a" and "A" compare as 0 and their final order
// depends only on how the sort treats ties.
double NoCase(const RtString& a, const RtString& b) { return strcasecmp(a.data, b.data); }
// Only the first byte counts, lower-cased after a cast to unsigned char so bytes above 0x7F are
// not passed to tolower as negative values; "b3" against "B7" gives 0.
double FirstByteNoCase(const RtString& a, const RtString& b) {
  return tolower(static_cast<unsigned char>(a.data[0])) - tolower(static_cast<unsigned char>(b.data[0]));
}

// The partition sort written out the plain recursive way, to pin the order of equal keys.
void ModelSort(std::vector<std::string>& v, long first, long last, StringCompareFn cmp) {
  // The pivot is whatever element currently sits at index last, looked up on every comparison, so
  // a swap that moves that element also changes the pivot.
  long i = first, j = last;
  // Each comparison wraps both std::string texts in temporary RtStrings and turns the double
  // result into an int with DoubleToInt before its sign is tested.
  auto c = [&](long x, long y) { return DoubleToInt(cmp(RtString(v[size_t(x)].c_str()), RtString(v[size_t(y)].c_str()))); };
  do {
    while (c(i, last) < 0) ++i;
    while (c(j, last) > 0) ++j;
    // With i equal to j the element is swapped with itself, but both indices still step past it,
    // which ends the loop.
    if (i <= j) {
      std::swap(v[size_t(i)], v[size_t(j)]);
      ++i;
      --j;
    }
  } while (i <= j);
  // Each part is sorted recursively only when it holds more than one element.
  if (j > first) ModelSort(v, first, j, cmp);
  if (i < last) ModelSort(v, i, last, cmp);
}
}  // namespace

TEST(SortStringRange, PinnedOrders) {
  // "a" and "A" tie under NoCase, so the expected "A", "a", "b" fixes which of the two equal keys
  // comes first.
  auto v = Strings({"a", "A", "b"});
  SortStringRange(&v[0], &v[2], NoCase);
  EXPECT_EQ(Texts(v), (std::vector<std::string>{"A", "a", "b"}));
  v = Strings({"B", "a", "b", "A"});
  // In byte order every capital letter sorts before every small one.
  SortStringRange(&v[0], &v[3], nullptr);
  EXPECT_EQ(Texts(v), (std::vector<std::string>{"A", "B", "a", "b"}));
  v = Strings({"only"});
  // A range of one element must keep its buffer: nothing is reallocated or swapped.
  char* before = v[0].data;
  SortStringRange(&v[0], &v[0], nullptr);
  EXPECT_EQ(v[0].data, before);
  // Byte order treats bytes as unsigned and a prefix sorts first.
  v = Strings({"\xE9", "ab", "a", "Z"});
  SortStringRange(&v[0], &v[3], nullptr);
  EXPECT_EQ(Texts(v), (std::vector<std::string>{"Z", "a", "ab", "\xE9"}));
}

TEST(SortStringRange, MatchesThePlainAlgorithmOnEqualKeys) {
  std::mt19937 rng(5);
  // 200 rounds of 1 to 40 strings from a fixed seed; each string is one of "aAbBcC" followed by
  // the digit k % 10, so many keys tie under FirstByteNoCase while the texts differ. For example,
  // k = 12 with 'B' gives "B2", which ties with "b7".
  for (int round = 0; round < 200; ++round) {
    std::vector<std::string> model;
    size_t n = 1 + rng() % 40;
    for (size_t k = 0; k < n; ++k) {
      std::string s(1, "aAbBcC"[rng() % 6]);
      s += char('0' + k % 10);
      model.push_back(s);
    }
    std::vector<RtString> v;
    for (auto& s : model) v.emplace_back(s.c_str());
    // The model and the sorted records start from the same order, because v was filled from model
    // before either sort.
    ModelSort(model, 0, long(n) - 1, FirstByteNoCase);
    SortStringRange(&v[0], &v[n - 1], FirstByteNoCase);
    ASSERT_EQ(Texts(v), model) << "round " << round;
  }
}

TEST(SortStringRange, SwapsRecordsWithoutCopying) {
  std::vector<RtString> v;
  // Fifty texts from "item50" down to "item1"; after sorting, byte order puts "item10" before
  // "item2".
  for (int i = 50; i > 0; --i) v.emplace_back(RtString("item") + i);
  std::set<char*> buffers;
  for (auto& s : v) buffers.insert(s.data);
  SortStringRange(&v[0], &v[49], nullptr);
  std::set<char*> after;
  for (auto& s : v) after.insert(s.data);
  // The same set of data pointers before and after shows the sort moved records, not text.
  EXPECT_EQ(buffers, after);
  EXPECT_TRUE(std::is_sorted(v.begin(), v.end(), [](const RtString& a, const RtString& b) {
    return std::strcmp(a.data, b.data) < 0;
  }));
}

namespace {
double AlwaysLess(const RtString&, const RtString&) { return -1; }
double AlwaysMore(const RtString&, const RtString&) { return 1; }
double NotANumber(const RtString&, const RtString&) { return NAN; }
double Huge(const RtString&, const RtString&) { return 1e300; }
std::mt19937 g_noise(9);
// Returns -1, 0 or 1 at random, so the same pair can compare differently on each call.
double Noise(const RtString&, const RtString&) { return double(int(g_noise() % 3) - 1); }
double Fraction(const RtString& a, const RtString& b) { return NoCase(a, b) * 0.5; }  // cut to 0
}  // namespace

// Only the multiset of texts is checked: no order is required of these comparisons.
TEST(SortStringRange, StaysInsideTheRangeWhateverTheComparison) {
  // Exactly sized blocks: an index past either end is caught by the address checker.
  for (StringCompareFn cmp : {AlwaysLess, AlwaysMore, NotANumber, Huge, Noise, Fraction}) {
    for (int n : {1, 2, 3, 7, 64}) {
      RtArray<RtString> a;
      // i * 7 % 5 gives duplicates; for n = 7 the values are 0, 2, 4, 1, 3, 0, 2.
      for (int i = 0; i < n; ++i) a.Push(RtString(i * 7 % 5));
      std::vector<RtString> v(static_cast<size_t>(n));
      for (int i = 0; i < n; ++i) v[size_t(i)] = a.At(i);
      std::multiset<std::string> before;
      for (auto& s : v) before.insert(s.str());
      SortStringRange(&v[0], &v[size_t(n) - 1], cmp);
      std::multiset<std::string> after;
      for (auto& s : v) after.insert(s.str());
      EXPECT_EQ(before, after);
    }
  }
}

namespace {
// Thread entry that sorts the whole vector in byte order, front to back inclusive.
void* SortSorted(void* arg) {
  auto* v = static_cast<std::vector<RtString>*>(arg);
  SortStringRange(&v->front(), &v->back(), nullptr);
  return nullptr;
}
}  // namespace

TEST(SortStringRange, LongSortedRangeWithoutDeepRecursion) {
  std::vector<RtString> v;
  char buf[16];
  // Zero padding makes byte order equal numeric order, so "00000" to "19999" is already sorted and
  // must come back unchanged.
  for (int i = 0; i < 20000; ++i) {
    std::snprintf(buf, sizeof buf, "%05d", i);
    v.emplace_back(buf);
  }
  // A recursion one level per element would overflow this stack many times over.
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // A 256 KiB stack for the sorting thread.
  pthread_attr_setstacksize(&attr, 256 * 1024);
  pthread_t t;
  ASSERT_EQ(pthread_create(&t, &attr, SortSorted, &v), 0);
  pthread_join(t, nullptr);
  pthread_attr_destroy(&attr);
  for (int i = 0; i < 20000; ++i) {
    std::snprintf(buf, sizeof buf, "%05d", i);
    ASSERT_STREQ(v[size_t(i)].data, buf);
  }
}
