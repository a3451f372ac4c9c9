// Connects the system services below the shell to the shell's window and shutdown.
#include "files/system_hooks.h"
#include "platform/gl.h"
#include "platform/window.h"
#include "shell/display_engine.h"
#include "shell/runtime.h"
#include "shell/settings.h"

// Gives the system hooks the same shutdown and four window steps that RegisterShell gives the file
// hooks, plus the GL procedure lookup. The window steps do nothing without a display engine or
// main window.
void InstallSystemHooks() {
  SystemHooks& hooks = GetSystemHooks();
  hooks.shutdownRuntime = ShutdownRuntime;
  hooks.hideWindow = [] {
    if (DisplayEngine) DisplayEngine->HideWindow();
  };
  hooks.restoreWindow = [] {
    if (!DisplayEngine) return;
    if (ProjectSettings.fullScreen != 0)
      SetScreenMode(ProjectSettings.windowWidth, ProjectSettings.windowHeight, 1);
    else
      DisplayEngine->EnterWindowedMode();
  };
  hooks.enterWindowedMode = [] {
    if (DisplayEngine) DisplayEngine->EnterWindowedMode();
  };
  hooks.focusMainWindow = [] {
    if (!MainWindowHandle) return;
    plat::SetForegroundWindow(MainWindowHandle);
    plat::SetFocus(MainWindowHandle);
  };
  hooks.glProcAddress = plat::GetProcAddress;
}
