// WAV reading: any bytes load or fail without reading outside them, from a disk file and from a
// "mem://" block of the same bytes. What loads from disk loads from the block too and sounds
// the same; a block may load more (one that ends inside its samples loads what it holds).
#include <cstdlib>

#include "fuzz/fuzz_files.h"
#include "fuzz/fuzz_target.h"
#include "shell/sound.h"
#include "tests/shell/wav_fixture.h"

namespace {

SoundDevice& Device() {
  static SoundDevice* device = [] {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    plat::HoldAudioOutput(true);  // only this target moves the buffers
    auto* d = new SoundDevice();
    d->Create(0);
    return d;
  }();
  return *device;
}

// The first 2048 frames the slot plays, or nothing when it does not play.
std::vector<int16_t> Heard(SoundSlot& slot) {
  std::vector<int16_t> out(2 * 2048);
  if (slot.Play(0, 100, 0) < 0) return {};
  plat::RenderSounds(out.data(), 2048);
  slot.Stop(-1);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SoundDevice& device = Device();
  FUZZ_CHECK(device.interface != 0);
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string path = fuzzfiles::WriteFile("in.wav", bytes);
  fuzzfiles::MemBlock block(bytes);

  SoundSlot fromDisk, fromMemory;
  const bool disk = fromDisk.Load(&device, path.c_str(), 1);
  const bool memory = fromMemory.Load(&device, block.name(), 1);
  FUZZ_CHECK(!disk || memory);
  FUZZ_CHECK(fromDisk.count == (disk ? 1 : 0) && fromMemory.count == (memory ? 1 : 0));
  if (disk) FUZZ_CHECK(Heard(fromDisk) == Heard(fromMemory));
  if (memory) Heard(fromMemory);
  return 0;
}

std::vector<std::string> FuzzSeeds() {
  using namespace shelltest;
  const std::string fmt = Chunk("fmt ", FmtBody(1, 22050, 16));
  const std::string data = Chunk("data", Samples16({100, -100, 2000, -2000, 30000, -30000}));
  return {
      Riff(fmt + data),
      PcmWav(2, 11025, 8, "\x10\xF0\x80\x80\x40\xC0\x00\xFF"),
      PcmWav(2, 44100, 16, Samples16({1, 2, 3, 4, 5, 6, 7, 8})),
      Riff(Chunk("LIST", "INFOx") + Chunk("fmt ", FmtBody(2, 8000, 16, -1, 2)) +
           Chunk("fact", "abcd") + data),
      Riff(fmt + Chunk("data", "abcd", 400)),
      Riff(Chunk("fmt ", FmtBody(0, 11025, 8)) + data),
      Riff(Chunk("fmt ", FmtBody(1, 22050, 16), 14) + data),
      Riff(Chunk("fmt ", FmtBody(2, 48000, 16).substr(0, 12))),
      Riff(Chunk("fmt ", FmtBody(6, 22050, 16)) + data),
      Riff(Chunk("fmt ", FmtBody(1, 22050, 24)) + data),
      Riff(fmt + data).substr(0, 30),
      "RIFF",
  };
}
