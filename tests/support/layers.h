// The layering of the libraries, read from the source tree: each library may include its own
// files and those of the libraries below it, nothing else of the tree.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace layers {

// A library folder and the libraries beneath it.
struct Library {
  std::string folder;
  std::vector<std::string> below;
};

// platform <- core <- files <- shell <- gfx2d <- gfx3d <- kzgui <- speedtest; pathfind sits on
// core, net on core and files; speedtest, the top, sees every library.
const std::vector<Library>& Libraries();

// An include that points up, or out of the libraries (tests, tools, fuzz, bench).
struct Fault {
  std::string file;      // the includer, relative to the root, '/' separated
  int line = 0;          // 1-based
  std::string included;  // the include as written, with its quotes or brackets
  std::string reached;   // the folder of the file it reaches
  std::string Text() const;  // "file:line: includes ..."
};

// Reads every source file under the library folders of root and resolves its includes as the
// compiler does with root as the include path: a quoted name beside the includer first, then
// under root; a bracketed name under root only. Names that reach no file of the tree (system
// headers) are not the tree's concern. The faults come sorted by file and line; filesRead (may
// be null) receives the number of source files read.
std::vector<Fault> UpwardIncludes(const std::filesystem::path& root, int* filesRead = nullptr);

}  // namespace layers
