/*
 * Tests RtString's operators: += and + with strings, LiteralView, C strings and numbers, relations
 * between texts, and relations between a text and a number. For those last relations the text is
 * parsed as the number's type. Compile-time checks make sure a char can be neither appended nor
 * joined, since it would go through as a number.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <type_traits>

#include "core/rt_string.h"
#include "tests/core/end_recorder.h"

using testcore::Str;

namespace {

// The partial specialization is picked only when RtString& += T compiles, so value is true exactly
// for the operand types the operator accepts; CanConcat does the same for a const RtString& + T.
template <typename T, typename = void>
struct CanAppend : std::false_type {};
template <typename T>
struct CanAppend<T, std::void_t<decltype(std::declval<RtString&>() += std::declval<T>())>>
    : std::true_type {};
template <typename T, typename = void>
struct CanConcat : std::false_type {};
template <typename T>
struct CanConcat<T, std::void_t<decltype(std::declval<const RtString&>() + std::declval<T>())>>
    : std::true_type {};
}  // namespace

static_assert(!CanAppend<char>::value, "appending a char would append its number");
static_assert(!CanConcat<char>::value, "joining a char would join its number");
static_assert(CanAppend<int>::value && CanAppend<const char*>::value, "");

// Appending an empty RtString, an empty LiteralView or a null pointer leaves the shared empty
// buffer with capacity 0.
TEST(StringOps, AppendsOfEmptyTextsAllocateNothing) {
  RtString s;
  s += RtString();
  s += LiteralView("");
  s += static_cast<const char*>(nullptr);
  EXPECT_EQ(s.capacity, 0u);
  RtString t("ab");
  t += t;
  EXPECT_EQ(Str(t), "abab");
}

TEST(StringOps, Concatenations) {
  RtString x("x");
  LiteralView lv("v");
  // Numbers join as the same text the number constructors make, a float widened to double first.
  EXPECT_EQ(Str(x + 0.1f), "x0.1000000015");
  EXPECT_EQ(Str(x + 0.1), "x0.1");
  EXPECT_EQ(Str(RtString("w") + 2.0), "w2");
  EXPECT_EQ(Str(7 + RtString("")), "7");
  EXPECT_EQ(Str(RtString("") + (-12)), "-12");
  EXPECT_EQ(Str(x + 5LL), "x5");
  EXPECT_EQ(Str(x + "y"), "xy");
  EXPECT_EQ(Str(x + lv), "xv");
  EXPECT_EQ(Str(lv + x), "vx");
  EXPECT_EQ(Str(lv + lv), "vv");
  EXPECT_EQ(Str(lv + 3), "v3");
  EXPECT_EQ(Str(lv + 1.5), "v1.5");
  EXPECT_EQ(Str(lv + 2.5f), "v2.5");
  EXPECT_EQ(Str(lv + 9LL), "v9");
  EXPECT_EQ(Str(1.5 + lv), "1.5v");
  EXPECT_EQ(Str(1.5f + x), "1.5x");
  EXPECT_EQ(Str(-3LL + lv), "-3v");
  EXPECT_EQ(Str(4 + lv), "4v");
  RtString z = RtString::FromBytes("a\0b", 3);
  EXPECT_EQ((z + x).length, 4u);  // zero bytes inside are kept
}

TEST(StringOps, TextRelations) {
  // Text relations compare bytes as unsigned, so "10" < "9", "Z" < "a" and 'a' < 0xE9, and a
  // prefix sorts before the longer text; every mix of RtString and LiteralView gives the same
  // answer.
  struct Case { const char* a; const char* b; int lt; int eq; } cases[] = {
      {"10", "9", 1, 0},
      {"Z", "a", 1, 0},
      {"a", "\xE9", 1, 0},  // bytes compare unsigned
      {"abc", "abc", 0, 1},
      {"", "", 0, 1},
      {"ab", "abc", 1, 0},
  };
  for (auto c : cases) {
    RtString a(c.a), b(c.b);
    LiteralView va(c.a), vb(c.b);
    EXPECT_EQ(a < b, c.lt) << c.a << " " << c.b;
    EXPECT_EQ(va < vb, c.lt);
    EXPECT_EQ(a < vb, c.lt);
    EXPECT_EQ(va < b, c.lt);
    EXPECT_EQ(a >= b, !c.lt);
    EXPECT_EQ(a != b, !c.eq);
    EXPECT_EQ(va == b, c.eq);
    EXPECT_EQ(a == vb, c.eq);
    EXPECT_EQ(a == c.b, c.eq);
    EXPECT_EQ(b > a, c.lt);
    EXPECT_EQ(b <= a, !c.lt);
  }
  // Equal up to a zero byte, different after it.
  RtString p = RtString::FromBytes("ab\0x", 4), q = RtString::FromBytes("ab\0y", 4);
  EXPECT_FALSE(p == q);
  EXPECT_FALSE(p != q);
}

TEST(StringOps, NumberRelations) {
  RtString t42("42abc"), tabc("abc"), t7(" 7"), t1e3("1e3"), t10("10");
  // The text is parsed with the number's type: as an int "1e3" reads as 1, as a double as 1000, so
  // t1e3 equals 1 but not 1000. Leading spaces are skipped and trailing bytes ignored, so "42abc"
  // equals 42 and "abc" equals 0.
  EXPECT_TRUE(t42 == 42);
  EXPECT_TRUE(tabc == 0);
  EXPECT_TRUE(t7 == 7);
  EXPECT_TRUE(t1e3 == 1000.0);
  EXPECT_FALSE(t1e3 == 1000);
  EXPECT_TRUE(t1e3 == 1);
  // Against the number 9, "10" is read as 10 and is not less, while against the text "9" it is
  // less.
  EXPECT_FALSE(t10 < 9);
  EXPECT_FALSE(t10 < 9.0);
  EXPECT_TRUE(t10 < RtString("9"));
  EXPECT_TRUE(9 < t10);
  EXPECT_TRUE(9.5f < t10);
  // A long long operand uses the 64-bit parse, so values past 32 bits compare in full.
  EXPECT_TRUE(RtString("4294967296") == 4294967296LL);
  EXPECT_TRUE(RtString("4294967296") > 0LL);
  EXPECT_TRUE(RtString("3000000000") == 3000000000LL);
  EXPECT_TRUE(LiteralView("12") >= 12);
  EXPECT_TRUE(12.0 <= LiteralView("12"));
  EXPECT_TRUE(RtString("0.1") == 0.1f ? false : true);  // float widened: 0.1f != 0.1
  EXPECT_TRUE(RtString("0.5") == 0.5f);
}

TEST(StringOps, NanComparesOnlyUnequal) {
  RtString t("5");
  LiteralView v("5");
  double nan = NAN;
  float fnan = NAN;
  // With NaN every relation is false except !=, as with plain doubles, and CompareAsNumber gives
  // 0.
  EXPECT_TRUE(t != nan);
  EXPECT_FALSE(t == nan);
  EXPECT_FALSE(t < nan);
  EXPECT_FALSE(t <= nan);
  EXPECT_FALSE(t > nan);
  EXPECT_FALSE(t >= nan);
  EXPECT_TRUE(nan != v);
  EXPECT_FALSE(nan == v);
  EXPECT_FALSE(fnan < t);
  EXPECT_TRUE(fnan != t);
  EXPECT_EQ(CompareAsNumber(t, nan), 0);
}

TEST(StringOps, CompareAsNumber) {
  // CompareAsNumber gives -1, 0 or 1 for less, equal or greater, text that is no number counting
  // as 0.
  EXPECT_EQ(CompareAsNumber(RtString("abc"), 0), 0);
  EXPECT_EQ(CompareAsNumber(RtString("5"), 7), -1);
  EXPECT_EQ(CompareAsNumber(RtString("9"), 7), 1);
  EXPECT_EQ(CompareAsNumber(RtString("5.5"), 5.25), 1);
  EXPECT_EQ(CompareAsNumber(RtString("5.5"), 5.5), 0);
}
