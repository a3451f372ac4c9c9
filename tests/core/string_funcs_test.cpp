/*
 * Tests the free text functions on RtString: substrings with clamped and overflowing positions,
 * trimming, ASCII case changes, hex, URL coding through UTF-8 and narrowing UTF-8 to 8 bits. It
 * also covers forward and backward byte searches, replacing, splitting into an RtArray, and number
 * formatting with a width and decimals. Inputs with zero or high bytes go through B, so their
 * length comes from the byte count. FormatNumberLimits uses the end recorder to catch the fatal
 * error raised for texts over 4095 characters.
 */
#include "core/string_funcs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/rt_array.h"
#include "tests/core/end_recorder.h"

using testcore::Str;

namespace {
// Builds a string from a byte count rather than a terminator, so embedded zeros are kept.
RtString B(const std::string& s) { return RtString::FromBytes(s.data(), s.size()); }
}  // namespace

TEST(StringFuncs, Substring) {
  RtString hello("hello");
  // Positions are 0-based; a count of -1, or one running past the end, takes the rest, and a start
  // below 0 or at or past the length gives "".
  struct Case { int pos, n; const char* want; } cases[] = {
      {1, 3, "ell"}, {3, 10, "lo"}, {2, -1, "llo"}, {-1, 3, ""}, {5, 1, ""}, {0, 0, ""},
      {0, -1, "hello"}, {4, 1, "o"}, {6, -1, ""},
      // positions that overflow 32 bits when added
      {2, 2147483647, "llo"}, {2147483647, 2147483647, ""}, {-2147483647 - 1, 5, ""},
  };
  for (auto c : cases) EXPECT_EQ(Str(hello.Substring(c.pos, c.n)), c.want) << c.pos << "," << c.n;
  // The copy goes by length, so the zero byte and what follows it survive.
  EXPECT_EQ(Str(B(std::string("a\0b", 3)).Substring(0, 3)), std::string("a\0b", 3));
}

TEST(StringFuncs, TrimAndStrip) {
  // Each trims any run of bytes from the set at one end; an empty set trims nothing, and a text
  // made only of set bytes trims to "".
  EXPECT_EQ(Str(TrimRight("ab  ", " ")), "ab");
  EXPECT_EQ(Str(TrimLeft("xxabc", "xy")), "abc");
  EXPECT_EQ(Str(TrimLeft("   ", " ")), "");
  EXPECT_EQ(Str(TrimRight("   ", " ")), "");
  EXPECT_EQ(Str(TrimLeft(" a ", "")), " a ");
  EXPECT_EQ(Str(TrimRight(" a ", "")), " a ");
  // Because both texts come from B, a zero byte can be trimmed as a member of the set.
  EXPECT_EQ(Str(TrimRight(B(std::string("a\0\0", 3)), B(std::string("\0", 1)))), "a");

  RtString line("line\r\n");
  uint32_t cap = line.capacity;
  // StripTrailingControls works in place: it cuts trailing control bytes such as \r and \n, writes
  // a new terminator and keeps the capacity, while the high byte 0xC8 below is not taken for a
  // control.
  StripTrailingControls(line);
  EXPECT_EQ(Str(line), "line");
  EXPECT_EQ(line.capacity, cap);
  EXPECT_EQ(line.data[4], 0);
  RtString high = B("ab\xC8");
  StripTrailingControls(high);
  EXPECT_EQ(Str(high), "ab\xC8");
  RtString empty;
  StripTrailingControls(empty);
  EXPECT_EQ(empty.length, 0u);
}

TEST(StringFuncs, Case) {
  // Only 'a'..'z' and 'A'..'Z' change; high bytes such as 0xE9 and the neighbours '@' and '[' stay
  // as they are.
  EXPECT_EQ(Str(ToUpperCase(B("a\xE9" "1z"))), "A\xE9" "1Z");
  EXPECT_EQ(Str(ToLowerCase(B("A\xC9" "1Z@["))), "a\xC9" "1z@[");
  RtString s = B(std::string("ab\0cd", 5));
  MakeUpperCase(s);
  EXPECT_EQ(Str(s), std::string("AB\0CD", 5));  // the whole length, past a zero byte
}

TEST(StringFuncs, Hex) {
  const unsigned char bytes[] = {0x00, 0xAB, 0x7F};
  // Two hex digits per byte, with the case chosen by the flag; a count of zero or below gives "".
  EXPECT_EQ(Str(HexEncode(bytes, 3, false)), "00ab7f");
  EXPECT_EQ(Str(HexEncode(bytes, 3, true)), "00AB7F");
  EXPECT_EQ(Str(HexEncode(bytes, 0, true)), "");
  EXPECT_EQ(Str(HexEncode(bytes, -5, true)), "");
  // HexPairValue gives high * 16 + low from two digits of either case, '4','1' giving 4 * 16 + 1 =
  // 65. A non-digit is not refused: the cases fit its own char code being used, 'g' (103) giving
  // 103 * 16 = 1648 and '\xFF' as a signed char (-1) giving -16.
  EXPECT_EQ(HexPairValue('4', '1'), 65);
  EXPECT_EQ(HexPairValue('f', 'F'), 255);
  EXPECT_EQ(HexPairValue('g', '0'), 1648);
  EXPECT_EQ(HexPairValue('\xFF', '0'), -16);
}

TEST(StringFuncs, UrlCoding) {
  // Letters stay while the other bytes here, space and '-' among them, are escaped in lowercase
  // hex; bytes are first turned into UTF-8, so 0xE9 goes out as the two escapes %c3%a9.
  EXPECT_EQ(Str(UrlEncode("a b-z")), "a%20b%2dz");
  EXPECT_EQ(Str(UrlEncode(B("\xE9"))), "%c3%a9");
  EXPECT_EQ(Str(UrlEncode(B("\xA0"))), "%c2%a0");
  EXPECT_EQ(Str(UrlEncode(B(std::string("\0+", 2)))), "%00%2b");

  struct Case { const char* in; std::string want; } cases[] = {
      {"a+b%41%c3%a9", "a bA\xE9"}, {"%zz", "z"}, {"100%", "100"}, {"%4z", "z"},
      {"%4", ""}, {"%", ""}, {"%C3%A9", "\xE9"}, {"%e2%82%ac", " "}, {"plain", "plain"},
  };
  for (auto& c : cases) EXPECT_EQ(Str(UrlDecode(c.in)), c.want) << c.in;

  std::string all;
  // All bytes 1 to 255 survive encoding and then decoding, so the UTF-8 steps in each direction
  // match for every nonzero 8-bit value.
  for (int i = 1; i < 256; ++i) all += char(i);
  EXPECT_EQ(Str(UrlDecode(UrlEncode(B(all)))), all);
}

TEST(StringFuncs, Utf8To8Bit) {
  // Two-byte sequences become one byte and the three-byte case becomes a space; a stray
  // continuation byte, a lead missing its continuation bytes and four-byte sequences are dropped.
  struct Case { std::string in, want; } cases[] = {
      {"\xE2\x82\xAC", " "},       {"\x80", ""},       {"a\xC3", "a"},
      {"\xC3\xA9x", "\xE9x"},      {"\xC3", ""},       {"\xE0\xA0", ""},  // lead without its bytes
      {"\xF0\x9F\x98\x80", ""},    {"\xC3\x80\xE9", "\xC0"},
  };
  for (auto& c : cases) {
    RtString s = B(c.in);
    Utf8To8Bit(s);
    EXPECT_EQ(Str(s), c.want) << c.in;
  }
  // The second byte is taken whatever it is: (2 << 6) + ('A' & 63) = 129.
  RtString s = B("\xC2" "A");
  Utf8To8Bit(s);
  EXPECT_EQ(Str(s), "\x81");
}

TEST(StringFuncs, FindersAndTheirEdges) {
  // FindBytes returns the index of the first match or -1; an empty pattern, a null text or a
  // pattern longer than the text gives -1, and zero bytes compare like any other byte.
  EXPECT_EQ(FindBytes("xxabcabc", 8, "abc", 3), 2);
  EXPECT_EQ(FindBytes("xxabcabc", 8, "", 0), -1);
  EXPECT_EQ(FindBytes("", 0, "abc", 3), -1);
  EXPECT_EQ(FindBytes("ab", 2, "abc", 3), -1);
  EXPECT_EQ(FindBytes("abc", 3, "abc", 3), 0);
  EXPECT_EQ(FindBytes("abd", 3, "abc", 3), -1);
  EXPECT_EQ(FindBytes(nullptr, 3, "a", 1), -1);
  EXPECT_EQ(FindBytes("a\0b\0c", 5, "\0c", 2), 3);

  RtString abc2("abcabc");
  // FindFrom searches from the given index, so a start of 1 skips the hit at 0; a start at the
  // length or an empty pattern gives -1, and either side may be an RtString, a LiteralView or a C
  // string.
  EXPECT_EQ(FindFrom(abc2, LiteralView("abc"), 1), 3);
  EXPECT_EQ(FindFrom(abc2, LiteralView("abc"), 6), -1);
  EXPECT_EQ(FindFrom(abc2, LiteralView(""), 0), -1);
  EXPECT_EQ(FindFrom(abc2, "abc", 0), 0);
  EXPECT_EQ(FindFrom(LiteralView("abcabc"), RtString("bc"), 2), 4);
  EXPECT_EQ(FindFrom(LiteralView("abcabc"), LiteralView("c"), 0), 2);
  EXPECT_EQ(FindFrom(abc2, RtString("ca"), 0), 2);
  // A negative start searches from the beginning and reads nothing before the text.
  EXPECT_EQ(FindFrom(abc2, "abc", -1), 0);
  EXPECT_EQ(FindFrom(abc2, "abc", -2147483647 - 1), 0);

  // FindLast gives the last match starting at or before the start index, with -1 meaning the whole
  // text and a start past the end clamped: from 2 only the hit at 0 qualifies, and in "aaaa" the
  // last "aa" starts at 2.
  EXPECT_EQ(FindLast(abc2, LiteralView("abc"), -1), 3);
  EXPECT_EQ(FindLast(abc2, LiteralView("abc"), 2), 0);
  EXPECT_EQ(FindLast(RtString("aaaa"), RtString("aa"), -1), 2);
  EXPECT_EQ(FindLast(LiteralView("ab"), LiteralView("b"), 10), 1);
  EXPECT_EQ(FindLast(LiteralView("ab"), RtString("abc"), -1), -1);
  EXPECT_EQ(FindLast(abc2, "x", -1), -1);
  EXPECT_EQ(FindLast(abc2, "", -1), -1);
  EXPECT_EQ(FindLast(RtString("aaaa"), "aa", 1), 1);  // overlapping hits are all seen

  // The skip-table search against a plain scan on texts with many near-hits.
  std::string text;
  // The text mixes 'a', 'b' and 'c' with an irregular period, so every pattern meets many partial
  // matches that the skip table must not jump past.
  for (int i = 0; i < 400; ++i) text += char('a' + (i * 7 + i / 13) % 3);
  for (const char* pat : {"a", "ab", "abc", "cba", "aaa", "bcab", "cabca", "abcabcab"}) {
    size_t plen = std::strlen(pat);
    size_t want = text.find(pat);
    int got = FindBytes(text.data(), int(text.size()), pat, int(plen));
    EXPECT_EQ(got, want == std::string::npos ? -1 : int(want)) << pat;
  }
}

TEST(StringFuncs, FirstCharInAndNotIn) {
  const char* t = "hello";
  // FirstCharIn points at the first byte that is in the set, FirstCharNotIn at the first that is
  // not; each gives nullptr when there is none, so an empty set finds nothing for the one and the
  // first byte for the other.
  EXPECT_EQ(FirstCharIn(t, "lo"), t + 2);
  EXPECT_EQ(FirstCharIn(t, "xyz"), nullptr);
  EXPECT_EQ(FirstCharIn(t, ""), nullptr);
  EXPECT_EQ(FirstCharNotIn(t, "he"), t + 2);
  EXPECT_EQ(FirstCharNotIn(t, ""), t);
  EXPECT_EQ(FirstCharNotIn(t, "helo"), nullptr);
}

TEST(StringFuncs, ReplaceAll) {
  struct Case { const char* text; const char* find; const char* with; const char* want; } cases[] = {
      {"abbb", "bb", "b", "abb"}, {"aa", "a", "aa", "aaaa"}, {"abab", "ab", "", ""},
      {"axa", "a", "b", "bxb"},   {"abc", "", "x", "abc"},  {"", "a", "b", ""},
      {"aXbXc", "X", "--", "a--b--c"}, {"abcabc", "bc", "XY", "aXYaXY"},
      {"aaa", "aa", "a", "aa"}, {"xyz", "q", "r", "xyz"},
  };
  for (auto c : cases) EXPECT_EQ(Str(ReplaceAll(c.text, c.find, c.with)), c.want) << c.text;
  EXPECT_EQ(Str(ReplaceAll("C:\\a\\b", "\\", "/")), "C:/a/b");
}

TEST(StringFuncs, SplitString) {
  RtArray<RtString> out;
  // Copies the filled part of out, its first dim1 elements, into std::strings for comparison.
  auto tokens = [&out] {
    std::vector<std::string> v;
    for (int i = 0; i < out.dim1; ++i) v.push_back(Str(out.At(i)));
    return v;
  };
  using V = std::vector<std::string>;
  // SplitString returns the token count, and its last flag drops empty tokens. The delimiter text
  // is a set of single bytes; a delimiter at the very end adds no empty token, and an empty set
  // gives the whole text as one token.
  EXPECT_EQ(SplitString("x,y,,z", out, ",", false), 4);
  EXPECT_EQ(tokens(), (V{"x", "y", "", "z"}));
  EXPECT_EQ(SplitString("x,y,,z", out, ",", true), 3);
  EXPECT_EQ(tokens(), (V{"x", "y", "z"}));
  EXPECT_EQ(SplitString(",x,", out, ",", false), 2);
  EXPECT_EQ(tokens(), (V{"", "x"}));
  EXPECT_EQ(SplitString(",,x,,", out, ",", true), 1);
  EXPECT_EQ(tokens(), (V{"x"}));
  EXPECT_EQ(SplitString("a b|c", out, "| ", false), 3);
  EXPECT_EQ(tokens(), (V{"a", "b", "c"}));
  EXPECT_EQ(SplitString("a,b", out, "", false), 1);
  EXPECT_EQ(tokens(), (V{"a,b"}));
  EXPECT_EQ(SplitString(B(std::string("a,b\0,c", 6)), out, ",", false), 2);  // a zero byte ends it
  EXPECT_EQ(tokens(), (V{"a", "b"}));

  uint32_t cap = out.capacity;
  // An empty text gives no tokens and sets dim1 and total to 0 while keeping the capacity.
  EXPECT_EQ(SplitString("", out, ",", false), 0);
  EXPECT_EQ(out.dim1, 0);
  EXPECT_EQ(out.total, 0);
  EXPECT_EQ(out.capacity, int32_t(cap));  // storage kept for the next split

  // The text may be an element of the array being filled.
  SplitString("p/q/r", out, "/", false);
  EXPECT_EQ(SplitString(out.At(1) + "," + out.At(2), out, ",", false), 2);
  EXPECT_EQ(tokens(), (V{"q", "r"}));
  SplitString("one;two", out, ";", false);
  // out.At(0) is the element the split overwrites with its first token, yet "one" split on 'n'
  // still gives "o" and "e".
  EXPECT_EQ(SplitString(out.At(0), out, "n", false), 2);
  EXPECT_EQ(tokens(), (V{"o", "e"}));

  // So may the delimiters, while the pushes move the array to a larger storage.
  std::string many;
  for (int i = 0; i < 100; ++i) many += std::to_string(i) + ";";
  out.At(0) = ";";
  // The delimiter is element 0, which the split overwrites while the 100 pushes move the array,
  // and all 100 tokens still come out right.
  EXPECT_EQ(SplitString(many.c_str(), out, out.At(0), false), 100);
  EXPECT_EQ(Str(out.At(99)), "99");
}

TEST(StringFuncs, SingleBytes) {
  // FirstCharCode and ByteAt read bytes as unsigned, 0xE9 giving 233 and 0xFF giving 255; an empty
  // text, or an index outside the length, gives 0.
  EXPECT_EQ(FirstCharCode("A"), 65);
  EXPECT_EQ(FirstCharCode(""), 0);
  EXPECT_EQ(FirstCharCode(B("\xE9")), 233);
  EXPECT_EQ(ByteAt("abc", 2), 'c');
  EXPECT_EQ(ByteAt("abc", 3), 0);
  EXPECT_EQ(ByteAt("abc", -1), 0);
  EXPECT_EQ(ByteAt(B("\xFF"), 0), 255);
  // CharToString keeps the low 8 bits, so 321 = 256 + 65 gives "A", and 0 gives a one-byte string
  // holding a zero byte rather than an empty one.
  EXPECT_EQ(Str(CharToString(65)), "A");
  EXPECT_EQ(Str(CharToString(321)), "A");
  RtString zero = CharToString(0);
  EXPECT_EQ(zero.length, 1u);
  EXPECT_EQ(zero.data[0], 0);
  EXPECT_EQ(Str(CharToString(233)), "\xE9");
}

TEST(StringFuncs, FormatNumber) {
  // Width and decimals arrive as doubles and are truncated, 4.9 giving 4; a positive width pads on
  // the left, a negative one on the right, and a text longer than the width is not cut. The value
  // is rounded to the decimals, 12.7 giving "13", and infinities print as "inf" and "-inf".
  struct Case { double w, d, v; const char* want; } cases[] = {
      {6, 2, 3.14159, "  3.14"}, {0, 0, 12.7, "13"},  {-6, 1, 2.5, "2.5   "},
      {4.9, 0, 12, "  12"},      {6, 2, 0, "  0.00"}, {4, 0, 7, "   7"},
      {4, 0, -1, "  -1"},        {2, 0, 12345, "12345"},
      {0, -3, 2.75, "3"},        // negative decimals count as 0
      {0, 2, INFINITY, "inf"},   {5, 1, -INFINITY, " -inf"},
      {NAN, 0, 5, "5"},          // a width that is no number counts as 0
  };
  for (auto c : cases) EXPECT_EQ(Str(FormatNumber(c.w, c.d, c.v)), c.want) << c.w << " " << c.d << " " << c.v;

  // Longer than 128 characters: the whole text.
  std::string wide = Str(FormatNumber(300, 1, 1.5));
  EXPECT_EQ(wide.size(), 300u);
  EXPECT_EQ(wide.substr(297), "1.5");
  EXPECT_EQ(wide.find_first_not_of(' '), 297u);
  char expect[400];
  // 1e200 with two decimals prints all its integer digits, so the expected text is built with
  // snprintf's "%.2f".
  std::snprintf(expect, sizeof expect, "%.2f", 1e200);
  EXPECT_EQ(Str(FormatNumber(0, 2, 1e200)), expect);
  std::string many = Str(FormatNumber(0, 200, 0.5));
  // "0." and 200 decimals make 202 characters.
  EXPECT_EQ(many.size(), 202u);
  EXPECT_EQ(Str(FormatNumber(6, 2, 1.0)), "  1.00");  // and the short form after a long one
}

// A text longer than any one conversion is sure to give is refused as storage that cannot be
// had: error 7 and the end of the program, and an empty text when the end returns.
class FormatNumberLimits : public testcore::EndRecorder {};

TEST_F(FormatNumberLimits, RefusesTextsBeyond4095Characters) {
  // 4095 characters is the longest text allowed, with either sign of width; one past it gives an
  // empty result after ExpectFatal sees error 7.
  EXPECT_EQ(FormatNumber(4095, 0, 1).length, 4095u);
  EXPECT_EQ(FormatNumber(-4095, 0, 1).length, 4095u);
  EXPECT_EQ(FormatNumber(0, 4093, 1).length, 4095u);  // "1." and the decimals
  EXPECT_EQ(testcore::g_ends, 0);
  for (double w : {4096.0, -4096.0, 2147483000.0, 2147483647.0, -2147483647.0}) {
    EXPECT_EQ(FormatNumber(w, 0, 1).length, 0u) << w;
    ExpectFatal(7);
  }
  for (double d : {4094.0, 1e6, 2147483647.0}) {
    // 4094 decimals make "1." plus 4094, 4096 characters, one too many.
    EXPECT_EQ(FormatNumber(0, d, 1).length, 0u) << d;
    ExpectFatal(7);
  }
  EXPECT_EQ(FormatNumber(0, 3800, 1e300).length, 0u);  // 301 digits before the point
  ExpectFatal(7);
  EXPECT_EQ(Str(FormatNumber(6, 2, 1.0)), "  1.00");
}
