// Windows-1252 <-> UTF-8 conversion for texts crossing into SDL and the desktop.
#pragma once
#include <string>
#include <string_view>

namespace plat {

// Every byte maps to one code point (the five unassigned bytes keep their C1 value).
std::string Cp1252ToUtf8(std::string_view text);

// Code points without a Windows-1252 byte, and malformed UTF-8, give '?'.
std::string Utf8ToCp1252(std::string_view text);

// The code point of one Windows-1252 byte, and the byte of a code point (-1 when none).
char32_t Cp1252ToCodePoint(unsigned char byte);
int CodePointToCp1252(char32_t cp);

}  // namespace plat
