#include "core/error_state.h"
#include "speedtest/program.h"

int main() {
  apply_project_settings();
  ClearError();
  run_main_program();
  EndProgram();
  return 0;
}
