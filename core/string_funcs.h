// Text commands: trimming, case, hex and URL coding, UTF-8 decoding, searching, replacing,
// splitting, single characters and formatted numbers. Bytes compare as bytes.
#pragma once
#include "core/rt_string.h"

template <typename T>
class RtArray;

// Copies without the leading / trailing bytes that occur among set's bytes.
RtString TrimLeft(const RtString& text, const RtString& set);
RtString TrimRight(const RtString& text, const RtString& set);
// In place: the bytes 0-31 at the end become zero bytes and leave the text.
void StripTrailingControls(RtString& text);

// Only 'a'-'z' / 'A'-'Z' change.
void MakeUpperCase(RtString& text);
void MakeLowerCase(RtString& text);
RtString ToUpperCase(const RtString& text);
RtString ToLowerCase(const RtString& text);

// Two digits per byte, high half first; a count of 0 or less gives "".
RtString HexEncode(const void* bytes, int count, bool upper);
// hi's worth * 16 + lo's worth; a non-digit is worth its own (signed) character code.
int HexPairValue(char hi, char lo);

// Letters and digits stay; other bytes below 128 become "%xx"; bytes from 128 up become the two
// escapes of their UTF-8 form.
RtString UrlEncode(const RtString& text);
// "%xx" and '+' decoded, broken escapes dropped, then UTF-8 folded back to single bytes.
RtString UrlDecode(const RtString& text);
// In place: two- and three-byte UTF-8 sequences become one byte (a space above 255); stray bytes
// are dropped.
void Utf8To8Bit(RtString& text);

// Offset of the first occurrence of the pattern in the text, or -1 (skip-table search).
int FindBytes(const char* text, int textLength, const char* pattern, int patternLength);

// Absolute offset of the first occurrence at or after start, or -1. A negative start searches
// from the beginning.
int FindFrom(LiteralView text, LiteralView pattern, int start);
int FindFrom(LiteralView text, const RtString& pattern, int start);
int FindFrom(const RtString& text, LiteralView pattern, int start);
int FindFrom(const RtString& text, const RtString& pattern, int start);
int FindFrom(const RtString& text, const char* pattern, int start);
int FindFrom(LiteralView text, const char* pattern, int start);
// Absolute offset of the last occurrence (overlaps counted) that begins at or before start, or
// -1. A negative start means the last position where the pattern fits.
int FindLast(LiteralView text, LiteralView pattern, int start);
int FindLast(LiteralView text, const RtString& pattern, int start);
int FindLast(const RtString& text, LiteralView pattern, int start);
int FindLast(const RtString& text, const RtString& pattern, int start);
int FindLast(const RtString& text, const char* pattern, int start);
int FindLast(LiteralView text, const char* pattern, int start);

// Zero-terminated scans: the first byte of text that is / is not in set, or null.
const char* FirstCharIn(const char* text, const char* set);
const char* FirstCharNotIn(const char* text, const char* set);

// Every occurrence of find replaced; the search resumes after the inserted text.
RtString ReplaceAll(const RtString& text, const RtString& find, const RtString& with);

// Splits text at any of the delimiter bytes into out (emptied first, its storage reused).
// Returns the number of tokens. text may be an element of out.
int SplitString(const RtString& text, RtArray<RtString>& out, const RtString& delimiters,
                bool skipEmpty);

// The first byte 0-255 (0 for ""); the byte at pos, 0 outside the text.
int FirstCharCode(const RtString& text);
int ByteAt(const RtString& text, int pos);
// A text of one byte, the low 8 bits of code (also for 0).
RtString CharToString(int code);

// value in fixed notation, as "%<width>.<decimals>f" prints it (a negative width aligns left).
// The whole text is returned up to 4095 characters; a longer one is refused with error 7 and
// the end of the program (an empty text when the end returns). Negative decimals count as 0; a
// width that is not a number or lies outside the int range counts as 0.
RtString FormatNumber(double width, double decimals, double value);
