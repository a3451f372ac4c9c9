#include "speedtest/program.h"

#include "core/error_state.h"
#include "files/process_strings.h"
#include "shell/settings.h"

void apply_project_settings() {
  ProjectSettings.windowWidth = 640;
  ProjectSettings.windowHeight = 480;
  ProjectSettings.fullScreen = 0;
  ProjectSettings.hideMouse = 1;
  ProjectSettings.framesPerSecond = 60;
  ProjectSettings.debugBuild = 0;
  ProjectSettings.multisample = 0;
  GetAppName() = "Marnovi";
}

// Until the speed test's scene exists the program ends as soon as the runtime is up.
void run_main_program() { EndNormally(); }

void on_program_exit() {}
