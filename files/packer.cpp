#include "files/packer.h"

#include <lzo/lzo1x.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace {

// Work memory of the LZO1X-1 compressor, one static area.
alignas(16) unsigned char g_lzoWork[LZO1X_1_MEM_COMPRESS];

bool LzoReady() {
  static const bool ok = lzo_init() == LZO_E_OK;
  return ok;
}

// A length of 0 in an LZO1X instruction goes on in zero bytes (255 each) and a last byte; false
// when the stream ends inside it or the length passes limit.
bool ExtendLength(const uint8_t*& ip, const uint8_t* end, int64_t& t, int64_t base, int64_t limit) {
  while (ip < end && *ip == 0) {
    t += 255;
    ++ip;
    if (t > limit) return false;
  }
  if (ip >= end) return false;
  t += base + *ip++;
  return true;
}

// The bytes an LZO1X stream produces, found by walking its instructions as the library's
// decompressor reads them, without producing anything: -1 when the stream runs out before its
// end marker, does not end with it, refers to bytes before its first one, or produces more
// than limit.
int64_t LzoOutputLength(const uint8_t* ip, size_t n, int64_t limit) {
  const uint8_t* const end = ip + n;
  auto has = [&](int64_t k) { return end - ip >= k; };
  int64_t op = 0, t = 0, distance = 0;
  if (n == 0) return -1;
  if (*ip > 17) {
    t = *ip++ - 17;
    if (t < 4) goto literals_after_match;
    if (!has(t)) return -1;
    ip += t;
    op += t;
    goto after_literal_run;
  }
  for (;;) {
    if (!has(1)) return -1;
    t = *ip++;
    if (t < 16) {  // a literal run
      if (t == 0 && !ExtendLength(ip, end, t, 15, limit)) return -1;
      if (!has(t + 3)) return -1;
      ip += t + 3;
      op += t + 3;
      if (op > limit) return -1;
    after_literal_run:
      if (!has(1)) return -1;
      t = *ip++;
      if (t < 16) {  // three bytes from far back
        if (!has(1)) return -1;
        if (1 + 0x800 + (t >> 2) + (int64_t(*ip++) << 2) > op) return -1;
        op += 3;
        goto match_done;
      }
    }
    for (;;) {  // a match
      if (t >= 64) {
        if (!has(1)) return -1;
        distance = 1 + ((t >> 2) & 7) + (int64_t(*ip++) << 3);
        t = (t >> 5) + 1;
      } else if (t >= 32) {
        t &= 31;
        if (t == 0 && !ExtendLength(ip, end, t, 31, limit)) return -1;
        if (!has(2)) return -1;
        distance = 1 + (ip[0] >> 2) + (int64_t(ip[1]) << 6);
        ip += 2;
        t += 2;
      } else if (t >= 16) {
        distance = (t & 8) << 11;
        t &= 7;
        if (t == 0 && !ExtendLength(ip, end, t, 7, limit)) return -1;
        if (!has(2)) return -1;
        distance += (ip[0] >> 2) + (int64_t(ip[1]) << 6);
        ip += 2;
        if (distance == 0) return ip == end ? op : -1;  // the end marker
        distance += 0x4000;
        t += 2;
      } else {  // two bytes from near
        if (!has(1)) return -1;
        distance = 1 + (t >> 2) + (int64_t(*ip++) << 2);
        t = 2;
      }
      if (distance > op) return -1;
      op += t;
      if (op > limit) return -1;
    match_done:
      t = ip[-2] & 3;  // literals that follow the match
      if (t == 0) break;
    literals_after_match:
      if (!has(t + 1)) return -1;
      ip += t;
      op += t;
      t = *ip++;
    }
  }
}

int32_t MatchLength(const uint8_t* data, int32_t n, int32_t p, int32_t i) {
  int32_t limit = n - i < 17 ? n - i : 17;
  int32_t k = 0;
  while (k < limit && data[p + k] == data[i + k]) ++k;
  return k;
}

int Bucket(uint8_t a, uint8_t b) { return ((a & 63) << 6) | (b & 63); }

}  // namespace

// The ring is not cleared: a stream never refers to bytes before its own first one.
std::unique_ptr<PackerState> PackerState::Create(int32_t mode) {
  return std::unique_ptr<PackerState>(new (std::nothrow) PackerState(mode));
}

void PackerState::Reset() {
  std::free(output);
  output = nullptr;
  outputLength = 0;
  outputRoom_ = 0;
  ringPosition = 0;
  failed_ = false;
}

uint8_t* PackerState::TakeOutput() {
  uint8_t* out = output;
  output = nullptr;
  outputLength = 0;
  outputRoom_ = 0;
  return out;
}

void PackerState::AppendOutput(uint8_t value) {
  if (failed_) return;
  if (outputLength >= outputRoom_) {
    int64_t room = std::max<int64_t>(int64_t(outputRoom_) * 2, int64_t(outputLength) + 1032);
    if (room > INT32_MAX) room = INT32_MAX;
    auto* grown = outputLength < room ? static_cast<uint8_t*>(std::realloc(output, size_t(room))) : nullptr;
    if (!grown) {
      failed_ = true;
      return;
    }
    output = grown;
    outputRoom_ = int32_t(room);
  }
  output[outputLength++] = value;
  ring[ringPosition] = value;
  ringPosition = int16_t((ringPosition + 1) & 2047);
}

void PackerState::InsertPosition(uint8_t a, uint8_t b, int32_t position) {
  if (!dictionary) return;
  int32_t* bucket = dictionary[Bucket(a, b)];
  std::memmove(bucket + 1, bucket, 15 * sizeof(int32_t));
  bucket[0] = position;
}

int32_t PackerState::Unpack(const void* data, int32_t n) {
  Reset();
  if (!data || n <= 0) return 0;
  const auto* in = static_cast<const uint8_t*>(data);
  return mode == 1 ? UnpackLzo(in, n) : UnpackOwn(in, n);
}

int32_t PackerState::Pack(const uint8_t* data, int32_t n) {
  Reset();
  if (n < 0 || (n > 0 && !data)) return 0;
  return mode == 1 ? PackLzo(data, n) : PackOwn(data, n);
}

int32_t PackerState::UnpackLzo(const uint8_t* in, int32_t n) {
  if (n < 4 || !LzoReady()) return 0;
  uint32_t length = uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
  if (length > uint32_t(INT32_MAX)) return 0;
  // A length word up to 16 times the stream (and 1 MB) is allocated as it stands. A larger one
  // is no reason to allocate it: the output gets what the stream produces, counted before
  // anything is allocated, and a damaged stream gets nothing.
  int64_t room = length;
  if (room > int64_t(n - 4) * 16 + (1 << 20)) {
    room = LzoOutputLength(in + 4, size_t(n - 4), length);
    if (room < 0) return 0;
  }
  output = static_cast<uint8_t*>(std::malloc(room > 0 ? size_t(room) : 1));
  if (!output) return 0;
  lzo_uint got = lzo_uint(room);
  int rc = lzo1x_decompress_safe(in + 4, lzo_uint(n - 4), output, &got, nullptr);
  if (rc != LZO_E_OK) return 0;
  outputLength = int32_t(got);
  return outputLength;
}

int32_t PackerState::UnpackOwn(const uint8_t* in, int32_t n) {
  int32_t i = 0;
  while (i < n) {
    uint8_t flag = in[i++];
    for (int k = 0; k < 8; ++k) {
      if (!(flag & (0x80 >> k))) {
        if (i >= n) break;
        AppendOutput(in[i++]);
      } else {
        if (i >= n) break;
        uint8_t b0 = in[i++];
        if (b0 == 0) {
          if (failed_) break;
          return outputLength;
        }
        if (i >= n) break;
        uint8_t b1 = in[i++];
        int32_t length = (b0 & 15) + 2;
        int32_t distance = (((b0 >> 4) * 128 + b1 - 1) & 2047) + 1;  // 0 means 2048
        if (distance > outputLength) {  // before the first byte: damage
          Reset();
          return 0;
        }
        for (int32_t j = 0; j < length; ++j) AppendOutput(ring[(ringPosition - distance) & 2047]);
      }
      if (failed_) break;
    }
    if (failed_) break;
  }
  // Out of input (or of memory) before the end item.
  Reset();
  return 0;
}

int32_t PackerState::PackLzo(const uint8_t* data, int32_t n) {
  if (!LzoReady()) return 0;
  // Room for the library's worst case: n + n/16 + 64 + 3 bytes of stream behind the length word.
  int64_t room = 4 + int64_t(n) + n / 16 + 64 + 3;
  if (room > INT32_MAX) return 0;
  output = static_cast<uint8_t*>(std::malloc(size_t(room)));
  if (!output) return 0;
  lzo_uint streamLength = 0;
  static std::mutex workLock;
  std::lock_guard<std::mutex> lock(workLock);
  if (lzo1x_1_compress(data, lzo_uint(n), output + 4, &streamLength, g_lzoWork) != LZO_E_OK ||
      int64_t(streamLength) > room - 4) {
    Reset();
    return 0;
  }
  uint32_t u = uint32_t(n);
  output[0] = uint8_t(u);
  output[1] = uint8_t(u >> 8);
  output[2] = uint8_t(u >> 16);
  output[3] = uint8_t(u >> 24);
  outputLength = int32_t(4 + streamLength);
  return outputLength;
}

int32_t PackerState::PackOwn(const uint8_t* data, int32_t n) {
  uint8_t flag = 0;
  uint8_t items[16];
  int itemBytes = 0;
  int count = 0;
  auto flush = [&] {
    AppendOutput(flag);
    for (int k = 0; k < itemBytes; ++k) AppendOutput(items[k]);
    flag = 0;
    itemBytes = 0;
    count = 0;
  };

  if (!dictionary) dictionary = new (std::nothrow) int32_t[4096][16];
  if (!dictionary) return 0;
  std::fill(&dictionary[0][0], &dictionary[0][0] + 4096 * 16, -1);
  if (n >= 2) InsertPosition(data[0], data[1], 0);
  int32_t i = 0;
  if (n >= 1) {
    items[itemBytes++] = data[0];
    count = 1;
    i = 1;
  }
  while (i < n) {
    if (count == 8) flush();
    int32_t best = 0, bestPos = -1;
    if (n - i >= 3) {  // shorter rests cannot hold a match
      const int32_t w = i > 2046 ? i - 2047 : 0;
      const int32_t* bucket = dictionary[Bucket(data[i], data[i + 1])];
      int candidates = 0;
      for (; candidates < 16; ++candidates) {
        int32_t p = bucket[candidates];
        if (p < w) break;
        int32_t len = MatchLength(data, n, p, i);
        if (len > best) {
          best = len;
          bestPos = p;
        }
        if (best == 17) break;
      }
      if (candidates == 16 && best < 17) {
        for (int32_t p = bucket[15] - 1; p >= w; --p) {
          int32_t len = MatchLength(data, n, p, i);
          if (len > best) {
            best = len;
            bestPos = p;
            if (best == 17) break;
          }
        }
      }
    }
    if (best < 3) {
      items[itemBytes++] = data[i];
      if (i + 1 < n) InsertPosition(data[i], data[i + 1], i);
      i += 1;
    } else {
      int32_t d = i - bestPos;
      items[itemBytes++] = uint8_t(((d >> 7) << 4) + (best - 2));
      items[itemBytes++] = uint8_t(d & 127);
      flag = uint8_t(flag | (0x80 >> count));
      for (int32_t j = i; j < i + best; ++j)
        if (j + 1 < n) InsertPosition(data[j], data[j + 1], j);
      i += best;
    }
    ++count;
  }
  if (count < 8) {
    flag = uint8_t(flag | (0x80 >> count));
    flush();
    AppendOutput(0);
  } else {
    flush();
    AppendOutput(0xFF);
    AppendOutput(0);
  }
  if (failed_) {
    Reset();
    return 0;
  }
  return outputLength;
}
