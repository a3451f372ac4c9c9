// Debugger and console output.
#pragma once
#include "core/rt_string.h"

// "TX" and the text to the debugger output, only when a debugger is attached.
void DebugPrint(const RtString& text);
// The text to the standard error stream.
void PrintStderr(const RtString& text);
