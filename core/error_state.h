// The runtime's error state and the end of the program.
#pragma once
#include "core/rt_string.h"

struct ErrorState {
  int code;           // last code set; 0 is success
  int line;           // current line when the code was last set
  int currentLine;    // program line being executed
  int currentModule;  // program module being executed
};
extern ErrorState g_errorState;

void SetError(int code);
void ClearError();
RtString ErrorText();
void EndNormally();
void RuntimeAssert(int value);
void SetCurrentLine(int module, int line);
int GetEndOnEscape();
inline int GetErrorCode() { return g_errorState.code; }

// Esc ends the program in the frame flip and the idle wait while set (1 at start).
extern int EndOnEscape;

// How the program ends: the process exit code is 0 for a normal end, 1 for a fatal one.
enum class EndKind { Normal = 0, Fatal = 1 };

// Ends the program through g_coreHooks.endProgram (core/hooks.h). Returns only while the end is
// already under way (or when a test's recorder returns). Fatal runtime errors pass
// EndKind::Fatal.
void EndProgram(EndKind kind = EndKind::Normal);

// Raises a code without SetError's name: error line := current line, code := code.
inline void RaiseError(int code) {
  g_errorState.line = g_errorState.currentLine;
  g_errorState.code = code;
}
