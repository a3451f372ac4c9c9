// Numbered lines of a text file: a program reads and writes line 0 to 255 of a file by its name.
// One file's lines are cached; they are written back, when changed, before another file is
// cached and at process exit.
#pragma once
#include <cstdint>
#include <string>

#include "core/rt_string.h"

class LineFileCache {
 public:
  static constexpr int kLines = 256;
  static constexpr int kLineSize = 1024;  // with the zero byte: texts of at most 1023 bytes

  char name[kLineSize];              // the name as the program gave it; empty: no file
  char lines[kLines][kLineSize];     // zeroed when cleared: lines never loaded read as empty
  int32_t highest;                   // highest line index held
  uint8_t dirty;                     // 1 once a line was written since the load
  std::string tail;                  // the file's bytes after its 256th line, kept as they are
  bool incomplete;                   // the file could not be read whole: never written back

  LineFileCache() { Clear(); }

  // 0 when the file is cached now (already, or loaded), 3 when it cannot be found or opened
  // (error 3; the name stays cached with no lines). Writes the changed lines of the file cached
  // before back first. A null name only writes back and clears.
  double Open(const char* fileName);
  void Clear();

 private:
  void WriteBack();
  bool LoadFrom(const char* resolved);
};

// The cache, built on first use (which registers FlushLineFileAtExit).
LineFileCache& GetLineFileCache();

// 0, or 7 (and error 7) for an index above 255; texts are cut at 1023 bytes.
double WriteFileLine(const RtString& fileName, uint32_t index, const RtString& text);
// 0, 3 or 7, with the line (trailing bytes 0-31 removed) in out; "NO_FILE" when the file
// cannot be had, "NO_DATA" for an empty line or an index above 255.
double ReadFileLine(const RtString& fileName, uint32_t index, RtString& out);

// The commands: the index is truncated toward zero; NaN, values outside the int range and
// negative indices are out of range (error 7).
void ReadFileLineText(const RtString& fileName, double index, RtString& out);
void ReadFileLineNumber(const RtString& fileName, double index, double& out);
void ReadFileLineInteger(const RtString& fileName, double index, int32_t& out);
void WriteFileLineText(const RtString& fileName, double index, const RtString& text);
void WriteFileLineNumber(const RtString& fileName, double index, double value);

// The exit handler: writes the cache back when changed, then frees it.
void FlushLineFileAtExit();
