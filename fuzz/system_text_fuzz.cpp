// Texts from the system (names, listings, the environment, a helper's answer) into Windows-1252:
// any bytes give at most as many bytes, plain ASCII only where the input had it (an overlong or
// cut sequence never turns into '/' or a zero byte), a text that gained no '?' goes back to the
// very bytes it came from (a listed name never names another file), and every Windows-1252
// text comes back from its UTF-8 form unchanged.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_target.h"
#include "platform/cp1252.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string in(reinterpret_cast<const char*>(data), size);
  const std::string out = plat::Utf8ToCp1252(in);
  FUZZ_CHECK(out.size() <= in.size());
  // The ASCII bytes but '?' pass through one for one, in order.
  std::string asciiIn, asciiOut;
  for (unsigned char c : in)
    if (c < 0x80 && c != '?') asciiIn += char(c);
  for (unsigned char c : out)
    if (c < 0x80 && c != '?') asciiOut += char(c);
  FUZZ_CHECK(asciiIn == asciiOut);
  // Without a '?' of its own the conversion lost nothing: it leads back to the input's bytes.
  if (std::count(out.begin(), out.end(), '?') == std::count(in.begin(), in.end(), '?'))
    FUZZ_CHECK(plat::Cp1252ToUtf8(out) == in);
  FUZZ_CHECK(plat::Utf8ToCp1252(plat::Cp1252ToUtf8(in)) == in);
  return 0;
}

std::vector<std::string> FuzzSeeds() {
  return {
      "plain/name.txt",
      "\xC3\xBCn\xC3\xAF.txt",
      "\xE2\x82\xAC \xE4\xB8\xAD \xF0\x9F\x98\x80",
      "\xC0\xAF\xE0\x80\xAF\xF0\x80\x80\xAF",  // '/' spelt overlong
      "\xED\xA0\x80\xF4\x90\x80\x80\xFF\xFE",
      "a\xC3",
      "?\xE9.txt",  // a Latin-1 name beside a '?' of its own
  };
}
