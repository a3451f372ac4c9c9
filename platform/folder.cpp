#include "platform/folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/cp1252.h"

namespace plat {
namespace {

bool IsFolder(const std::string& name) {
  struct stat st;
  return !name.empty() && ::stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The current folder as the system names it; empty when it cannot be read.
std::string SystemCurrentFolder() {
  std::string buf(256, '\0');
  for (;;) {
    if (::getcwd(&buf[0], buf.size())) {
      buf.resize(std::char_traits<char>::length(buf.c_str()));
      return buf;
    }
    if (errno != ERANGE || buf.size() > (1u << 20)) return std::string();
    buf.resize(buf.size() * 2);
  }
}

}  // namespace

std::string CurrentFolder() {
  const std::string folder = SystemCurrentFolder();
  return folder.empty() ? folder : Utf8ToCp1252(folder);
}

HeldFolder::HeldFolder() {
  // O_PATH needs no right to read the folder, and fchdir takes such a descriptor.
  fd_ = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) systemName_ = SystemCurrentFolder();
}

HeldFolder::~HeldFolder() {
  if (fd_ >= 0) ::close(fd_);
}

bool HeldFolder::Enter() const {
  if (fd_ >= 0) {
    struct stat st;
    // A removed folder is still open, but no longer a place to be in.
    return ::fstat(fd_, &st) == 0 && st.st_nlink > 0 && ::fchdir(fd_) == 0;
  }
  return !systemName_.empty() && ::chdir(systemName_.c_str()) == 0;
}

bool SetCurrentFolder(const char* path) {
  return path && *path && ::chdir(Cp1252ToUtf8(path).c_str()) == 0;
}

bool MakeFolder(const char* path, bool privateFolder) {
  return path && *path && ::mkdir(Cp1252ToUtf8(path).c_str(), privateFolder ? 0700 : 0777) == 0;
}

bool MakeFolderTree(const std::string& runtimePath) {
  const std::string path = Cp1252ToUtf8(runtimePath);
  if (path.empty()) return false;
  if (IsFolder(path)) return true;
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '/') continue;
    std::string part = path.substr(0, i);
    if (!IsFolder(part) && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return IsFolder(path);
}

bool PathIsFolder(const char* path) { return path && IsFolder(Cp1252ToUtf8(path)); }

bool ReadFolder(const char* path, std::vector<FolderEntry>* entries) {
  entries->clear();
  if (!path || !*path) return false;
  int fd = ::open(Cp1252ToUtf8(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return false;
  }
  while (dirent* e = ::readdir(dir)) {
    bool folder = e->d_type == DT_DIR;
    if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
      struct stat st;
      // A link counts as what it points at; a broken one as a file.
      if (::fstatat(fd, e->d_name, &st, 0) == 0 || ::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
        folder = S_ISDIR(st.st_mode);
    }
    entries->push_back(FolderEntry{Utf8ToCp1252(e->d_name), folder});
  }
  ::closedir(dir);
  return true;
}

}  // namespace plat
