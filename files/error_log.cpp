/*
 * Builds the log's path in the temporary folder and appends each text by opening, writing and
 * closing the file, retrying only the open, up to five times.
 */
#include "files/error_log.h"

#include <cstring>

#include "files/file_stream.h"
#include "platform/process.h"

std::string ErrorLogPath() {
  std::string path = plat::TempFolder() + "ErrorLog.txt";
  // A path of kMaxPath bytes or more is returned empty, so AppendErrorLog writes nothing.
  if (path.size() >= size_t(kMaxPath)) return std::string();
  return path;
}

void AppendErrorLog(const char* text) {
  if (!text) text = "NULL";
  std::string path = ErrorLogPath();
  if (path.empty()) return;
  size_t n = std::strlen(text);
  for (int attempt = 0; attempt < 5; ++attempt) {
    FileStream log;
    if (!log.OpenAppend(path.c_str(), true)) continue;
    // One write of the whole text; texts beyond 1 GB are written in pieces of 1 GB.
    const char* p = text;
    while (n > 0) {
      // A 3 GB text goes out as three 1 GB pieces; a failed piece ends the call without another
      // attempt.
      int32_t piece = n > 0x40000000u ? 0x40000000 : int32_t(n);
      if (!log.Write(p, piece)) break;
      p += piece;
      n -= size_t(piece);
    }
    return;
  }
}
