// The winmm-style joystick functions over SDL joysticks: ids 0-15, id j being the j-th
// attached joystick in SDL's order. Axes run 0-65535 with the centre at 32768; the hat comes in
// hundredths of a degree (JOY_POVCENTERED when centred); buttons 0-31 as bits.
#pragma once
#include <cstdint>

namespace plat {

inline constexpr uint32_t JOYERR_NOERROR = 0;
inline constexpr uint32_t MMSYSERR_BADDEVICEID = 2;
inline constexpr uint32_t MMSYSERR_INVALPARAM = 11;
inline constexpr uint32_t JOYERR_PARMS = 165;
inline constexpr uint32_t JOYERR_UNPLUGGED = 167;
inline constexpr uint32_t JOY_RETURNALL = 0xFF;
inline constexpr uint32_t JOY_POVCENTERED = 0xFFFF;
inline constexpr int kJoystickIds = 16;

// An SDL hat position in hundredths of a degree clockwise from up; `centred` when centred.
uint32_t HatHundredths(uint8_t sdlHat, uint32_t centred);

// The number of joystick ids the system supports (not the number attached).
uint32_t joyGetNumDevs();

struct JOYCAPS {
  uint16_t wMid = 0, wPid = 0;
  char szPname[32] = {};  // Windows-1252, cut to fit
  uint32_t wXmin = 0, wXmax = 0, wYmin = 0, wYmax = 0, wZmin = 0, wZmax = 0;
  uint32_t wNumButtons = 0;
  uint32_t wPeriodMin = 0, wPeriodMax = 0;
  uint32_t wNumAxes = 0, wMaxButtons = 0;
};
uint32_t joyGetDevCaps(uint32_t id, JOYCAPS* caps, uint32_t size);

struct JOYINFOEX {
  uint32_t dwSize = 52;
  uint32_t dwFlags = JOY_RETURNALL;
  uint32_t dwXpos = 0, dwYpos = 0, dwZpos = 0, dwRpos = 0, dwUpos = 0, dwVpos = 0;
  uint32_t dwButtons = 0;
  uint32_t dwButtonNumber = 0;
  uint32_t dwPOV = JOY_POVCENTERED;
  uint32_t dwReserved1 = 0, dwReserved2 = 0;
};
static_assert(sizeof(JOYINFOEX) == 52);
// JOYERR_PARMS for an id of 16 or more, JOYERR_UNPLUGGED for an id with no joystick attached.
uint32_t joyGetPosEx(uint32_t id, JOYINFOEX* info);

namespace detail {
// SDL's joystick subsystem, started once; false when it cannot start.
bool EnsureJoysticks();
// SDL's name for a joystick as Windows-1252, cut to max - 1 bytes.
void CopyJoystickName(const char* utf8, char* out, int max);
}  // namespace detail

}  // namespace plat
