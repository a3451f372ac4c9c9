// Files and folders on disk: deleting, making, copying, telling files from folders, the current
// folder, and the name matching that directory listings use. Paths of kMaxPath bytes or more are
// refused (false, or error 3 where the error state is used).
#pragma once
#include "core/rt_string.h"
#include "platform/folder.h"

// Every '\' of the string becomes '/', in place.
void BackslashesToSlashes(RtString& path);
// Removes the file, or the empty folder (a link itself, not its target); true when removed.
bool DeleteFileOrDirectory(const RtString& path);
// Makes one folder whose parent exists; false also when the name exists already.
bool MakeDirectory(const RtString& path);
// Copies the source's bytes (a file, or a "mem://" block) into a new file at the target.
// Error 0, or 3 when the source cannot be opened, the target cannot be made, or the copy
// breaks off (the partial target is then removed).
void CopyFileData(const RtString& source, const RtString& target);
bool IsFile(const RtString& path);
bool IsDirectory(const RtString& path);
// The current folder with a trailing '/'; empty when it cannot be read.
RtString GetCurrentDir();
// 1 when the current folder changed, else 0 and error 3.
double SetCurrentDir(const RtString& path);

// The current folder at construction, to come back to whatever its name (it is held open, not
// kept as text). Restore reports as SetCurrentDir does; when the object goes without Restore
// having run (the caller was left early), the folder is entered all the same.
class SavedCurrentDir {
 public:
  SavedCurrentDir() = default;
  ~SavedCurrentDir();
  SavedCurrentDir(const SavedCurrentDir&) = delete;
  SavedCurrentDir& operator=(const SavedCurrentDir&) = delete;
  double Restore();

 private:
  plat::HeldFolder folder_;
  bool restored_ = false;
};

// '*' matches any run of bytes, '?' one byte that is not '.', other bytes themselves with only
// 'A'-'Z' folded to lower case. The pattern "*.*" matches every name.
bool MatchWildcard(const char* pattern, const char* name);
// Case-insensitive comparison (ASCII letters only, whatever the locale): < 0, 0 or > 0.
double CompareNoCase(const RtString& a, const RtString& b);
