/*
 * Checks the include layering of the source tree: a library folder may include only its own files
 * and those of the folders listed as below it. UpwardIncludes walks every listed library folder
 * under a root. ScanFile strips comments from each source line, recognizes include lines and
 * resolves the name to a file in the tree. When that file's top folder is neither the library nor
 * in its list, a Fault is recorded. Includes that reach no file in the tree are ignored, and
 * faults come back sorted by file and line.
 */
#include "tests/support/layers.h"

#include <algorithm>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace layers {

const std::vector<Library>& Libraries() {
  // Each below list names every folder a library may include, not only the next layer down; the
  // static list is built on the first call.
  static const std::vector<Library> libraries = {
      {"platform", {}},
      {"core", {"platform"}},
      {"files", {"core", "platform"}},
      {"shell", {"files", "core", "platform"}},
      {"gfx2d", {"shell", "files", "core", "platform"}},
      {"gfx3d", {"gfx2d", "shell", "files", "core", "platform"}},
      {"kzgui", {"gfx3d", "gfx2d", "shell", "files", "core", "platform"}},
      {"speedtest",
       {"kzgui", "gfx3d", "gfx2d", "shell", "files", "core", "platform", "pathfind", "net"}},
      {"pathfind", {"core", "platform"}},
      {"net", {"files", "core", "platform"}},
  };
  return libraries;
}

std::string Fault::Text() const {
  // The output has the form core/a.h:3: includes "gfx2d/b.h", a file of gfx2d/, which core/ may
  // not include.
  return file + ":" + std::to_string(line) + ": includes " + included + ", a file of " + reached +
         "/, which " + file.substr(0, file.find('/')) + "/ may not include";
}

namespace {

bool IsSource(const fs::path& p) {
  static const char* const kExtensions[] = {".h", ".hh", ".hpp", ".hxx", ".inc", ".inl",
                                            ".ipp", ".c", ".cc", ".cpp", ".cxx"};
  // Only the last extension counts, and matching is case sensitive.
  const std::string ext = p.extension().string();
  return std::any_of(std::begin(kExtensions), std::end(kExtensions),
                     [&](const char* e) { return ext == e; });
}

// The name of an include line with its delimiter ('"' or '<'); false for any other line.
bool ParseInclude(const std::string& line, std::string* name, char* delimiter) {
  size_t i = line.find_first_not_of(" \t");
  // Spaces or tabs may come before and after the '#'; an include that names a macro has no
  // delimiter and is rejected.
  if (i == std::string::npos || line[i] != '#') return false;
  i = line.find_first_not_of(" \t", i + 1);
  if (i == std::string::npos || line.compare(i, 7, "include") != 0) return false;
  i = line.find_first_not_of(" \t", i + 7);
  if (i == std::string::npos || (line[i] != '"' && line[i] != '<')) return false;
  const char close = line[i] == '"' ? '"' : '>';
  const size_t end = line.find(close, i + 1);
  // An include whose closing delimiter is missing on that line is not counted.
  if (end == std::string::npos) return false;
  *delimiter = line[i];
  *name = line.substr(i + 1, end - i - 1);
  return true;
}

// Removes the parts of a line inside block comments; inComment carries over to the next line.
std::string OutsideComments(const std::string& line, bool* inComment) {
  std::string kept;
  for (size_t i = 0; i < line.size();) {
    if (*inComment) {
      const size_t end = line.find("*/", i);
      if (end == std::string::npos) break;
      *inComment = false;
      i = end + 2;
      kept += ' ';
    } else if (line.compare(i, 2, "/*") == 0) {
      *inComment = true;
      i += 2;
    } else if (line.compare(i, 2, "//") == 0) {
      break;
    } else if (line[i] == '"' || line[i] == '\'') {  // a literal is kept whole: no comment in it
      const char quote = line[i];
      size_t end = i + 1;
      while (end < line.size() && line[end] != quote) end += line[end] == '\\' ? 2 : 1;
      end = std::min(end + 1, line.size());
      kept.append(line, i, end - i);
      i = end;
    } else {
      kept += line[i++];
    }
  }
  return kept;
}

// The top folder of the tree file the include reaches; empty when it reaches none.
std::string ReachedFolder(const fs::path& root, const fs::path& includerDir,
                          const std::string& name, char delimiter) {
  std::vector<fs::path> candidates;
  // A quoted name is tried beside the including file first and then from the root; an angle name
  // is tried only from the root.
  if (delimiter == '"') candidates.push_back(includerDir / name);
  candidates.push_back(root / name);
  for (const fs::path& candidate : candidates) {
    std::error_code ec;
    if (!fs::is_regular_file(candidate, ec)) continue;
    // weakly_canonical resolves '..' and symbolic links, so an include is judged by where it
    // really lands.
    const fs::path relative = fs::weakly_canonical(candidate, ec).lexically_relative(root);
    // The first existing candidate decides the result; if it lies outside the root, the later
    // candidates are not tried.
    if (ec || relative.empty() || *relative.begin() == "..") return std::string();  // outside
    return relative.begin()->string();
  }
  return std::string();
}

void ScanFile(const fs::path& root, const fs::path& file, const Library& library,
              std::vector<Fault>* faults) {
  std::ifstream in(file, std::ios::binary);
  const fs::path includerDir = file.parent_path();
  std::string line;
  bool inComment = false;
  for (int number = 1; std::getline(in, line); ++number) {
    std::string name;
    char delimiter = 0;
    // The comment state carries across lines, so an include inside a multi-line block comment is
    // skipped.
    if (!ParseInclude(OutsideComments(line, &inComment), &name, &delimiter)) continue;
    const std::string folder = ReachedFolder(root, includerDir, name, delimiter);
    if (folder.empty() || folder == library.folder) continue;
    if (std::find(library.below.begin(), library.below.end(), folder) != library.below.end())
      continue;
    const char close = delimiter == '"' ? '"' : '>';
    // The name is stored with its delimiters, for example <a.h> or "a.h".
    faults->push_back({file.lexically_relative(root).generic_string(), number,
                       delimiter + name + close, folder});
  }
}

}  // namespace

std::vector<Fault> UpwardIncludes(const fs::path& rootIn, int* filesRead) {
  std::error_code ec;
  // The root is made canonical to match the canonical paths that ReachedFolder makes relative to
  // it.
  const fs::path root = fs::weakly_canonical(rootIn, ec);
  std::vector<Fault> faults;
  if (filesRead) *filesRead = 0;
  for (const Library& library : Libraries()) {
    const fs::path folder = root / library.folder;
    // A missing library folder is skipped, and an iterator error quietly ends the walk of that
    // folder.
    if (!fs::is_directory(folder, ec)) continue;
    fs::recursive_directory_iterator it(folder, ec);
    for (const fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
      if (!it->is_regular_file(ec) || !IsSource(it->path())) continue;
      ScanFile(root, it->path(), library, &faults);
      if (filesRead) ++*filesRead;
    }
  }
  // Sorting makes the report independent of the order in which directories are iterated.
  std::sort(faults.begin(), faults.end(), [](const Fault& a, const Fault& b) {
    return a.file != b.file ? a.file < b.file : a.line < b.line;
  });
  return faults;
}

}  // namespace layers
