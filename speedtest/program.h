// The speed test program's entry points, run by the process entry.
#pragma once
#include "core/rt_string.h"

// Writes the project settings before the runtime starts.
void apply_project_settings();
// The program's main routine: the speed test's set-up and its endless frame loop. The process
// ends inside the runtime (Esc, Alt+F4, the close box, a fatal error).
void run_main_program();
// Called last when the file channels are closed at shutdown.
void on_program_exit();
// Per-build texts: the build date and time ("Apr 27 2012-11:41:28"), a host id of eight
// hexadecimal digits, and the project version.
RtString get_compiled_stamp();
RtString get_host_id();
RtString get_project_version();
