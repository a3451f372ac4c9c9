// Mode-1 unpacking of entries of 512 bytes, 1 MB and 16 MB with a state made for each entry, as
// the pack resolver makes one, against liblzo2 called directly on the same stream (both checked
// to give the entry's bytes before they are timed), name lookups in a 500-entry pack on disk
// and in memory, and the checks that INI loading, the first line of a
// large line file and own-form unpacking take time in proportion to their input: each at two
// sizes ten times apart (the times printed, none may pass 0.5 s at the larger size).
#include <benchmark/benchmark.h>
#include <lzo/lzo1x.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "files/ini_document.h"
#include "files/line_file_cache.h"
#include "files/memory_block.h"
#include "files/pack_resolver.h"
#include "files/pack_writer.h"
#include "files/packer.h"
#include "platform/process.h"

namespace {

// Text-like data with repeats and noise, so the stream holds both literals and matches.
std::string Sample(size_t n) {
  std::mt19937 rng(42);
  const char* words[] = {"vertex ", "normal ", "texture ", "frame ", "\r\n", "0.000000 "};
  std::string s;
  s.reserve(n + 64);
  while (s.size() < n) {
    if (rng() % 3) s += words[rng() % 6];
    else
      for (int k = rng() % 12; k > 0; --k) s += char(rng());
  }
  s.resize(n);
  return s;
}

struct Entry {
  std::string bytes, stream;  // the entry and its packed form (length word and LZO1X stream)
};

const Entry& EntryOf(size_t n) {
  static std::map<size_t, Entry> entries;
  Entry& e = entries[n];
  if (e.stream.empty()) {
    e.bytes = Sample(n);
    auto p = PackerState::Create(1);
    p->Pack(reinterpret_cast<const uint8_t*>(e.bytes.data()), int32_t(e.bytes.size()));
    e.stream.assign(reinterpret_cast<const char*>(p->output), size_t(p->outputLength));
  }
  return e;
}

// The resolver's steps: a state, the unpacking, the bytes taken over (and here freed).
uint8_t* UnpackAsResolver(const std::string& s, int32_t* n) {
  PackerState p(1);
  *n = p.Unpack(s.data(), int32_t(s.size()));
  return p.TakeOutput();
}

uint8_t* UnpackDirect(const std::string& s, int32_t* n) {
  const auto* in = reinterpret_cast<const unsigned char*>(s.data());
  lzo_uint length = lzo_uint(in[0]) | lzo_uint(in[1]) << 8 | lzo_uint(in[2]) << 16 | lzo_uint(in[3]) << 24;
  auto* out = static_cast<unsigned char*>(std::malloc(length));
  lzo_uint got = length;
  *n = lzo1x_decompress_safe(in + 4, s.size() - 4, out, &got, nullptr) == LZO_E_OK ? int32_t(got) : 0;
  return out;
}

template <typename Unpack>
void UnpackEntries(benchmark::State& st, Unpack unpack) {
  const Entry& e = EntryOf(size_t(st.range(0)));
  int32_t n = 0;
  uint8_t* out = unpack(e.stream, &n);
  const bool same = size_t(n) == e.bytes.size() && std::memcmp(out, e.bytes.data(), e.bytes.size()) == 0;
  std::free(out);
  if (!same) {
    st.SkipWithError("the entry did not unpack to its bytes");
    return;
  }
  for (auto _ : st) {
    out = unpack(e.stream, &n);
    benchmark::DoNotOptimize(out);
    std::free(out);
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * st.range(0));
}

void BM_Unpack_PackerState(benchmark::State& st) { UnpackEntries(st, UnpackAsResolver); }
void BM_Unpack_LzoDirect(benchmark::State& st) { UnpackEntries(st, UnpackDirect); }

BENCHMARK(BM_Unpack_PackerState)->Arg(512);
BENCHMARK(BM_Unpack_LzoDirect)->Arg(512);
BENCHMARK(BM_Unpack_PackerState)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Unpack_LzoDirect)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMicrosecond);

struct Pack500 {
  std::string bytes, path;
  std::vector<std::string> names;
  Pack500() {
    std::vector<PackInput> inputs;
    for (int i = 0; i < 500; ++i) {
      names.push_back("Media/object" + std::to_string(i) + ".kzd");
      inputs.push_back({"OBJECT" + std::to_string(i) + ".KZD", Sample(200 + size_t(i))});
    }
    bytes = "EXECUTABLE";
    AppendPack(bytes, inputs, false, nullptr);
    std::string tmpl = plat::TempFolder() + "marnovi-bench-XXXXXX";
    int fd = mkstemp(&tmpl[0]);
    if (fd >= 0) close(fd);
    path = tmpl;
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
  }
  ~Pack500() { unlink(path.c_str()); }
};

Pack500& ThePack() {
  static Pack500 p;
  return p;
}

void Resolve500(benchmark::State& st, const char* packPath) {
  PackResolver r;
  r.SetPackPath(packPath);
  char out[kMaxPath];
  for (auto _ : st)
    for (const std::string& name : ThePack().names) benchmark::DoNotOptimize(r.Resolve(name.c_str(), out, true));
  st.SetItemsProcessed(int64_t(st.iterations()) * 500);
}

void BM_Resolve500_DiskPack(benchmark::State& st) { Resolve500(st, ThePack().path.c_str()); }

void BM_Resolve500_MemoryPack(benchmark::State& st) {
  const std::string& b = ThePack().bytes;
  RegisterMemoryBlock(b.data(), b.size());
  char name[64];
  FormatMemoryName(name, sizeof name, b.data(), b.size());
  Resolve500(st, name);
  ReleaseMemoryBlock(b.data());
}

BENCHMARK(BM_Resolve500_DiskPack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Resolve500_MemoryPack)->Unit(benchmark::kMillisecond);

// A file in the temporary folder, removed again at the end of the run.
struct TempFile {
  std::string path;
  explicit TempFile(const std::string& bytes) {
    std::string tmpl = plat::TempFolder() + "marnovi-bench-XXXXXX";
    int fd = mkstemp(&tmpl[0]);
    if (fd >= 0) close(fd);
    path = tmpl;
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
  }
  ~TempFile() { unlink(path.c_str()); }
};

// n sections of one pair each, or one section of n pairs.
void IniLoad(benchmark::State& st, bool oneSection) {
  const int n = int(st.range(0));
  std::string text;
  if (oneSection) text = "[all]\r\n";
  for (int i = 0; i < n; ++i) {
    if (!oneSection) text += "[section" + std::to_string(i) + "]\r\n";
    text += "key" + std::to_string(i) + "=value " + std::to_string(i) + "\r\n";
  }
  TempFile file(text);
  const std::string last = std::to_string(n - 1);
  for (auto _ : st) {
    IniDocument doc;
    doc.Load(RtString(file.path.c_str()));
    RtString got = doc.GetValue(RtString(oneSection ? "all" : ("section" + last).c_str()),
                                RtString(("key" + last).c_str()), RtString("missing"));
    if (std::string(got.data) != "value " + last) st.SkipWithError("the last pair did not load");
  }
}
void BM_IniLoad_Sections(benchmark::State& st) { IniLoad(st, false); }
void BM_IniLoad_PairsOfOneSection(benchmark::State& st) { IniLoad(st, true); }
BENCHMARK(BM_IniLoad_Sections)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IniLoad_PairsOfOneSection)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Line 0 of a file of the given megabytes, loaded afresh each time.
void BM_LineFile_ReadLine0(benchmark::State& st) {
  std::string text;
  const size_t bytes = size_t(st.range(0)) << 20;
  text.reserve(bytes + 64);
  for (int i = 0; text.size() < bytes; ++i) text += "line " + std::to_string(i) + " of a large file\r\n";
  TempFile file(text);
  const RtString name(file.path.c_str());
  for (auto _ : st) {
    RtString line;
    ReadFileLineText(name, 0, line);
    GetLineFileCache().Open(nullptr);
    if (std::string(line.data) != "line 0 of a large file") st.SkipWithError("line 0 is wrong");
  }
}
BENCHMARK(BM_LineFile_ReadLine0)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

// Own-form streams of about 0.2 and 2 MB (of 0.45 and 4.5 MB of input).
void BM_UnpackOwn(benchmark::State& st) {
  const std::string in = Sample(size_t(st.range(0)) * 2048);
  auto p = PackerState::Create(0);
  p->Pack(reinterpret_cast<const uint8_t*>(in.data()), int32_t(in.size()));
  const std::string packed(reinterpret_cast<const char*>(p->output), size_t(p->outputLength));
  st.counters["stream_bytes"] = double(packed.size());
  for (auto _ : st) {
    if (p->Unpack(packed.data(), int32_t(packed.size())) != int32_t(in.size()) ||
        std::memcmp(p->output, in.data(), in.size()) != 0)
      st.SkipWithError("the stream did not unpack to its input");
  }
}
BENCHMARK(BM_UnpackOwn)->Arg(220)->Arg(2200)->Unit(benchmark::kMillisecond);

}  // namespace
