#include "speedtest/program.h"

#include "files/process_strings.h"
#include "shell/frame.h"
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

// Until the speed test's scene exists the program flips empty frames until it is ended (Esc,
// Alt+F4, the close box, SIGINT or SIGTERM).
void run_main_program() {
  for (;;) showscreen();
}

void on_program_exit() {}
