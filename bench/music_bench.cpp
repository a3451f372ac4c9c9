// What a music's restart costs the main thread: the seek to the start and the play that
// RestartMusic sends (and each loop restart of CheckMusicLoop), per kind of file, in the main
// thread's own CPU time. The baseline in the same run is opening a window of the same file,
// which reads it from its first byte; the restart / open ratio is printed at the end. The wall
// time of a restart (until the play has its first half second of sound) is a counter.
// The files are made at the start, in a temporary folder.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/media.h"
#include "platform/messages.h"
#include "tests/support/media_maker.h"

namespace {

double ThreadCpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

intptr_t Send(plat::Hwnd w, unsigned message, intptr_t lParam = 0) {
  return plat::SendMciMessage(w, message, 0, lParam);
}

struct Music {
  const char* name;
  testsupport::ToneFile tone;
  int links = 1;  // the file written that many times, one after the other (chained Ogg)
};

// A tracker module is written as it is; every other file through the media maker.
const std::vector<Music>& Musics() {
  static const std::vector<Music> musics = [] {
    std::vector<Music> m = {
        {"wav_3s", {"wav", "pcm_s16le", 3000, 22050, 1}},
        {"wav_1h", {"wav", "pcm_s16le", 1000, 8000, 1}},
        {"aac_m4a_1h", {"mp4", "aac", 1000, 44100, 2}},
        {"module", {nullptr, nullptr, 0}},
        {"flac_10s", {"flac", "flac", 10000, 44100, 2}},
        {"vorbis_ogg_10s", {"ogg", "libvorbis", 10000, 44100, 2}},
        {"mp3_10s", {"mp3", "libmp3lame", 10000, 44100, 2}},
        {"opus_ogg_10s", {"ogg", "libopus", 10000, 48000, 2}},
        // Whose resampler takes long to make.
        {"flac_ogg_655khz_100_links", {"ogg", "flac", 50, 655340, 1}, 100},
    };
    m[1].tone.repeat = 3600;  // an hour of the same second
    m[2].tone.repeat = 3600;
    return m;
  }();
  return musics;
}

const std::string& Folder() {
  static const std::string folder = [] {
    std::string dir = (std::filesystem::temp_directory_path() / "music-bench-XXXXXX").string();
    if (!mkdtemp(dir.data())) std::abort();
    return dir;
  }();
  return folder;
}

std::string PathOf(const Music& m) { return Folder() + "/" + m.name; }

bool MakeFiles() {
  for (const Music& m : Musics()) {
    if (!m.tone.container) {
      // 64 rows of 6 ticks at 125 beats a minute: 7.7 s.
      std::ofstream(PathOf(m), std::ios::binary) << testsupport::ProTrackerModule(64, 6, 125);
    } else if (!testsupport::WriteTone(PathOf(m), m.tone)) {
      std::fprintf(stderr, "cannot make %s\n", m.name);
      return false;
    } else if (m.links > 1) {
      std::ifstream in(PathOf(m), std::ios::binary);
      const std::string link((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
      std::ofstream out(PathOf(m), std::ios::binary);
      for (int i = 0; i < m.links; ++i) out << link;
    }
  }
  return true;
}

// A music window that plays, as PlayMusic leaves it.
plat::Hwnd Open(const Music& m) {
  const plat::Hwnd w = plat::MCIWndCreate(0, 0, plat::WS_POPUP, PathOf(m).c_str());
  if (w) {
    Send(w, plat::MCI_SEEK, plat::MCIWND_START);
    Send(w, plat::MCI_PLAY);
  }
  return w;
}

void BM_Restart(benchmark::State& st, const Music* m) {
  const plat::Hwnd w = Open(*m);
  if (!w) {
    st.SkipWithError("the file makes no window");
    return;
  }
  double wall = 0;
  for (auto _ : st) {
    const auto since = std::chrono::steady_clock::now();
    const double cpu = ThreadCpuSeconds();
    Send(w, plat::MCI_SEEK, plat::MCIWND_START);
    if (Send(w, plat::MCI_PLAY) != 0) st.SkipWithError("the play failed");
    st.SetIterationTime(ThreadCpuSeconds() - cpu);
    wall += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since)
                .count();
  }
  st.counters["wall_ms"] = benchmark::Counter(wall, benchmark::Counter::kAvgIterations);
  Send(w, plat::WM_CLOSE);
}

void BM_Open(benchmark::State& st, const Music* m) {
  for (auto _ : st) {
    const double cpu = ThreadCpuSeconds();
    const plat::Hwnd w = plat::MCIWndCreate(0, 0, plat::WS_POPUP, PathOf(*m).c_str());
    st.SetIterationTime(ThreadCpuSeconds() - cpu);
    if (!w) st.SkipWithError("the file makes no window");
    Send(w, plat::WM_CLOSE);
  }
}

// Keeps each benchmark's time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> times;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration)
        times[r.run_name.function_name] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (!MakeFiles()) {
    std::filesystem::remove_all(Folder());
    return 1;
  }
  plat::HoldAudioOutput(true);  // the sound waits in the players' rings, as on a busy device
  for (const Music& m : Musics()) {
    benchmark::RegisterBenchmark((std::string("Restart/") + m.name).c_str(), BM_Restart, &m)
        ->UseManualTime()
        ->Iterations(40)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("Open/") + m.name).c_str(), BM_Open, &m)
        ->UseManualTime()
        ->Iterations(10)
        ->Unit(benchmark::kMillisecond);
  }
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  plat::CloseAllMciWindows();
  plat::HoldAudioOutput(false);
  for (const Music& m : Musics()) {
    const double restart = reporter.times[std::string("Restart/") + m.name];
    const double open = reporter.times[std::string("Open/") + m.name];
    if (restart > 0 && open > 0)
      std::printf("restart / open, main-thread CPU, %s: %.3f\n", m.name, restart / open);
  }
  std::filesystem::remove_all(Folder());
  return 0;
}
