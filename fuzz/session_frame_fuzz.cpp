// Session frame reading: any bytes, taken in pieces of any size, give the messages a plain walk
// over the stream gives (a 7-byte header, then its length of payload), each stored with a zero
// byte after its payload and encoding back to its own bytes; a length over 1024 ends the
// stream for good, and the reader always has room for a whole message. The first byte chooses
// the piece sizes.
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "fuzz/fuzz_target.h"
#include "net/session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  uint32_t split = data[0] | 1u;
  const uint8_t* stream = data + 1;
  const size_t n = size - 1;

  // The plain walk.
  std::vector<std::pair<size_t, size_t>> frames;  // offset, size
  bool oversize = false;
  size_t at = 0;
  while (n - at >= size_t(kNetHeaderSize)) {
    const size_t length = stream[at + 1] | stream[at + 2] << 8;
    if (length > size_t(kNetPayloadMax)) {
      oversize = true;
      break;
    }
    if (n - at < kNetHeaderSize + length) break;
    frames.emplace_back(at, kNetHeaderSize + length);
    at += kNetHeaderSize + length;
  }

  NetFrameReader reader;
  std::vector<NetMessage> got;
  bool broken = false;
  for (size_t fed = 0; fed < n && !broken;) {
    int room = 0;
    uint8_t* into = reader.Room(&room);
    FUZZ_CHECK(room >= kNetHeaderSize + kNetPayloadMax);
    split = split * 1103515245u + 12345u;
    const size_t piece = std::min({n - fed, size_t(room), size_t(1 + (split >> 16) % 1500)});
    std::memcpy(into, stream + fed, piece);
    reader.Took(int(piece));
    fed += piece;
    NetMessage m;
    NetFrameReader::Result r;
    while ((r = reader.Next(&m)) == NetFrameReader::kMessage) got.push_back(m);
    broken = r == NetFrameReader::kOversize;
  }

  FUZZ_CHECK(broken == oversize);
  FUZZ_CHECK(got.size() == frames.size());
  uint8_t wire[kNetHeaderSize + kNetPayloadMax];
  for (size_t i = 0; i < got.size(); ++i) {
    const NetMessage& m = got[i];
    FUZZ_CHECK(m.length <= kNetPayloadMax);
    FUZZ_CHECK(m.payload[m.length] == 0);
    const int bytes = EncodeNetMessage(m, wire);
    FUZZ_CHECK(size_t(bytes) == frames[i].second);
    FUZZ_CHECK(std::memcmp(wire, stream + frames[i].first, size_t(bytes)) == 0);
  }
  if (!broken) FUZZ_CHECK(size_t(reader.Pending()) == n - at);
  return 0;
}

std::vector<std::string> FuzzSeeds() {
  using namespace std::string_literals;
  const std::string join = "\x01\x88\x00\x00\x00\x00\x00"s + "\xFF\xFF\xFF\xFF\xFE\xFF\x01\x00"s +
                           "query" + std::string(123, '\0');
  return {"\x05\x03\x05\x00\x66\x00\x65\x00hello"s,
          "\x01"s + join + "\x02\x00\x00\x65\x00\x00\x00"s,
          "\x07\x68\x00\x00\x00\x00\x65\x00\x68\x02\x00\x65\x00\x00\x00\x01\x00"s,
          "\x02\x67\x07\x00\x65\x00\x00\x00NO_DATA\x04\x00\x00\x00\x00\x66\x00"s,
          "\x03\x03\x00\x04\xFF\xFF\x01\x00"s + std::string(1024, 'x') + "\x03\x01"s,
          "\x09\x03\x01\x04\x00\x00\x00\x00"s + "\x03\x00\x00\x01\x00\x02\x00"s,
          "\x04\x03\x05\x00\x66"s,
          "\x00"s};
}
