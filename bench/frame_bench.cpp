// CPU time per frame of the frame flip at 60 frames per second and unlimited (2 ms), against
// a plain loop over the same window that swaps, pumps SDL's events and waits with SDL_Delay
// for the same period. Wall time per frame shows the rate each loop keeps.
#include <GL/gl.h>
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "platform/window.h"
#include "shell/display_engine.h"
#include "shell/frame.h"
#include "shell/settings.h"

namespace {
double PeriodOf(int fps) { return fps > 0 ? 1000.0 / fps : 2.0; }

void BM_Showscreen(benchmark::State& st) {
  const int fps = int(st.range(0));
  DisplayEngine->SetFrameRate(fps);
  showscreen();  // onto the new grid
  for (auto _ : st) showscreen();
  st.counters["fps"] = benchmark::Counter(double(st.iterations()), benchmark::Counter::kIsRate);
}

void BM_SdlDelayLoop(benchmark::State& st) {
  const double period = PeriodOf(int(st.range(0)));
  SDL_Window* window = plat::SdlWindowOf(MainWindowHandle);
  double next = double(SDL_GetPerformanceCounter()) * 1000.0 / SDL_GetPerformanceFrequency();
  for (auto _ : st) {
    SDL_GL_SwapWindow(window);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    next += period;
    double now = double(SDL_GetPerformanceCounter()) * 1000.0 / SDL_GetPerformanceFrequency();
    if (next > now) SDL_Delay(Uint32(next - now));
    else next = now;
  }
  st.counters["fps"] = benchmark::Counter(double(st.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_Showscreen)->Arg(60)->Arg(0)->MeasureProcessCPUTime()->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SdlDelayLoop)->Arg(60)->Arg(0)->MeasureProcessCPUTime()->UseRealTime()
    ->Unit(benchmark::kMillisecond);
}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  InitClock();
  if (!MakeDisplayEngine().CreateWindowAndContext(1, 640, 480, 0, 60, 0, false)) {
    std::fprintf(stderr, "no window: %s\n", SDL_GetError());
    return 1;
  }
  MainWindowHandle = DisplayEngine->window;
  DisplayEngine->EnterWindowedMode();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  DeleteDisplayEngine();
  return 0;
}
