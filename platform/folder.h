// Folders: the current folder, making and telling folders, and reading a folder's entries.
// Paths and names are the runtime's Windows-1252 text, in UTF-8 on the system's side
// (cp1252.h): a name from the system has '?' for each character Windows-1252 lacks and each byte
// that is not UTF-8.
#pragma once
#include <string>
#include <vector>

namespace plat {

// The current folder as the system gives it (no trailing '/' except for the root); empty when
// it cannot be read.
std::string CurrentFolder();
// Makes path the current folder; false when it is missing or cannot be entered.
bool SetCurrentFolder(const char* path);

// The current folder at construction, held open (and its system-side name kept, for when no
// descriptor is to be had), so that Enter makes it current again whatever its name: one the
// runtime's text cannot spell, or one renamed meanwhile.
class HeldFolder {
 public:
  HeldFolder();
  ~HeldFolder();
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;
  // False when the folder cannot be entered (it was removed, say).
  bool Enter() const;

 private:
  int fd_ = -1;
  std::string systemName_;
};

// Makes one folder (its parent must exist); false also when something exists under the name.
// privateFolder: mode 0700 instead of 0777 less the umask.
bool MakeFolder(const char* path, bool privateFolder = false);
// Makes the folder and every missing folder above it, each with mode 0700.
bool MakeFolderTree(const std::string& path);
// True when a folder exists under the path (links followed).
bool PathIsFolder(const char* path);

struct FolderEntry {
  std::string name;  // bare name, as the folder holds it (in Windows-1252)
  bool isFolder;     // a folder, or a link to one
};
// Every entry of the folder, "." and ".." included, in the order the system reports them.
// False (and no entries) when the folder cannot be read.
bool ReadFolder(const char* path, std::vector<FolderEntry>* entries);

}  // namespace plat
