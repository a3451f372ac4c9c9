// Answers about the machine and the build by key text.
#pragma once
#include <cstdint>

#include "core/rt_string.h"

// The key is compared after upper-casing its ASCII letters. "" -> "WIN32", "DEVICE" ->
// "DESKTOP", "GLEXT:<name>" -> "1"/"0" (the name in the caller's case), "ID", "TIME", "UTCTIME",
// "BATTERY", "COMPILED", "HOSTID", "VERSION", "LOCALE", "DOCUMENTS", "APPDATA", "TEMP";
// anything else, and a failed query, -> "NO_DATA". Never touches the error state.
RtString GetPlatformInfo(RtString key);

// The two letters the "LOCALE" key answers for a Windows language identifier ("us" for one
// that is not listed).
const char* LocaleAnswer(uint16_t languageId);

// "ID": the machine's serial (the preset when it cannot be read) XOR the mix.
inline constexpr uint32_t kMachineIdPreset = 0x51564E52u;
inline constexpr uint32_t kMachineIdMix = 0x5A3C96E1u;

// Test seam: the seconds since 1970 that "TIME" and "UTCTIME" show; null restores time().
using InfoClockFn = long long (*)();
void SetInfoClock(InfoClockFn fn);
