// Rewrites a file whole without ever leaving it half written: the bytes go to a new file beside
// it, which replaces the old one only once everything was written.
#pragma once
#include <cstddef>
#include <string>

#include "platform/file.h"

class FileReplacer {
 public:
  FileReplacer() = default;
  FileReplacer(const FileReplacer&) = delete;
  FileReplacer& operator=(const FileReplacer&) = delete;
  ~FileReplacer() { Abandon(); }

  // Refuses "mem://" names, empty paths and paths of kMaxPath bytes or more.
  bool Open(const char* path);
  // Every byte, or false; after a failure the replacement can no longer succeed.
  bool Write(const void* data, size_t n);
  // Puts the new file in place; false (and the old file unchanged) when anything failed.
  bool Commit();
  void Abandon();

 private:
  plat::FileHandle file_ = 0;
  std::string temp_;
  std::string path_;
  bool failed_ = false;
};
