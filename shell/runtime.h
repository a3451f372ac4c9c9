// Process entry, runtime start-up, program end and shutdown.
#pragma once
#include <cstdint>

#include "core/error_state.h"
#include "core/rt_string.h"
#include "platform/window.h"

// The process entry: command line, the program's settings (g_shellHooks.applyProjectSettings),
// start-up, the program's main routine (g_shellHooks.runMainProgram), end. The libraries are
// wired before it (RegisterShell and the others).
int WinMain(plat::Hinstance instance, plat::Hinstance previous, const char* commandLine,
            int showCommand);
// Settings and start-up for hosts that run the program's code themselves: 1 when the runtime
// started, 0 when it did not.
int InitOnlyEntry(plat::Hinstance instance, int, int);
// Brings the runtime up in its fixed order; false when the window or its context was not made.
bool StartRuntime(plat::Hinstance instance, int showCommand, const RtString& title);

// The end of the program: runs once (later calls return at once), shuts the runtime down,
// writes "exit" and exits with 0 for a normal end and 1 for a fatal one. RegisterShell makes it
// the runtime core's end of the program.
void ShellEndProgram(EndKind kind);
// Takes the runtime down; only the first call with a display engine does the work.
void ShutdownRuntime();
// True once ShutdownRuntime has been entered.
bool ShutdownBegun();

// EndOnEscape := (on != 0), which is returned.
int SetEndOnEscape(int on);
// The debugger notice: only with a debugger attached.
void NotifyBreakpoint(int value);
extern int32_t BreakpointHit;

// Every process-wide state of the shell back to its start (tests): the music stopped and what
// the start-up made freed by the shutdown's own teardown, without its log lines, its quit
// callback and its change of the current folder.
void ResetShellState();
