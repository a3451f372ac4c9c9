// Handing work to other programs: the desktop's open action, starting a program from a command
// line, and ending the runtime in favour of another program.
#pragma once
#include "core/rt_string.h"

// Opens a file, folder or address with the desktop's handler (xdg-open, not waited for; a
// failure is not reported). While EndOnEscape is set the runtime is shut down before and the
// program ends after.
void ShellOpen(const RtString& target);

// Starts the program of a command line split by the Windows rules (the first word is the program,
// looked up through PATH; never a shell). 1.0 when it started, 0.0 when not. With wait set
// (non-zero, NaN included) waits for its end and leaves its exit code, an unsigned 32-bit value
// (128 + the signal number for a program a signal ended), in exitCode; otherwise exitCode is
// 0.0. show has no meaning here: programs start as they would from a terminal.
double RunProcess(RtString command, double wait, double show, double* exitCode);

// Shuts the runtime down, starts the program without waiting and ends the process with exit
// code 0 (the exit handlers run).
[[noreturn]] void RunProgramAndExit(const RtString& command);
