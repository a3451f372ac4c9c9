// Runs a program as a child with a fresh TMPDIR and collects what it leaves behind.
#pragma once
#include <csignal>
#include <string>
#include <vector>

#include "tests/support/waits.h"

namespace testsupport {

struct ChildResult {
  int exitCode = -1;  // the exit status, or 128 + signal number
  bool timedOut = false;  // killed after kHangSeconds as hung
  std::string out;
  std::string err;
  std::string errorLog;  // <TMPDIR>/ErrorLog.txt, empty when missing
};

struct ChildOptions {
  // "NAME=value" entries, replacing the parent's of that name; a TMPDIR given here is used
  // (and kept) instead of a fresh folder.
  std::vector<std::string> env;
  std::string cwd;               // empty: the test's own folder
  std::string input;             // written to the child's standard input
  // A program that runs until it is stopped gets stopSignal once its ErrorLog.txt holds this
  // text (empty: no signal).
  std::string signalWhenLogHas;
  int stopSignal = SIGTERM;
};

ChildResult RunChild(const std::string& exe, const std::vector<std::string>& args,
                     const ChildOptions& options = ChildOptions());

// A fresh folder under the temp folder, removed with its contents by RemoveTree.
std::string MakeTempDir();
void RemoveTree(const std::string& path);
std::string ReadFile(const std::string& path);

// While it lives, a fresh folder is TMPDIR (so the runtime's log goes there); then the previous
// TMPDIR comes back and the folder is removed. Made and ended while no other thread runs.
class TempFolderAsTmpdir {
 public:
  TempFolderAsTmpdir();
  ~TempFolderAsTmpdir();
  TempFolderAsTmpdir(const TempFolderAsTmpdir&) = delete;
  TempFolderAsTmpdir& operator=(const TempFolderAsTmpdir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  bool hadTmpdir_ = false;
  std::string oldTmpdir_;
};

}  // namespace testsupport
