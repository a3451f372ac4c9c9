// WAV files made field by field: chunks, a "fmt " body, PCM samples.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/le_bytes.h"

namespace shelltest {

using lebytes::Put16;
using lebytes::Put32;

// id, size (the body's unless given), body.
inline std::string Chunk(const char* id, const std::string& body, int64_t size = -1) {
  std::string s(id, 4);
  Put32(s, uint32_t(size < 0 ? body.size() : uint64_t(size)));
  return s + body;
}

// The 16 format bytes; blockAlign -1: channels * bits / 8. extra bytes follow them.
inline std::string FmtBody(int channels, int rate, int bits, int blockAlign = -1, int extra = 0) {
  if (blockAlign < 0) blockAlign = channels * bits / 8;
  std::string s;
  Put16(s, 1);
  Put16(s, uint32_t(channels));
  Put32(s, uint32_t(rate));
  Put32(s, uint32_t(rate * blockAlign));
  Put16(s, uint32_t(blockAlign));
  Put16(s, uint32_t(bits));
  return s + std::string(size_t(extra), '\x07');
}

inline std::string Riff(const std::string& chunks) {
  std::string s = "RIFF";
  Put32(s, uint32_t(4 + chunks.size()));
  return s + "WAVE" + chunks;
}

inline std::string Samples16(const std::vector<int>& values) {
  std::string s;
  for (int v : values) Put16(s, uint32_t(v) & 0xFFFF);
  return s;
}

inline std::string PcmWav(int channels, int rate, int bits, const std::string& samples) {
  return Riff(Chunk("fmt ", FmtBody(channels, rate, bits)) + Chunk("data", samples));
}

// 16-bit mono at 22050 Hz: frames of one value.
inline std::string FlatWav(int frames, int value) {
  return PcmWav(1, 22050, 16, Samples16(std::vector<int>(size_t(frames), value)));
}

}  // namespace shelltest
