/*
 * Answers winmm-style joystick queries from SDL. EnsureJoysticks starts SDL's joystick subsystem
 * once. JoystickOfId keeps one opened SDL_Joystick per id in g_open and reopens it when the device
 * at that index changes. joyGetDevCaps and joyGetPosEx read capabilities and state through it, and
 * an exit step registered on first use closes every kept joystick.
 */
#include "platform/joystick.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/cp1252.h"
#include "platform/process.h"

namespace plat {
namespace detail {
namespace {
// Set only after the subsystem starts, so a failed start is tried again by the next call.
bool g_joysticksReady = false;
}  // namespace

bool EnsureJoysticks() {
  if (g_joysticksReady) return true;
  // The layer's devices follow the focus themselves (SDL's own keyboard focus is never set
  // by pushed events).
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return false;
  // Haptic devices are optional: controllers without one still rumble or play nothing.
  SDL_InitSubSystem(SDL_INIT_HAPTIC);
  g_joysticksReady = true;
  return true;
}

void CopyJoystickName(const char* utf8, char* out, int max) {
  if (!out || max <= 0) return;
  std::string name = Utf8ToCp1252(utf8 ? std::string_view(utf8) : std::string_view());
  // Leaves room for the terminator: with max 32, a 40-byte name keeps its first 31 bytes.
  size_t n = std::min(name.size(), size_t(max - 1));
  std::memcpy(out, name.data(), n);
  out[n] = 0;
}
}  // namespace detail

namespace {
// The joysticks the winmm functions opened, by id.
SDL_Joystick* g_open[kJoystickIds] = {};

void CloseAll() {
  for (SDL_Joystick*& j : g_open) {
    if (j) SDL_JoystickClose(j);
    j = nullptr;
  }
}

// The joystick of an id, opened on first use and again after the id moved to another one.
SDL_Joystick* JoystickOfId(uint32_t id) {
  if (!detail::EnsureJoysticks()) return nullptr;
  static bool exitStepAdded = false;
  if (!exitStepAdded) {
    exitStepAdded = true;
    AddExitStep(CloseAll);
  }
  SDL_JoystickUpdate();
  // Callers pass only ids below kJoystickIds, since g_open is indexed before any other check.
  SDL_Joystick*& slot = g_open[id];
  // An id at or past the attached count has no joystick, so any joystick kept for it is closed.
  if (int(id) >= SDL_NumJoysticks()) {
    if (slot) SDL_JoystickClose(slot);
    slot = nullptr;
    return nullptr;
  }
  SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(int(id));
  // Reopens when the kept joystick was unplugged or the index now names another device, by
  // comparing SDL instance ids.
  if (slot && (!SDL_JoystickGetAttached(slot) || SDL_JoystickInstanceID(slot) != instance)) {
    SDL_JoystickClose(slot);
    slot = nullptr;
  }
  if (!slot) slot = SDL_JoystickOpen(int(id));
  return slot;
}

uint32_t AxisPos(SDL_Joystick* j, int axis) {
  // A missing axis reads as the centre; SDL's -32768..32767 shifts to 0..65535, so -32768 gives 0
  // and 0 gives 32768.
  if (axis >= SDL_JoystickNumAxes(j)) return 32768;
  return uint32_t(int(SDL_JoystickGetAxis(j, axis)) + 32768);
}
}  // namespace

// A fixed count: 16 once the subsystem starts, 0 if it cannot.
uint32_t joyGetNumDevs() { return detail::EnsureJoysticks() ? uint32_t(kJoystickIds) : 0; }

uint32_t joyGetDevCaps(uint32_t id, JOYCAPS* caps, uint32_t size) {
  if (!caps || size != sizeof(JOYCAPS)) return MMSYSERR_INVALPARAM;
  if (id >= uint32_t(kJoystickIds)) return MMSYSERR_BADDEVICEID;
  *caps = JOYCAPS{};
  SDL_Joystick* j = JoystickOfId(id);
  if (!j) return JOYERR_PARMS;
  caps->wMid = SDL_JoystickGetVendor(j);
  caps->wPid = SDL_JoystickGetProduct(j);
  detail::CopyJoystickName(SDL_JoystickName(j), caps->szPname, sizeof caps->szPname);
  caps->wXmax = caps->wYmax = caps->wZmax = 65535;
  // Capped at 32 to match the 32 bits of dwButtons in joyGetPosEx.
  caps->wNumButtons = uint32_t(std::min(SDL_JoystickNumButtons(j), 32));
  caps->wMaxButtons = 32;
  caps->wNumAxes = uint32_t(std::min(SDL_JoystickNumAxes(j), 6));
  caps->wPeriodMin = 10;
  caps->wPeriodMax = 1000;
  return JOYERR_NOERROR;
}

uint32_t joyGetPosEx(uint32_t id, JOYINFOEX* info) {
  if (!info || info->dwSize != sizeof(JOYINFOEX)) return MMSYSERR_INVALPARAM;
  if (id >= uint32_t(kJoystickIds)) return JOYERR_PARMS;
  SDL_Joystick* j = JoystickOfId(id);
  if (!j) return JOYERR_UNPLUGGED;
  info->dwXpos = AxisPos(j, 0);
  info->dwYpos = AxisPos(j, 1);
  info->dwZpos = AxisPos(j, 2);
  info->dwRpos = AxisPos(j, 3);
  info->dwUpos = AxisPos(j, 4);
  info->dwVpos = AxisPos(j, 5);
  info->dwButtons = 0;
  info->dwButtonNumber = 0;
  const int buttons = std::min(SDL_JoystickNumButtons(j), 32);
  for (int b = 0; b < buttons; ++b) {
    if (SDL_JoystickGetButton(j, b)) {
      info->dwButtons |= 1u << b;
      // dwButtonNumber counts the pressed buttons, not a button's index.
      ++info->dwButtonNumber;
    }
  }
  info->dwPOV = SDL_JoystickNumHats(j) > 0
                    ? HatHundredths(SDL_JoystickGetHat(j, 0), JOY_POVCENTERED)
                    : JOY_POVCENTERED;
  return JOYERR_NOERROR;
}

uint32_t HatHundredths(uint8_t sdlHat, uint32_t centred) {
  switch (sdlHat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    // Centred and any value without a case map to the caller's value.
    default: return centred;
  }
}

}  // namespace plat
