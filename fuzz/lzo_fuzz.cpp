// Pack entries (a length word and an LZO1X stream): any bytes unpack to what the library's own
// decompressor gives under the same length word, or to nothing; packing gives the input back.
#include <lzo/lzo1x.h>

#include <cstring>
#include <vector>

#include "files/packer.h"
#include "fuzz/fuzz_target.h"

namespace {

std::string Packed(const std::string& in) {
  auto p = PackerState::Create(1);
  p->Pack(reinterpret_cast<const uint8_t*>(in.data()), int32_t(in.size()));
  return std::string(reinterpret_cast<const char*>(p->output), size_t(p->outputLength));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto p = PackerState::Create(1);
  const int32_t n = p->Unpack(data, int32_t(size));
  FUZZ_CHECK(n == p->outputLength);
  if (size >= 4) {
    // The library under the same length word (claims above 16 MB are only checked for safety).
    const uint32_t length = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 |
                            uint32_t(data[3]) << 24;
    if (length <= (16u << 20) && lzo_init() == LZO_E_OK) {
      std::vector<unsigned char> ref(length > 0 ? length : 1);
      lzo_uint got = length;
      const int rc = lzo1x_decompress_safe(data + 4, size - 4, ref.data(), &got, nullptr);
      const int32_t want = rc == LZO_E_OK ? int32_t(got) : 0;
      FUZZ_CHECK(n == want);
      FUZZ_CHECK(n == 0 || std::memcmp(p->output, ref.data(), size_t(n)) == 0);
    }
  }
  const std::string in(reinterpret_cast<const char*>(data), size);
  const std::string packed = Packed(in);
  auto q = PackerState::Create(1);
  FUZZ_CHECK(q->Unpack(packed.data(), int32_t(packed.size())) == int32_t(size));
  FUZZ_CHECK(size == 0 || std::memcmp(q->output, data, size) == 0);
  return 0;
}

std::vector<std::string> FuzzSeeds() {
  std::string text;
  for (int i = 0; i < 200; ++i) text += "vertex " + std::to_string(i % 17) + "\r\n";
  return {Packed("abc"), Packed(text), Packed(std::string(4000, 'z')), Packed(""),
          Packed(std::string("\x00\x01\x02\xFF", 4) + text.substr(0, 90))};
}
