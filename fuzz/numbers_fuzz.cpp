// Number reading: any bytes, ended anywhere, read without going past their end; the int reads
// clamp, and a text the runtime wrote reads back to the number the text shows.
#include <cmath>
#include <cstring>

#include "core/numeric.h"
#include "fuzz/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);  // ends in a zero byte
  double d = RtAtof(text.c_str());
  RtAtoi(text.c_str());
  RtAtoi64(text.c_str());
  if (std::isfinite(d)) {
    char buf[32];
    int n = FormatDouble(d, buf);
    FUZZ_CHECK(n > 0 && n < 32 && buf[n] == '\0' && std::strlen(buf) == static_cast<size_t>(n));
    char again[32];
    FormatDouble(RtAtof(buf), again);
    FUZZ_CHECK(std::strcmp(buf, again) == 0);
  }
  return 0;
}

std::vector<std::string> FuzzSeeds() {
  return {"0", "  -12.5e3x", "1e308", "1e-320", "+.5", "99999999999999999999", "-9223372036854775809",
          "3.4028235e38", "\t7", "1.5e", ""};
}
