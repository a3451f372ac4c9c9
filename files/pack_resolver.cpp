#include "files/pack_resolver.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "files/memory_block.h"
#include "files/packer.h"
#include "platform/file.h"
#include "platform/process.h"

PackResolver* DataResolver = nullptr;
PackResolver* MediaResolver = nullptr;

namespace {

// Reads the pack's fields through a small buffer, so a directory lookup costs a few platform
// reads instead of four per entry. Never reads past the end of the pack (a block pack would
// deliver a short read).
class PackReader {
 public:
  explicit PackReader(FileStream& s) : s_(s) {}
  int64_t position() const { return pos_; }
  bool Seek(int64_t p) {
    if (p < 0 || p > s_.size) return false;
    pos_ = p;
    return true;
  }
  bool Read(void* dst, int64_t n) {
    if (n < 0 || s_.size - pos_ < n) return false;
    auto* out = static_cast<uint8_t*>(dst);
    if (n >= int64_t(sizeof buffer_)) {  // large reads (entry data) go straight to the stream
      if (!s_.Seek(pos_) || !s_.Read(out, int32_t(n))) return false;
      pos_ += n;
      return true;
    }
    while (n > 0) {
      if (pos_ < start_ || pos_ >= start_ + length_) {
        int64_t chunk = std::min<int64_t>(sizeof buffer_, s_.size - pos_);
        if (!s_.Seek(pos_) || !s_.Read(buffer_, int32_t(chunk))) return false;
        start_ = pos_;
        length_ = chunk;
      }
      int64_t take = std::min<int64_t>(n, start_ + length_ - pos_);
      std::memcpy(out, buffer_ + (pos_ - start_), size_t(take));
      out += take;
      pos_ += take;
      n -= take;
    }
    return true;
  }
  bool ReadInt32(int32_t* value) {
    uint8_t b[4];
    if (!Read(b, 4)) return false;
    *value = int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
    return true;
  }

 private:
  FileStream& s_;
  int64_t pos_ = 0;
  int64_t start_ = 0, length_ = 0;  // the bytes in buffer_
  uint8_t buffer_[8192];
};

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool SameName(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// The characters after the last '/' or '\'.
const char* FilePart(const char* path) {
  const char* part = path;
  for (const char* p = path; *p; ++p)
    if (*p == '/' || *p == '\\') part = p + 1;
  return part;
}

bool CopyPath(const char* path, char* out) {
  size_t n = std::strlen(path);
  if (n >= size_t(kMaxPath)) return false;
  std::memcpy(out, path, n + 1);
  return true;
}

bool ExistsOnDisk(const char* path) { return !IsMemoryName(path) && plat::PathIsFile(path); }

}  // namespace

void PackResolver::ReleaseHandedOut() {
  if (block) {
    ReleaseMemoryBlock(block);  // freed once no stream reads it any more
    block = nullptr;
  }
  if (tempPath[0]) {
    plat::RemovePath(tempPath);
    tempPath[0] = 0;
  }
}

void PackResolver::Reset() {
  enabled = true;
  ReleaseHandedOut();
  packPath[0] = 0;
  tempPath[0] = 0;
}

void PackResolver::SetPackPath(const char* path) {
  Reset();
  if (path && !CopyPath(path, packPath)) packPath[0] = 0;
}

bool PackResolver::Resolve(const char* request, char* out, bool allowMemory) {
  ReleaseHandedOut();
  if (!out) return false;
  // out may be the very buffer that holds the request.
  char path[kMaxPath];
  if (!request || !*request || !CopyPath(request, path)) {
    out[0] = 0;
    return false;
  }
  std::memcpy(out, path, std::strlen(path) + 1);
  if (ExistsOnDisk(path)) return true;  // a file on disk always wins
  if (!enabled) return false;
  if (!packPath[0]) {
    enabled = false;
    return false;
  }

  FileStream pack;
  bool lockConflict = false;
  if (!pack.OpenShared(packPath, &lockConflict)) {
    if (!lockConflict) enabled = false;  // someone holding the pack is no reason to give it up
    return false;
  }
  const int64_t fileSize = pack.size;
  PackReader reader(pack);
  char marker[3];
  if (fileSize < 7 || !reader.Seek(fileSize - 7) || !reader.Read(marker, 3)) {
    out[0] = 0;
    return false;
  }
  if (std::memcmp(marker, "sbX", 3) != 0) {
    enabled = false;
    return false;
  }
  int32_t directory = 0;
  if (!reader.ReadInt32(&directory)) {
    out[0] = 0;
    return false;
  }
  const int64_t base = directory < 0 ? fileSize : 0;
  if (!reader.Seek(base + directory) || reader.position() >= fileSize) {
    out[0] = 0;
    return false;
  }

  const char* name = FilePart(path);
  const size_t nameLength = std::strlen(name);
  char entry[256];
  uint8_t length = 0;
  int32_t dataOffset = 0, storedSize = 0;
  for (;;) {
    if (!reader.Read(&length, 1) || length == 0 || !reader.Read(entry, length) ||
        !reader.ReadInt32(&dataOffset) || !reader.ReadInt32(&storedSize)) {
      out[0] = 0;  // not found, or a directory that cannot be read to its end
      return false;
    }
    entry[length] = 0;
    if (length == nameLength && SameName(entry, name, length)) break;
  }

  const int64_t dataPos = base + dataOffset;
  if (storedSize < 0 || dataPos < 0 || dataPos > fileSize || storedSize > fileSize - dataPos) {
    out[0] = 0;
    return false;
  }
  auto* packed = static_cast<uint8_t*>(std::malloc(size_t(storedSize) + 4));
  if (!packed || !reader.Seek(dataPos) || !reader.Read(packed, storedSize)) {
    std::free(packed);
    out[0] = 0;
    return false;
  }
  pack.Close();

  PackerState packer(1);
  // A damaged entry unpacks to nothing and is handed out empty.
  int32_t unpacked = packer.Unpack(packed, storedSize);
  std::free(packed);
  uint8_t* bytes = unpacked > 0 ? packer.TakeOutput() : static_cast<uint8_t*>(std::malloc(1));
  if (!bytes) {
    out[0] = 0;
    return false;
  }

  if (allowMemory) {
    if (!RegisterMemoryBlock(bytes, uint64_t(unpacked), std::free)) {
      std::free(bytes);
      out[0] = 0;
      return false;
    }
    block = bytes;
    FormatMemoryName(out, kMaxPath, bytes, uint64_t(unpacked));
    return true;
  }

  std::string temp = plat::TempFolder() + "sbx";
  temp += char('A' + uint8_t(dataOffset) % 26);
  temp += char('A' + uint8_t(storedSize) % 26);
  temp.append(entry, length);
  FileStream file;
  bool ok = temp.size() < size_t(kMaxPath) && file.OpenWrite(temp.c_str(), true);
  if (ok && !file.Write(bytes, unpacked)) {
    // A temporary file that lacks bytes is not handed out.
    file.Close();
    plat::RemovePath(temp.c_str());
    ok = false;
  }
  std::free(bytes);
  if (!ok) return false;  // out still holds the path
  file.Close();
  std::memcpy(tempPath, temp.c_str(), temp.size() + 1);
  std::memcpy(out, temp.c_str(), temp.size() + 1);
  return true;
}

void CreatePackResolvers() {
  if (!MediaResolver) MediaResolver = new PackResolver();
  if (!DataResolver) DataResolver = new PackResolver();
}

void DestroyPackResolvers() {
  delete MediaResolver;  // the destructor resets: block freed, temporary file deleted
  MediaResolver = nullptr;
  delete DataResolver;
  DataResolver = nullptr;
}

void SetPackFiles(const RtString& dataPack, const RtString& mediaPack) {
  if (DataResolver) DataResolver->SetPackPath(dataPack.c_str());
  if (MediaResolver) MediaResolver->SetPackPath(mediaPack.c_str());
}

bool ResolveFileName(PackResolver* resolver, const char* path, char* out, bool allowMemory) {
  if (resolver) return resolver->Resolve(path, out, allowMemory);
  if (!out) return false;
  if (!path || !*path || std::strlen(path) >= size_t(kMaxPath)) {
    out[0] = 0;
    return false;
  }
  if (out != path) std::memcpy(out, path, std::strlen(path) + 1);
  return ExistsOnDisk(out);
}
