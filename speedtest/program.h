// The speed test program's entry points, run by the process entry.
#pragma once

// Writes the project settings before the runtime starts.
void apply_project_settings();
// The program's main routine.
void run_main_program();
// Called last when the file channels are closed at shutdown.
void on_program_exit();
