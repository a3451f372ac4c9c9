#include "core/console.h"

#include "platform/process.h"

void DebugPrint(const RtString& text) {
  if (!plat::IsDebuggerPresent()) return;
  RtString line("TX");
  line += text;
  plat::OutputDebugString(line.data);
}

void PrintStderr(const RtString& text) { plat::WriteStderr(text.data, text.length); }
