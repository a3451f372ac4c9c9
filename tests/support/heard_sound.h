// What the audio layer gives out while the device's output is held (plat::HoldAudioOutput):
// the sound buffers and the streaming sources rendered by the test, and measures of it.
#pragma once
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/audio.h"
#include "tests/support/waits.h"

namespace testsupport {

// Frames of the device format (stereo) of what plays now.
inline std::vector<int16_t> RenderHeld(int frames) {
  std::vector<int16_t> out(size_t(frames) * 2);
  plat::RenderSounds(out.data(), frames);
  return out;
}

inline bool Loud(const std::vector<int16_t>& stereo, size_t frame, int level = 1000) {
  return std::abs(stereo[2 * frame]) > level || std::abs(stereo[2 * frame + 1]) > level;
}

// A tone is heard about the frame at ms (not only at a zero crossing of it).
inline bool HeardAt(const std::vector<int16_t>& stereo, int ms) {
  const size_t at = size_t(ms) * plat::kAudioRate / 1000;
  for (size_t f = at; f < at + 60 && f < stereo.size() / 2; ++f)
    if (Loud(stereo, f)) return true;
  return false;
}

// The pitch of the tone heard in the 100 ms from ms (the left side), from its crossings of zero;
// 0 for silence or where the sound has ended.
inline double ToneHzAt(const std::vector<int16_t>& stereo, int ms) {
  const size_t from = size_t(ms) * plat::kAudioRate / 1000, n = plat::kAudioRate / 10;
  if (2 * (from + n) > stereo.size()) return 0;
  int crossings = 0;
  for (size_t f = from + 1; f < from + n; ++f)
    if ((stereo[2 * (f - 1)] < 0) != (stereo[2 * f] < 0)) ++crossings;
  return crossings * 5.0;  // two a period, in a tenth of a second
}

// Milliseconds from the first frame to the last one heard.
inline double HeardMs(const std::vector<int16_t>& stereo) {
  size_t last = 0;
  for (size_t f = 0; f < stereo.size() / 2; ++f)
    if (Loud(stereo, f, 64)) last = f + 1;
  return double(last) * 1000.0 / plat::kAudioRate;
}

// Whether sound comes before the streaming sources end, waiting for a decoder that is behind
// (a decoder that gives nothing until the hang bound counts as none); what it renders meanwhile
// is used up.
inline bool SoundComes() {
  const auto deadline = std::chrono::steady_clock::now() + kHangBound;
  while (std::chrono::steady_clock::now() < deadline) {
    std::vector<int16_t> out(2 * 256);
    const int given = plat::RenderSounds(out.data(), 256);
    for (size_t f = 0; f < 256; ++f)
      if (Loud(out, f)) return true;
    if (given < 0) return false;
    if (given < 256) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// What the streaming sources give from now on, in their own time: up to frames frames (by
// default a minute), or until every source has ended. While a source has nothing yet (its
// decoder is behind) this waits for it instead of counting the wait as silence; it gives up
// when no frame comes within the hang bound.
inline std::vector<int16_t> RenderStreams(size_t frames = 60 * size_t(plat::kAudioRate)) {
  std::vector<int16_t> all;
  auto last = std::chrono::steady_clock::now();
  while (all.size() / 2 < frames) {
    const int want = int(std::min<size_t>(1024, frames - all.size() / 2));
    std::vector<int16_t> out(size_t(want) * 2);
    const int given = plat::RenderSounds(out.data(), want);
    if (given < 0) break;
    all.insert(all.end(), out.begin(), out.begin() + 2 * given);
    const auto now = std::chrono::steady_clock::now();
    if (given > 0) {
      last = now;
    } else if (now - last > kHangBound) {
      break;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  return all;
}

// Nothing is heard in the next tenth of a second.
inline bool NothingHeard() {
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  const std::vector<int16_t> out = RenderHeld(2048);
  for (size_t f = 0; f < 2048; ++f)
    if (Loud(out, f, 64)) return false;
  return true;
}

}  // namespace testsupport
