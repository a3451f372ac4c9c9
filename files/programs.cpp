/*
 * Starts other programs through the platform spawn layer, wrapping each start with the host's
 * hooks: shutdownRuntime before handing over, enterWindowedMode and focusMainWindow around
 * RunProcess.
 */
#include "files/programs.h"

#include <string>
#include <vector>

#include "core/error_state.h"
#include "files/hooks.h"
#include "platform/process.h"
#include "platform/spawn.h"

void ShellOpen(const RtString& target) {
  const FilesHooks& hooks = g_filesHooks;
  // Read once, so the shutdown before and the EndProgram after always come as a pair.
  const bool ending = GetEndOnEscape() != 0;
  if (ending && hooks.shutdownRuntime) hooks.shutdownRuntime();
  std::string what = target.c_str();
  if (!what.empty()) {
    if (what[0] == '-') what = "./" + what;  // a name, never an option of the helper
    plat::ReleaseProgram(plat::SpawnProgram({"xdg-open", what}));
  }
  if (ending) EndProgram();
}

double RunProcess(RtString command, double wait, double show, double* exitCode) {
  (void)show;
  const FilesHooks& hooks = g_filesHooks;
  // Zeroed first, so a failed start or a start without waiting leaves 0.
  if (exitCode) *exitCode = 0.0;
  if (hooks.enterWindowedMode) hooks.enterWindowedMode();
  double started = 0.0;
  plat::ProgramId id = plat::SpawnProgram(plat::SplitCommandLine(command.c_str()));
  if (id) {
    started = 1.0;
    // A NaN wait compares unequal to 0.0 too, so it waits.
    if (wait != 0.0) {
      uint32_t code = plat::WaitProgram(id);
      if (exitCode) *exitCode = double(code);
    } else {
      plat::ReleaseProgram(id);
    }
  }
  // Runs whether or not the program started.
  if (hooks.focusMainWindow) hooks.focusMainWindow();
  return started;
}

void RunProgramAndExit(const RtString& command) {
  const FilesHooks& hooks = g_filesHooks;
  if (hooks.shutdownRuntime) hooks.shutdownRuntime();
  double unused = 0.0;
  RunProcess(command, 0.0, 1.0, &unused);
  plat::ExitProcess(0);
}
