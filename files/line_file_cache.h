// Numbered lines of a text file: a program reads and writes line 0 to 255 of a file by its name.
// One file's lines are cached; they are written back, when changed, before another file is
// cached and at process exit. Only the file's first 256 lines are read; what the slots do not
// hold (the rest of long lines, the lines after line 255) is copied from the file at write-back,
// so that every byte the program did not change goes back as it was.
#pragma once
#include <cstdint>
#include <string>

#include "core/rt_string.h"
#include "files/file_stream.h"

class FileReplacer;

class LineFileCache {
 public:
  static constexpr int kLines = 256;
  static constexpr int kLineSize = 1024;  // with the zero byte: texts of at most 1023 bytes

  char name[kLineSize];              // the name as the program gave it; empty: no file
  char lines[kLines][kLineSize];     // zeroed when cleared: lines never loaded read as empty
  int32_t highest;                   // highest line index held
  uint8_t dirty;                     // 1 once a line was written since the load

  LineFileCache() { Clear(); }
  LineFileCache(const LineFileCache&) = delete;
  LineFileCache& operator=(const LineFileCache&) = delete;

  // 0 when the file is cached now (already, or loaded), 3 when it cannot be found or opened
  // (error 3; the name stays cached with no lines). Writes the changed lines of the file cached
  // before back first. A null name only writes back and clears.
  double Open(const char* fileName);
  void Clear();
  // Line index (0 to 255) := the first 1023 bytes of text; it goes back as written.
  void SetLine(uint32_t index, const char* text, size_t n);

 private:
  // Where a loaded line's bytes stand in the file it came from. A line whose bytes its slot
  // cannot hold (more than 1023, or a zero byte inside) is copied from there at write-back.
  struct LoadedLine {
    int64_t start = 0, length = 0;
    bool copyBack = false;  // loaded, not written since, and its slot holds less than its bytes
  };

  void WriteBack();
  bool WriteLines(FileReplacer& out);
  bool LoadFrom(const char* resolved);
  // The file the lines came from, for the bytes the slots do not hold; null when it cannot be
  // had any more or has changed since the load (its bytes no longer stand where they stood).
  FileStream* Source(FileStream& disk);

  LoadedLine loaded_[kLines];
  int64_t restStart_;   // offset of the bytes after line 255 in the source; -1: none
  bool incomplete_;     // the file could not be read up to the end of line 255: never written
  std::string source_;  // the name the lines were read from
  plat::FileVersion sourceVersion_;  // the disk file as it was loaded
  FileStream pinned_;   // a "mem://" source held, so that its block stays while needed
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
