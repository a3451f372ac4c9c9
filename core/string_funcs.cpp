/*
 * Builds text commands on RtString's byte buffer: trimming, case change, hex and URL coding, UTF-8
 * folding, searching, replacing, splitting and number formatting. Searches go through Find, which
 * clamps the start offset and hands the rest of the text to FindBytes, a skip-table search.
 * Results are new strings built with FromBytes or AppendBytes, except for the in-place functions
 * that take an RtString&. SplitString, CharToString and FormatNumber keep static strings that each
 * call reuses.
 */
#include "core/string_funcs.h"

#include <cstdio>
#include <cstring>

#include "core/error_state.h"
#include "core/rt_array.h"

namespace {
// A pointer and 64-bit length so that offsets and sums stay free of 32-bit overflow.
struct Bytes {
  const char* p;
  i64 n;
};
Bytes Of(const RtString& s) { return {s.data, i64(s.length)}; }
Bytes Of(LiteralView v) { return {v.ptr, i64(v.length)}; }

// An empty set holds no byte, so nothing is trimmed.
bool InSet(unsigned char c, const RtString& set) {
  return set.length && std::memchr(set.data, c, set.length) != nullptr;
}

bool IsHexDigit(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A non-digit is worth its own signed character code, as documented for HexPairValue.
int HexWorth(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return static_cast<signed char>(c);
}

char Upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// A negative from is clamped to 0, and a start at or past the end or an empty pattern gives -1.
// The hit is relative to from, so from is added back to give an absolute offset.
i64 Find(Bytes text, Bytes pattern, i64 from) {
  if (from < 0) from = 0;
  if (from >= text.n || pattern.n <= 0) return -1;
  int hit = FindBytes(text.p + from, int(text.n - from), pattern.p, int(pattern.n));
  return hit < 0 ? -1 : from + hit;
}

int FindFromImpl(Bytes text, Bytes pattern, int start) { return int(Find(text, pattern, start)); }

// Repeated forward searches keep the last hit at or before limit. Each search resumes one byte
// after the previous hit, so overlapping matches count: "aaa" with "aa" and start -1 gives limit
// 1, hits 0 and 1, and the result 1.
int FindLastImpl(Bytes text, Bytes pattern, int start) {
  i64 limit = start;
  if (limit < 0) {
    limit = text.n - pattern.n;
    if (limit < 0) return -1;
  }
  i64 last = -1;
  for (i64 from = 0;;) {
    i64 hit = Find(text, pattern, from);
    if (hit < 0 || hit > limit) break;
    last = hit;
    from = hit + 1;
  }
  return int(last);
}
}  // namespace

RtString RtString::Substring(int pos, int n) const {
  // A negative n means the rest of the text, and count is clipped to what remains after pos. With
  // length 5, pos 2 and n 10, count becomes 3.
  i64 count = n < 0 ? i64(length) : i64(n);
  if (i64(pos) + count > i64(length)) count = i64(length) - pos;
  if (count <= 0 || pos < 0 || i64(pos) >= i64(length)) return RtString();
  return FromBytes(data + pos, size_t(count));
}

RtString TrimLeft(const RtString& text, const RtString& set) {
  uint32_t i = 0;
  while (i < text.length && InSet(static_cast<unsigned char>(text.data[i]), set)) ++i;
  // Nothing trimmed: the text is returned as a copy.
  if (i == 0) return text;
  return RtString::FromBytes(text.data + i, text.length - i);
}

RtString TrimRight(const RtString& text, const RtString& set) {
  uint32_t n = text.length;
  while (n > 0 && InSet(static_cast<unsigned char>(text.data[n - 1]), set)) --n;
  if (n == text.length) return text;
  return RtString::FromBytes(text.data, n);
}

void StripTrailingControls(RtString& text) {
  // Each removed byte becomes a zero byte. For the shared empty buffer length is 0, so nothing is
  // written.
  while (text.length > 0 && static_cast<unsigned char>(text.data[text.length - 1]) <= 31) {
    text.data[text.length - 1] = 0;
    --text.length;
  }
}

void MakeUpperCase(RtString& text) {
  for (uint32_t i = 0; i < text.length; ++i) text.data[i] = Upper(text.data[i]);
}

void MakeLowerCase(RtString& text) {
  for (uint32_t i = 0; i < text.length; ++i) text.data[i] = Lower(text.data[i]);
}

RtString ToUpperCase(const RtString& text) {
  RtString r(text);
  MakeUpperCase(r);
  return r;
}

RtString ToLowerCase(const RtString& text) {
  RtString r(text);
  MakeLowerCase(r);
  return r;
}

RtString HexEncode(const void* bytes, int count, bool upper) {
  RtString r;
  if (count <= 0 || !bytes) return r;
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  const unsigned char* p = static_cast<const unsigned char*>(bytes);
  // Twice the count above the int range becomes -1, which GetBuffer refuses with std::bad_alloc.
  // GetBuffer keeps room for the zero byte written after the digits.
  char* out = r.GetBuffer(int(i64(count) * 2 > INT32_MAX ? -1 : count * 2));
  for (int i = 0; i < count; ++i) {
    // High half first: byte 0xA7 gives "a7", or "A7" with upper.
    out[2 * i] = digits[p[i] >> 4];
    out[2 * i + 1] = digits[p[i] & 15];
  }
  out[2 * i64(count)] = 0;
  r.length = uint32_t(2 * i64(count));
  return r;
}

int HexPairValue(char hi, char lo) { return HexWorth(hi) * 16 + HexWorth(lo); }

RtString UrlEncode(const RtString& text) {
  RtString r;
  r.Reserve(text.length, false);
  char buf[16];
  for (uint32_t i = 0; i < text.length; ++i) {
    unsigned char c = static_cast<unsigned char>(text.data[i]);
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
      r.Append(char(c));
      continue;
    }
    int n;
    // Escapes use lowercase hex. Bytes 128-191 get the lead 0xc2 and bytes 192-255 the lead 0xc3,
    // each followed by 128 plus the low six bits: 0xE9 becomes "%c3%a9".
    if (c < 128) n = std::snprintf(buf, sizeof buf, "%%%02x", c);
    else n = std::snprintf(buf, sizeof buf, "%%%02x%%%02x", c < 192 ? 0xc2 : 0xc3, 128 + (c & 63));
    r.AppendBytes(buf, size_t(n));
  }
  return r;
}

RtString UrlDecode(const RtString& text) {
  RtString r;
  // The result is never longer than the input, so the reserved room covers it.
  r.Reserve(text.length, false);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data);
  const uint32_t n = text.length;
  for (uint32_t i = 0; i < n;) {
    unsigned char c = p[i];
    if (c == '%') {
      // "%41" gives 'A'. A '%' in the last position moves i past n, so the loop ends.
      if (i + 1 < n && IsHexDigit(p[i + 1])) {
        if (i + 2 < n && IsHexDigit(p[i + 2])) {
          r.Append(char(HexPairValue(char(p[i + 1]), char(p[i + 2]))));
          i += 3;
        } else {
          i += 2;  // '%' and one digit dropped; what follows is read again
        }
      } else {
        i += 2;  // '%' and the non-digit after it dropped
      }
      continue;
    }
    r.Append(c == '+' ? ' ' : char(c));
    ++i;
  }
  Utf8To8Bit(r);
  return r;
}

void Utf8To8Bit(RtString& text) {
  const unsigned char* in = reinterpret_cast<const unsigned char*>(text.data);
  const uint32_t n = text.length;
  // w never passes i, so writing in place never overwrites bytes still to be read.
  uint32_t w = 0;  // the result is never longer than what has been read
  for (uint32_t i = 0; i < n;) {
    unsigned char b1 = in[i];
    if (b1 < 128) {
      text.data[w++] = char(b1);
      ++i;
      continue;
    }
    unsigned code;
    // Continuation bytes are not checked; only their low six bits are used. C3 A9 gives (3 << 6) +
    // 41 = 233.
    if (b1 >= 192 && b1 <= 223 && n - i >= 2) {
      code = ((b1 & 31u) << 6) + (in[i + 1] & 63u);
      i += 2;
    } else if (b1 >= 224 && b1 <= 239 && n - i >= 3) {
      code = ((b1 & 15u) << 12) + ((in[i + 1] & 63u) << 6) + (in[i + 2] & 63u);
      i += 3;
    } else {
      ++i;  // dropped alone
      continue;
    }
    // A three-byte code above 255, such as E2 82 AC giving 8364, becomes a space.
    text.data[w++] = code <= 255 ? char(code) : ' ';
  }
  // capacity 0 means the shared empty buffer, which is never written.
  if (text.capacity) text.data[w] = 0;
  text.length = w;
}

int FindBytes(const char* text, int textLength, const char* pattern, int patternLength) {
  if (patternLength <= 0 || !text || !pattern) return -1;
  if (textLength <= 0 || textLength < patternLength) return -1;
  // Equal lengths leave only one window, compared directly.
  if (textLength == patternLength) return std::memcmp(text, pattern, size_t(patternLength)) == 0 ? 0 : -1;
  const unsigned char* t = reinterpret_cast<const unsigned char*>(text);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(pattern);
  const i64 m = patternLength;
  i64 skip[256];
  for (i64& s : skip) s = m;
  // Each pattern byte except the last records its distance from the pattern's end. The last
  // occurrence wins, and absent bytes shift by the whole length m. For "abcab": 'a' 1, 'b' 3, 'c'
  // 2.
  for (i64 i = 0; i < m - 1; ++i) skip[p[i]] = m - 1 - i;
  const unsigned char lastByte = p[m - 1];
  const i64 stop = i64(textLength) - m;  // last window start
  for (i64 at = 0; at <= stop;) {
    const unsigned char tail = t[at + m - 1];
    // The window's last byte is compared first and the rest from m - 2 backwards. Whatever the
    // outcome, the window moves by the skip of the text byte under the pattern's end.
    if (tail == lastByte) {
      i64 k = m - 2;
      while (k >= 0 && t[at + k] == p[k]) --k;
      if (k < 0) return int(at);
    }
    at += skip[tail];
  }
  return -1;
}

int FindFrom(LiteralView text, LiteralView pattern, int start) { return FindFromImpl(Of(text), Of(pattern), start); }
int FindFrom(LiteralView text, const RtString& pattern, int start) { return FindFromImpl(Of(text), Of(pattern), start); }
int FindFrom(const RtString& text, LiteralView pattern, int start) { return FindFromImpl(Of(text), Of(pattern), start); }
int FindFrom(const RtString& text, const RtString& pattern, int start) { return FindFromImpl(Of(text), Of(pattern), start); }
int FindFrom(const RtString& text, const char* pattern, int start) { return FindFromImpl(Of(text), Of(LiteralView(pattern)), start); }
int FindFrom(LiteralView text, const char* pattern, int start) { return FindFromImpl(Of(text), Of(LiteralView(pattern)), start); }
int FindLast(LiteralView text, LiteralView pattern, int start) { return FindLastImpl(Of(text), Of(pattern), start); }
int FindLast(LiteralView text, const RtString& pattern, int start) { return FindLastImpl(Of(text), Of(pattern), start); }
int FindLast(const RtString& text, LiteralView pattern, int start) { return FindLastImpl(Of(text), Of(pattern), start); }
int FindLast(const RtString& text, const RtString& pattern, int start) { return FindLastImpl(Of(text), Of(pattern), start); }
int FindLast(const RtString& text, const char* pattern, int start) { return FindLastImpl(Of(text), Of(LiteralView(pattern)), start); }
int FindLast(LiteralView text, const char* pattern, int start) { return FindLastImpl(Of(text), Of(LiteralView(pattern)), start); }

const char* FirstCharIn(const char* text, const char* set) {
  // Either pointer null gives null.
  if (!text || !set) return nullptr;
  for (; *text; ++text)
    for (const char* s = set; *s; ++s)
      if (*s == *text) return text;
  return nullptr;
}

const char* FirstCharNotIn(const char* text, const char* set) {
  if (!text) return nullptr;
  for (; *text; ++text) {
    bool found = false;
    // A null set contains nothing, so the first byte of text is returned.
    for (const char* s = set; s && *s && !found; ++s) found = *s == *text;
    if (!found) return text;
  }
  return nullptr;
}

RtString ReplaceAll(const RtString& text, const RtString& find, const RtString& with) {
  // An empty find or empty text returns a copy of text.
  if (find.length == 0 || text.length == 0) return text;
  if (find.length == with.length) {
    RtString r(text);  // overwritten in place
    for (i64 pos = 0; pos < i64(r.length);) {
      i64 hit = Find(Of(r), Of(find), pos);
      if (hit < 0) break;
      // In the equal-length case, the search resumes behind the replaced bytes, so replacement
      // text is never searched again.
      if (with.length == 1) r.data[hit] = with.data[0];
      else std::memcpy(r.data + hit, with.data, with.length);
      pos = hit + with.length;
    }
    return r;
  }
  // Lengths differ: the result is built piece by piece, which gives the same text as rebuilding
  // it at every hit, since the search always resumes behind the inserted replacement.
  RtString r;
  i64 pos = 0;
  while (pos < i64(text.length)) {
    // The text between hits is copied, then the replacement. With "aaa", "aa" and "b" the hit at 0
    // gives "b", the search resumes at 2, finds nothing, and the tail gives "ba".
    i64 hit = Find(Of(text), Of(find), pos);
    if (hit < 0) break;
    r.AppendBytes(text.data + pos, size_t(hit - pos));
    r.AppendBytes(with.data, with.length);
    pos = hit + find.length;
  }
  r.AppendBytes(text.data + pos, size_t(i64(text.length) - pos));
  return r;
}

int SplitString(const RtString& text, RtArray<RtString>& out, const RtString& delimiters,
                bool skipEmpty) {
  // Kept between calls. The text and the delimiters may be elements of out, whose storage the
  // pushes may replace: both are copied first.
  static RtString work, delims, token;
  work = text;
  delims.Truncate(0);
  // The delimiters count only up to their first zero byte, since strspn and strcspn read them as a
  // zero-terminated set.
  delims.AppendBytes(delimiters.data, std::strlen(delimiters.data));
  out.ResizeKeep(0, 0, 0, 0);
  const char* s = work.data;
  const size_t end = work.length;
  for (size_t pos = 0; pos < end;) {
    if (skipEmpty) pos += std::strspn(s + pos, delims.data);
    size_t n = std::strcspn(s + pos, delims.data);
    token.Truncate(0);
    token.AppendBytes(s + pos, n);
    // strcspn stops at a delimiter or a zero byte, so a zero byte inside the text ends the split
    // like the end of the text. Without skipEmpty, "a,,b" splits into "a", "", "b". A trailing
    // delimiter adds no empty token, because pos then reaches end.
    const bool delimiterFollows = s[pos + n] != 0;
    if (delimiterFollows ? (n > 0 || !skipEmpty) : n > 0) out.Push(token);
    if (!delimiterFollows) break;
    pos += n + 1;
  }
  return out.dim1;
}

// For an empty text this reads the zero byte after the text and returns 0.
int FirstCharCode(const RtString& text) { return static_cast<unsigned char>(text.data[0]); }

int ByteAt(const RtString& text, int pos) {
  if (pos < 0 || i64(pos) >= i64(text.length)) return 0;
  return static_cast<unsigned char>(text.data[pos]);
}

RtString CharToString(int code) {
  // one keeps length 1, so code 0 gives a one-byte text that holds a zero byte.
  static RtString one("x");
  one.data[0] = char(code & 255);
  return one;
}

RtString FormatNumber(double width, double decimals, double value) {
  int w = DoubleToInt(width);
  if (w == INT32_MIN) w = 0;  // not a number or beyond the int range
  int d = DoubleToInt(decimals);
  if (d < 0) d = 0;
  char format[32];
  // Width 8 and decimals 2 build "%8.2f", which prints 3.14159 as "    3.14" with n = 8.
  std::snprintf(format, sizeof format, "%%%d.%df", w, d);
  // The longest text one conversion is sure to produce; a width or a count of decimals that
  // asks for more is refused as storage that cannot be had.
  constexpr int kMaxFormatted = 4095;
  const int n = w > kMaxFormatted || w < -kMaxFormatted || d > kMaxFormatted
                    ? -1
                    : std::snprintf(nullptr, 0, format, value);
  if (n < 0 || n > kMaxFormatted) {
    SetError(7);
    EndProgram(EndKind::Fatal);
    return RtString();
  }
  static RtString buf;
  // The static buffer is at least 128 bytes and keeps its size between calls. UpdateLength then
  // takes the length from the zero byte snprintf wrote.
  buf.Reserve(n > 128 ? uint32_t(n) : 128, true);
  std::snprintf(buf.data, buf.capacity, format, value);
  buf.UpdateLength();
  return buf;
}
