// Windows-1252 <-> UTF-8: the one conversion for every text that crosses between the runtime
// and the system (window titles, message boxes, typed characters, file and folder names, the
// command line, the environment, arguments of spawned programs, names from file dialogs).
#pragma once
#include <string>
#include <string_view>

namespace plat {

// Every byte maps to one code point (the five unassigned bytes keep their C1 value).
std::string Cp1252ToUtf8(std::string_view text);

// A code point without a Windows-1252 byte gives '?', and so does each byte that is not UTF-8 (a
// stray or cut sequence, an overlong form, a surrogate, a code point above U+10FFFF). A result
// holding no '?' that the text lacks converts back to the very bytes given, so a name from the
// system never reads as another file's name; one with such a '?' opens only a file that is
// really named with '?'.
std::string Utf8ToCp1252(std::string_view text);

// The code point of one Windows-1252 byte, and the byte of a code point (-1 when none).
char32_t Cp1252ToCodePoint(unsigned char byte);
int CodePointToCp1252(char32_t cp);

}  // namespace plat
