// Media files made by the tests through the ffmpeg libraries: a Vorbis tone in Ogg, and a
// video of solid-colour frames in AVI (MPEG-4 Part 2 or raw pictures, with a PCM tone when
// asked).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// ms of a 440 Hz tone at 22050 Hz mono. False when the libraries could not write it.
bool WriteOggTone(const std::string& path, int ms);

// One colour (0xRRGGBB) per frame, at fps; toneMs > 0 adds that much 440 Hz sound. raw: the
// pictures uncompressed (any size).
bool WriteColourVideo(const std::string& path, int width, int height, int fps,
                      const std::vector<uint32_t>& colours, int toneMs = 0, bool raw = false);

}  // namespace testsupport
