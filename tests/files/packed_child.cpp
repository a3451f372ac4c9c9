// A program with a pack appended to it: for each name on its command line it reads the file
// through a file channel (disk first, then the pack) and through the media resolver's temporary
// file, and prints what it found.
#include <cstdio>
#include <string>

#include "files/file_channels.h"
#include "files/pack_resolver.h"
#include "platform/file.h"
#include "platform/process.h"

namespace {

uint32_t Fnv(const char* p, size_t n) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < n; ++i) h = (h ^ uint8_t(p[i])) * 16777619u;
  return h;
}

std::string ReadWhole(const char* path) {
  FileStream s;
  if (!s.Open(path)) return "<cannot open>";
  std::string data(size_t(s.size), '\0');
  if (s.size > 0 && !s.Read(&data[0], int32_t(s.size))) return "<cannot read>";
  return data;
}

}  // namespace

int main(int argc, char** argv) {
  CreatePackResolvers();
  std::string self = plat::ExecutablePath();
  SetPackFiles(RtString(self.c_str()), RtString(self.c_str()));
  int missing = 0;
  std::string lastTemp;
  for (int i = 1; i < argc; ++i) {
    const char* name = argv[i];
    if (!OpenFileChannel(0, RtString(name), 1)) {
      std::printf("%s: missing\n", name);
      ++missing;
      continue;
    }
    const bool inMemory = FileChannel(0).memory != nullptr;
    RtString text;
    ReadChannelBytes(0, text, int32_t(FileChannel(0).size));
    CloseFileChannel(0);

    char temp[kMaxPath];
    std::string viaTemp = MediaResolver->Resolve(name, temp, false) ? ReadWhole(temp) : "<no temp>";
    if (std::string(temp) != name) lastTemp = temp;
    std::printf("%s: %s %u bytes fnv %08x, temp %s\n", name, inMemory ? "memory" : "disk", text.length,
                Fnv(text.data, text.length), viaTemp == text.str() ? "same" : "differs");
  }
  DestroyPackResolvers();
  if (!lastTemp.empty()) std::printf("temporary file %s\n", plat::PathIsFile(lastTemp.c_str()) ? "left" : "removed");
  return missing ? 3 : 0;
}
