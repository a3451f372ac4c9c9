/*
 * Sends text to the debugger and the standard streams, and reads lines from the standard input.
 */
#include "core/console.h"

#include <cstring>

#include "platform/process.h"

void DebugPrint(const RtString& text) {
  if (!plat::IsDebuggerPresent()) return;
  RtString line("TX");
  line += text;
  plat::OutputDebugString(line.data);
}

void PrintStdout(const RtString& text) { plat::WriteStdout(text.data, std::strlen(text.data)); }

void PrintStderr(const RtString& text) { plat::WriteStderr(text.data, std::strlen(text.data)); }

RtString ReadStdinLine() {
  char buf[4096];
  // A read that yields nothing leaves "" in the buffer.
  buf[0] = 0;
  plat::ReadStdin(buf, 4095);
  size_t n = std::strlen(buf);
  // Only one trailing line feed is removed.
  if (n > 0 && buf[n - 1] == '\n') buf[--n] = 0;
  return RtString(buf);
}

void OpenDebugConsole() { plat::AttachStdioToTerminal(); }
