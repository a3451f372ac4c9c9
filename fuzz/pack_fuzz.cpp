// Pack directories: the same bytes as a pack file on disk and as a "mem://" block resolve the
// same names to the same unpacked bytes; and entries packed by the pack writer resolve to
// themselves.
#include <cstring>

#include "files/file_stream.h"
#include "files/pack_resolver.h"
#include "files/pack_writer.h"
#include "fuzz/fuzz_files.h"
#include "fuzz/fuzz_target.h"

namespace {

const char* const kNames[] = {"a.txt", "B.BIN", "level.dat", "x"};

// The bytes a name handed out by a resolver opens to.
std::string Opened(const char* name) {
  FileStream s;
  FUZZ_CHECK(s.Open(name));
  std::string bytes(size_t(s.size), '\0');
  FUZZ_CHECK(bytes.empty() || s.Read(&bytes[0], int32_t(bytes.size())));
  return bytes;
}

// Looks name up in the pack at packPath; "<none>" when it does not resolve.
std::string Lookup(PackResolver& r, const std::string& name) {
  char out[kMaxPath];
  // A folder that does not exist: the name is never found on disk.
  const std::string request = fuzzfiles::PathOf("none/") + name;
  if (!r.Resolve(request.c_str(), out, true)) return "<none>";
  return Opened(out);
}

std::string Pack(const std::vector<PackInput>& entries, bool positive) {
  std::string file = "EXECUTABLE";
  FUZZ_CHECK(AppendPack(file, entries, positive, nullptr));
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  {
    const std::string path = fuzzfiles::WriteFile("pack.bin", bytes);
    fuzzfiles::MemBlock block(bytes);
    PackResolver disk, memory;
    disk.SetPackPath(path.c_str());
    memory.SetPackPath(block.name());
    for (const char* name : kNames) FUZZ_CHECK(Lookup(disk, name) == Lookup(memory, name));
  }
  // The input cut into three entries, packed and looked up again.
  std::vector<PackInput> entries;
  for (int i = 0; i < 3; ++i) entries.push_back({kNames[i], bytes.substr(bytes.size() * i / 3, bytes.size() / 3 + 1)});
  const std::string packed = Pack(entries, size % 2 == 0);
  fuzzfiles::MemBlock block(packed);
  PackResolver r;
  r.SetPackPath(block.name());
  for (const PackInput& e : entries) FUZZ_CHECK(Lookup(r, e.name) == e.data);
  FUZZ_CHECK(Lookup(r, kNames[3]) == "<none>");
  return 0;
}

std::vector<std::string> FuzzSeeds() {
  std::string broken = Pack({{"a.txt", "text"}}, true);
  broken[broken.size() - 5] = char(0x7F);  // a directory offset far outside
  return {Pack({{"a.txt", "hello, pack"}, {"B.BIN", std::string(300, 'b')}}, false),
          Pack({{"level.dat", "row 1\r\nrow 2\r\n"}, {"x", ""}}, true),
          Pack({{"A.TXT", std::string(5000, '\0') + "end"}}, false), broken, "sbX", ""};
}
