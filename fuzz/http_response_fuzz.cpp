// HTTP response reading: any bytes, received in chunks of any size, give the same body: the
// bytes after the first empty line (line feeds with only carriage returns between them). The
// text output holds that body up to its first zero byte, cut to its room, and is never written
// past its end. Reading stops once the header has ended and the text is full, or when the header
// passes its bound. The first two bytes choose the text room and the chunk sizes.
#include <memory>

#include "fuzz/fuzz_target.h"
#include "net/http_download.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int textSize = data[0] % 48;
  uint32_t split = data[1] | 1u;
  const std::string response(reinterpret_cast<const char*>(data) + 2, size - 2);

  size_t bodyStart = std::string::npos;
  for (size_t i = 0, ends = 0; i < response.size() && bodyStart == std::string::npos; ++i) {
    if (response[i] == '\n') {
      if (++ends == 2) bodyStart = i + 1;
    } else if (response[i] != '\r') {
      ends = 0;
    }
  }

  std::unique_ptr<char[]> text(textSize ? new char[size_t(textSize)]() : nullptr);
  HttpResponseReader reader(text.get(), textSize);
  std::string body;
  size_t fed = 0;
  bool full = false, tooLong = false;
  while (fed < response.size() && !full && !tooLong) {
    split = split * 1103515245u + 12345u;
    size_t n = std::min<size_t>(response.size() - fed, 1 + (split >> 16) % 1023);
    const char* chunk = response.data() + fed;
    const char* piece = nullptr;
    int pieceLength = -1;
    const HttpResponseReader::Result r = reader.Take(chunk, int(n), &piece, &pieceLength);
    full = r == HttpResponseReader::kFull;
    tooLong = r == HttpResponseReader::kHeaderTooLong;
    FUZZ_CHECK(pieceLength >= 0 && size_t(pieceLength) <= n);
    if (pieceLength > 0) FUZZ_CHECK(piece >= chunk && piece + pieceLength == chunk + n);
    body.append(piece, size_t(pieceLength));
    fed += n;
  }

  if (tooLong) {
    FUZZ_CHECK(bodyStart == std::string::npos || bodyStart > size_t(HttpResponseReader::kHeaderMax));
    FUZZ_CHECK(body.empty());
    return 0;
  }
  const bool ended = bodyStart != std::string::npos && bodyStart <= fed;
  FUZZ_CHECK(reader.HeaderEnded() == ended);
  FUZZ_CHECK(body == (ended ? response.substr(bodyStart, fed - bodyStart) : std::string()));
  FUZZ_CHECK(full == (ended && textSize >= 1 && body.size() >= size_t(textSize - 1)));
  FUZZ_CHECK(!ended || bodyStart <= size_t(HttpResponseReader::kHeaderMax));
  if (textSize > 0) {
    size_t cut = std::min(body.find('\0'), size_t(textSize - 1));
    std::string want = body.substr(0, cut);
    FUZZ_CHECK(std::string(text.get(), want.size()) == want);
    FUZZ_CHECK(text[want.size()] == '\0');
  }
  return 0;
}

std::vector<std::string> FuzzSeeds() {
  using namespace std::string_literals;
  return {"\x10\x05HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello"s,
          "\x00\x07HTTP/1.0 404 Not Found\nServer: x\n\nno such page"s,
          "\x2F\x01HTTP/1.0 200 OK\r\n\r\n\r\nab\0cd\r\n\r\n"s,
          "\x03\x09HTTP/1.0 302 Found\r\nLocation: /elsewhere\r\n\r\nmoved away"s,
          "\x20\x02\n\nbody right away"s,
          "\x08\x03HTTP/1.0 200 OK\r\nX: \r\r\r\n\r\r\nafter carriage returns"s,
          "\x05\x04HTTP/1.0 200 OK\r\nno end of the header"s,
          "\x02\x00"s,
          "\x01\x11HTTP/1.0 200 OK\r\n\r\n"s + std::string(3000, 'x')};
}
