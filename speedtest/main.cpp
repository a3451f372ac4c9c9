#include "files/process_strings.h"
#include "platform/window.h"
#include "shell/runtime.h"
#include "speedtest/speedtest.h"

int main(int argc, char** argv) {
  WireLibraries();
  RtString commandLine = BuildCommandLine(argc, argv);
  return WinMain(plat::GetModuleInstance(), 0, commandLine.data, 1);
}
