// Decoded music, as PlayMusic opens it: any bytes make no window, or a window that stands at its
// start (the seek PlayMusic sends first keeps what was read), plays its sound to an end, and
// then has the length of the sound it gave, its position there; it can be seeked back to the
// start again, and plays again from there: no more than before, not silent where the first play
// sounded, its length unchanged. MIDI files are the midi target's.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>

#include "fuzz/fuzz_files.h"
#include "fuzz/fuzz_target.h"
#include "platform/audio.h"
#include "platform/media.h"
#include "platform/messages.h"
#include "tests/shell/wav_fixture.h"
#include "tests/support/media_maker.h"

namespace {

intptr_t Send(plat::Hwnd w, unsigned message, intptr_t lParam = 0) {
  return plat::SendMciMessage(w, message, 0, lParam);
}

// Device frames the window's sound gives until it ends; -1 when it has not ended after 30 s of
// sound (a long piece). Its sound comes: never 20 s without a frame. sounded: some frame of it
// was not silent.
int64_t PlayToTheEnd(plat::Hwnd w, bool* sounded) {
  FUZZ_CHECK(Send(w, plat::MCI_PLAY) == 0);
  *sounded = false;
  int64_t given = 0;
  auto last = std::chrono::steady_clock::now();
  int16_t out[2 * 1024];
  while (given < 30 * plat::kAudioRate) {
    const int n = plat::RenderSounds(out, 1024);
    if (n < 0) return given;
    for (int i = 0; i < 2 * n && !*sounded; ++i) *sounded = out[i] != 0;
    given += n;
    const auto now = std::chrono::steady_clock::now();
    if (n > 0) {
      last = now;
    } else {
      FUZZ_CHECK(now - last < std::chrono::seconds(20));  // the decoder is stuck
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  return -1;
}

std::string Made(const testsupport::ToneFile& tone) {
  const std::string path = fuzzfiles::Folder() + "/seed.bin";
  if (!testsupport::WriteTone(path, tone)) return std::string();
  return fuzzfiles::ReadFile(path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool held = [] {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    plat::HoldAudioOutput(true);  // only this target moves the streams
    return true;
  }();
  (void)held;
  if (size >= 4 && std::memcmp(data, "MThd", 4) == 0) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string path = fuzzfiles::WriteFile("in.bin", bytes);
  const plat::Hwnd w = plat::MCIWndCreate(0, 0, plat::WS_POPUP, path.c_str());
  if (!w) return 0;
  const intptr_t length = Send(w, plat::MCIWNDM_GETLENGTH);
  FUZZ_CHECK(length >= 1 && length <= INT32_MAX);
  FUZZ_CHECK(Send(w, plat::MCI_SEEK, plat::MCIWND_START) == 0);
  bool sounded = false, soundedAgain = false;
  const int64_t given = PlayToTheEnd(w, &sounded);
  if (given >= 0) {
    const intptr_t held =
        std::max<int64_t>(1, (given * 1000 + plat::kAudioRate / 2) / plat::kAudioRate);
    FUZZ_CHECK(Send(w, plat::MCIWNDM_GETLENGTH) == held);
    FUZZ_CHECK(Send(w, plat::MCIWNDM_GETPOSITIONA) == held);
    FUZZ_CHECK(Send(w, plat::MCI_SEEK, plat::MCIWND_START) == 0);
    FUZZ_CHECK(Send(w, plat::MCIWNDM_GETPOSITIONA) == 0);
    // A second play from the start sounds when the first did, and leaves the length as it was.
    const int64_t again = PlayToTheEnd(w, &soundedAgain);
    FUZZ_CHECK(again >= 0 && again <= given);
    FUZZ_CHECK(soundedAgain || !sounded);
    FUZZ_CHECK(Send(w, plat::MCIWNDM_GETLENGTH) == held);
  }
  Send(w, plat::WM_CLOSE);
  return 0;
}

std::vector<std::string> FuzzSeeds() {
  using namespace shelltest;
  std::vector<int> tone;
  for (int i = 0; i < 2205; ++i) tone.push_back(i % 50 < 25 ? 6000 : -6000);
  // IMA ADPCM: blocks of 256 bytes, 505 samples each.
  std::string ima;
  Put16(ima, 0x11);
  Put16(ima, 1);
  Put32(ima, 22050);
  Put32(ima, 11100);
  Put16(ima, 256);
  Put16(ima, 4);
  Put16(ima, 2);
  Put16(ima, 505);
  std::string blocks;
  for (int i = 0; i < 512; ++i) blocks += char(i % 4 == 0 ? 0 : (i * 37) & 0xFF);
  // Sun audio: big-endian header, 16-bit samples.
  std::string au(".snd", 4);
  for (uint32_t v : {24u, 4410u, 3u, 22050u, 1u})
    for (int shift : {24, 16, 8, 0}) au += char((v >> shift) & 0xFF);
  for (int i = 0; i < 2205; ++i)
    au += i % 50 < 25 ? std::string("\x17\x70", 2) : std::string("\xE8\x90", 2);
  std::vector<std::string> seeds = {
      PcmWav(1, 22050, 16, Samples16(tone)),
      PcmWav(2, 11025, 8, std::string(1000, '\x10') + std::string(1000, '\xF0')),
      PcmWav(2, 44100, 16, Samples16(std::vector<int>(20, 3000))),
      Riff(Chunk("fmt ", ima) + Chunk("data", blocks)),
      au,
  };
  // Files whose sound changes midway, so that the demuxer's streams change while it plays:
  // Ogg Opus files joined (stereo, then mono), MPEG-TS whose MP2 sound takes another rate and
  // layout on the same PID, or goes on on a new PID.
  using testsupport::ToneFile;
  const std::string stereo = Made({"ogg", "libopus", 300, 48000, 2});
  const std::string mono = Made({"ogg", "libopus", 600, 48000, 1});
  const std::string first = Made({"mpegts", "mp2", 1000, 44100, 1});
  ToneFile wider{"mpegts", "mp2", 1000, 48000, 2};
  wider.startMs = 1000;
  ToneFile moved{"mpegts", "mp2", 1000, 44100, 1};
  moved.startMs = 1000;
  moved.streamId = 0x200;
  for (const auto& [a, b] : {std::pair{stereo, mono}, std::pair{first, Made(wider)},
                             std::pair{first, Made(moved)}}) {
    if (!a.empty() && !b.empty()) seeds.push_back(a + b);
  }
  return seeds;
}
