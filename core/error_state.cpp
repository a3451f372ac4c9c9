/*
 * Keeps the global error code and the lines it was raised at, and ends the program through the
 * endProgram hook or, without one, by writing "exit" and leaving the process.
 */
#include "core/error_state.h"

#include <cstdio>

#include "core/console.h"
#include "core/hooks.h"
#include "platform/process.h"

ErrorState g_errorState = {0, 0, 0, 0};
int EndOnEscape = 1;
CoreHooks g_coreHooks;

namespace {

void DefaultEnd(EndKind kind) {
  // A second end while the first is under way returns at once.
  static bool ending = false;
  if (ending) return;
  ending = true;
  plat::WriteStdoutLine("exit");
  plat::ExitProcess(kind == EndKind::Fatal ? 1 : 0);
}

const char* CodeText(int code) {
  switch (code) {
    case 0: return "success";
    case 3: return "no such file";
    case 7: return "out of memory";
    case 9: return "out of bounds";
    case 20: return "out of data";
    default: return "unknown error";
  }
}
}  // namespace

// Records the current line as the error line along with the code.
void SetError(int code) { RaiseError(code); }

void ClearError() { g_errorState.code = 0; }

RtString ErrorText() {
  char buf[64];
  // The code is padded to four digits: code 7 gives "0007 out of memory".
  std::snprintf(buf, sizeof buf, "%.4d %s", g_errorState.code, CodeText(g_errorState.code));
  return RtString(buf);
}

void EndNormally() {
  // Code 0 first, so a normal end reports success.
  RaiseError(0);
  EndProgram(EndKind::Normal);
}

void RuntimeAssert(int value) {
  if (value != 0) return;
  RtString msg("Assertion: Value = ");
  msg += 0;
  msg += "\n";
  DebugPrint(msg);
  // Code 21 and then a fatal end, which without a hook exits with 1.
  RaiseError(21);
  EndProgram(EndKind::Fatal);
}

void SetCurrentLine(int module, int line) {
  g_errorState.currentModule = module;
  g_errorState.currentLine = line;
}

int GetEndOnEscape() { return EndOnEscape ? 1 : 0; }

void EndProgram(EndKind kind) {
  // With a hook set, DefaultEnd never runs.
  if (g_coreHooks.endProgram) g_coreHooks.endProgram(kind);
  else DefaultEnd(kind);
}
