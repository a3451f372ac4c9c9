#include "core/call_by_name.h"
#include "files/file_channels.h"
#include "files/system_hooks.h"
#include "files/process_strings.h"
#include "gfx2d/gfx2d.h"
#include "net/net.h"
#include "kzgui/records.h"
#include "gfx3d/gfx3d.h"
#include "platform/window.h"
#include "shell/runtime.h"
#include "speedtest/program.h"

int main(int argc, char** argv) {
  RegisterGfx2D();
  RegisterNet();
  RegisterCallByNameTable(KZguiCallByNameTable);
  RegisterGfx3D();
  SetProgramRoutines(apply_project_settings, run_main_program);
  SetProgramExitHook(on_program_exit);
  SystemHooks& hooks = GetSystemHooks();
  hooks.compiledStamp = get_compiled_stamp;
  hooks.hostId = get_host_id;
  hooks.projectVersion = get_project_version;
  RtString commandLine = BuildCommandLine(argc, argv);
  return WinMain(plat::GetModuleInstance(), 0, commandLine.data, 1);
}
