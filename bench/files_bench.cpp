// Mode-1 unpacking against liblzo2 called directly on the same stream, and name lookups in a
// 500-entry pack on disk and in memory, in one run.
#include <benchmark/benchmark.h>
#include <lzo/lzo1x.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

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

const std::string& Stream(size_t n) {
  static std::string streams[2];
  std::string& s = streams[n > (1u << 20)];
  if (s.empty()) {
    std::string in = Sample(n);
    auto p = PackerState::Create(1);
    p->Pack(reinterpret_cast<const uint8_t*>(in.data()), int32_t(in.size()));
    s.assign(reinterpret_cast<const char*>(p->output), size_t(p->outputLength));
  }
  return s;
}

void BM_Unpack_PackerState(benchmark::State& st) {
  const std::string& s = Stream(size_t(st.range(0)));
  auto p = PackerState::Create(1);
  for (auto _ : st) benchmark::DoNotOptimize(p->Unpack(s.data(), int32_t(s.size())));
  st.SetBytesProcessed(int64_t(st.iterations()) * st.range(0));
}

void BM_Unpack_LzoDirect(benchmark::State& st) {
  const std::string& s = Stream(size_t(st.range(0)));
  const auto* in = reinterpret_cast<const unsigned char*>(s.data());
  lzo_uint length = lzo_uint(in[0]) | lzo_uint(in[1]) << 8 | lzo_uint(in[2]) << 16 | lzo_uint(in[3]) << 24;
  for (auto _ : st) {
    auto* out = static_cast<unsigned char*>(std::malloc(length));
    lzo_uint got = length;
    benchmark::DoNotOptimize(lzo1x_decompress_safe(in + 4, s.size() - 4, out, &got, nullptr));
    benchmark::DoNotOptimize(out);
    std::free(out);
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * st.range(0));
}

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

}  // namespace
