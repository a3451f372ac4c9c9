/*
 * Caches one text file as kLines fixed slots of kLineSize bytes for the line-number file commands.
 * Open loads the file through DataResolver, reads and writes go by slot index, and a dirty cache
 * is written back when another name is opened or at exit. Lines too long for a slot or holding a
 * zero byte, and all data past the last slot, are kept as offsets into the source and copied from
 * it at write-back. A pack block stays attached for that; a disk file is reopened and must show
 * the version recorded at load.
 */
#include "files/line_file_cache.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/error_state.h"
#include "core/numeric.h"
#include "files/error_log.h"
#include "files/file_replacer.h"
#include "files/file_stream.h"
#include "files/memory_block.h"
#include "files/pack_resolver.h"

namespace {

std::unique_ptr<LineFileCache> g_cache;

// Files are read and copied in pieces of this size.
constexpr int32_t kChunk = 1 << 16;

// Indexes out of range are left to the index > 255 checks of ReadFileLine and WriteFileLine.
uint32_t LineIndex(double index) { return uint32_t(DoubleToInt(index)); }

// Copies at most 1023 bytes of text (up to a zero byte) into a line slot.
void PutLine(char* slot, const char* text, size_t n) {
  if (n > size_t(LineFileCache::kLineSize - 1)) n = size_t(LineFileCache::kLineSize - 1);
  std::memcpy(slot, text, n);
  slot[n] = 0;
}

// Copies n bytes from offset start of from (to its end when n < 0) into out.
bool CopyBytes(FileStream& from, int64_t start, int64_t n, FileReplacer& out) {
  const int64_t end = n < 0 ? from.QuerySize() : start + n;
  // A source that shrank since loading fails here rather than giving a short copy: start 100 and n
  // 50 on a 120-byte file give end 150 > 120.
  if (end > from.QuerySize() || !from.Seek(start)) return false;
  static char buffer[kChunk];
  for (int64_t at = start; at < end;) {
    const int32_t piece = int32_t(end - at < kChunk ? end - at : kChunk);
    if (!from.Read(buffer, piece) || !out.Write(buffer, size_t(piece))) return false;
    at += piece;
  }
  return true;
}

}  // namespace

void LineFileCache::Clear() {
  std::memset(name, 0, sizeof name);
  std::memset(lines, 0, sizeof lines);
  highest = 0;
  dirty = 0;
  for (LoadedLine& l : loaded_) l = LoadedLine();
  restStart_ = -1;
  incomplete_ = false;
  source_.clear();
  pinned_.Close();
}

void LineFileCache::SetLine(uint32_t index, const char* text, size_t n) {
  if (index >= uint32_t(kLines)) return;
  PutLine(lines[index], text, n);
  loaded_[index].copyBack = false;
  if (int32_t(index) > highest) highest = int32_t(index);
  dirty = 1;
}

FileStream* LineFileCache::Source(FileStream& disk) {
  // WriteLines passes the same stream each time, so a disk file is opened at most once per
  // write-back; a changed version makes the write fail.
  if (pinned_.IsOpen()) return &pinned_;
  if (!disk.IsOpen()) {
    if (!disk.Open(source_.c_str())) return nullptr;
    if (!(plat::VersionOfFile(disk.file) == sourceVersion_)) {
      disk.Close();
      return nullptr;
    }
  }
  return &disk;
}

bool LineFileCache::WriteLines(FileReplacer& out) {
  FileStream disk;  // closed again before the new file replaces the old one
  // Every line gets CR LF, the last one too, whatever ending it had in the source.
  for (int32_t i = 0; i <= highest && i < kLines; ++i) {
    const LoadedLine& l = loaded_[i];
    bool ok;
    if (l.copyBack) {
      FileStream* from = Source(disk);
      ok = from && CopyBytes(*from, l.start, l.length, out);
    } else {
      ok = out.Write(lines[i], std::strlen(lines[i]));
    }
    if (!ok || !out.Write("\r\n", 2)) return false;
  }
  if (restStart_ < 0) return true;
  FileStream* from = Source(disk);
  return from && CopyBytes(*from, restStart_, -1, out);
}

void LineFileCache::WriteBack() {
  if (IsMemoryName(name)) return;  // a name the runtime made for a packed file
  // After a read failed during loading, the file is not replaced; only the log line is written.
  if (!incomplete_) {
    FileReplacer out;
    if (out.Open(name) && WriteLines(out) && out.Commit()) return;
  }
  AppendErrorLog((std::string("can't write line file ") + name + "\n").c_str());
}

bool LineFileCache::LoadFrom(const char* resolved) {
  // A block stays held while its bytes may be needed at write-back; a disk file is opened again.
  const bool block = IsMemoryName(resolved);
  FileStream disk;
  FileStream& in = block ? pinned_ : disk;
  if (!in.Open(resolved)) return false;
  source_ = resolved;
  if (!block) sourceVersion_ = plat::VersionOfFile(disk.file);

  // Lines end at LF; a CR before it, or last before the end of the data, is dropped. Reading
  // stops behind line 255.
  static char buffer[kChunk];
  int32_t index = 0;
  int64_t lineStart = 0, at = 0;
  size_t filled = 0;  // bytes of the current line in its slot
  char last = 0;      // the current line's last byte so far
  // n counts the source bytes without a CR before the LF. A 2000-byte line keeps 1023 bytes in its
  // slot, is marked copyBack, and is copied whole at write-back unless it is set first.
  auto endLine = [&](int64_t end) {
    int64_t n = end - lineStart;
    if (n > 0 && last == '\r') --n;
    const size_t shown = size_t(n < kLineSize - 1 ? n : kLineSize - 1);
    lines[index][shown] = 0;
    loaded_[index].start = lineStart;
    loaded_[index].length = n;
    // A zero byte inside would cut the slot short under strlen, so such a line is also copied from
    // the source.
    loaded_[index].copyBack = n > kLineSize - 1 || std::memchr(lines[index], 0, shown) != nullptr;
    highest = index++;
    filled = 0;
    last = 0;
  };
  while (index < kLines && at < in.size) {
    const int32_t piece = int32_t(in.size - at < kChunk ? in.size - at : kChunk);
    // incomplete_ makes WriteBack refuse, because the lines after this point were never read.
    if (!in.Read(buffer, piece)) {
      incomplete_ = true;
      break;
    }
    for (int32_t p = 0; p < piece && index < kLines;) {
      const char* lf = static_cast<const char*>(std::memchr(buffer + p, '\n', size_t(piece - p)));
      const int32_t end = lf ? int32_t(lf - buffer) : piece;
      // Bytes past the slot's room are not stored, but the offsets still cover them.
      const size_t take = std::min(size_t(end - p), size_t(kLineSize - 1) - filled);
      std::memcpy(lines[index] + filled, buffer + p, take);
      filled += take;
      // When an LF opens a chunk, last keeps the previous chunk's final byte, so a CR LF split
      // across chunks still counts as one ending.
      if (end > p) last = buffer[end - 1];
      if (!lf) break;
      endLine(at + end);
      lineStart = at + end + 1;
      p = end + 1;
    }
    at += piece;
  }
  // Skipped after a failed read, because the line may go on in data that was never read.
  if (!incomplete_ && index < kLines && lineStart < at) {  // a last line without LF
    endLine(at);
    lineStart = at;
  }
  // Everything from the start of the first line past the last slot is copied back untouched.
  if (index == kLines && lineStart < in.size) restStart_ = lineStart;

  bool needed = restStart_ >= 0;
  for (const LoadedLine& l : loaded_) needed = needed || l.copyBack;
  // With nothing to copy back, the block is detached at once.
  if (block && !needed) pinned_.Close();
  return true;
}

double LineFileCache::Open(const char* fileName) {
  ClearError();
  // The same name keeps the cache as it is, unsaved edits included; a null name only writes back
  // and clears.
  if (fileName && std::strcmp(fileName, name) == 0) return 0;
  if (name[0] && dirty) WriteBack();
  Clear();
  if (!fileName) return 0;
  if (std::strlen(fileName) >= sizeof name) {  // does not fit the name field: refused
    SetError(3);
    return 3;
  }
  // The name is set before loading, so a missing file still owns the cache, and the lines of
  // WriteFileLine create it at write-back.
  std::strcpy(name, fileName);
  char resolved[kMaxPath];
  if (!ResolveFileName(DataResolver, name, resolved, true)) {
    SetError(3);
    return 3;
  }
  if (!LoadFrom(resolved)) {
    SetError(3);
    return 3;
  }
  return 0;
}

LineFileCache& GetLineFileCache() {
  if (!g_cache) {
    g_cache = std::make_unique<LineFileCache>();
    std::atexit(FlushLineFileAtExit);
  }
  return *g_cache;
}

double WriteFileLine(const RtString& fileName, uint32_t index, const RtString& text) {
  if (index > 255) {
    SetError(7);
    return 7;
  }
  ClearError();
  LineFileCache& cache = GetLineFileCache();
  cache.Open(fileName.c_str());  // a missing file starts empty and is created at write-back
  cache.SetLine(index, text.c_str(), std::strlen(text.c_str()));
  return 0;
}

double ReadFileLine(const RtString& fileName, uint32_t index, RtString& out) {
  ClearError();
  if (index > 255) {
    out = "NO_DATA";
    SetError(7);
    return 7;
  }
  LineFileCache& cache = GetLineFileCache();
  double r = cache.Open(fileName.c_str());
  if (r != 0) {
    out = "NO_FILE";
    return r;
  }
  const char* line = cache.lines[index];
  // Only bytes below 32 are trimmed from the end, so a stored CR never reaches the caller, while
  // trailing spaces stay.
  size_t n = std::strlen(line);
  while (n > 0 && static_cast<unsigned char>(line[n - 1]) < 32) --n;
  if (n == 0) out = "NO_DATA";
  else out = RtString::FromBytes(line, n);
  return 0;
}

void ReadFileLineText(const RtString& fileName, double index, RtString& out) {
  ReadFileLine(fileName, LineIndex(index), out);
}

void ReadFileLineNumber(const RtString& fileName, double index, double& out) {
  RtString text;
  ReadFileLine(fileName, LineIndex(index), text);
  out = RtAtof(text.c_str());
}

void ReadFileLineInteger(const RtString& fileName, double index, int32_t& out) {
  RtString text;
  ReadFileLine(fileName, LineIndex(index), text);
  out = RtAtoi(text.c_str());
}

void WriteFileLineText(const RtString& fileName, double index, const RtString& text) {
  WriteFileLine(fileName, LineIndex(index), text);
}

void WriteFileLineNumber(const RtString& fileName, double index, double value) {
  WriteFileLine(fileName, LineIndex(index), RtString(value));
}

void FlushLineFileAtExit() {
  if (!g_cache) return;
  // Writes back a dirty cache and clears it before the cache is destroyed.
  g_cache->Open(nullptr);
  g_cache.reset();
}
