/*
 * Supplies the speed test's fixed settings and build texts to the runtime: a 640 by 480 window,
 * not full screen, non-debug, hidden mouse and 60 frames per second, an empty exit routine, and a
 * stamp of the compile date and time.
 */
#include "speedtest/program.h"

#include "files/process_strings.h"
#include "shell/settings.h"

void apply_project_settings() {
  ProjectSettings.windowWidth = 640;
  ProjectSettings.windowHeight = 480;
  ProjectSettings.fullScreen = 0;
  ProjectSettings.debugBuild = 0;
  ProjectSettings.hideMouse = 1;
  ProjectSettings.multisample = 0;
  ProjectSettings.framesPerSecond = 60;
  GetAppName() = "Marnovi";
}

void on_program_exit() {}

RtString get_compiled_stamp() {
  // __DATE__ pads a one-digit day with a blank: "Apr  7 2012" becomes "Apr 7 2012".
  RtString stamp;
  const char* date = __DATE__;
  for (int i = 0; date[i]; ++i)
    if (!(date[i] == ' ' && date[i + 1] == ' ')) stamp.Append(date[i]);
  stamp += "-";
  stamp += __TIME__;
  return stamp;
}

RtString get_host_id() { return RtString("6d61726e"); }

RtString get_project_version() { return RtString("000.003"); }
