// Concatenation and relations of texts with texts and numbers.
#include <cmath>

#include "core/rt_string.h"

namespace {
template <typename T>
RtString Join(RtString left, const T& right) {
  left += right;
  return left;
}

int TextCompare(const char* a, const char* b) { return std::strcmp(a, b); }
}  // namespace

RtString operator+(const RtString& a, const RtString& b) { return Join(RtString(a), b); }
RtString operator+(const RtString& a, LiteralView b) { return Join(RtString(a), b); }
RtString operator+(const RtString& a, const char* b) { return Join(RtString(a), b); }
RtString operator+(const RtString& a, int b) { return Join(RtString(a), b); }
RtString operator+(const RtString& a, long long b) { return Join(RtString(a), b); }
RtString operator+(const RtString& a, float b) { return Join(RtString(a), b); }
RtString operator+(const RtString& a, double b) { return Join(RtString(a), b); }
RtString operator+(LiteralView a, const RtString& b) { return Join(RtString(a), b); }
RtString operator+(LiteralView a, LiteralView b) { return Join(RtString(a), b); }
RtString operator+(LiteralView a, int b) { return Join(RtString(a), b); }
RtString operator+(LiteralView a, long long b) { return Join(RtString(a), b); }
RtString operator+(LiteralView a, float b) { return Join(RtString(a), b); }
RtString operator+(LiteralView a, double b) { return Join(RtString(a), b); }
RtString operator+(int a, const RtString& b) { return Join(RtString(a), b); }
RtString operator+(int a, LiteralView b) { return Join(RtString(a), b); }
RtString operator+(long long a, const RtString& b) { return Join(RtString(a), b); }
RtString operator+(long long a, LiteralView b) { return Join(RtString(a), b); }
RtString operator+(float a, const RtString& b) { return Join(RtString(a), b); }
RtString operator+(float a, LiteralView b) { return Join(RtString(a), b); }
RtString operator+(double a, const RtString& b) { return Join(RtString(a), b); }
RtString operator+(double a, LiteralView b) { return Join(RtString(a), b); }

namespace {
const char* Text(const RtString& s) { return s.data; }
const char* Text(LiteralView v) { return v.ptr; }
const char* Text(const char* p) { return p ? p : ""; }

int ParseAs(const char* t, int) { return RtAtoi(t); }
long long ParseAs(const char* t, long long) { return RtAtoi64(t); }
double ParseAs(const char* t, float) { return RtAtof(t); }
double ParseAs(const char* t, double) { return RtAtof(t); }

double Widen(float v) { return double(v); }
double Widen(double v) { return v; }
int Widen(int v) { return v; }
long long Widen(long long v) { return v; }
}  // namespace

#define RT_DEFINE_TEXT_REL(L, R, OP) \
  int operator OP(L a, R b) { return TextCompare(Text(a), Text(b)) OP 0; }
#define RT_DEFINE_TEXT_RELS(L, R) \
  RT_DEFINE_TEXT_REL(L, R, !=)    \
  RT_DEFINE_TEXT_REL(L, R, <)     \
  RT_DEFINE_TEXT_REL(L, R, <=)    \
  RT_DEFINE_TEXT_REL(L, R, >)     \
  RT_DEFINE_TEXT_REL(L, R, >=)
#define RT_DEFINE_TEXT_RELS_EQ(L, R) \
  RT_DEFINE_TEXT_REL(L, R, ==)       \
  RT_DEFINE_TEXT_RELS(L, R)

RT_DEFINE_TEXT_RELS(const RtString&, const RtString&)
RT_DEFINE_TEXT_RELS_EQ(const RtString&, LiteralView)
RT_DEFINE_TEXT_RELS_EQ(LiteralView, const RtString&)
RT_DEFINE_TEXT_RELS_EQ(LiteralView, LiteralView)
RT_DEFINE_TEXT_RELS_EQ(const RtString&, const char*)

#define RT_DEFINE_NUM_REL(T, N, OP)                                                    \
  int operator OP(T a, N b) { return ParseAs(Text(a), N{}) OP Widen(b); }            \
  int operator OP(N a, T b) { return Widen(a) OP ParseAs(Text(b), N{}); }
#define RT_DEFINE_NUM_RELS(T, N) \
  RT_DEFINE_NUM_REL(T, N, ==)    \
  RT_DEFINE_NUM_REL(T, N, !=)    \
  RT_DEFINE_NUM_REL(T, N, <)     \
  RT_DEFINE_NUM_REL(T, N, <=)    \
  RT_DEFINE_NUM_REL(T, N, >)     \
  RT_DEFINE_NUM_REL(T, N, >=)
#define RT_DEFINE_NUM_RELS_ALL(T)  \
  RT_DEFINE_NUM_RELS(T, int)       \
  RT_DEFINE_NUM_RELS(T, i64) \
  RT_DEFINE_NUM_RELS(T, float)     \
  RT_DEFINE_NUM_RELS(T, double)

RT_DEFINE_NUM_RELS_ALL(const RtString&)
RT_DEFINE_NUM_RELS_ALL(LiteralView)

int CompareAsNumber(const RtString& text, const int& value) {
  int v = text.ToInt();
  return v < value ? -1 : (v > value ? 1 : 0);
}

int CompareAsNumber(const RtString& text, const double& value) {
  double v = text.ToDouble();
  return v < value ? -1 : (v > value ? 1 : 0);
}
