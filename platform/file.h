// Disk files with the semantics the runtime expects of them: exclusive opens, create-always and
// open-always, regular files only. Paths are the runtime's Windows-1252 text; the system gets
// them in UTF-8 (cp1252.h).
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

namespace plat {

// A small integer, 0 = none. Every function accepts 0 and does nothing (or fails).
using FileHandle = int;

enum class FileError {
  None = 0,
  NotFound,    // nothing under the path, or the path is empty or too long
  NotRegular,  // a directory, a FIFO, a device
  Locked,      // another open of the file holds it
  Other,
};

// Opens an existing regular file for reading. exclusive: no other open of the file may hold it
// (and none may follow while this one is open); otherwise a shared hold that only excludes
// exclusive ones. why (may be null) receives the reason of a failure.
FileHandle OpenFileRead(const char* path, bool exclusive, FileError* why = nullptr);

// "Create always": removes an empty directory of that name or unlinks an existing file (refused
// while another open of ours holds it), then creates the file new and empty for reading and
// writing, held exclusively. A symbolic link at the path is removed, never followed.
// privateFile: mode 0600 instead of 0666 less the umask.
FileHandle CreateFileAlways(const char* path, bool privateFile, FileError* why = nullptr);

// "Open always": opens a regular file for writing, creating it when missing, held exclusively,
// with the file pointer at its end. Writes land at the file pointer (no O_APPEND).
// privateFile: never follows a symbolic link at the path and creates with mode 0600.
FileHandle OpenFileAlways(const char* path, bool privateFile, FileError* why = nullptr);

// False when the close reports an error (data that did not reach the file).
bool CloseFile(FileHandle h);

// Hands an open file over to a C stream (mode as for fdopen, e.g. "rb" or "wb"): the stream
// owns it from then on and h becomes 0. Null on failure, and then h stays open.
std::FILE* ToStdFile(FileHandle& h, const char* mode);

// Reads up to n bytes at the file pointer, retrying until n came or the end of the file:
// the count read, -1 on an error.
int64_t ReadFile(FileHandle h, void* dst, int64_t n);
// Writes n bytes at the file pointer: the count written, -1 on an error.
int64_t WriteFile(FileHandle h, const void* src, int64_t n);
// Moves the file pointer to pos bytes from the start; a negative pos fails.
bool SeekFile(FileHandle h, int64_t pos);
// Moves the file pointer by delta bytes from where it is.
bool SeekFileBy(FileHandle h, int64_t delta);
// The current size of the file, -1 when it cannot be told.
int64_t FileSize(FileHandle h);
// Last modification time in seconds since 1970 (UTC).
bool FileModifiedTime(FileHandle h, int64_t* seconds);
// What tells two states of a file apart: the file itself, its size and modification time.
struct FileVersion {
  uint64_t device = 0, inode = 0;
  int64_t size = -1, modifiedNs = 0;
  bool operator==(const FileVersion& o) const {
    return device == o.device && inode == o.inode && size == o.size && modifiedNs == o.modifiedNs;
  }
};
// The open file's version; size -1 when it cannot be told.
FileVersion VersionOfFile(FileHandle h);

// Replacing a file whole: the new content goes to a fresh file in the same folder, which is then
// moved over the path in one step, so the path holds either the old or the complete new content.
// BeginReplace makes that file (mode 0666 less the umask, or the mode of the file it replaces);
// tempPath receives its name as the system spells it, for CommitReplace and AbandonReplace.
FileHandle BeginReplace(const char* path, std::string* tempPath, FileError* why = nullptr);
// Flushes and closes the new file and moves it over the path: an empty directory there is removed
// first, a link is replaced (never followed), and a file that another open of ours holds is not
// replaced. On failure the new file is removed and the path keeps what it had.
bool CommitReplace(FileHandle h, const std::string& tempPath, const char* path);
// Closes and removes the new file; the path keeps what it had.
void AbandonReplace(FileHandle h, const std::string& tempPath);

// True when something that is not a directory exists under the path (links followed).
bool PathIsFile(const char* path);
// Removes what stands at the path: an empty directory or a file (a link itself, not its target).
bool RemovePath(const char* path);

}  // namespace plat
