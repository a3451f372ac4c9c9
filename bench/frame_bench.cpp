// CPU time per frame of the frame flip at 60 frames per second and unlimited (2 ms), against
// a plain loop over the same window that swaps, pumps SDL's events and waits with SDL_Delay
// for the same period. Wall time per frame shows the rate each loop keeps. And the mouse's part
// of a frame as a dialog reads it (the poll, two position reads, six axis reads), with the
// mouse still and with a move and a click every frame, against as many key queries.
#include <GL/gl.h>
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "platform/input.h"
#include "platform/window.h"
#include "shell/display_engine.h"
#include "shell/frame.h"
#include "shell/input_commands.h"
#include "shell/input_devices.h"
#include "shell/settings.h"
#include "tests/support/sdl_events.h"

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

// The mouse's reads of one frame; busy: a move and a click come before each frame.
void BM_MouseFrame(benchmark::State& st) {
  const bool busy = st.range(0) != 0;
  MakeInputDevices().CreateDevices(MainWindowHandle, 1, false);
  InputDevices* input = InputDevicesPointer;
  int sum = 0, x = 100;
  for (auto _ : st) {
    if (busy) {
      x = x == 100 ? 140 : 100;
      testsupport::PushMotion(MainWindowHandle, x, 120, 40, 0);
      testsupport::PushButton(MainWindowHandle, true, SDL_BUTTON_LEFT, x, 120);
      testsupport::PushButton(MainWindowHandle, false, SDL_BUTTON_LEFT, x, 120);
    }
    input->SampleMice();
    int mx, my, b1, b2;
    for (int i = 0; i < 2; ++i) {
      GetMouseState(&mx, &my, &b1, &b2);
      sum += mx + b1;
    }
    for (uint32_t axis = 0; axis < 6; ++axis) sum += GetMouseAxis(axis);
  }
  benchmark::DoNotOptimize(sum);
  DeleteInputDevices();
  plat::ResetInputState();
}

void BM_KeyQueries(benchmark::State& st) {
  MakeInputDevices().CreateDevices(MainWindowHandle, 1, false);
  int sum = 0;
  for (auto _ : st) {
    InputDevicesPointer->PollKeyboard();
    KeyQueryCounter = 0;
    for (uint32_t code = 0; code < 8; ++code) sum += IsKeyDown(code);
  }
  benchmark::DoNotOptimize(sum);
  DeleteInputDevices();
}

BENCHMARK(BM_Showscreen)->Arg(60)->Arg(0)->MeasureProcessCPUTime()->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SdlDelayLoop)->Arg(60)->Arg(0)->MeasureProcessCPUTime()->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MouseFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeyQueries)->Unit(benchmark::kMicrosecond);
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
