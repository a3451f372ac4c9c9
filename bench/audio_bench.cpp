// One second of output (22050 frames, in the device's 1024-frame chunks) with 32 buffers
// playing: the layer's mixer against SDL_MixAudioFormat adding the same 32 buffers chunk by
// chunk. Both give the same samples (checked before timing); the ratio of their times is
// printed at the end.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/audio_mixer.h"

namespace {

constexpr int kBuffers = 32;
constexpr int kFrames = plat::kAudioRate;  // one second
constexpr int kChunk = 1024;

// Stereo tones of one second each, quiet enough that 32 of them never clip (SDL clips after
// every addition, the mixer once at the end).
const std::vector<std::vector<int16_t>>& Sources() {
  static const auto sources = [] {
    std::vector<std::vector<int16_t>> s(kBuffers);
    for (int b = 0; b < kBuffers; ++b) {
      s[b].resize(2 * kFrames);
      for (int i = 0; i < kFrames; ++i) {
        double t = double(i) / kFrames;
        s[b][2 * i] = int16_t(std::lround(1000 * std::sin(2 * M_PI * (110 + 37 * b) * t)));
        s[b][2 * i + 1] = int16_t(std::lround(1000 * std::cos(2 * M_PI * (90 + 41 * b) * t)));
      }
    }
    return s;
  }();
  return sources;
}

// A mixer with the 32 buffers looping at full volume, centred: after one second each is back
// at its start.
struct LoopingMixer {
  plat::AudioMixer mixer;
  LoopingMixer() {
    plat::WAVEFORMATEX f;
    f.wFormatTag = plat::WAVE_FORMAT_PCM;
    f.nChannels = 2;
    f.nSamplesPerSec = plat::kAudioRate;
    f.wBitsPerSample = 16;
    f.nBlockAlign = 4;
    f.nAvgBytesPerSec = f.nSamplesPerSec * 4;
    plat::DSBUFFERDESC d;
    d.dwFlags = plat::DSBCAPS_STATIC | plat::DSBCAPS_CTRLVOLUME | plat::DSBCAPS_CTRLPAN;
    d.dwBufferBytes = kFrames * 4;
    d.lpwfxFormat = &f;
    for (const auto& source : Sources()) {
      plat::Hsoundbuffer b = 0;
      void *p1, *p2;
      uint32_t n1, n2;
      if (mixer.CreateBuffer(&d, 1, &b) < 0 ||
          mixer.Lock(b, d.dwBufferBytes, &p1, &n1, &p2, &n2) < 0)
        std::abort();
      std::memcpy(p1, source.data(), n1);
      mixer.Unlock(b, p1, n1, p2, n2);
      mixer.Play(b, plat::DSBPLAY_LOOPING);
    }
  }
  void Second(int16_t* out) {
    std::memset(out, 0, size_t(kFrames) * 4);
    for (int done = 0; done < kFrames; done += kChunk)
      mixer.Mix(out + 2 * done, std::min(kChunk, kFrames - done));
  }
};

void SdlSecond(int16_t* out) {
  std::memset(out, 0, size_t(kFrames) * 4);
  for (int done = 0; done < kFrames; done += kChunk) {
    const int n = std::min(kChunk, kFrames - done);
    for (const auto& source : Sources())
      SDL_MixAudioFormat(reinterpret_cast<Uint8*>(out + 2 * done),
                         reinterpret_cast<const Uint8*>(source.data() + 2 * done), AUDIO_S16SYS,
                         Uint32(n) * 4, SDL_MIX_MAXVOLUME);
  }
}

void BM_Mixer32Buffers(benchmark::State& st) {
  LoopingMixer m;
  std::vector<int16_t> out(2 * kFrames);
  for (auto _ : st) {
    m.Second(out.data());
    benchmark::DoNotOptimize(out.data());
  }
  st.SetItemsProcessed(int64_t(st.iterations()) * kFrames);
}

void BM_SdlMixAudioFormat32Buffers(benchmark::State& st) {
  std::vector<int16_t> out(2 * kFrames);
  for (auto _ : st) {
    SdlSecond(out.data());
    benchmark::DoNotOptimize(out.data());
  }
  st.SetItemsProcessed(int64_t(st.iterations()) * kFrames);
}

BENCHMARK(BM_Mixer32Buffers)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SdlMixAudioFormat32Buffers)->Unit(benchmark::kMicrosecond);

// Keeps each benchmark's real time per iteration for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> times;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration) times[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  {
    LoopingMixer m;
    std::vector<int16_t> ours(2 * kFrames), sdl(2 * kFrames);
    m.Second(ours.data());
    SdlSecond(sdl.data());
    if (ours != sdl) {
      std::fprintf(stderr, "the mixer and SDL_MixAudioFormat differ\n");
      return 1;
    }
    m.Second(ours.data());  // the second second: the loops wrapped to their start
    if (ours != sdl) {
      std::fprintf(stderr, "the mixer's second second differs\n");
      return 1;
    }
  }
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double mixer = reporter.times["BM_Mixer32Buffers"];
  double sdl = reporter.times["BM_SdlMixAudioFormat32Buffers"];
  if (mixer > 0 && sdl > 0)
    std::printf("mixer / SDL_MixAudioFormat, 32 buffers for one second: %.2f\n", mixer / sdl);
  return 0;
}
