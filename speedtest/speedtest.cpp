/*
 * Joins the speed test to the runtime through global hook tables: shell, files and core hooks
 * receive the program's routines, and WireLibraries registers the shell and both graphics
 * libraries, then the network session hooks, then the program.
 */
#include "speedtest/speedtest.h"

#include "core/hooks.h"
#include "files/hooks.h"
#include "gfx2d/gfx2d.h"
#include "gfx3d/gfx3d.h"
#include "kzgui/records.h"
#include "net/net.h"
#include "shell/hooks.h"
#include "shell/shell.h"
#include "speedtest/program.h"

void RegisterSpeedtest() {
  g_shellHooks.applyProjectSettings = apply_project_settings;
  g_shellHooks.runMainProgram = run_main_program;
  g_filesHooks.compiledStamp = get_compiled_stamp;
  g_filesHooks.hostId = get_host_id;
  g_filesHooks.projectVersion = get_project_version;
  g_filesHooks.onProgramExit = on_program_exit;
  g_coreHooks.programFunctions = KZguiCallByNameTable;
}

void WireLibraries() {
  RegisterShell();
  RegisterGfx2D();
  RegisterGfx3D();
  g_shellHooks.createNetSession = CreateNetSession;
  g_shellHooks.teardownNetSession = TeardownNetSession;
  RegisterSpeedtest();
}
