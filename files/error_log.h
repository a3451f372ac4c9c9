// The runtime's diagnostic log, "ErrorLog.txt" in the temporary folder.
#pragma once
#include <string>

// "<temp folder>ErrorLog.txt"; empty when the path would not fit the runtime's path buffer.
std::string ErrorLogPath();

// Appends the text's bytes (no line end added; null logs "NULL"). Opens, writes and closes the
// log each time, up to 5 attempts; a text that cannot be written is dropped silently.
// The log is never followed through a symbolic link and is created with mode 0600.
void AppendErrorLog(const char* text);
