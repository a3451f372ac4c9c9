// Shared pieces of the file-layer tests: a fresh temporary folder per test (also as TMPDIR),
// byte files, registered blocks and an end-of-program recorder.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "core/error_state.h"
#include "core/hooks.h"
#include "files/memory_block.h"
#include "tests/support/child_process.h"

namespace filestest {

// Copies by length, so zero bytes inside the text survive.
inline std::string Str(const RtString& s) { return std::string(s.data, s.length); }

inline std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  // Going through uint8_t turns values 128 to 255 into the matching byte.
  for (int v : b) s += char(uint8_t(v));
  return s;
}

inline void WriteBytes(const std::string& path, const std::string& data) {
  // trunc makes a shorter rewrite drop the old tail.
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(data.data(), std::streamsize(data.size()));
}

// A block registered for "mem://" names for as long as the object lives.
class MemBlock {
 public:
  explicit MemBlock(std::string bytes) : bytes_(std::move(bytes)) {
    if (bytes_.empty()) bytes_.reserve(1);
    // The block is registered and later released by the same data pointer. A copy would release it
    // twice, which is why copying is deleted.
    RegisterMemoryBlock(bytes_.data(), bytes_.size());
    FormatMemoryName(name_, sizeof name_, bytes_.data(), bytes_.size());
  }
  ~MemBlock() { ReleaseMemoryBlock(bytes_.data()); }
  MemBlock(const MemBlock&) = delete;
  MemBlock& operator=(const MemBlock&) = delete;
  const char* name() const { return name_; }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
  char name_[64];
};

// Counts the endProgram calls the hook receives and keeps the last kind.
struct EndRecord {
  int ends = 0;
  EndKind kind = EndKind::Normal;
};
inline EndRecord g_end;

class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp_ = std::make_unique<testsupport::TempFolderAsTmpdir>();
    dir_ = tmp_->path();
    ASSERT_FALSE(dir_.empty());
    g_errorState = {0, 0, 0, 0};
    g_end = EndRecord();
    // The hook only records the call, so a test can check the end without the program ending.
    g_coreHooks.endProgram = [](EndKind k) {
      ++g_end.ends;
      g_end.kind = k;
    };
  }
  void TearDown() override {
    // The hook and the error state are cleared before the folder goes, so the next test starts
    // clean.
    g_coreHooks.endProgram = nullptr;
    g_errorState = {0, 0, 0, 0};
    tmp_.reset();
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  std::string dir_;

 private:
  std::unique_ptr<testsupport::TempFolderAsTmpdir> tmp_;
};

}  // namespace filestest
