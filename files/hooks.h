// What the system services call of the libraries above them: the shell (RegisterShell) and the
// program (its registration). WireLibraries in speedtest/ runs every registration. Each entry may
// stay null; the service then does what a runtime without a window, an OpenGL context or a
// generated program does.
#pragma once
#include "core/rt_string.h"

struct FilesHooks {
  // ShutdownRuntime: before ShellOpen hands a target to the desktop while EndOnEscape is set,
  // and before RunProgramAndExit starts its program. Null: nothing to shut down.
  void (*shutdownRuntime)() = nullptr;

  // OpenGLVantrel::HideWindow before the file requester shows (leaves full screen first).
  // Null: no window.
  void (*hideWindow)() = nullptr;
  // After the file requester, in every case: SetScreenMode with the stored window size and full
  // screen on when ProjectSettings say full screen, else OpenGLVantrel::EnterWindowedMode.
  // Null: no window.
  void (*restoreWindow)() = nullptr;

  // OpenGLVantrel::EnterWindowedMode before RunProcess starts a program, when the display
  // engine exists (the hook checks). Null: no display engine.
  void (*enterWindowedMode)() = nullptr;
  // Makes the main window the active window with the keyboard focus, when it exists; RunProcess
  // calls it before it returns. Null: no window.
  void (*focusMainWindow)() = nullptr;

  // The program's generated per-build texts: get_compiled_stamp, get_host_id,
  // get_project_version. Null: the key answers "NO_DATA".
  RtString (*compiledStamp)() = nullptr;
  RtString (*hostId)() = nullptr;
  RtString (*projectVersion)() = nullptr;
  // The program's on_program_exit, which CloseAllFileChannels calls last. Null: nothing.
  void (*onProgramExit)() = nullptr;
};
extern FilesHooks g_filesHooks;
