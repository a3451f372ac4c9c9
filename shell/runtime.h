// Process entry, runtime start-up, program end and shutdown.
#pragma once
#include <cstdint>

#include "core/error_state.h"
#include "core/rt_string.h"
#include "platform/window.h"

// The program's generated routines: its settings (run before the start-up) and its main
// routine (run after it). The executable's main installs them before WinMain.
using ProgramRoutine = void (*)();
void SetProgramRoutines(ProgramRoutine applySettings, ProgramRoutine mainRoutine);

// The process entry: command line, settings, start-up, main routine, end.
int WinMain(plat::Hinstance instance, plat::Hinstance previous, const char* commandLine,
            int showCommand);
// Settings and start-up for hosts that run the program's code themselves: 1 when the runtime
// started, 0 when it did not.
int InitOnlyEntry(plat::Hinstance instance, int, int);
// Brings the runtime up in its fixed order; false when the window or its context was not made.
bool StartRuntime(plat::Hinstance instance, int showCommand, const RtString& title);

// The end of the program: runs once (later calls return at once), shuts the runtime down,
// writes "exit" and exits with 0 for a normal end and 1 for a fatal one. WinMain installs it
// as the end handler of the runtime core.
void ShellEndProgram(EndKind kind);
void InstallShellEnd();
// Gives the system services the shell's window, GL lookup and shutdown.
void InstallSystemHooks();
// Takes the runtime down; only the first call with a display engine does the work.
void ShutdownRuntime();
// True once ShutdownRuntime has been entered.
bool ShutdownBegun();

// EndOnEscape := (on != 0), which is returned.
int SetEndOnEscape(int on);
// The debugger notice: only with a debugger attached.
void NotifyBreakpoint(int value);
extern int32_t BreakpointHit;

// Every process-wide state of the shell back to its start, the display engine deleted (tests).
void ResetShellState();
