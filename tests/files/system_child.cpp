// A small program for the tests that need a process of their own: exit-time write-backs, a
// limited file size, ending the runtime for another program, and the shell's open action.
#include <signal.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/error_state.h"
#include "files/declares.h"
#include "files/file_system.h"
#include "files/ini_document.h"
#include "files/line_file_cache.h"
#include "files/programs.h"
#include "files/hooks.h"
#include "platform/process.h"

namespace {

void LimitFileSize(const char* bytes) {
  signal(SIGXFSZ, SIG_IGN);
  rlimit r;
  r.rlim_cur = r.rlim_max = rlim_t(std::atoll(bytes));
  setrlimit(RLIMIT_FSIZE, &r);
}

void Say(const char* text) { plat::WriteStdoutLine(text); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string mode = argv[1];
  g_filesHooks.shutdownRuntime = [] { Say("shutdown"); };

  if (mode == "ini" && argc == 3) {  // changes in the global document, then a plain exit
    OpenIniFile(argv[2]);
    PutIniValue("s", "k", "v");
    plat::ExitProcess(0);
  }
  if (mode == "lines" && argc == 3) {
    WriteFileLineText(argv[2], 0, "first");
    return 0;
  }
  if (mode == "copy-limited" && argc == 5) {
    LimitFileSize(argv[4]);
    CopyFileData(argv[2], argv[3]);
    std::printf("error %d target %s\n", GetErrorCode(), IsFile(argv[3]) ? "left" : "removed");
    return 0;
  }
  if (mode == "ini-limited" && argc == 4) {  // the write-back at exit meets a full disk
    LimitFileSize(argv[3]);
    OpenIniFile(argv[2]);
    PutIniValue("s", "big", std::string(20000, 'x').c_str());
    return 0;
  }
  if (mode == "run-and-exit" && argc == 4) {
    OpenIniFile(argv[3]);
    PutIniValue("after", "exit", "written");
    RunProgramAndExit(argv[2]);
  }
  if (mode == "shell-open" && argc == 4) {
    EndOnEscape = std::atoi(argv[3]);
    ShellOpen(argv[2]);
    Say("returned");
    return 0;
  }
  if (mode == "declare" && argc == 3) {
    void* add = nullptr;
    void* missing = nullptr;
    RegisterDeclare(argv[2], "fixture_add", &add);
    RegisterDeclare(argv[2], "fixture_gone", &missing);
    ResolveAllDeclares();
    std::printf("%d %s\n", add ? reinterpret_cast<int (*)(int, int)>(add)(20, 22) : -1, missing ? "set" : "null");
    return 0;
  }
  return 2;
}
