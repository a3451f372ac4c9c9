#include "platform/folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace plat {

std::string CurrentFolder() {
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

bool SetCurrentFolder(const char* path) { return path && *path && ::chdir(path) == 0; }

bool MakeFolder(const char* path, bool privateFolder) {
  return path && *path && ::mkdir(path, privateFolder ? 0700 : 0777) == 0;
}

bool MakeFolderTree(const std::string& path) {
  if (path.empty()) return false;
  if (PathIsFolder(path.c_str())) return true;
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '/') continue;
    std::string part = path.substr(0, i);
    if (!PathIsFolder(part.c_str()) && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return PathIsFolder(path.c_str());
}

bool PathIsFolder(const char* path) {
  struct stat st;
  return path && *path && ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool ReadFolder(const char* path, std::vector<FolderEntry>* entries) {
  entries->clear();
  if (!path || !*path) return false;
  int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
    entries->push_back(FolderEntry{e->d_name, folder});
  }
  ::closedir(dir);
  return true;
}

}  // namespace plat
