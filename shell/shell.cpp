/*
 * Plugs the shell's end of the program into the core's hooks, and its shutdown and window steps
 * into the file services' hooks; RegisterShell runs before WinMain.
 */
#include "shell/shell.h"

#include "core/hooks.h"
#include "files/hooks.h"
#include "platform/window.h"
#include "shell/display_engine.h"
#include "shell/runtime.h"
#include "shell/settings.h"

void RegisterShell() {
  g_coreHooks.endProgram = ShellEndProgram;

  FilesHooks& files = g_filesHooks;
  files.shutdownRuntime = ShutdownRuntime;
  files.hideWindow = [] {
    if (DisplayEngine) DisplayEngine->HideWindow();
  };
  // Full screen is restored through SetScreenMode at the settings' size, windowed mode through the
  // engine; without a display engine nothing happens.
  files.restoreWindow = [] {
    if (!DisplayEngine) return;
    if (ProjectSettings.fullScreen != 0)
      SetScreenMode(ProjectSettings.windowWidth, ProjectSettings.windowHeight, 1);
    else
      DisplayEngine->EnterWindowedMode();
  };
  files.enterWindowedMode = [] {
    if (DisplayEngine) DisplayEngine->EnterWindowedMode();
  };
  files.focusMainWindow = [] {
    if (!MainWindowHandle) return;
    plat::SetForegroundWindow(MainWindowHandle);
    plat::SetFocus(MainWindowHandle);
  };
}
