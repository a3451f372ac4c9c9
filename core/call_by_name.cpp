/*
 * Runs program functions by name from the table in the core hooks, and turns changes of window
 * focus into pause and resume callbacks through the shared g_pauseState.
 */
#include "core/call_by_name.h"

#include <cstring>

#include "core/console.h"
#include "core/hooks.h"

// Auto-pause on, not paused.
PauseState g_pauseState = {1, 0};

ProgramFunction FindFunctionByName(const RtString& name) {
  const CallByNameEntry* table = g_coreHooks.programFunctions;
  if (!table) return nullptr;
  // The table ends at the first entry with no function; a missing name compares as "", and the
  // comparison is exact and case-sensitive.
  for (const CallByNameEntry* e = table; e->function; ++e)
    if (std::strcmp(e->name ? e->name : "", name.data) == 0) return e->function;
  return nullptr;
}

double CallByName(const RtString& name) {
  if (ProgramFunction fn = FindFunctionByName(name)) {
    fn();
    return 1;
  }
  // A program without these two handlers fails silently; other misses are reported to the
  // debugger.
  if (CompareText(name, "QVN_ON_QUIT") == 0 || CompareText(name, "QVN_WIN32_MSG") == 0) return 0;
  DebugPrint(RtString("CALLBYNAME \"") + name + "\" *** failed ***\n");
  return 0;
}

void UpdatePauseState(int inactive) {
  const int32_t paused = (g_pauseState.autoPause && inactive) ? 1 : 0;
  // Only a change fires a callback, so repeated inactive reports run QVN_ON_PAUSE once.
  if (g_pauseState.paused == paused) return;
  g_pauseState.paused = paused;
  CallByName(paused ? "QVN_ON_PAUSE" : "QVN_ON_RESUME");
}

void SetAutoPause(int on) {
  g_pauseState.autoPause = on ? 1 : 0;
  if (!on && g_pauseState.paused) {
    g_pauseState.paused = 0;
    CallByName("QVN_ON_RESUME");
  }
}
