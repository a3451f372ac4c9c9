// Number conversions shared by the whole runtime.
#pragma once
#include <cstdint>

using i64 = long long;

// double -> int with truncation toward zero; NaN and values outside the int range give INT_MIN.
int DoubleToInt(double v);
// double -> 64-bit integer, truncating; NaN and out-of-range values give INT64_MIN.
i64 DoubleToInt64(double v);

// Number reads in the C locale. Leading white space, an optional sign, digits; RtAtof also takes a
// decimal point and an exponent. The number ends at the first character that cannot continue it;
// no number gives 0. "inf", "nan" and hex forms are not numbers here. Null counts as empty text.
double RtAtof(const char* text);
// Values outside the int range clamp to INT_MAX / INT_MIN.
int RtAtoi(const char* text);
// Values outside the 64-bit range clamp to INT64_MAX / INT64_MIN.
i64 RtAtoi64(const char* text);

// Text forms of numbers; each returns the number of bytes written (no zero byte counted).
// buf must hold 32 bytes.
int FormatInt(int value, char* buf);
int FormatInt64(i64 value, char* buf);
// Ten significant digits: fixed notation for decimal exponents -1 to 9, else "d.ddde+XXX",
// trailing zeros cut, a final decimal point removed.
int FormatDouble(double value, char* buf);
