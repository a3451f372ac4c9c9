#include "files/line_file_cache.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "core/error_state.h"
#include "core/numeric.h"
#include "files/error_log.h"
#include "files/file_replacer.h"
#include "files/file_stream.h"
#include "files/memory_block.h"
#include "files/pack_resolver.h"

namespace {

LineFileCache* g_cache = nullptr;

uint32_t LineIndex(double index) { return uint32_t(DoubleToInt(index)); }

// Copies at most 1023 bytes of text (up to a zero byte) into a line slot.
void PutLine(char* slot, const char* text, size_t n) {
  if (n > size_t(LineFileCache::kLineSize - 1)) n = size_t(LineFileCache::kLineSize - 1);
  std::memcpy(slot, text, n);
  slot[n] = 0;
}

}  // namespace

void LineFileCache::Clear() {
  std::memset(name, 0, sizeof name);
  std::memset(lines, 0, sizeof lines);
  highest = 0;
  dirty = 0;
  tail.clear();
  tail.shrink_to_fit();
  incomplete = false;
}

void LineFileCache::WriteBack() {
  if (IsMemoryName(name)) return;  // a name the runtime made for a packed file
  if (!incomplete) {
    std::string text;
    for (int32_t i = 0; i <= highest && i < kLines; ++i) {
      text += lines[i];
      text += "\r\n";
    }
    text += tail;
    FileReplacer out;
    if (out.Open(name) && out.Write(text.data(), text.size()) && out.Commit()) return;
  }
  AppendErrorLog((std::string("can't write line file ") + name + "\n").c_str());
}

bool LineFileCache::LoadFrom(const char* resolved) {
  FileStream in;
  if (!in.Open(resolved)) return false;
  // The whole file: its first 256 lines go to the slots, the rest is kept as it is.
  std::string data;
  const int64_t size = in.QuerySize();
  try {
    constexpr int64_t kChunk = 1 << 20;
    while (int64_t(data.size()) < size) {
      int32_t n = int32_t(size - int64_t(data.size()) < kChunk ? size - int64_t(data.size()) : kChunk);
      size_t at = data.size();
      data.resize(at + size_t(n));
      if (!in.Read(&data[at], n)) {
        data.resize(at);
        incomplete = true;
        break;
      }
    }
  } catch (const std::bad_alloc&) {
    data.clear();
    incomplete = true;
  }
  size_t pos = 0;
  for (int32_t i = 0; i < kLines && pos < data.size(); ++i) {
    size_t lf = data.find('\n', pos);
    size_t end = lf == std::string::npos ? data.size() : lf;
    size_t n = end - pos;
    if (n > 0 && data[end - 1] == '\r') --n;
    PutLine(lines[i], data.data() + pos, n);  // a longer line is cut
    highest = i;
    pos = lf == std::string::npos ? data.size() : lf + 1;
  }
  if (pos < data.size()) {
    try {
      tail.assign(data, pos, std::string::npos);
    } catch (const std::bad_alloc&) {
      incomplete = true;
    }
  }
  return true;
}

double LineFileCache::Open(const char* fileName) {
  ClearError();
  if (fileName && std::strcmp(fileName, name) == 0) return 0;
  if (name[0] && dirty) WriteBack();
  Clear();
  if (!fileName) return 0;
  if (std::strlen(fileName) >= sizeof name) {  // does not fit the name field: refused
    SetError(3);
    return 3;
  }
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
    g_cache = new LineFileCache();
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
  PutLine(cache.lines[index], text.c_str(), std::strlen(text.c_str()));
  if (int32_t(index) > cache.highest) cache.highest = int32_t(index);
  cache.dirty = 1;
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
  LineFileCache* cache = g_cache;
  if (!cache) return;
  cache->Open(nullptr);
  g_cache = nullptr;
  delete cache;
}
