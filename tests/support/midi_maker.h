// Standard MIDI Files built byte by byte.
#pragma once
#include <cstdint>
#include <string>

namespace testsupport {

inline std::string MidiBe(uint32_t v, int bytes) {
  std::string s;
  for (int k = bytes - 1; k >= 0; --k) s += char((v >> (8 * k)) & 0xFF);
  return s;
}

inline std::string MidiVarLen(uint32_t v) {
  std::string s(1, char(v & 0x7F));
  while (v >>= 7) s.insert(s.begin(), char(0x80 | (v & 0x7F)));
  return s;
}

inline std::string MidiHeader(int format, int tracks, int division) {
  return "MThd" + MidiBe(6, 4) + MidiBe(uint32_t(format), 2) + MidiBe(uint32_t(tracks), 2) +
         MidiBe(uint32_t(division), 2);
}

// A chunk of the id; its length field is the body's unless given.
inline std::string MidiChunk(const char* id, const std::string& body, int64_t length = -1) {
  return std::string(id, 4) + MidiBe(uint32_t(length < 0 ? body.size() : uint64_t(length)), 4) +
         body;
}

inline std::string MidiTempo(uint32_t delta, uint32_t microsPerQuarter) {
  return MidiVarLen(delta) + "\xFF\x51\x03" + MidiBe(microsPerQuarter, 3);
}

inline std::string MidiEnd(uint32_t delta) { return MidiVarLen(delta) + std::string("\xFF\x2F\x00", 3); }

// Note on with its status byte, then notes in running status (velocity 0 ends a note).
inline std::string MidiNote(uint32_t delta, int note, int velocity, bool running = false) {
  std::string s = MidiVarLen(delta);
  if (!running) s += '\x90';
  return s + char(note) + char(velocity);
}

// One track: the tempo, then quarters notes of one quarter each, then the end of the track.
inline std::string OneTrackMidi(int ticksPerQuarter, uint32_t microsPerQuarter, int quarters) {
  std::string events = MidiTempo(0, microsPerQuarter);
  for (int i = 0; i < quarters; ++i) {
    events += MidiNote(0, 60 + i % 12, 100, i > 0);
    events += MidiNote(uint32_t(ticksPerQuarter), 60 + i % 12, 0, true);
  }
  return MidiHeader(0, 1, ticksPerQuarter) + MidiChunk("MTrk", events + MidiEnd(0));
}

}  // namespace testsupport
