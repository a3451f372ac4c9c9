#include "files/pack_resolver.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "files/memory_block.h"
#include "files/packer.h"
#include "platform/file.h"
#include "platform/process.h"

std::unique_ptr<PackResolver> DataResolver;
std::unique_ptr<PackResolver> MediaResolver;

namespace {

// Reads the pack's fields through a small buffer, so a directory lookup costs a few platform
// reads instead of four per entry. Never reads past the end of the pack (a block pack would
// deliver a short read).
class PackReader {
 public:
  explicit PackReader(FileStream& s) : s_(s) {}
  int64_t size() const { return s_.size; }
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

// The trailer: "sbX" and the directory offset in the last 7 bytes of the pack.
constexpr int64_t kTrailerSize = 7;

// Where the directory starts; base is what every offset of the pack counts from.
struct PackDirectory {
  int64_t start = 0;
  int64_t base = 0;
};

enum class DirectoryFound { kYes, kNotAPack, kDamaged };

// One directory record.
struct PackEntry {
  std::string name;
  int32_t dataOffset = 0, storedSize = 0;
};

// An entry's bytes as the pack stores them.
using StoredBytes = std::unique_ptr<uint8_t[]>;

// An entry's bytes unpacked, in malloc'd memory (the memory-block registry frees a block it was
// handed with std::free).
struct FreeBytes {
  void operator()(uint8_t* p) const { std::free(p); }
};
struct UnpackedBytes {
  std::unique_ptr<uint8_t, FreeBytes> data;
  int32_t length = 0;
};

// kNotAPack when the trailer lacks the marker; kDamaged when the trailer cannot be read or the
// directory offset points outside the pack.
DirectoryFound ReadDirectory(PackReader& reader, PackDirectory* directory) {
  const int64_t fileSize = reader.size();
  char marker[3];
  if (fileSize < kTrailerSize || !reader.Seek(fileSize - kTrailerSize) || !reader.Read(marker, 3))
    return DirectoryFound::kDamaged;
  if (std::memcmp(marker, "sbX", 3) != 0) return DirectoryFound::kNotAPack;
  int32_t offset = 0;
  if (!reader.ReadInt32(&offset)) return DirectoryFound::kDamaged;
  directory->base = offset < 0 ? fileSize : 0;
  directory->start = directory->base + offset;
  if (directory->start < 0 || directory->start >= fileSize) return DirectoryFound::kDamaged;
  return DirectoryFound::kYes;
}

// Reads the records from the directory's start up to the one whose name is name (case
// ignored). False at the end record or when a record cannot be read whole.
bool FindEntry(PackReader& reader, const PackDirectory& directory, const char* name,
               PackEntry* entry) {
  if (!reader.Seek(directory.start)) return false;
  const size_t nameLength = std::strlen(name);
  for (;;) {
    uint8_t length = 0;
    char bytes[255];
    if (!reader.Read(&length, 1) || length == 0 || !reader.Read(bytes, length) ||
        !reader.ReadInt32(&entry->dataOffset) || !reader.ReadInt32(&entry->storedSize))
      return false;
    if (length == nameLength && SameName(bytes, name, length)) {
      entry->name.assign(bytes, length);
      return true;
    }
  }
}

// The entry's stored bytes, which must lie inside the pack.
bool ReadEntry(PackReader& reader, const PackDirectory& directory, const PackEntry& entry,
               StoredBytes* stored) {
  const int64_t fileSize = reader.size();
  const int64_t start = directory.base + entry.dataOffset;
  if (entry.storedSize < 0 || start < 0 || start > fileSize || entry.storedSize > fileSize - start)
    return false;
  stored->reset(new (std::nothrow) uint8_t[size_t(entry.storedSize)]);
  return *stored && reader.Seek(start) && reader.Read(stored->get(), entry.storedSize);
}

// A damaged entry unpacks to nothing and is handed out empty; data is null only when no memory
// can be had.
UnpackedBytes UnpackEntry(const StoredBytes& stored, int32_t storedSize) {
  PackerState packer(1);
  UnpackedBytes bytes;
  bytes.length = packer.Unpack(stored.get(), storedSize);
  bytes.data.reset(bytes.length > 0 ? packer.TakeOutput() : static_cast<uint8_t*>(std::malloc(1)));
  return bytes;
}

// Registers the bytes as a block and writes its "mem://" name to out; null when the block
// cannot be registered.
uint8_t* HandOutBlock(UnpackedBytes bytes, char* out) {
  if (!RegisterMemoryBlock(bytes.data.get(), uint64_t(bytes.length), std::free)) return nullptr;
  uint8_t* block = bytes.data.release();  // the registry frees it from now on
  FormatMemoryName(out, kMaxPath, block, uint64_t(bytes.length));
  return block;
}

// Writes the bytes to a temporary file named after the entry and returns its name; empty when
// the file cannot be written whole (a file that lacks bytes is removed, never handed out).
std::string WriteTempFile(const UnpackedBytes& bytes, const PackEntry& entry) {
  std::string temp = plat::TempFolder() + "sbx";
  temp += char('A' + uint8_t(entry.dataOffset) % 26);
  temp += char('A' + uint8_t(entry.storedSize) % 26);
  temp += entry.name;
  FileStream file;
  if (temp.size() >= size_t(kMaxPath) || !file.OpenWrite(temp.c_str(), true)) return std::string();
  if (!file.Write(bytes.data.get(), bytes.length)) {
    file.Close();
    plat::RemovePath(temp.c_str());
    return std::string();
  }
  file.Close();
  return temp;
}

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
  PackReader reader(pack);
  PackDirectory directory;
  const DirectoryFound found = ReadDirectory(reader, &directory);
  if (found == DirectoryFound::kNotAPack) {
    enabled = false;  // out keeps the path
    return false;
  }
  if (found == DirectoryFound::kDamaged) {
    out[0] = 0;
    return false;
  }
  PackEntry entry;
  StoredBytes stored;
  // Not found, a directory that cannot be read to its end, or data outside the pack.
  if (!FindEntry(reader, directory, FilePart(path), &entry) ||
      !ReadEntry(reader, directory, entry, &stored)) {
    out[0] = 0;
    return false;
  }
  pack.Close();

  UnpackedBytes bytes = UnpackEntry(stored, entry.storedSize);
  stored.reset();
  if (!bytes.data) {
    out[0] = 0;
    return false;
  }
  if (allowMemory) {
    block = HandOutBlock(std::move(bytes), out);
    if (!block) out[0] = 0;
    return block != nullptr;
  }
  const std::string temp = WriteTempFile(bytes, entry);
  if (temp.empty()) return false;  // out still holds the path
  std::memcpy(tempPath, temp.c_str(), temp.size() + 1);
  std::memcpy(out, temp.c_str(), temp.size() + 1);
  return true;
}

void CreatePackResolvers() {
  if (!MediaResolver) MediaResolver = std::make_unique<PackResolver>();
  if (!DataResolver) DataResolver = std::make_unique<PackResolver>();
}

void DestroyPackResolvers() {
  MediaResolver.reset();  // the destructor resets: block freed, temporary file deleted
  DataResolver.reset();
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
