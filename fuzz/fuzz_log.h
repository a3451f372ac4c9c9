// Readers that fail write to the error log in the temporary folder: the targets point TMPDIR at
// a folder of their own, removed at exit, so fuzzing leaves no log behind.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <string>

inline void UsePrivateTempFolder() {
  static std::string folder;
  if (!folder.empty()) return;
  char name[] = "/tmp/marnovi-fuzz-XXXXXX";
  if (!mkdtemp(name)) return;
  folder = name;
  setenv("TMPDIR", name, 1);
  std::atexit([] {
    unlink((folder + "/ErrorLog.txt").c_str());
    rmdir(folder.c_str());
  });
}
