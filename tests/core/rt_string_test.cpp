/*
 * Tests RtString, a byte string with a length, a capacity and one shared zero-length buffer that
 * stands for every unallocated string. The tests cover the capacity steps of Reserve and Append,
 * when assignment keeps or drops a buffer, and sources inside the string's own buffer surviving
 * reallocation. They also cover number-to-text and text-to-number conversions, and narrowing and
 * widening against wide text. Str from the end recorder helper turns a result into a std::string
 * so it can be compared.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "core/rt_string.h"
#include "tests/core/end_recorder.h"

using testcore::Str;

// Default, empty, null, released and copied-from-empty strings all point at SharedEmpty with
// capacity and length zero, so a capacity of zero marks the shared buffer, and Release on it
// leaves it in place.
TEST(RtStringMemory, EmptyStringsShareOneBuffer) {
  RtString a;
  RtString b("");
  RtString c(static_cast<const char*>(nullptr));
  RtString d("x");
  d.Release();
  RtString e(a);
  for (const RtString* s : {&a, &b, &c, &d, &e}) {
    EXPECT_EQ(s->data, RtString::SharedEmpty());
    EXPECT_EQ(s->capacity, 0u);
    EXPECT_EQ(s->length, 0u);
  }
  a.Release();  // frees nothing
  EXPECT_EQ(a.data, RtString::SharedEmpty());
  EXPECT_EQ(RtString::SharedEmpty()[0], 0);
}

TEST(RtStringMemory, ReserveSteps) {
  // Capacity is the next multiple of 16 strictly above n + 1, and 0 for n = 0: n = 15 needs 16
  // bytes with the terminator yet gets 32, and n = 31 gets 48.
  struct Case { uint32_t n; uint32_t cap; } cases[] = {
      {0, 0}, {1, 16}, {14, 16}, {15, 32}, {30, 32}, {31, 48}, {46, 48}, {47, 64}};
  for (auto c : cases) {
    RtString s;
    s.Reserve(c.n, false);
    EXPECT_EQ(s.capacity, c.cap) << c.n;
  }
}

// Growth adds 16 bytes per step rather than doubling: the 16th character needs room for 16 and
// gets 32, the 32nd gets 48, so 48 characters pass through four capacities.
TEST(RtStringMemory, AppendOneCharAtATimeGrowsLinearly) {
  RtString s;
  std::vector<uint32_t> caps;
  for (int i = 0; i < 48; ++i) {
    s.Append('x');
    if (caps.empty() || caps.back() != s.capacity) caps.push_back(s.capacity);
    if (i == 0) {
      EXPECT_EQ(s.capacity, 16u);
    } else if (i == 14) {
      EXPECT_EQ(s.capacity, 16u);  // 15 characters still fit
    } else if (i == 15) {
      EXPECT_EQ(s.capacity, 32u);  // the 16th reallocates
    } else if (i == 31) {
      EXPECT_EQ(s.capacity, 48u);  // the 32nd
    }
  }
  EXPECT_EQ(caps, (std::vector<uint32_t>{16, 32, 48, 64}));
  EXPECT_EQ(s.length, 48u);
}

TEST(RtStringMemory, AssignmentKeepsOrFreesBuffer) {
  RtString s("hello");
  uint32_t cap = s.capacity;
  char* buf = s.data;
  // Assigning an empty RtString keeps the old buffer and only writes the terminator at index 0,
  // while assigning the C string "" below drops the buffer for the shared empty one.
  s = RtString();
  EXPECT_EQ(s.capacity, cap);
  EXPECT_EQ(s.data, buf);
  EXPECT_EQ(s.length, 0u);
  EXPECT_EQ(s.data[0], 0);

  s = RtString("hello");
  s = "";
  EXPECT_EQ(s.capacity, 0u);
  EXPECT_EQ(s.data, RtString::SharedEmpty());

  // Self-assignment through a reference must leave the text as it was.
  RtString t("same");
  const RtString& alias = t;
  t = alias;
  EXPECT_EQ(Str(t), "same");

  RtString big("a much longer text than sixteen bytes");
  uint32_t bigCap = big.capacity;
  big = RtString("short");
  EXPECT_EQ(big.capacity, bigCap);  // large enough: kept
  EXPECT_EQ(Str(big), "short");
}

TEST(RtStringMemory, NumberConstructorsReserve) {
  // Integer construction reserves 32 bytes, and 64-bit integer, double and float construction 80,
  // even for the one-digit 5.
  EXPECT_EQ(RtString(5).capacity, 32u);
  EXPECT_EQ(RtString(5LL).capacity, 80u);
  EXPECT_EQ(RtString(5.0).capacity, 80u);
  EXPECT_EQ(RtString(5.0f).capacity, 80u);
}

TEST(RtStringOps, AppendSelfAndZeroBytes) {
  RtString s("ab");
  // Appending a string to itself doubles it, although the source is the very buffer being grown.
  s.Append(s);
  EXPECT_EQ(Str(s), "abab");

  RtString z("ab");
  // An appended zero byte counts in the length, so operator== sees three bytes against two and
  // differs, while CompareText stops at the zero byte like a C string compare and calls them
  // equal.
  z.Append('\0');
  EXPECT_EQ(z.length, 3u);
  EXPECT_FALSE(z == RtString("ab"));
  EXPECT_EQ(CompareText(z, "ab"), 0);
  EXPECT_TRUE(RtString() == RtString(""));
}

TEST(RtStringOps, AliasedSourcesAreCopiedFirst) {
  // Text inside the string's own buffer, where a reallocation would free it.
  RtString s("0123456789abcd");  // 16-byte buffer, full
  // 14 + 12 characters plus the terminator outgrow the 16-byte buffer, and the source points into
  // that old buffer at offset 2, so it has to be copied before the old buffer goes.
  s.Append(s.data + 2);
  EXPECT_EQ(Str(s), "0123456789abcd23456789abcd");

  RtString t("0123456789abcdefghij");
  // AssignExact sizes the buffer to length plus terminator, 10 + 1 = 11, with no rounding to 16;
  // the source starts inside the buffer being replaced.
  t.AssignExact(t.data + 10);
  EXPECT_EQ(Str(t), "abcdefghij");
  EXPECT_EQ(t.capacity, 11u);

  RtString u("0123456789");
  u = u.data + 4;
  EXPECT_EQ(Str(u), "456789");
}

TEST(RtStringOps, AssignExactAndTruncate) {
  RtString s;
  s.AssignExact("abc");
  EXPECT_EQ(s.capacity, 4u);
  s.AssignExact("");
  EXPECT_EQ(s.data, RtString::SharedEmpty());

  RtString t("hello");
  // Truncate ignores a negative count and a count at or past the length; only a shorter count
  // cuts, and cutting keeps the capacity.
  for (int n : {-1, 5, 10}) {
    t.Truncate(n);
    EXPECT_EQ(Str(t), "hello") << n;
  }
  uint32_t cap = t.capacity;
  t.Truncate(0);
  EXPECT_EQ(t.length, 0u);
  EXPECT_EQ(t.capacity, cap);
}

TEST(RtStringOps, UpdateLengthAtCapacityEdge) {
  RtString s;
  // GetBuffer(10) gives a 16-byte buffer the caller writes directly; UpdateLength then takes the
  // length from the first zero byte, 11 here.
  char* p = s.GetBuffer(10);
  ASSERT_EQ(s.capacity, 16u);
  std::memset(p, 'a', 11);
  p[11] = 0;
  s.UpdateLength();
  EXPECT_EQ(s.length, 11u);

  // With all 16 bytes nonzero there is no terminator, so UpdateLength stops at capacity - 1 = 15
  // and writes a zero there.
  std::memset(p, 'b', 16);
  s.UpdateLength();
  EXPECT_EQ(s.length, 15u);
  EXPECT_EQ(p[15], 0);

  RtString e;
  e.UpdateLength();
  EXPECT_EQ(e.length, 0u);
}

TEST(RtStringOps, OversizedReservationsFailWithoutWrapping) {
  // A negative size and sizes whose rounding reaches 32-bit limits throw std::bad_alloc and leave
  // the text and its 16-byte capacity as they were.
  RtString s("keep");
  EXPECT_THROW(s.GetBuffer(-1), std::bad_alloc);
  EXPECT_THROW(s.Reserve(0xFFFFFFFFu, true), std::bad_alloc);
  EXPECT_THROW(s.Reserve((1u << 31) - 16, true), std::bad_alloc);
  EXPECT_EQ(Str(s), "keep");
  EXPECT_EQ(s.capacity, 16u);
}

TEST(RtStringText, DoubleForms) {
  // The cases show up to ten significant digits with trailing zeros dropped, and an exponent form
  // with a sign and three exponent digits when the rounded value is below 0.1 or at least 1e10; a
  // one-digit mantissa keeps its point, as in "5.e-002", and 0 prints as "0".
  struct Case { double v; const char* text; } cases[] = {
      {60, "60"},
      {0, "0"},
      {-1.5, "-1.5"},
      {0.1, "0.1"},
      {1.0 / 3.0, "0.3333333333"},
      {123456.789, "123456.789"},
      {0.05, "5.e-002"},
      {1.5e-5, "1.5e-005"},
      {2147483648.3, "2147483648"},
      {1e10, "1.e+010"},
      {2.5e10, "2.5e+010"},
      {1.0 / 3.0 * 1e11, "3.333333333e+010"},
      {2.0, "2"},
      {-0.25, "-0.25"},
      {0.001, "1.e-003"},
      {1.2345678901e11, "1.23456789e+011"},
      {999999999.96, "1000000000"},  // rounding carries into the next digit
      {9999999999.6, "1.e+010"},
      {1e300, "1.e+300"},
      {-2e-300, "-2.e-300"},
  };
  for (auto c : cases) EXPECT_EQ(Str(RtString(c.v)), c.text) << c.v;
  // A float is widened to double first, so 0.1f prints ten digits, "0.1000000015", rather than
  // "0.1".
  EXPECT_EQ(Str(RtString(0.1f)), "0.1000000015");
  // NumberTextLength matches the length of that text: "5.e-002" has 7 characters, "-100" has 4.
  EXPECT_EQ(NumberTextLength(0.05), 7);
  EXPECT_EQ(NumberTextLength(-100), 4);
}

TEST(RtStringText, IntForms) {
  // The most negative int and long long print in full, and 2^32 below shows a 64-bit value is not
  // cut to 32 bits.
  EXPECT_EQ(Str(RtString(INT_MIN)), "-2147483648");
  EXPECT_EQ(Str(RtString(0)), "0");
  EXPECT_EQ(Str(RtString(-7)), "-7");
  EXPECT_EQ(Str(RtString(LLONG_MIN)), "-9223372036854775808");
  EXPECT_EQ(Str(RtString(4294967296LL)), "4294967296");
}

TEST(RtStringText, Parsing) {
  struct Case { const char* text; double d; int i; long long i64; } cases[] = {
      {"42abc", 42, 42, 42},
      {"  -7.5e2x", -750, -7, -7},
      {"\t+3", 3, 3, 3},
      {"abc", 0, 0, 0},
      {"", 0, 0, 0},
      {".5", 0.5, 0, 0},
      {"5.", 5, 5, 5},
      {"1e", 1, 1, 1},
      {"1e+", 1, 1, 1},
      {"inf", 0, 0, 0},
      {"nan", 0, 0, 0},
      {"0x1A", 0, 0, 0},
      {"-", 0, 0, 0},
      {"99999999999", 99999999999.0, INT_MAX, 99999999999LL},
      {"-99999999999", -99999999999.0, INT_MIN, -99999999999LL},
      {"99999999999999999999", 1e20, INT_MAX, LLONG_MAX},
      {"-9223372036854775808", -9223372036854775808.0, INT_MIN, LLONG_MIN},
      {"2147483647", 2147483647.0, INT_MAX, 2147483647LL},
      {"-2147483648", -2147483648.0, INT_MIN, -2147483648LL},
  };
  for (auto c : cases) {
    RtString s(c.text);
    EXPECT_EQ(s.ToDouble(), c.d) << c.text;
    EXPECT_EQ(s.ToInt(), c.i) << c.text;
    EXPECT_EQ(s.ToInt64(), c.i64) << c.text;
  }
  EXPECT_TRUE(std::isinf(RtString("1e999").ToDouble()));
}

TEST(RtStringText, DoubleToIntHelper) {
  // DoubleToInt truncates toward zero; the cases show values past INT_MAX, NaN and infinity all
  // giving INT_MIN, and DoubleToInt64 giving LLONG_MIN for NaN and 1e30.
  EXPECT_EQ(DoubleToInt(3.9), 3);
  EXPECT_EQ(DoubleToInt(-3.9), -3);
  EXPECT_EQ(DoubleToInt(2147483647.5), 2147483647);
  EXPECT_EQ(DoubleToInt(2147483648.0), INT_MIN);
  EXPECT_EQ(DoubleToInt(-2147483648.9), INT_MIN);
  EXPECT_EQ(DoubleToInt(NAN), INT_MIN);
  EXPECT_EQ(DoubleToInt(INFINITY), INT_MIN);
  EXPECT_EQ(DoubleToInt64(NAN), LLONG_MIN);
  EXPECT_EQ(DoubleToInt64(1e30), LLONG_MIN);
}

TEST(RtStringWide, Conversions) {
  // Wide text narrows per character: values up to 0xFF keep their byte and higher ones become '?'.
  // ToWideText widens bytes as unsigned, so 0xE9 stays 0xE9 rather than going negative, and it
  // cuts the result at 511 characters.
  RtString w(L"abc");
  EXPECT_EQ(w.length, 3u);
  EXPECT_TRUE(w == RtString("abc"));
  RtString hi(L"\u00e9\u4e2d");
  EXPECT_EQ(Str(hi), "\xE9?");

  const wchar_t* t = ToWideText(RtString("h\xE9"));
  EXPECT_EQ(t[0], L'h');
  EXPECT_EQ(t[1], wchar_t(0xE9));
  EXPECT_EQ(t[2], 0);

  std::string longText(600, 'q');
  const wchar_t* cut = ToWideText(RtString(longText.c_str()));
  EXPECT_EQ(std::wcslen(cut), 511u);
}
