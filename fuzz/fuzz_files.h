// What the targets of file readers share: a private folder for the input written as a disk file,
// the same bytes as a registered "mem://" block, and an end of program that records and returns.
#pragma once
#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "core/error_state.h"
#include "core/hooks.h"
#include "files/memory_block.h"
#include "platform/process.h"

namespace fuzzfiles {

// A folder of this run in the temporary folder, emptied and removed at exit. It becomes the
// temporary folder of the readers too (their error log, their temporary files).
inline const std::string& Folder() {
  static const std::string folder = [] {
    std::string tmpl = plat::TempFolder() + "marnovi-fuzz-XXXXXX";
    if (!mkdtemp(&tmpl[0])) std::abort();
    setenv("TMPDIR", tmpl.c_str(), 1);
    static std::string keep;
    keep = tmpl;
    std::atexit([] {
      if (DIR* d = opendir(keep.c_str())) {
        while (dirent* e = readdir(d))
          if (e->d_name[0] != '.') unlink((keep + "/" + e->d_name).c_str());
        closedir(d);
      }
      rmdir(keep.c_str());
    });
    return tmpl;
  }();
  return folder;
}

inline std::string PathOf(const std::string& name) { return Folder() + "/" + name; }

// Writes bytes to the file name in the folder and returns its path.
inline std::string WriteFile(const std::string& name, const std::string& bytes) {
  const std::string path = PathOf(name);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0)
    std::abort();
  return path;
}

inline std::string ReadFile(const std::string& path) {
  std::string bytes;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    std::fclose(f);
  }
  return bytes;
}

// The bytes as a block that opens under its "mem://" name while the object lives. The block
// is an allocation of exactly those bytes, so that a read past them is caught; an empty block
// still has an address.
class MemBlock {
 public:
  explicit MemBlock(const std::string& bytes)
      : size_(bytes.size()), bytes_(new uint8_t[size_ ? size_ : 1]) {
    std::memcpy(bytes_.get(), bytes.data(), size_);
    RegisterMemoryBlock(bytes_.get(), size_);
    FormatMemoryName(name_, sizeof name_, bytes_.get(), size_);
  }
  ~MemBlock() { ReleaseMemoryBlock(bytes_.get()); }
  MemBlock(const MemBlock&) = delete;
  MemBlock& operator=(const MemBlock&) = delete;
  const char* name() const { return name_; }

 private:
  size_t size_;
  std::unique_ptr<uint8_t[]> bytes_;
  char name_[64];
};

// The end of the program records and returns, as in the tests: readers that end the program on
// a failed read go on to their "already ending" path.
inline int g_ends = 0;
inline void RecordEnds() {
  g_coreHooks.endProgram = [](EndKind) { ++g_ends; };
}

}  // namespace fuzzfiles
