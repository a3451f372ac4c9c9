// INI documents: the same bytes load alike from a disk file and from a "mem://" block, and a
// loaded document written back and loaded again holds the same sections and pairs.
#include "files/ini_document.h"
#include "fuzz/fuzz_files.h"
#include "fuzz/fuzz_target.h"

namespace {

std::string Dump(const IniDocument& doc) {
  std::string s;
  for (const IniSection& sec : doc.sections) {
    s += "[" + std::string(sec.name.data, sec.name.length) + "]\n";
    for (const IniPair& p : sec.pairs) {
      s += std::string(p.key.data, p.key.length) + "\n";
      s += std::string(p.value.data, p.value.length) + "\n";
    }
  }
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string path = fuzzfiles::WriteFile("in.ini", bytes);
  fuzzfiles::MemBlock block(bytes);
  IniDocument fromDisk, fromBlock;
  fromDisk.Load(RtString(path.c_str()));
  fromBlock.Load(RtString(block.name()));
  const std::string loaded = Dump(fromDisk);
  FUZZ_CHECK(loaded == Dump(fromBlock));
  for (const IniSection& sec : fromDisk.sections)
    for (const IniPair& p : sec.pairs) FUZZ_CHECK(p.value.length > 0);  // never an empty value
  // Written back over the file and read again: the same document.
  FUZZ_CHECK(fromDisk.WriteBack());
  IniDocument again;
  again.Load(RtString(path.c_str()));
  FUZZ_CHECK(Dump(again) == loaded);
  return 0;
}

std::vector<std::string> FuzzSeeds() {
  return {"[Main]\r\nwidth=640\r\nheight = 480\r\n; note\r\n[A]\nk=v ; x\n",
          "k=0\n[ s ]\n\tkey\t=\tvalue\t\r\n[]\nj=2\n[a=b]\nx=y=z\n=v\n",
          "[abc]x\nk=1\n[first]\n[second]\nk=\x01\nk=\xE9t\xE9\n",
          std::string(1100, 'k') + "=v\n[" + std::string(1030, 'n') + "]\nq=1",
          "[s]\r\nk=v\r\nj=w", ""};
}
