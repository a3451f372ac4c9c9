#include "files/file_stream.h"

#include <algorithm>
#include <cstring>

#include "files/memory_block.h"

namespace {

bool PathFits(const char* path) { return std::strlen(path) < size_t(kMaxPath); }

bool BigEndianHost() {
  const uint16_t probe = 1;
  unsigned char first;
  std::memcpy(&first, &probe, 1);
  return first == 0;
}

// A '\r' that ends a line is not part of it.
int32_t DropCarriageReturn(char* buffer, int32_t n) {
  if (n > 0 && buffer[n - 1] == '\r') --n;
  buffer[n] = 0;
  return n;
}

// A line cut at the buffer's limit: the bytes after the cut that still belong to its ending
// (a '\n', "\r\n", or a '\r' that is the last byte of the data) are consumed with it, so a line
// of exactly the limit is not followed by an empty one; when the data ends at the cut, a '\r'
// ending the line goes as at any end of the data. t holds the k bytes after the cut.
int32_t EndingAfterCut(char* buffer, int32_t n, const uint8_t* t, int64_t k) {
  if (k == 0 || (k >= 1 && t[0] == '\n')) {
    DropCarriageReturn(buffer, n);
    return k == 0 ? 0 : 1;
  }
  if (k >= 2 && t[0] == '\r' && t[1] == '\n') return 2;
  if (k == 1 && t[0] == '\r') return 1;
  return 0;
}

}  // namespace

bool FileStream::Open(const char* path, bool* lockConflict) {
  return OpenRead(path, true, lockConflict);
}

bool FileStream::OpenShared(const char* path, bool* lockConflict) {
  return OpenRead(path, false, lockConflict);
}

bool FileStream::OpenRead(const char* path, bool exclusive, bool* lockConflict) {
  if (lockConflict) *lockConflict = false;
  Close();
  if (!path || !*path) return false;
  if (IsMemoryName(path)) {
    int64_t n = 0;
    const uint8_t* block = AttachMemoryBlock(path, &n);
    if (!block) return false;
    memory = block;
    size = n;
    position = 0;
    return true;
  }
  if (!PathFits(path)) return false;
  plat::FileError why = plat::FileError::None;
  plat::FileHandle h = plat::OpenFileRead(path, exclusive, &why);
  if (!h) {
    if (lockConflict) *lockConflict = why == plat::FileError::Locked;
    return false;
  }
  file = h;
  position = 0;
  int64_t n = plat::FileSize(h);
  size = n > 0 ? n : 0;
  return true;
}

bool FileStream::OpenWrite(const char* path, bool privateFile) {
  Close();
  if (!path || !*path || IsMemoryName(path) || !PathFits(path)) return false;
  file = plat::CreateFileAlways(path, privateFile);
  return file != 0;
}

bool FileStream::OpenAppend(const char* path, bool privateFile) {
  Close();
  if (!path || !*path || IsMemoryName(path) || !PathFits(path)) return false;
  file = plat::OpenFileAlways(path, privateFile);
  return file != 0;
}

const uint8_t* FileStream::Close() {
  const uint8_t* block = memory;
  if (file) plat::CloseFile(file);
  if (memory) DetachMemoryBlock(memory);
  file = 0;
  memory = nullptr;
  size = 0;
  position = 0;
  return block;
}

bool FileStream::Read(void* dst, int32_t n) {
  if (n < 0 || !IsOpen()) return false;
  if (file) {
    int64_t got = plat::ReadFile(file, dst, n);
    if (got == n) {
      position += got;
      return true;
    }
    if (got > 0) plat::SeekFileBy(file, -got);  // a failed read leaves the position
    return false;
  }
  if (n == 0) return true;
  int64_t left = size - position;
  if (left <= 0) return false;
  int64_t take = std::min<int64_t>(n, left);
  std::memcpy(dst, memory + position, size_t(take));
  position += take;
  return true;
}

bool FileStream::ReadInt32(void* dst) {
  if (!Read(dst, 4)) return false;
  if (BigEndianHost()) {
    auto* b = static_cast<unsigned char*>(dst);
    std::swap(b[0], b[3]);
    std::swap(b[1], b[2]);
  }
  return true;
}

bool FileStream::ReadLine(char* buffer, int32_t max) {
  if (!buffer || max < 2 || !IsOpen()) return false;
  return file ? ReadLineFromFile(buffer, max) : ReadLineFromBlock(buffer, max);
}

bool FileStream::ReadLineFromBlock(char* buffer, int32_t max) {
  if (position >= size) return false;
  const int64_t left = size - position;
  const int32_t limit = max - 1;
  const uint8_t* start = memory + position;
  const int64_t scan = std::min<int64_t>(left, limit);
  const void* lf = std::memchr(start, '\n', size_t(scan));
  if (lf) {
    int32_t n = int32_t(static_cast<const uint8_t*>(lf) - start);
    std::memcpy(buffer, start, size_t(n));
    DropCarriageReturn(buffer, n);
    position += n + 1;
    return true;
  }
  int32_t n = int32_t(scan);
  std::memcpy(buffer, start, size_t(n));
  position += n;
  if (left <= limit) {  // the data ends inside the line
    DropCarriageReturn(buffer, n);
    return true;
  }
  buffer[n] = 0;
  int32_t more = EndingAfterCut(buffer, n, memory + position, std::min<int64_t>(2, size - position));
  position += more;
  return true;
}

bool FileStream::ReadLineFromFile(char* buffer, int32_t max) {
  const int32_t limit = max - 1;
  int32_t got = 0;
  bool atEnd = false;
  while (got < limit) {
    int32_t piece = std::min<int32_t>(64, limit - got);
    int64_t r = plat::ReadFile(file, buffer + got, piece);
    if (r < 0) {
      if (got > 0) plat::SeekFileBy(file, -got);
      return false;
    }
    const void* lf = std::memchr(buffer + got, '\n', size_t(r));
    if (lf) {
      int32_t n = int32_t(static_cast<const char*>(lf) - buffer);
      int64_t back = got + r - (n + 1);  // bytes read behind the line feed
      if (back > 0) plat::SeekFileBy(file, -back);
      DropCarriageReturn(buffer, n);
      position += n + 1;
      return true;
    }
    got += int32_t(r);
    if (r < piece) {  // a short piece: the end of the file
      atEnd = true;
      break;
    }
  }
  if (got == 0) return false;
  position += got;
  if (atEnd) {
    DropCarriageReturn(buffer, got);
    return true;
  }
  buffer[got] = 0;
  uint8_t tail[2];
  int64_t k = plat::ReadFile(file, tail, 2);
  if (k < 0) k = 0;
  int32_t more = EndingAfterCut(buffer, got, tail, k);
  if (k > more) plat::SeekFileBy(file, -(k - more));
  position += more;
  return true;
}

bool FileStream::Write(const void* src, int32_t n) {
  if (!file || n < 0) return false;
  if (n == 0) return true;
  return plat::WriteFile(file, src, n) == n;
}

bool FileStream::Seek(int64_t offset) {
  if (!IsOpen() || offset < 0) return false;
  if (file && !plat::SeekFile(file, offset)) return false;
  position = offset;
  return true;
}

int64_t FileStream::QuerySize() const {
  if (file) {
    int64_t n = plat::FileSize(file);
    return n > 0 ? n : 0;
  }
  return memory ? size : 0;
}
