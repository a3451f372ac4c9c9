/*
 * Tests RtArray, the runtime array with up to four sizes. The tests cover capacity rounding chosen
 * per element type through ArrayTraits, Allocate (which refreshes the elements in use),
 * AllocateExact, ResizeKeep (which keeps existing elements), Push, RemoveAt, ApplyPair, and deep
 * copies. A checked access that fails prints "bounds:" and "access:" lines to stderr, ends fatally
 * through EndRecorder's record, and hands back a spare element. A failed sizing also ends fatally,
 * and the tests check that the array is left as it was. The E2e test checks the same failures in a
 * real child process.
 */
#include "core/rt_array.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "tests/core/end_recorder.h"
#include "tests/support/child_process.h"

using testcore::EndRecorder;
using testcore::Str;
using testcore::g_ends;

namespace {
// Stand-ins for the record types of the widget library and the speed test.
struct Entry {  // a string and an int, step 64
  RtString id;
  int32_t index = 0;
};
struct Body {  // sixteen doubles, step 8
  double v[16];
};
// Its member defaults are what every freshly sized element must show, as the Allocate and
// ResizeKeep tests check.
struct Widget {  // fresh state comes from its constructor, step 8
  RtString id;
  double minval = 0.0, maxval = 1.0, step = 0.01;
  int32_t align = -1;
  int32_t x = 0;
};
// Its members own storage, so copying a Dialog must also copy the nested arrays and texts.
struct Dialog {  // strings, an own widget and arrays, deep copies, step 8
  RtString focus;
  Widget own;
  RtArray<Widget> widgets;
  RtArray<Entry> order;
  int32_t moveable = 0;
};
}  // namespace

// These give the three records a capacity step of 8 (Body: 7 gives 8, 64 gives 72); Entry has no
// specialization here, and the capacity test expects it to step by 64 like strings.
template <> struct ArrayTraits<Body> : RecordArrayTraits<8> {};
template <> struct ArrayTraits<Widget> : RecordArrayTraits<8> {};
template <> struct ArrayTraits<Dialog> : RecordArrayTraits<8> {};

namespace {
// TearDown passes -1 to lift any storage limit a test set, so the limit cannot leak into later
// tests.
class ArrayTest : public EndRecorder {
 protected:
  void TearDown() override {
    SetArrayStorageLimit(-1);
    EndRecorder::TearDown();
  }
};

// Sizes a fresh array and returns its capacity, checking along the way that storage exists exactly
// when the capacity is above zero.
template <typename T>
int32_t CapacityFor(int32_t a, int32_t b = 0) {
  RtArray<T> arr;
  arr.Allocate(a, b, 0, 0);
  EXPECT_EQ(arr.data != nullptr, arr.capacity > 0);
  return arr.capacity;
}

// Packs sizes, strides, total and ndims into one string, so one comparison checks the whole
// header.
std::string Header(const RtArray<double>& a) {
  return std::to_string(a.dim1) + "," + std::to_string(a.dim2) + "," + std::to_string(a.dim3) +
         "," + std::to_string(a.dim4) + " s" + std::to_string(a.stride2) + "," +
         std::to_string(a.stride3) + "," + std::to_string(a.stride4) + " t" +
         std::to_string(a.total) + " n" + std::to_string(a.ndims);
}

std::string Repeat(const std::string& s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}
}  // namespace

// Capacity is the next multiple of the step strictly above the total: with step 8, 7 gives 8, 8
// gives 16, and 3x4 (12) gives 16. Doubles and ints get 8 even for zero or negative sizes, while
// bytes, strings and records give 0 for zero.
TEST_F(ArrayTest, CapacityRulesPerElementType) {
  struct Case { const char* type; int32_t n, got, want; } cases[] = {
      {"double", 0, CapacityFor<double>(0), 8},      {"double", 7, CapacityFor<double>(7), 8},
      {"double", 8, CapacityFor<double>(8), 16},     {"double", 10, CapacityFor<double>(10), 16},
      {"double", -3, CapacityFor<double>(-3), 8},    {"int", 0, CapacityFor<int32_t>(0), 8},
      {"int", 15, CapacityFor<int32_t>(15), 16},     {"byte", 0, CapacityFor<uint8_t>(0), 0},
      {"byte", 63, CapacityFor<uint8_t>(63), 64},    {"byte", 64, CapacityFor<uint8_t>(64), 128},
      {"string", 0, CapacityFor<RtString>(0), 0},    {"string", 1, CapacityFor<RtString>(1), 64},
      {"string", 63, CapacityFor<RtString>(63), 64}, {"string", 64, CapacityFor<RtString>(64), 128},
      {"entry", 64, CapacityFor<Entry>(64), 128},    {"body", 0, CapacityFor<Body>(0), 0},
      {"body", 7, CapacityFor<Body>(7), 8},          {"body", 64, CapacityFor<Body>(64), 72},
      {"widget", 8, CapacityFor<Widget>(8), 16},     {"dialog", 1, CapacityFor<Dialog>(1), 8},
      {"double 3x4", 12, CapacityFor<double>(3, 4), 16},
  };
  for (auto c : cases) EXPECT_EQ(c.got, c.want) << c.type << " " << c.n;
}

TEST_F(ArrayTest, SizingReusesStorageAndRefreshesElements) {
  RtArray<double> a;
  a.Allocate(0, 0, 0, 0);
  EXPECT_EQ(a.capacity, 8);
  EXPECT_NE(a.data, nullptr);
  EXPECT_EQ(Header(a), "0,0,0,0 s0,0,0 t0 n0");

  a.Allocate(10, 0, 0, 0);
  EXPECT_EQ(a.capacity, 16);
  for (int i = 0; i < 16; ++i) a.data[i] = i + 1;
  double* block = a.data;
  // 16 elements still fit in the 16 slots, so the block is reused, but every element in use is
  // reset to zero.
  a.Allocate(16, 0, 0, 0);
  EXPECT_EQ(a.data, block);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(a.data[i], 0) << i;
  // 17 does not fit, so a new block gets the next multiple of 8 above 17, which is 24.
  a.Allocate(17, 0, 0, 0);
  EXPECT_EQ(a.capacity, 24);

  a.Allocate(5, 0, 0, 0);
  a.data[5] = 99;  // beyond the elements in use: not touched by a smaller sizing
  a.Allocate(4, 0, 0, 0);
  EXPECT_EQ(a.capacity, 24);
  EXPECT_EQ(a.data[5], 99);
  // A negative size drops the old block and gives a fresh one of the minimum 8 with no elements.
  a.Allocate(-1, 0, 0, 0);  // always a fresh block
  EXPECT_EQ(a.capacity, 8);
  EXPECT_EQ(a.dim1, 0);

  RtArray<int32_t> exact;
  // AllocateExact uses the size itself as the capacity, keeps a block that is large enough, and
  // frees the storage for zero.
  exact.AllocateExact(10, 0, 0, 0);
  EXPECT_EQ(exact.capacity, 10);
  exact.AllocateExact(2, 3, 0, 0);
  EXPECT_EQ(exact.capacity, 10);  // big enough: kept
  EXPECT_EQ(exact.total, 6);
  exact.AllocateExact(0, 0, 0, 0);
  EXPECT_EQ(exact.capacity, 0);
  EXPECT_EQ(exact.data, nullptr);

  RtArray<Widget> w;
  w.Allocate(3, 0, 0, 0);
  w.At(1).id = "slider";
  w.At(1).maxval = 7;
  w.At(1).align = 2;
  // Sizing again rebuilds each element in use from the Widget constructor, so the earlier changes
  // are gone.
  w.Allocate(3, 0, 0, 0);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Str(w.At(i).id), "");
    EXPECT_EQ(w.At(i).maxval, 1.0);
    EXPECT_EQ(w.At(i).step, 0.01);
    EXPECT_EQ(w.At(i).align, -1);
  }
  EXPECT_EQ(g_errorState.code, 0);
}

// Each stride is the product of the sizes before it: (2,3,4,5) gives strides 2, 6 and 24, total
// 120, and At(1,2,3,4) = 1 + 2*2 + 3*6 + 4*24 = 119. A zero size counts as 1 in the total, but the
// strides use the raw product.
TEST_F(ArrayTest, HeaderAndStrides) {
  RtArray<double> a;
  a.Allocate(3, 4, 0, 0);
  EXPECT_EQ(Header(a), "3,4,0,0 s3,12,0 t12 n2");
  EXPECT_EQ(&a.At(2, 3, 0, 0), a.data + 11);
  a.Allocate(2, 3, 4, 5);
  EXPECT_EQ(Header(a), "2,3,4,5 s2,6,24 t120 n4");
  EXPECT_EQ(&a.At(1, 2, 3, 4), a.data + 1 + 4 + 18 + 96);
  a.Allocate(3, 0, 2, 0);
  EXPECT_EQ(Header(a), "3,0,2,0 s3,0,0 t6 n3");
  a.Allocate(3, -2, 0, 0);  // a negative size is kept and counts as 1
  EXPECT_EQ(Header(a), "3,-2,0,0 s3,-6,0 t3 n2");
  EXPECT_EQ(a.Extent(1), -2);
  EXPECT_EQ(a.Extent(4), 0);
  EXPECT_EQ(a.Extent(-1), 0);
  EXPECT_EQ(&a.At(2), a.data + 2);  // the one-index form checks the first size only
  EXPECT_EQ(g_ends, 0);
  a.At(0, 0, 0, 0);  // the second size is negative: every four-index access fails
  ExpectFatal(9);
}

// A negative index counts from the end: with 5 elements, -1 is element 4, -5 is element 0, and -6
// fails.
TEST_F(ArrayTest, AccessRulesAndReports) {
  RtArray<double> a;
  a.Allocate(5, 0, 0, 0);
  for (int i = 0; i < 5; ++i) a.At(i) = i * 10;
  EXPECT_EQ(a.At(-1), 40);
  EXPECT_EQ(a.At(-5), 0);
  EXPECT_EQ(a.At(-1, 0, 0, 0), 40);
  EXPECT_EQ(g_ends, 0);

  // A failed four-index access prints its report three times; the access value shows the index
  // after a negative one has been shifted by the size, so -6 shows as -1.
  struct Case { int32_t a, b, c, d; const char* access; } bad[] = {
      {-6, 0, 0, 0, "[  -1]"}, {5, 0, 0, 0, "[   5]"}, {0, -1, 0, 0, "[   0]"},
      {1, 1, 0, 0, "[   1]"},  // an unused size takes any index whose position is in use
      {0, 0, 0, -1, "[   0]"},
  };
  for (auto c : bad) {
    testing::internal::CaptureStderr();
    double& r = a.At(c.a, c.b, c.c, c.d);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, Repeat(std::string("bounds: [   5]\naccess: ") + c.access + "\n", 3)) << c.a << "," << c.b;
    ExpectFatal(9);
    // The returned reference is the spare element, so the write changes no element in use, as the
    // loop after this one checks.
    r = 123;  // the spare element takes the write harmlessly
  }
  for (int i = 0; i < 5; ++i) EXPECT_EQ(a.data[i], i * 10);
  EXPECT_EQ(a.At(7), 0);  // the spare element reads as fresh
  ExpectFatal(9);

  // One report for the one-index form, through the debugger too when one is attached.
  RtArray<RtString> s;
  s.Allocate(5, 0, 0, 0);
  // With a debugger attached, the same report also goes to the debugger with each line prefixed
  // "TX", and the line set here is recorded.
  plat::ForceDebugger(1);
  SetCurrentLine(3, 77);
  testing::internal::CaptureStderr();
  s.At(5) = "lost";
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "bounds: [   5]\naccess: [   5]\n");
  EXPECT_EQ(testcore::g_debugOut, "TXbounds: [   5]\nTXaccess: [   5]\n");
  EXPECT_EQ(g_errorState.line, 77);
  ExpectFatal(9);

  // An empty array, and sizes wider than the field.
  RtArray<double> none;
  // An array that was sized empty and one that was never sized both fail on any access; numbers
  // wider than the four-character field print in full, and -123457 + 123456 shows as -1.
  none.Allocate(0, 0, 0, 0);
  testing::internal::CaptureStderr();
  none.At(0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "bounds: [   0]\naccess: [   0]\n");
  ExpectFatal(9);
  RtArray<RtString> never;
  never.At(0);
  ExpectFatal(9);
  RtArray<uint8_t> wide;
  wide.Allocate(123456, 0, 0, 0);
  testing::internal::CaptureStderr();
  wide.At(-123457);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "bounds: [123456]\naccess: [  -1]\n");
  ExpectFatal(9);
}

// For byte arrays the report lists every size in use and every index given, not only the first.
TEST_F(ArrayTest, ByteArraysReportEveryUsedSize) {
  RtArray<uint8_t> b;
  b.Allocate(4, 2, 0, 0);
  testing::internal::CaptureStderr();
  b.At(1, 2, 0, 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), Repeat("bounds: [   4][   2]\naccess: [   1][   2]\n", 3));
  ExpectFatal(9);
  b.Allocate(2, 3, 4, 0);
  testing::internal::CaptureStderr();
  b.At(0, 0, 4, 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "bounds: [   2][   3][   4]\naccess: [   0][   0][   0]\n"
            "bounds: [   2][   3][   4]\naccess: [   0][   0][   4]\n"
            "bounds: [   2][   3][   4]\naccess: [   0][   0][   4]\n");
  ExpectFatal(9);
}

TEST_F(ArrayTest, StorageFailuresAreError7AndLeaveTheArrayAlone) {
  RtArray<double> a;
  a.Allocate(4, 0, 0, 0);
  a.At(2) = 5;
  double* block = a.data;
  // Each case needs more elements than an int32 can hold, for example 65536 * 65536 = 2^32, or its
  // capacity would round past INT_MAX.
  struct Case { int32_t a, b, c, d; } huge[] = {
      {65536, 65536, 0, 0}, {INT_MAX, 2, 0, 0}, {2, 2, INT_MAX, 2}, {INT_MAX, 0, 0, 0},
  };
  for (auto c : huge) {
    EXPECT_FALSE(a.Allocate(c.a, c.b, c.c, c.d));
    ExpectFatal(7);
    EXPECT_FALSE(a.ResizeKeep(c.a, c.b, c.c, c.d));
    ExpectFatal(7);
    EXPECT_EQ(a.data, block);
    EXPECT_EQ(a.dim1, 4);
    EXPECT_EQ(a.At(2), 5);
  }
  // The limit is in bytes: 90 doubles need a capacity of 96, which fits in 100, while 100 need
  // 104, which does not, so dim1 stays 90.
  SetArrayStorageLimit(100 * sizeof(double));
  EXPECT_TRUE(a.Allocate(90, 0, 0, 0));
  EXPECT_FALSE(a.Allocate(100, 0, 0, 0));  // 104 elements
  ExpectFatal(7);
  EXPECT_EQ(a.dim1, 90);
  SetArrayStorageLimit(-1);
  RtArray<RtString> s;
  s.Allocate(2, 0, 0, 0);
  s.At(0) = "kept";
  SetArrayStorageLimit(0);
  // Allocate(2) already gave capacity 64, so growing to 63 elements needs no new storage; the 64th
  // needs a block of 128, which the limit of 0 refuses, and the test checks that the elements
  // stay.
  for (int i = 0; i < 61; ++i) s.Push("y");  // in place: no storage needed
  EXPECT_EQ(s.dim1, 63);
  EXPECT_EQ(g_ends, 0);
  s.Push("z");
  ExpectFatal(7);
  EXPECT_EQ(s.dim1, 63);
  EXPECT_EQ(Str(s.At(0)), "kept");
  EXPECT_EQ(Str(s.At(62)), "y");
}

// ResizeKeep keeps each double at its index pair even though the stride changes from 3 to 4; new
// positions read 0.
TEST_F(ArrayTest, ResizeKeep) {
  RtArray<double> a;
  a.Allocate(3, 2, 0, 0);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 2; ++j) a.At(i, j, 0, 0) = 10 * i + j + 1;
  a.ResizeKeep(4, 3, 0, 0);
  EXPECT_EQ(Header(a), "4,3,0,0 s4,12,0 t12 n2");
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_EQ(a.At(i, j, 0, 0), (i < 3 && j < 2) ? 10 * i + j + 1 : 0) << i << "," << j;
  a.ResizeKeep(2, 0, 0, 0);  // losing the second size keeps column 0
  EXPECT_EQ(a.At(0), 1);
  EXPECT_EQ(a.At(1), 11);
  a.ResizeKeep(2, 2, 0, 0);  // gaining one keeps the elements in column 0
  EXPECT_EQ(a.At(1, 0, 0, 0), 11);
  EXPECT_EQ(a.At(1, 1, 0, 0), 0);

  RtArray<RtString> s;
  s.Allocate(3, 2, 0, 0);
  for (int p = 0; p < 6; ++p) s.data[p] = RtString(p);
  s.ResizeKeep(4, 3, 0, 0);
  for (int p = 0; p < 12; ++p) EXPECT_EQ(Str(s.data[p]), p < 3 ? std::to_string(p) : "") << p;

  RtArray<Widget> w;
  w.Allocate(1, 0, 0, 0);
  w.At(0).x = 5;
  // Elements added by growing are built by the Widget constructor, while element 0 keeps its
  // value.
  w.ResizeKeep(3, 0, 0, 0);
  EXPECT_EQ(w.At(0).x, 5);
  EXPECT_EQ(w.At(2).maxval, 1.0);
  EXPECT_EQ(w.At(2).align, -1);

  // Emptying keeps the storage, and a later sizing that fits reuses it.
  s.Allocate(10, 0, 0, 0);
  RtString* block = s.data;
  // Emptying zeroes the whole header but keeps the 64-slot block, and the later Allocate(3) fits
  // into it.
  s.ResizeKeep(0, 0, 0, 0);
  EXPECT_EQ(s.data, block);
  EXPECT_EQ(s.capacity, 64);
  EXPECT_EQ(s.dim1 + s.dim2 + s.total + s.ndims + s.stride2, 0);
  s.Allocate(3, 0, 0, 0);
  EXPECT_EQ(s.data, block);
  EXPECT_EQ(g_ends, 0);
}

TEST_F(ArrayTest, AssignCopiesAndFillFrom) {
  RtArray<RtString> a;
  const RtString values[] = {"one", "two", "three"};
  a.FillFrom(3, values);
  EXPECT_EQ(a.dim1, 3);
  EXPECT_EQ(Str(a.At(2)), "three");
  // Assigning to itself must keep the values; the copy constructor gives texts that are separate
  // from the source.
  a = a;
  EXPECT_EQ(Str(a.At(0)), "one");
  RtArray<RtString> b(a);
  b.At(0) = "changed";
  EXPECT_EQ(Str(a.At(0)), "one");
  EXPECT_NE(a.At(1).data, b.At(1).data);  // texts are never shared
  RtArray<RtString> c;
  c.Assign(b);
  EXPECT_EQ(Str(c.At(0)), "changed");
  EXPECT_EQ(c.dim1, 3);
  // The source overlaps the array's own storage, so the test checks that elements 1 and 2 still
  // arrive as the new elements 0 and 1.
  a.FillFrom(2, a.data + 1);  // from its own storage
  EXPECT_EQ(a.dim1, 2);
  EXPECT_EQ(Str(a.At(0)), "two");
  EXPECT_EQ(Str(a.At(1)), "three");

  RtArray<double> d;
  const double nums[] = {1.5, -2, 3};
  d.FillFrom(3, nums);
  RtArray<double> e;
  e.Allocate(2, 2, 0, 0);
  e.At(1, 1, 0, 0) = 9;
  // Assign takes over the source's shape as well, here 2x2 with its strides.
  d.Assign(e);
  EXPECT_EQ(Header(d), "2,2,0,0 s2,4,0 t4 n2");
  EXPECT_EQ(d.At(1, 1, 0, 0), 9);
  d.FillFrom(0, nums);
  EXPECT_EQ(d.dim1, 0);

  // A record with arrays inside copies deeply.
  Dialog one;
  one.focus = "ok";
  one.widgets.Allocate(2, 0, 0, 0);
  one.widgets.At(1).id = "w1";
  one.order.Push(Entry{"w1", 1});
  Dialog two;
  // Changing one after the copy leaves two alone, so the nested arrays and texts were copied, not
  // shared.
  two = one;
  one.widgets.At(1).id = "other";
  EXPECT_EQ(Str(two.widgets.At(1).id), "w1");
  EXPECT_EQ(Str(two.order.At(0).id), "w1");
  EXPECT_EQ(two.order.At(0).index, 1);
  EXPECT_EQ(g_ends, 0);
}

TEST_F(ArrayTest, PushCapacityPath) {
  RtArray<RtString> s;
  // The first push into an empty string array allocates 64 slots; the 64th element then needs 128,
  // and the test checks that all earlier elements move over.
  s.Push("first");
  EXPECT_EQ(s.capacity, 64);
  EXPECT_EQ(s.dim1, 1);
  EXPECT_EQ(s.total, 1);
  for (int i = 1; i < 63; ++i) s.Push(RtString(i));
  EXPECT_EQ(s.capacity, 64);
  EXPECT_EQ(s.dim1, 63);
  RtString* block = s.data;
  s.Push("64th");
  EXPECT_EQ(s.capacity, 128);
  EXPECT_NE(s.data, block);
  EXPECT_EQ(Str(s.At(0)), "first");
  for (int i = 1; i < 63; ++i) EXPECT_EQ(Str(s.At(i)), std::to_string(i));
  EXPECT_EQ(Str(s.At(63)), "64th");

  RtArray<Body> bodies;
  for (int i = 0; i < 7; ++i) bodies.Push(Body{{double(i)}});
  EXPECT_EQ(bodies.capacity, 8);
  bodies.Push(Body{{7.0}});
  EXPECT_EQ(bodies.capacity, 16);
  EXPECT_EQ(bodies.At(7).v[0], 7);
  EXPECT_EQ(bodies.At(3).v[0], 3);

  // An emptied array appends into the storage it kept.
  block = s.data;
  s.ResizeKeep(0, 0, 0, 0);
  s.Push("again");
  EXPECT_EQ(s.data, block);
  EXPECT_EQ(s.dim1, 1);
  EXPECT_EQ(Str(s.At(-1)), "again");

  // After an Allocate the strides stay as they were: appending only counts.
  RtArray<Entry> e;
  // Push raises dim1 and total only; stride2 keeps the 2 set by the Allocate.
  e.Allocate(2, 0, 0, 0);
  e.Push(Entry{"c", 3});
  EXPECT_EQ(e.dim1, 3);
  EXPECT_EQ(e.total, 3);
  EXPECT_EQ(e.stride2, 2);
  EXPECT_EQ(g_ends, 0);
}

namespace {
// Counts the copies of its value.
struct Tally {
  // Counts copy constructions and copy assignments; the defaulted moves are not counted.
  static inline int copies = 0;
  int v = 0;
  Tally() = default;
  Tally(const Tally& o) : v(o.v) { ++copies; }
  Tally(Tally&&) noexcept = default;
  Tally& operator=(const Tally& o) {
    v = o.v;
    ++copies;
    return *this;
  }
  Tally& operator=(Tally&&) noexcept = default;
};
}  // namespace

// A new storage takes the elements over by moving them: 5,000 appends copy 5,000 values.
TEST_F(ArrayTest, GrowingMovesTheElements) {
  Tally::copies = 0;
  RtArray<Tally> a;
  Tally t;
  for (int i = 0; i < 5000; ++i) {
    t.v = i;
    a.Push(t);
  }
  EXPECT_EQ(Tally::copies, 5000);
  for (int i = 0; i < 5000; ++i) ASSERT_EQ(a.At(i).v, i);
  // Growing to 9000 copies nothing more: the old values move and the new elements read 0.
  EXPECT_TRUE(a.ResizeKeep(9000, 0, 0, 0));
  EXPECT_EQ(Tally::copies, 5000);
  EXPECT_EQ(a.At(4999).v, 4999);
  EXPECT_EQ(a.At(8999).v, 0);
}

TEST_F(ArrayTest, PushOfAnElementOfTheSameArray) {
  RtArray<RtString> s;
  for (int i = 0; i < 63; ++i) s.Push(RtString("value ") + i);
  // The argument refers into the storage that this push replaces, because the 64th element needs a
  // new block; the value must still arrive.
  s.Push(s.At(5));  // the storage moves during this append
  EXPECT_EQ(Str(s.At(63)), "value 5");
  s.Push(s.At(-1));  // and in place
  EXPECT_EQ(Str(s.At(64)), "value 5");

  RtArray<Dialog> dialogs;
  Dialog d;
  d.focus = "top";
  d.widgets.Allocate(3, 0, 0, 0);
  d.widgets.At(2).id = "deep";
  for (int i = 0; i < 7; ++i) dialogs.Push(d);
  // The eighth push grows the block from 8 to 16 while its argument is element 0 of the old block,
  // so the nested widgets must survive the move.
  dialogs.Push(dialogs.At(0));
  EXPECT_EQ(dialogs.capacity, 16);
  EXPECT_EQ(Str(dialogs.At(7).focus), "top");
  EXPECT_EQ(Str(dialogs.At(7).widgets.At(2).id), "deep");
  EXPECT_EQ(g_ends, 0);
}

TEST_F(ArrayTest, PushOnATwoDimensionalArrayIsError8) {
  RtArray<RtString> s;
  s.Allocate(3, 2, 0, 0);
  SetCurrentLine(0, 12);
  // Push works only on arrays with one size; here it ends fatally at the recorded line and leaves
  // the sizes and total as they were.
  s.Push("x");
  ExpectFatal(8);
  EXPECT_EQ(g_errorState.line, 12);
  EXPECT_EQ(s.dim1, 3);
  EXPECT_EQ(s.total, 6);
}

TEST_F(ArrayTest, RemoveAt) {
  RtArray<RtString> s;
  const RtString abc[] = {"a", "b", "c"};
  s.FillFrom(3, abc);
  s.RemoveAt(0);
  EXPECT_EQ(s.dim1, 2);
  EXPECT_EQ(s.total, 2);
  EXPECT_EQ(Str(s.At(0)), "b");
  EXPECT_EQ(Str(s.At(1)), "c");
  EXPECT_EQ(Str(s.data[2]), "c");  // the old last slot keeps what moved down from it
  s.FillFrom(3, abc);
  // -1 removes the last element, "c", leaving "a" and "b".
  s.RemoveAt(-1);
  EXPECT_EQ(s.dim1, 2);
  EXPECT_EQ(Str(s.At(1)), "b");
  EXPECT_EQ(g_ends, 0);

  s.FillFrom(3, abc);
  // Out-of-range positions are reported like a failed access: -4 with 3 elements shows as -1, and
  // the array stays unchanged.
  struct Case { int32_t i; const char* err; } bad[] = {
      {3, "bounds: [   3]\naccess: [   3]\n"}, {-4, "bounds: [   3]\naccess: [  -1]\n"},
  };
  for (auto c : bad) {
    testing::internal::CaptureStderr();
    s.RemoveAt(c.i);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
    ExpectFatal(9);
    EXPECT_EQ(s.dim1, 3);
    EXPECT_EQ(Str(s.At(2)), "c");
  }
  RtArray<RtString> none;
  none.RemoveAt(0);
  ExpectFatal(9);

  // With a second size the moves go through the checked pair step, positions up to dim1 only.
  RtArray<Dialog> grid;
  grid.Allocate(3, 2, 0, 0);
  for (int p = 0; p < 6; ++p) grid.data[p].focus = RtString(p);
  // Only positions up to dim1 move down: "012345" becomes "12" in positions 0 and 1, position 2
  // keeps its "2", and "345" stays, giving "122345".
  grid.RemoveAt(0);
  EXPECT_EQ(grid.dim1, 2);
  EXPECT_EQ(grid.total, 5);
  std::string order;
  for (int p = 0; p < 6; ++p) order += Str(grid.data[p].focus);
  EXPECT_EQ(order, "122345");
  EXPECT_EQ(g_ends, 0);
}

TEST_F(ArrayTest, ApplyPairChecksBothPositions) {
  RtArray<RtString> s;
  const RtString ab[] = {"a", "b"};
  s.FillFrom(2, ab);
  // A negative position counts from the end, so this assigns element 1, "b", to element 0.
  s.ApplyPair(0, -1, RtArray<RtString>::AssignElement);
  EXPECT_EQ(Str(s.At(0)), "b");
  int calls = 0;
  auto count = [&calls](RtString*, RtString*) { ++calls; };
  testing::internal::CaptureStderr();
  // The second position is checked first, so 5 is reported; -3 with 2 elements shows as -1, and
  // the callback never runs on a failure.
  s.ApplyPair(9, 5, count);  // b is tested first
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "bounds: [   2]\naccess: [   5]\n");
  ExpectFatal(9);
  testing::internal::CaptureStderr();
  s.ApplyPair(-3, 1, count);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "bounds: [   2]\naccess: [  -1]\n");
  ExpectFatal(9);
  EXPECT_EQ(calls, 0);
}

// In a real process a failed access ends the program with exit code 1, and the child prints only
// "exit" to stdout. With the debugger argument, the TX-prefixed lines come ahead of the plain
// report on stderr.
TEST(E2eArrays, FailedAccessEndsTheProcessWithCode1) {
  struct Case { const char* mode; const char* extra; std::string err; } cases[] = {
      {"bounds", "", "bounds: [   5]\naccess: [   7]\n"},
      {"bounds4", "", Repeat("bounds: [   5]\naccess: [   7]\n", 3)},
      {"bounds", "debugger", "TXbounds: [   5]\nTXaccess: [   7]\nbounds: [   5]\naccess: [   7]\n"},
  };
  for (auto& c : cases) {
    std::vector<std::string> args{c.mode};
    if (*c.extra) args.push_back(c.extra);
    auto r = testsupport::RunChild(CORE_CHILD, args);
    EXPECT_EQ(r.exitCode, 1) << c.mode;
    EXPECT_EQ(r.out, "exit\n") << c.mode;
    EXPECT_EQ(r.err, c.err) << c.mode << " " << c.extra;
  }
}
