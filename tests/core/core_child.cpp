// Child program for the end-of-program tests: argv[1] names the way out.
#include <cstring>

#include "core/error_state.h"
#include "platform/process.h"

int main(int argc, char** argv) {
  const char* mode = argc > 1 ? argv[1] : "";
  if (argc > 2 && std::strcmp(argv[2], "debugger") == 0) plat::ForceDebugger(1);
  if (std::strcmp(mode, "assert") == 0) RuntimeAssert(0);
  if (std::strcmp(mode, "normal") == 0) EndNormally();
  if (std::strcmp(mode, "twice") == 0) {
    EndProgram();
    EndProgram();
  }
  return 99;  // not reached when the end works
}
