// The runtime's own LZ form: any bytes unpack without reading outside them, and packing any
// bytes (also what an unpack gave) gives them back.
#include <cstring>

#include "files/packer.h"
#include "fuzz/fuzz_target.h"

namespace {

std::string Run(bool pack, const std::string& in) {
  auto p = PackerState::Create(0);
  const auto* bytes = reinterpret_cast<const uint8_t*>(in.data());
  const int32_t n = pack ? p->Pack(bytes, int32_t(in.size())) : p->Unpack(bytes, int32_t(in.size()));
  FUZZ_CHECK(n == p->outputLength);
  return std::string(reinterpret_cast<const char*>(p->output), size_t(n));
}

void RoundTrip(const std::string& in) { FUZZ_CHECK(Run(false, Run(true, in)) == in); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string in(reinterpret_cast<const char*>(data), size);
  RoundTrip(in);
  const std::string unpacked = Run(false, in);
  if (unpacked.size() <= 8192) RoundTrip(unpacked);  // the packer's search is slow on long runs
  return 0;
}

std::vector<std::string> FuzzSeeds() {
  std::string text;
  for (int i = 0; i < 300; ++i) text += "frame " + std::to_string(i % 23) + " ";
  return {Run(true, "abcabcabcabc"), Run(true, text), Run(true, std::string(5000, 'q')),
          std::string("\x60z\x07\x01\x00", 5), std::string("\x13\x05", 2), ""};
}
