// SDL events for the main window (MainWindowHandle), as the desktop would send them.
#pragma once
#include <SDL.h>

#include "shell/settings.h"
#include "tests/support/sdl_events.h"

namespace shelltest {

// Each helper here forwards to the testsupport function of the same kind, with MainWindowHandle as
// its window and that function's answer as its own, so a test that changes MainWindowHandle
// changes where later events go.
inline bool PushKey(SDL_Scancode sc, bool down, SDL_Keycode sym = 0) {
  return testsupport::PushKey(MainWindowHandle, sc, down, sym);
}
// A press and its release.
inline void Tap(SDL_Scancode sc) {
  // The press is pushed before its release; Tap returns nothing, as the answers of both pushes are
  // dropped.
  PushKey(sc, true);
  PushKey(sc, false);
}
inline bool PushText(const char* utf8) { return testsupport::PushText(MainWindowHandle, utf8); }
inline bool PushFocus(bool gained) { return testsupport::PushFocus(MainWindowHandle, gained); }
inline bool PushClose() {
  return testsupport::PushWindowEvent(MainWindowHandle, SDL_WINDOWEVENT_CLOSE);
}
inline bool PushMotion(int x, int y, int xrel = 0, int yrel = 0) {
  return testsupport::PushMotion(MainWindowHandle, x, y, xrel, yrel);
}
// By default this is a left-button event at (0, 0).
inline bool PushButton(bool down, Uint8 button = SDL_BUTTON_LEFT, int x = 0, int y = 0) {
  return testsupport::PushButton(MainWindowHandle, down, button, x, y);
}
inline bool PushWheel(int steps) { return testsupport::PushWheel(MainWindowHandle, steps); }

}  // namespace shelltest
