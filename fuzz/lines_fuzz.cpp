// Line files: the lines read are the file's first 256 lines as the line rules cut them, alike
// from a disk file and from a packed copy; after one line is written, the write-back holds every
// other byte of the file as it was, and reading it again gives the lines written.
#include <algorithm>
#include <cstring>

#include "files/line_file_cache.h"
#include "files/pack_resolver.h"
#include "files/pack_writer.h"
#include "fuzz/fuzz_files.h"
#include "fuzz/fuzz_target.h"

namespace {

// The file as the line rules see it: up to 256 lines (LF ends a line, a CR before it or at the
// end of the data goes) and the bytes after line 255.
struct Model {
  std::vector<std::string> lines;
  std::string rest;
};

Model Cut(const std::string& bytes) {
  Model m;
  size_t at = 0;
  while (m.lines.size() < 256 && at < bytes.size()) {
    size_t lf = bytes.find('\n', at);
    size_t end = lf == std::string::npos ? bytes.size() : lf;
    std::string line = bytes.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    m.lines.push_back(line);
    at = lf == std::string::npos ? bytes.size() : lf + 1;
  }
  m.rest = bytes.substr(at);
  return m;
}

// What reading a line gives: at most 1023 bytes, up to a zero byte, trailing bytes 0-31 gone.
std::string Shown(const std::string& line) {
  std::string s = line.substr(0, 1023);
  s = s.substr(0, std::strlen(s.c_str()));
  while (!s.empty() && static_cast<unsigned char>(s.back()) < 32) s.pop_back();
  return s.empty() ? "NO_DATA" : s;
}

std::string ReadLine(const std::string& name, uint32_t index) {
  RtString out;
  FUZZ_CHECK(ReadFileLine(RtString(name.c_str()), index, out) == 0);
  return std::string(out.data, out.length);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const Model m = Cut(bytes);
  const std::string disk = fuzzfiles::WriteFile("lines.txt", bytes);

  // The same bytes packed: read from a "mem://" block.
  std::string exe = "EXE";
  FUZZ_CHECK(AppendPack(exe, {{"packed.txt", bytes}}, false, nullptr));
  const std::string exePath = fuzzfiles::WriteFile("exe", exe);
  CreatePackResolvers();
  SetPackFiles(RtString(exePath.c_str()), RtString(exePath.c_str()));
  const std::string packed = fuzzfiles::PathOf("none/packed.txt");
  for (const std::string& name : {disk, packed})
    for (uint32_t i = 0; i < 256; ++i)
      FUZZ_CHECK(ReadLine(name, i) == (i < m.lines.size() ? Shown(m.lines[i]) : "NO_DATA"));

  // One line written: every other byte goes back as it was, lines as CR LF lines.
  const uint32_t k = size > 0 ? data[0] : 0;
  WriteFileLineText(RtString(disk.c_str()), k, RtString("changed"));
  GetLineFileCache().Open(nullptr);
  std::string expected;
  const size_t count = std::max<size_t>(m.lines.size(), k + 1);
  for (size_t i = 0; i < count; ++i)
    expected += (i == k ? std::string("changed") : i < m.lines.size() ? m.lines[i] : "") + "\r\n";
  FUZZ_CHECK(fuzzfiles::ReadFile(disk) == expected + m.rest);
  for (uint32_t i = 0; i < 256; ++i)
    FUZZ_CHECK(ReadLine(disk, i) == (i == k ? "changed" : i < m.lines.size() ? Shown(m.lines[i]) : "NO_DATA"));
  GetLineFileCache().Open(nullptr);
  DestroyPackResolvers();
  return 0;
}

std::vector<std::string> FuzzSeeds() {
  std::string many;
  for (int i = 0; i < 300; ++i) many += "line " + std::to_string(i) + (i % 3 ? "\n" : "\r\n");
  return {std::string("\x02") + "a\nb\r\nc", many, std::string(1500, 'w') + "\r\nnext\n",
          std::string("\x01" "ab\0cd\n\t\r\n  spaces  \r", 18), "x\r", "", "\n\n\n"};
}
