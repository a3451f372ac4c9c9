// Child program for the end-of-program and console tests: argv[1] names what to do.
#include <unistd.h>

#include <cstring>

#include "core/console.h"
#include "core/error_state.h"
#include "core/rt_array.h"
#include "platform/process.h"

int main(int argc, char** argv) {
  // Without an argument no mode matches and the program returns 99.
  const char* mode = argc > 1 ? argv[1] : "";
  // A third argument "debugger" makes the process act as if a debugger were attached, so the
  // assert message is written out.
  if (argc > 2 && std::strcmp(argv[2], "debugger") == 0) plat::ForceDebugger(1);
  if (std::strcmp(mode, "assert") == 0) RuntimeAssert(0);
  if (std::strcmp(mode, "normal") == 0) EndNormally();
  // Ending twice must still leave a single end visible to the parent test.
  if (std::strcmp(mode, "twice") == 0) {
    EndProgram();
    EndProgram();
  }
  if (std::strcmp(mode, "bounds") == 0) {
    RtArray<RtString> names;
    // Room for five elements, then a write at index 7.
    names.Allocate(5, 0, 0, 0);
    names.At(7) = "never";
  }
  if (std::strcmp(mode, "bounds4") == 0) {
    RtArray<double> grid;
    grid.Allocate(5, 0, 0, 0);
    grid.At(7, 0, 0, 0) = 1;
  }
  if (std::strcmp(mode, "stdin") == 0) {
    // Each of five input lines is echoed between brackets.
    for (int i = 0; i < 5; ++i) PrintStdout(RtString("[") + ReadStdinLine() + "]\n");
    return 0;
  }
  if (std::strncmp(mode, "console", 7) == 0) {
    if (std::strcmp(mode, "console-none") == 0) setsid();  // no controlling terminal
    PrintStdout("before\n");
    OpenDebugConsole();
    PrintStdout("after\n");
    if (std::strcmp(mode, "console-tty") == 0) PrintStdout(RtString("got:") + ReadStdinLine() + "\n");
    return 0;
  }
  return 99;  // not reached when the end works
}
