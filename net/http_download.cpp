/*
 * Downloads the response to one HTTP/1.0 GET request over a non-blocking socket, into a file, into
 * a caller's text buffer, or both. FetchWebPage sends the request, then polls for chunks. Each
 * chunk goes through HttpResponseReader, which skips the header by counting line ends and copies
 * body bytes into the text buffer while room lasts. The loop succeeds on an orderly close or a
 * full buffer, and fails on a reset, an error, an overlong header, or the idle or low-speed limit.
 * The limits are process-wide atomics; each setter returns the previous value.
 */
#include "net/http_download.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "files/file_stream.h"
#include "files/memory_block.h"
#include "net/socket_layer.h"
#include "platform/clock.h"

namespace {

// Chunks stay one byte below the buffer's minimum size of kChunk + 1.
constexpr int kChunk = 1023;
constexpr int kPollMs = 5;
std::atomic<int> g_idleLimitMs{30000};
// A download that receives fewer bytes than this over that time ends (0 or less: no limit).
std::atomic<int> g_lowSpeedBytes{1024};
std::atomic<int> g_lowSpeedMs{30000};

int64_t MsSince(int64_t counter) {
  return (plat::QueryCounter() - counter) / (plat::kCounterFrequency / 1000);
}

// Rejecting CR and LF keeps host and path from adding lines to the request header.
bool HasLineBreak(const char* text) { return std::strpbrk(text, "\r\n") != nullptr; }

// The end of a download that did not complete: connection closed, the reference of the
// download dropped, the reason kept in the last socket error.
int Fail(int slot, int error) {
  CloseSocketSlot(slot);
  ShutdownSocketLayer();
  // The error code is set last, so it is the one left after closing and shutting down.
  SetSocketError(error);
  return 0;
}

}  // namespace

HttpResponseReader::Result HttpResponseReader::Take(const char* data, int n, const char** body,
                                                   int* bodyLength) {
  *body = data;
  *bodyLength = 0;
  if (n <= 0) return kGoOn;
  if (HeaderEnded()) {
    *bodyLength = n;
  } else {
    int i = 0;
    // Counts consecutive line feeds, skipping carriage returns so CRLF pairs count like bare LFs;
    // any other byte resets the count. The loop stops just after the byte that ends the header, so
    // i is where the body begins.
    for (; i < n && !HeaderEnded(); ++i) {
      const char c = data[i];
      if (c == '\n') ++lineEnds_;
      else if (c != '\r') lineEnds_ = 0;
    }
    headerBytes_ += i;
    if (headerBytes_ > kHeaderMax) return kHeaderTooLong;
    if (!HeaderEnded()) return kGoOn;
    *body = data + i;
    *bodyLength = n - i;
  }
  PutText(*body, *bodyLength);
  return TextFull() ? kFull : kGoOn;
}

void HttpResponseReader::PutText(const char* piece, int n) {
  if (!text_ || n <= 0 || room_ <= 1) return;
  // One byte is kept for the terminating zero. With room 10 and a 20-byte piece, 9 bytes are
  // copied and room drops to 1, after which nothing more is copied.
  int amount = std::min(room_ - 1, n);
  std::strncpy(text_, piece, size_t(amount));
  text_[amount] = '\0';
  text_ += amount;
  room_ -= amount;
}

int FetchWebPage(const char* host, const char* path, uint16_t port, const char* fileName,
                 char* text, int textSize, int timeoutMs) {
  if (!host) host = "";
  if (!path) path = "";
  if (HasLineBreak(host) || HasLineBreak(path)) return 0;
  const size_t hostLength = std::strlen(host);
  const size_t pathLength = std::strlen(path);
  // Keeps the buffer size and the int request length from snprintf within range.
  if (hostLength + pathLength > size_t(INT_MAX) - 100) return 0;
  if (port == 0) port = 80;

  FileStream file;
  if (fileName) {
    if (IsMemoryName(fileName)) return 0;
    if (!file.OpenWrite(fileName)) return 0;
  }
  if (!InitSocketLayer()) return 0;
  SocketAddress address = ResolveHost(host, port);
  if (address.ip == 0 && address.port == 0) return 0;
  int slot = ConnectSocket(address, timeoutMs);
  if (slot < 0) {
    int error = GetSocketError();
    // The error is saved before the shutdown and set again afterwards.
    ShutdownSocketLayer();
    SetSocketError(error);
    return 0;
  }
  SetSocketBlocking(slot, false);

  // Room for the request and for the chunks received into the same buffer afterwards.
  std::vector<char> buffer(std::max<size_t>(kChunk + 1, hostLength + pathLength + 100));
  int requestLength = std::snprintf(buffer.data(), buffer.size(),
                                    "GET %s HTTP/1.0\r\nHost:%s\r\nAccept: */*\r\n"
                                    "User-Agent: Quenvar\r\n\r\n",
                                    path, host);
  if (SendSocketData(slot, buffer.data(), requestLength, nullptr) < 0)
    return Fail(slot, GetSocketError());

  HttpResponseReader reader(text, textSize);
  int64_t lastData = plat::QueryCounter();
  // The bytes of the current stretch of the low-speed limit, and when it began.
  const int lowSpeedBytes = g_lowSpeedBytes.load();
  const int lowSpeedMs = g_lowSpeedMs.load();
  int64_t stretchStart = lastData;
  int64_t stretchBytes = 0;
  for (;;) {
    bool reset = false;
    int n = ReceiveSocketData(slot, buffer.data(), kChunk, false, &reset);
    if (n > 0) stretchBytes += n;
    // Every lowSpeedMs, the bytes of the stretch are checked. At 1024 bytes per 30000 ms, a
    // stretch that brought 1000 bytes fails, while one that brought 2000 starts a new stretch.
    if (lowSpeedBytes > 0 && lowSpeedMs > 0 && MsSince(stretchStart) >= lowSpeedMs) {
      if (stretchBytes < lowSpeedBytes) return Fail(slot, kErrTimedOut);
      stretchStart = plat::QueryCounter();
      stretchBytes = 0;
    }
    // -2 is treated as no data yet; the idle limit runs from the last chunk received.
    if (n == -2) {
      if (MsSince(lastData) >= g_idleLimitMs.load()) return Fail(slot, kErrTimedOut);
      plat::Sleep(kPollMs);
      continue;
    }
    if (n == 0 && reset) return Fail(slot, kErrReset);
    // A plain 0 is an orderly close and counts as success.
    if (n == 0) break;
    if (n < 0) return Fail(slot, GetSocketError());
    lastData = plat::QueryCounter();
    const char* body;
    int bodyLength;
    const HttpResponseReader::Result taken = reader.Take(buffer.data(), n, &body, &bodyLength);
    if (taken == HttpResponseReader::kHeaderTooLong) return Fail(slot, kErrReset);
    if (bodyLength > 0 && file.IsOpen() && !file.Write(body, bodyLength))
      return Fail(slot, GetSocketError());
    // A full text buffer ends the download even if body remains, so the file stops receiving at
    // the same point.
    if (taken == HttpResponseReader::kFull) break;
  }
  file.Close();
  CloseSocketSlot(slot);
  return 1;
}

int DownloadToFile(const RtString& host, const RtString& path, int port, const RtString& fileName,
                   int timeoutMs) {
  // With a null text and size 0, the body goes only to the file.
  return FetchWebPage(host.data, path.data, uint16_t(port), fileName.data, nullptr, 0, timeoutMs);
}

RtString DownloadToText(const RtString& host, const RtString& path, int port, int n,
                        int timeoutMs) {
  RtString text;
  if (n < 0) return text;
  try {
    // One byte more than n for the terminating zero; a failed reservation returns the empty text.
    text.Reserve(uint32_t(n) + 1, false);
  } catch (const std::bad_alloc&) {
    return text;
  }
  FetchWebPage(host.data, path.data, uint16_t(port), nullptr, text.data, n + 1, timeoutMs);
  // The buffer was filled directly, so the length is recomputed from it.
  text.UpdateLength();
  return text;
}

int SetDownloadIdleLimit(int ms) { return g_idleLimitMs.exchange(ms); }

int SetDownloadLowSpeedLimit(int bytes) { return g_lowSpeedBytes.exchange(bytes); }

int SetDownloadLowSpeedTime(int ms) { return g_lowSpeedMs.exchange(ms); }
