// Calls into the program by name, and the pause flag with its callbacks.
#pragma once
#include <cstdint>

#include "core/rt_string.h"

using ProgramFunction = double (*)();

struct CallByNameEntry {
  ProgramFunction function;  // null in the closing entry
  const char* name;
};

// The function of the first entry of the program's name table (g_coreHooks.programFunctions,
// core/hooks.h) whose name equals name exactly, or null.
ProgramFunction FindFunctionByName(const RtString& name);
// Calls the named function: 1 when found, else 0 (the debugger hears of names other than
// "QVN_ON_QUIT" and "QVN_WIN32_MSG").
double CallByName(const RtString& name);

struct PauseState {
  int32_t autoPause;  // 1: losing the focus pauses the program
  int32_t paused;
};
extern PauseState g_pauseState;

// From the window state (1 = inactive); "QVN_ON_PAUSE" / "QVN_ON_RESUME" run on a change.
void UpdatePauseState(int inactive);
// Switching auto-pause off while paused resumes.
void SetAutoPause(int on);
