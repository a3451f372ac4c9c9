#include "speedtest/program.h"

#include "core/error_state.h"

void apply_project_settings() {}

void run_main_program() { EndNormally(); }
