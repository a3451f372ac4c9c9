/*
 * FileReplacer writes into a temporary file created by plat::BeginReplace and records the first
 * failed write. Commit puts the temporary file over the target, and Abandon discards it. Open
 * abandons any earlier replacement first.
 */
#include "files/file_replacer.h"

#include <cstring>

#include "files/file_stream.h"
#include "files/memory_block.h"

bool FileReplacer::Open(const char* path) {
  Abandon();
  failed_ = false;
  if (!path || !*path || IsMemoryName(path) || std::strlen(path) >= size_t(kMaxPath)) return false;
  file_ = plat::BeginReplace(path, &temp_);
  if (!file_) return false;
  path_ = path;
  return true;
}

bool FileReplacer::Write(const void* data, size_t n) {
  if (!file_ || failed_) return false;
  // Once failed_ is set, every later Write refuses and Commit abandons the temporary file.
  if (n > 0 && plat::WriteFile(file_, data, int64_t(n)) != int64_t(n)) failed_ = true;
  return !failed_;
}

bool FileReplacer::Commit() {
  if (!file_) return false;
  if (failed_) {
    Abandon();
    return false;
  }
  bool ok = plat::CommitReplace(file_, temp_, path_.c_str());
  // The handle is cleared whatever CommitReplace returned, so the destructor's Abandon leaves the
  // result alone.
  file_ = 0;
  temp_.clear();
  path_.clear();
  return ok;
}

void FileReplacer::Abandon() {
  if (file_) plat::AbandonReplace(file_, temp_);
  file_ = 0;
  temp_.clear();
  path_.clear();
}
