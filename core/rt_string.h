// The runtime's string type and constant-text view.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "core/numeric.h"

// A pointer and length over constant text.
struct LiteralView {
  const char* ptr;
  int32_t length;
  LiteralView(const char* text);  // NOLINT: implicit by design
  std::string_view view() const { return std::string_view(ptr, size_t(length)); }
};

class RtString {
 public:
  char* data;         // never null; a zero byte at data[length]
  uint32_t capacity;  // 0 exactly when data is the shared empty buffer
  uint32_t length;

  RtString();
  RtString(const char* text);  // NOLINT
  RtString(LiteralView view);  // NOLINT
  RtString(const RtString& other);
  RtString(RtString&& other) noexcept;
  RtString(int value);        // NOLINT
  RtString(long long value);  // NOLINT
  RtString(float value);      // NOLINT
  RtString(double value);     // NOLINT
  RtString(const wchar_t* text);  // NOLINT
  RtString(char) = delete;    // a char would become its number
  // A byte range (zero bytes kept); not one of the dialect's constructors.
  static RtString FromBytes(const char* bytes, size_t n);
  ~RtString();

  void Release();

  RtString& operator=(const RtString& other);
  RtString& operator=(RtString&& other) noexcept;
  RtString& operator=(const char* text);
  RtString& operator=(const wchar_t* text);
  RtString& AssignExact(const char* text);

  // Room for n bytes of text and the zero byte. Throws std::bad_alloc when no buffer can be had
  // (also for n above 2^31 - 17); the string then keeps its buffer.
  void Reserve(uint32_t n, bool keep);
  char* GetBuffer(int n);
  void UpdateLength();
  void Truncate(int n);

  // The byte fits in front of the zero byte without growing: written inline.
  RtString& Append(char ch) {
    char* const d = data;
    const uint32_t n = length;
    if (capacity > n + 1) {
      d[n] = ch;
      d[n + 1] = 0;
      length = n + 1;
      return *this;
    }
    return AppendGrowing(ch);
  }
  RtString& Append(const char* text);
  RtString& Append(const RtString& other);
  RtString& AppendBytes(const char* bytes, size_t n);

  // The n bytes from pos (zero bytes kept); a negative n means up to the end. pos outside the
  // text, or no bytes left, gives an empty string.
  RtString Substring(int pos, int n) const;

  RtString& operator+=(const RtString& other) { return Append(other); }
  RtString& operator+=(LiteralView view) { return Append(view.ptr); }
  RtString& operator+=(const char* text) { return Append(text); }
  RtString& operator+=(int value);
  RtString& operator+=(long long value);
  RtString& operator+=(float value);
  RtString& operator+=(double value);
  RtString& operator+=(char) = delete;  // would append a number

  double ToDouble() const { return RtAtof(data); }
  int ToInt() const { return RtAtoi(data); }
  long long ToInt64() const { return RtAtoi64(data); }

  int Length() const { return int(length); }
  bool Empty() const { return length == 0; }
  const char* c_str() const { return data; }
  std::string_view view() const { return std::string_view(data, length); }
  std::string str() const { return std::string(data, length); }

  static char* SharedEmpty();

 private:
  void ReserveBytes(uint64_t n, bool keep);
  RtString& AppendGrowing(char ch);
  void Swap(RtString& other) noexcept;
};

// Equality by length and bytes (zero bytes inside count).
int operator==(const RtString& a, const RtString& b);
// strcmp of a's text up to its first zero byte with text (null counts as empty).
int CompareText(const RtString& a, const char* text);
// Static wide text (512 characters, the next call overwrites it); longer texts are cut at 511.
const wchar_t* ToWideText(const RtString& text);
int NumberTextLength(double value);
int NumberTextLength(int value);
char* CopyBytes(char* dst, const char* src, uint32_t n);

// Concatenation.
RtString operator+(const RtString& a, const RtString& b);
RtString operator+(const RtString& a, LiteralView b);
RtString operator+(const RtString& a, const char* b);
RtString operator+(const RtString& a, int b);
RtString operator+(const RtString& a, long long b);
RtString operator+(const RtString& a, float b);
RtString operator+(const RtString& a, double b);
RtString operator+(LiteralView a, const RtString& b);
RtString operator+(LiteralView a, LiteralView b);
RtString operator+(LiteralView a, int b);
RtString operator+(LiteralView a, long long b);
RtString operator+(LiteralView a, float b);
RtString operator+(LiteralView a, double b);
RtString operator+(int a, const RtString& b);
RtString operator+(int a, LiteralView b);
RtString operator+(long long a, const RtString& b);
RtString operator+(long long a, LiteralView b);
RtString operator+(float a, const RtString& b);
RtString operator+(float a, LiteralView b);
RtString operator+(double a, const RtString& b);
RtString operator+(double a, LiteralView b);
RtString operator+(const RtString& a, char b) = delete;
RtString operator+(LiteralView a, char b) = delete;
RtString operator+(char a, const RtString& b) = delete;

// Relations. Texts compare by unsigned bytes up to the first zero byte; a text against a number
// is parsed for the number's kind (atoi, _atoi64, atof) and compared as numbers.
#define RT_TEXT_RELATIONS(L, R)      \
  int operator!=(L a, R b);          \
  int operator<(L a, R b);           \
  int operator<=(L a, R b);          \
  int operator>(L a, R b);           \
  int operator>=(L a, R b);
#define RT_TEXT_RELATIONS_EQ(L, R) \
  int operator==(L a, R b);        \
  RT_TEXT_RELATIONS(L, R)

RT_TEXT_RELATIONS(const RtString&, const RtString&)
RT_TEXT_RELATIONS_EQ(const RtString&, LiteralView)
RT_TEXT_RELATIONS_EQ(LiteralView, const RtString&)
RT_TEXT_RELATIONS_EQ(LiteralView, LiteralView)
RT_TEXT_RELATIONS_EQ(const RtString&, const char*)

#define RT_NUMBER_RELATIONS(T, N)                         \
  RT_TEXT_RELATIONS_EQ(T, N)                              \
  RT_TEXT_RELATIONS_EQ(N, T)
// Relations with a char are deleted: a char would compare as its number.
#define RT_DELETED_CHAR_RELATIONS(T)                                              \
  int operator==(T, char) = delete; int operator!=(T, char) = delete;           \
  int operator<(T, char) = delete; int operator<=(T, char) = delete;             \
  int operator>(T, char) = delete; int operator>=(T, char) = delete;             \
  int operator==(char, T) = delete; int operator!=(char, T) = delete;           \
  int operator<(char, T) = delete; int operator<=(char, T) = delete;             \
  int operator>(char, T) = delete; int operator>=(char, T) = delete;

#define RT_NUMBER_RELATIONS_ALL(T)  \
  RT_NUMBER_RELATIONS(T, int)       \
  RT_NUMBER_RELATIONS(T, long long) \
  RT_NUMBER_RELATIONS(T, float)     \
  RT_NUMBER_RELATIONS(T, double)    \
  RT_DELETED_CHAR_RELATIONS(T)

RT_NUMBER_RELATIONS_ALL(const RtString&)
RT_NUMBER_RELATIONS_ALL(LiteralView)

#undef RT_NUMBER_RELATIONS_ALL
#undef RT_DELETED_CHAR_RELATIONS
#undef RT_NUMBER_RELATIONS
#undef RT_TEXT_RELATIONS_EQ
#undef RT_TEXT_RELATIONS

// Three-way numeric comparisons of a text with a number: -1, 0 or 1 (0 also when either is NaN).
int CompareAsNumber(const RtString& text, const int& value);
int CompareAsNumber(const RtString& text, const double& value);
