/*
 * Portable process entry: wires every library, then hands the rebuilt command line to WinMain.
 */
#include <string>

#include "platform/process.h"
#include "platform/window.h"
#include "shell/runtime.h"
#include "speedtest/speedtest.h"

int main(int argc, char** argv) {
  WireLibraries();
  const std::string commandLine = plat::BuildCommandLine(argc, argv);
  return WinMain(plat::GetModuleInstance(), 0, commandLine.c_str(), 1);
}
