/*
 * Wraps the platform's file and folder calls, checking each path against kMaxPath first, and adds
 * a chunked copy over two FileStreams, current-folder helpers, and name matching and ordering that
 * fold ASCII letters only. CopyFileData, SetCurrentDir and SavedCurrentDir::Restore clear the
 * shared error state first and set error 3 on failure; the other functions leave the error state
 * alone.
 */
#include "files/file_system.h"

#include <cstring>

#include "core/error_state.h"
#include "files/file_stream.h"
#include "platform/file.h"
#include "platform/folder.h"

namespace {

// Paths hand over to the system as they are: '/' is the separator and '\' a name byte.
bool Fits(const RtString& path) { return std::strlen(path.c_str()) < size_t(kMaxPath); }

// Folds only 'A'-'Z', so results never depend on the locale; every other byte, including those of
// 128 and up, passes unchanged.
unsigned char Fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

}  // namespace

void BackslashesToSlashes(RtString& path) {
  for (uint32_t i = 0; i < path.length; ++i)
    if (path.data[i] == '\\') path.data[i] = '/';
}

bool DeleteFileOrDirectory(const RtString& path) { return Fits(path) && plat::RemovePath(path.c_str()); }

bool MakeDirectory(const RtString& path) { return Fits(path) && plat::MakeFolder(path.c_str()); }

bool IsFile(const RtString& path) { return Fits(path) && plat::PathIsFile(path.c_str()); }

bool IsDirectory(const RtString& path) { return Fits(path) && plat::PathIsFolder(path.c_str()); }

void CopyFileData(const RtString& source, const RtString& target) {
  ClearError();
  FileStream in, out;
  if (!in.Open(source.c_str())) {
    SetError(3);
    return;
  }
  // The source is held exclusively, so a target that is the source itself cannot be made.
  if (!out.OpenWrite(target.c_str())) {
    SetError(3);
    return;
  }
  // The size is taken once: a 10000-byte source goes over in chunks of 4096, 4096 and 1808 bytes,
  // and an empty source yields an empty target.
  const int64_t size = in.QuerySize();
  static char buffer[4096];
  for (int64_t offset = 0; offset < size; offset += int64_t(sizeof buffer)) {
    int32_t chunk = int32_t(size - offset < int64_t(sizeof buffer) ? size - offset : int64_t(sizeof buffer));
    if (!in.Read(buffer, chunk) || !out.Write(buffer, chunk)) {
      in.Close();
      out.Close();
      // Both streams are closed first, so no handle of this copy still holds the partial target
      // when it is removed.
      plat::RemovePath(target.c_str());
      SetError(3);
      return;
    }
  }
}

RtString GetCurrentDir() {
  std::string dir = plat::CurrentFolder();
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return RtString::FromBytes(dir.data(), dir.size());
}

double SetCurrentDir(const RtString& path) {
  ClearError();
  if (plat::SetCurrentFolder(path.c_str())) return 1;
  SetError(3);
  return 0;
}

SavedCurrentDir::~SavedCurrentDir() {
  if (!restored_) folder_.Enter();
}

// restored_ is set before the attempt, so the destructor does not try a failed Restore again.
double SavedCurrentDir::Restore() {
  ClearError();
  restored_ = true;
  if (folder_.Enter()) return 1;
  SetError(3);
  return 0;
}

// Backtracks only to the last '*': restartP is the pattern just after it and restartN the name
// byte it last gave up. For "a*c" against "abxc", 'a' matches, 'c' then fails on 'b' and on 'x',
// the star taking one more byte each time, and the final 'c' matches.
bool MatchWildcard(const char* pattern, const char* name) {
  if (!pattern || !name) return false;
  if (std::strcmp(pattern, "*.*") == 0) return true;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(pattern);
  const unsigned char* n = reinterpret_cast<const unsigned char*>(name);
  const unsigned char* restartP = nullptr;
  const unsigned char* restartN = nullptr;
  while (*n) {
    if (*p == '*') {
      while (*p == '*') ++p;
      if (!*p) return true;
      restartP = p;
      restartN = n;
      continue;
    }
    if (*p && (*p == '?' ? *n != '.' : Fold(*p) == Fold(*n))) {
      ++p;
      ++n;
      continue;
    }
    // Before any '*' a mismatch is final.
    if (!restartP) return false;
    n = ++restartN;
    p = restartP;
  }
  while (*p == '*') ++p;
  return *p == 0;
}

double CompareNoCase(const RtString& a, const RtString& b) {
  const unsigned char* x = reinterpret_cast<const unsigned char*>(a.c_str());
  const unsigned char* y = reinterpret_cast<const unsigned char*>(b.c_str());
  while (*x && Fold(*x) == Fold(*y)) {
    ++x;
    ++y;
  }
  return double(int(Fold(*x)) - int(Fold(*y)));
}
