// Standard MIDI File length: any bytes give a length of 0 to INT32_MAX or a refusal, read
// nothing outside them, and bytes after the last track change nothing.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_target.h"
#include "platform/media.h"
#include "tests/support/midi_maker.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Exactly the input's bytes, so that a read past them is caught.
  std::vector<uint8_t> bytes(data, data + size);
  int64_t ms = -1;
  const bool ok = plat::ReadMidiLengthMs(bytes.data(), bytes.size(), &ms);
  if (!ok) return 0;
  FUZZ_CHECK(ms >= 0 && ms <= INT32_MAX);
  bytes.insert(bytes.end(), {'M', 'T', 'r', 'k', 0xFF});
  int64_t again = -1;
  FUZZ_CHECK(plat::ReadMidiLengthMs(bytes.data(), bytes.size(), &again));
  FUZZ_CHECK(again == ms);
  return 0;
}

std::vector<std::string> FuzzSeeds() {
  using namespace testsupport;
  const std::string notes = MidiNote(0, 60, 100) + MidiNote(480, 60, 0, true);
  return {
      OneTrackMidi(96, 600000, 4),
      MidiHeader(1, 2, 480) + MidiChunk("MTrk", MidiTempo(0, 1000000) + MidiEnd(0)) +
          MidiChunk("MTrk", notes + MidiTempo(10, 300000) + MidiEnd(5)),
      MidiHeader(2, 2, 480) + MidiChunk("MTrk", notes + MidiEnd(0)) +
          MidiChunk("MTrk", MidiTempo(0, 250000) + notes + MidiEnd(0)),
      MidiHeader(0, 1, 0xE728) + MidiChunk("MTrk", MidiNote(1500, 60, 1) + MidiEnd(0)),
      MidiHeader(0, 1, 480) + MidiChunk("XFIH", "abc") +
          MidiChunk("MTrk", std::string("\x00\xF0\x03\x7E\x7F\xF7", 6) +
                                std::string("\x00\xFF\x01\x02hi\x00\xC0\x05\x00\xD0\x10", 12) +
                                notes + MidiEnd(0)),
      MidiHeader(0, 1, 480) + MidiChunk("MTrk", std::string("\x00\x90\x3C", 3)),
      "MThd",
  };
}
