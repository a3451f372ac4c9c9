// SDL events for one of the layer's windows, pushed as the desktop would send them. Each
// returns whether SDL queued the event.
#pragma once
#include <SDL.h>

#include <cstdint>

#include "platform/window.h"

namespace testsupport {

// Events carry SDL's numeric window id, so this id routes each pushed event to the given window.
inline uint32_t SdlWindowId(plat::Hwnd window) {
  return SDL_GetWindowID(plat::SdlWindowOf(window));
}

// Only the scancode is set unless a keycode is given. Modifiers and repeat stay zero because e{}
// zero-initialises the event.
inline bool PushKey(plat::Hwnd window, SDL_Scancode sc, bool down, SDL_Keycode sym = 0) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.windowID = SdlWindowId(window);
  e.key.keysym.scancode = sc;
  e.key.keysym.sym = sym;
  // SDL_PushEvent returns 1 when queued, 0 when an event filter drops the event and a negative
  // value on error.
  return SDL_PushEvent(&e) == 1;
}

inline bool PushText(plat::Hwnd window, const char* utf8) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  e.text.windowID = SdlWindowId(window);
  // SDL_strlcpy truncates to the event's fixed text buffer and always terminates it.
  SDL_strlcpy(e.text.text, utf8, sizeof e.text.text);
  return SDL_PushEvent(&e) == 1;
}

inline bool PushWindowEvent(plat::Hwnd window, SDL_WindowEventID event) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  // The window event id field is a single byte, hence the narrowing.
  e.window.event = Uint8(event);
  e.window.windowID = SdlWindowId(window);
  return SDL_PushEvent(&e) == 1;
}

inline bool PushFocus(plat::Hwnd window, bool gained) {
  return PushWindowEvent(window,
                         gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST);
}

// The button state stays zero, so the motion reports no buttons held.
inline bool PushMotion(plat::Hwnd window, int x, int y, int xrel = 0, int yrel = 0) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = SdlWindowId(window);
  e.motion.x = x;
  e.motion.y = y;
  e.motion.xrel = xrel;
  e.motion.yrel = yrel;
  return SDL_PushEvent(&e) == 1;
}

// clicks stays zero, because only the fields shown are set.
inline bool PushButton(plat::Hwnd window, bool down, Uint8 button = SDL_BUTTON_LEFT, int x = 0,
                       int y = 0) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.windowID = SdlWindowId(window);
  e.button.button = button;
  e.button.x = x;
  e.button.y = y;
  return SDL_PushEvent(&e) == 1;
}

// Notches of the wheel, up positive.
inline bool PushWheel(plat::Hwnd window, int steps) {
  // Only y is set, so x is 0 and the direction is SDL_MOUSEWHEEL_NORMAL, which is 0.
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.windowID = SdlWindowId(window);
  e.wheel.y = steps;
  return SDL_PushEvent(&e) == 1;
}

}  // namespace testsupport
