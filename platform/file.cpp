/*
 * Maps the runtime's handle-based file calls onto POSIX descriptors. Each runtime path goes from
 * Windows-1252 to UTF-8 and is opened with a retry on EINTR; the descriptor is then checked to be
 * a regular file and locked with flock before a handle is returned. Handles are descriptors plus
 * one, so 0 means none, and Fd and Handle convert between the two. Create and replace first take
 * an exclusive hold on an existing regular file, so a file held by another open is refused, and
 * only then unlink or rename over it. BeginReplace comes first, then CommitReplace or
 * AbandonReplace with the temp path it gave.
 */
#include "platform/file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/cp1252.h"

namespace plat {
namespace {

// Descriptor 0 is a valid fd, so handles are fd+1: fd 0 becomes handle 1 and fd 5 becomes handle
// 6. A handle of 0 or less yields -1, which every caller below treats as failure.
int Fd(FileHandle h) { return h > 0 ? h - 1 : -1; }
// A failed -1 maps to handle 0, so Handle(Finish(...)) returns 0 whenever Finish fails.
FileHandle Handle(int fd) { return fd >= 0 ? fd + 1 : 0; }

void SetWhy(FileError* why, FileError e) {
  if (why) *why = e;
}

// ELOOP is what O_NOFOLLOW reports for a link, and ENXIO is what a nonblocking write-only open of
// a FIFO without a reader reports, so both count as NotRegular.
FileError FromErrno(int e) {
  switch (e) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
      return FileError::NotFound;
    case EISDIR:
    case ENXIO:
    case ELOOP:
      return FileError::NotRegular;
    case EWOULDBLOCK:
      return FileError::Locked;
    default:
      return FileError::Other;
  }
}

bool Usable(const char* path) { return path && *path; }

// Only EINTR is retried; any other errno is left in place for the caller to read right after.
int OpenRetry(const char* path, int flags, mode_t mode) {
  int fd;
  do {
    fd = ::open(path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Takes the hold; false only when another open holds the file. A file system without flock
// support leaves the file unlocked rather than unreadable.
bool Lock(int fd, int op) {
  int rc;
  do {
    // LOCK_NB makes a held file fail at once with EWOULDBLOCK instead of waiting for the holder.
    rc = ::flock(fd, op | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  return rc == 0 || errno != EWOULDBLOCK;
}

// Before the regular file at path is replaced: opens it (never through a link) and takes an
// exclusive hold, so a file that one of our streams holds is refused. The descriptor to close
// once the file is replaced, -1 when it cannot be opened (it is replaced unheld), or
// kHeldElsewhere.
constexpr int kHeldElsewhere = -2;
int HoldForReplace(const char* path) {
  const int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
  // Read access is tried first because it needs no write permission; a write-only file falls back
  // to O_WRONLY. O_NONBLOCK keeps the open from blocking on a FIFO.
  int fd = OpenRetry(path, O_RDONLY | flags, 0);
  if (fd < 0) fd = OpenRetry(path, O_WRONLY | flags, 0);
  if (fd >= 0 && !Lock(fd, LOCK_EX)) {
    ::close(fd);
    return kHeldElsewhere;
  }
  return fd;
}

// Regular-file check and hold on a fresh descriptor; closes it on failure.
int Finish(int fd, int lockOp, FileError* why) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    SetWhy(why, FileError::NotRegular);
    return -1;
  }
  if (!Lock(fd, lockOp)) {
    ::close(fd);
    SetWhy(why, FileError::Locked);
    return -1;
  }
  int fl = ::fcntl(fd, F_GETFL);
  // O_NONBLOCK was only for the open; clearing it makes later reads and writes block normally. A
  // failed F_GETFL leaves the flag set without failing the open.
  if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  SetWhy(why, FileError::None);
  return fd;
}

}  // namespace

FileHandle OpenFileRead(const char* path, bool exclusive, FileError* why) {
  if (!Usable(path)) {
    SetWhy(why, FileError::NotFound);
    return 0;
  }
  // O_NONBLOCK keeps a FIFO from blocking the open; it is refused right after.
  int fd = OpenRetry(Cp1252ToUtf8(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0);
  if (fd < 0) {
    SetWhy(why, FromErrno(errno));
    return 0;
  }
  // exclusive picks LOCK_EX, otherwise LOCK_SH. On success Finish sets why to None.
  return Handle(Finish(fd, exclusive ? LOCK_EX : LOCK_SH, why));
}

FileHandle CreateFileAlways(const char* runtimePath, bool privateFile, FileError* why) {
  if (!Usable(runtimePath)) {
    SetWhy(why, FileError::NotFound);
    return 0;
  }
  const std::string name = Cp1252ToUtf8(runtimePath);
  const char* path = name.c_str();
  struct stat st;
  int holder = -1;
  // lstat, not stat, so a link at the path is itself examined and unlinked, never its target.
  if (::lstat(path, &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      ::rmdir(path);  // only an empty one goes; the create below fails otherwise
    } else {
      if (S_ISREG(st.st_mode)) {
        // Only regular files are held; a link, FIFO or device is unlinked without a hold.
        holder = HoldForReplace(path);
        if (holder == kHeldElsewhere) {
          SetWhy(why, FileError::Locked);
          return 0;
        }
      }
      // ENOENT means the entry vanished after the lstat, which is harmless because the create
      // follows.
      if (::unlink(path) != 0 && errno != ENOENT) {
        FileError e = FromErrno(errno);
        if (holder >= 0) ::close(holder);
        // lstat has just found the entry, so a NotFound mapping from unlink is reported as Other
        // instead.
        SetWhy(why, e == FileError::NotFound ? FileError::Other : e);
        return 0;
      }
    }
  }
  // O_EXCL with O_NOFOLLOW fails with EEXIST if anything stands at the path again, so a success is
  // always a new, empty file.
  int fd = OpenRetry(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                     privateFile ? 0600 : 0666);
  // errno is saved before close(holder), which may overwrite it.
  int err = errno;
  // The hold on the old, now unlinked file is released only after the new file has been created.
  if (holder >= 0) ::close(holder);
  if (fd < 0) {
    // EEXIST: something that could not be removed (a directory with contents) stands there.
    SetWhy(why, err == EEXIST ? FileError::NotRegular : FromErrno(err));
    return 0;
  }
  return Handle(Finish(fd, LOCK_EX, why));
}

FileHandle OpenFileAlways(const char* path, bool privateFile, FileError* why) {
  if (!Usable(path)) {
    SetWhy(why, FileError::NotFound);
    return 0;
  }
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  // Without privateFile a link is followed, so its target is opened or created.
  if (privateFile) flags |= O_NOFOLLOW;
  int fd = OpenRetry(Cp1252ToUtf8(path).c_str(), flags, privateFile ? 0600 : 0666);
  if (fd < 0) {
    SetWhy(why, FromErrno(errno));
    return 0;
  }
  fd = Finish(fd, LOCK_EX, why);
  if (fd < 0) return 0;
  // Positions at the end so that writes extend the existing content; a later seek still moves
  // where writes land.
  if (::lseek(fd, 0, SEEK_END) < 0) {
    ::close(fd);
    SetWhy(why, FileError::Other);
    return 0;
  }
  return Handle(fd);
}

bool CloseFile(FileHandle h) {
  int fd = Fd(h);
  if (fd < 0) return false;
  // Linux releases the descriptor even when close reports EINTR: never retry.
  return ::close(fd) == 0 || errno == EINTR;
}

std::FILE* ToStdFile(FileHandle& h, const char* mode) {
  int fd = Fd(h);
  if (fd < 0 || !mode) return nullptr;
  std::FILE* f = ::fdopen(fd, mode);
  // Zeroing h keeps a later CloseFile from closing the descriptor the stream now owns.
  if (f) h = 0;
  return f;
}

int64_t ReadFile(FileHandle h, void* dst, int64_t n) {
  int fd = Fd(h);
  if (fd < 0 || n < 0) return -1;
  char* p = static_cast<char*>(dst);
  int64_t got = 0;
  while (got < n) {
    // Short reads are continued: 10 bytes asked that arrive as 6 then 4 return 10, while end of
    // file after 6 returns 6.
    ssize_t r = ::read(fd, p + got, size_t(n - got));
    if (r < 0) {
      if (errno == EINTR) continue;
      // An error after some bytes returns the partial count, so -1 means an error before any byte
      // arrived.
      return got > 0 ? got : -1;
    }
    if (r == 0) break;
    got += r;
  }
  return got;
}

int64_t WriteFile(FileHandle h, const void* src, int64_t n) {
  int fd = Fd(h);
  if (fd < 0 || n < 0) return -1;
  const char* p = static_cast<const char*>(src);
  int64_t put = 0;
  while (put < n) {
    ssize_t w = ::write(fd, p + put, size_t(n - put));
    if (w < 0) {
      if (errno == EINTR) continue;
      return put > 0 ? put : -1;
    }
    // A zero-byte write ends the loop with the partial count instead of looping forever.
    if (w == 0) break;
    put += w;
  }
  return put;
}

bool SeekFile(FileHandle h, int64_t pos) {
  int fd = Fd(h);
  if (fd < 0 || pos < 0) return false;
  // lseek returns the new offset, which must equal the one asked for.
  return ::lseek(fd, off_t(pos), SEEK_SET) == off_t(pos);
}

bool SeekFileBy(FileHandle h, int64_t delta) {
  int fd = Fd(h);
  if (fd < 0) return false;
  // A delta that would land before the start makes lseek return -1.
  return ::lseek(fd, off_t(delta), SEEK_CUR) >= 0;
}

int64_t FileSize(FileHandle h) {
  int fd = Fd(h);
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0) return -1;
  return int64_t(st.st_size);
}

bool FileModifiedTime(FileHandle h, int64_t* seconds) {
  int fd = Fd(h);
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0) return false;
  *seconds = int64_t(st.st_mtim.tv_sec);
  return true;
}

FileVersion VersionOfFile(FileHandle h) {
  FileVersion v;
  int fd = Fd(h);
  struct stat st;
  // A failed fstat returns the defaults: size -1 and every other field 0.
  if (fd < 0 || ::fstat(fd, &st) != 0) return v;
  v.device = uint64_t(st.st_dev);
  v.inode = uint64_t(st.st_ino);
  v.size = int64_t(st.st_size);
  // Nanoseconds since 1970: 5 s and 250 ns give 5000000250.
  v.modifiedNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return v;
}

bool PathIsFile(const char* path) {
  struct stat st;
  // stat follows links, so a link to a file counts and a broken link does not.
  return Usable(path) && ::stat(Cp1252ToUtf8(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool RemovePath(const char* path) {
  if (!Usable(path)) return false;
  const std::string name = Cp1252ToUtf8(path);
  struct stat st;
  if (::lstat(name.c_str(), &st) != 0) return false;
  // The kind comes from lstat, so a link to a directory is unlinked rather than passed to rmdir.
  return S_ISDIR(st.st_mode) ? ::rmdir(name.c_str()) == 0 : ::unlink(name.c_str()) == 0;
}

}  // namespace plat

namespace plat {
namespace {

std::string FolderOf(const char* path) {
  const char* slash = std::strrchr(path, '/');
  // With no slash the name lies in the current folder and the prefix is empty; otherwise the
  // prefix keeps the slash, so "a/b.txt" gives "a/".
  if (!slash) return std::string();
  return std::string(path, size_t(slash - path) + 1);
}

}  // namespace

FileHandle BeginReplace(const char* runtimePath, std::string* tempPath, FileError* why) {
  tempPath->clear();
  if (!Usable(runtimePath)) {
    SetWhy(why, FileError::NotFound);
    return 0;
  }
  const std::string name = Cp1252ToUtf8(runtimePath);
  const char* path = name.c_str();
  // Shared across calls so each attempt tries a new name; the pid keeps names from different
  // processes apart.
  static unsigned counter = 0;
  std::string folder = FolderOf(path);
  // Up to 100 names are tried. Only EEXIST moves on to the next name; any other open error ends
  // the call.
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[64];
    std::snprintf(name, sizeof name, ".qvn-%ld-%u.tmp", long(::getpid()), counter++);
    std::string candidate = folder + name;
    int fd = OpenRetry(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      SetWhy(why, FromErrno(errno));
      return 0;
    }
    struct stat st;
    // The new file takes the permission bits of the file it will replace when that is a regular
    // file (stat follows links).
    if (::stat(path, &st) == 0 && S_ISREG(st.st_mode)) ::fchmod(fd, st.st_mode & 07777);
    *tempPath = candidate;
    SetWhy(why, FileError::None);
    return Handle(fd);
  }
  SetWhy(why, FileError::Other);
  return 0;
}

bool CommitReplace(FileHandle h, const std::string& tempPath, const char* runtimePath) {
  // Bad arguments still abandon the new file, so a false return never leaves it behind.
  int fd = Fd(h);
  if (fd < 0 || tempPath.empty() || !Usable(runtimePath)) {
    AbandonReplace(h, tempPath);
    return false;
  }
  const std::string name = Cp1252ToUtf8(runtimePath);
  const char* path = name.c_str();
  // The rename happens only when both fsync and close succeed.
  bool ok = ::fsync(fd) == 0;
  // close runs even when fsync failed, so the descriptor is always released.
  ok = ::close(fd) == 0 && ok;
  int holder = -1;
  if (ok) {
    struct stat st;
    if (::lstat(path, &st) == 0) {
      if (S_ISDIR(st.st_mode)) {
        // rmdir succeeds only on an empty directory; otherwise ok turns false and no rename is
        // tried.
        ok = ::rmdir(path) == 0;
      } else if (S_ISREG(st.st_mode)) {
        holder = HoldForReplace(path);
        ok = holder != kHeldElsewhere;
      }
    }
  }
  // rename replaces the entry in one step; a link at the path is replaced itself, not its target.
  ok = ok && ::rename(tempPath.c_str(), path) == 0;
  if (holder >= 0) ::close(holder);
  // On any failure the new file is removed, and the path keeps its old content because the rename
  // did not happen.
  if (!ok) ::unlink(tempPath.c_str());
  return ok;
}

void AbandonReplace(FileHandle h, const std::string& tempPath) {
  CloseFile(h);
  if (!tempPath.empty()) ::unlink(tempPath.c_str());
}

}  // namespace plat
