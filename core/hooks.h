// What the runtime core calls of the libraries above it. RegisterShell and the program's
// registration fill the table (WireLibraries in speedtest/ runs them all); a null entry takes
// the default that each field names.
#pragma once
#include "core/call_by_name.h"
#include "core/error_state.h"

struct CoreHooks {
  // The end of the program (the shell's shutdown). Null: "exit" on stdout and the process exits
  // with the code of the end. Tests put a recorder here.
  void (*endProgram)(EndKind kind) = nullptr;
  // The program's name table of functions called by name, closed by an entry whose function is
  // null. Null: no entries.
  const CallByNameEntry* programFunctions = nullptr;
};
extern CoreHooks g_coreHooks;
