// What the audio layer gives out while the device's output is held (plat::HoldAudioOutput):
// the sound buffers and the streaming sources rendered by the test, and measures of it.
#pragma once
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/audio.h"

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

// Milliseconds from the first frame to the last one heard.
inline double HeardMs(const std::vector<int16_t>& stereo) {
  size_t last = 0;
  for (size_t f = 0; f < stereo.size() / 2; ++f)
    if (Loud(stereo, f, 64)) last = f + 1;
  return double(last) * 1000.0 / plat::kAudioRate;
}

// Whether sound comes within two seconds (a decoder works ahead of the device); what it
// renders meanwhile is used up.
inline bool SoundComes() {
  for (int i = 0; i < 200; ++i) {
    const std::vector<int16_t> out = RenderHeld(256);
    for (size_t f = 0; f < 256; ++f)
      if (Loud(out, f)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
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
