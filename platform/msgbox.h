// Message boxes: SDL's simple message box, or a handler installed by tests.
#pragma once
#include "platform/window.h"

namespace plat {

inline constexpr unsigned MB_OK = 0x00;
inline constexpr unsigned MB_ICONERROR = 0x10;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONWARNING = 0x30;
inline constexpr unsigned MB_ICONINFORMATION = 0x40;
inline constexpr int IDOK = 1;

// Texts are Windows-1252 bytes. Returns IDOK once the box is closed, 0 when none could be shown.
int MessageBox(Hwnd owner, const char* text, const char* caption, unsigned type);

// A replacement that receives every box; null restores SDL's box.
using MessageBoxHandler = int (*)(Hwnd owner, const char* text, const char* caption,
                                  unsigned type);
void SetMessageBoxHandler(MessageBoxHandler handler);

}  // namespace plat
