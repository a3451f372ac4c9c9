// Debugger and console output.
#pragma once
#include "core/rt_string.h"

// "TX" and the text to the debugger output, only when a debugger is attached.
void DebugPrint(const RtString& text);
// The text up to its first zero byte to the standard output / error stream, no line feed added.
void PrintStdout(const RtString& text);
void PrintStderr(const RtString& text);
// One line from the standard input without its line feed; at most 4094 bytes per call (the rest
// of a longer line comes with the next call); "" at the end of the input.
RtString ReadStdinLine();
// Makes the controlling terminal the standard input and output, when there is one (a Linux
// process needs no console of its own); the standard error stays.
void OpenDebugConsole();
