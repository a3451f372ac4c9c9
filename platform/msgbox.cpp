/*
 * Shows a message box through SDL, unless a handler set by SetMessageBoxHandler is installed,
 * which then takes every call in its place.
 */
#include "platform/msgbox.h"

#include <SDL.h>

#include <string>

#include "platform/cp1252.h"

namespace plat {
namespace {
MessageBoxHandler g_handler = nullptr;
}

int MessageBox(Hwnd owner, const char* text, const char* caption, unsigned type) {
  if (g_handler) return g_handler(owner, text, caption, type);
  Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
  // The icon sits in the type's 0xF0 bits; MB_ICONQUESTION, MB_ICONINFORMATION and any other value
  // fall back to an information box.
  unsigned icon = type & 0xF0;
  if (icon == MB_ICONERROR) flags = SDL_MESSAGEBOX_ERROR;
  else if (icon == MB_ICONWARNING) flags = SDL_MESSAGEBOX_WARNING;
  std::string t = Cp1252ToUtf8(text ? text : "");
  std::string c = Cp1252ToUtf8(caption ? caption : "");
  // SDL returns 0 when the box was shown, so any failure yields 0, and a shown box answers IDOK
  // whatever buttons the type asks for.
  return SDL_ShowSimpleMessageBox(flags, c.c_str(), t.c_str(), SdlWindowOf(owner)) == 0 ? IDOK : 0;
}

void SetMessageBoxHandler(MessageBoxHandler handler) { g_handler = handler; }

}  // namespace plat
