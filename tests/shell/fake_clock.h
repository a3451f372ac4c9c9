// The clock seams for frame pacing: every reading of the counter moves it on by a small
// step (the time a pump takes), every sleep by its length. Nothing waits for real unless a
// test's sleep action does.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/clock.h"
#include "shell/display_engine.h"
#include "shell/frame.h"

namespace shelltest {

struct FakeClock {
  static inline int64_t now = 0;  // ns
  static inline int64_t step = 0;
  static inline std::vector<int> sleeps;
  // Runs after each sleep is recorded, with the number of sleeps so far.
  static inline std::function<void(int count, int ms)> onSleep;

  static void Install(int64_t stepNs = 20000) {
    now = int64_t(5) * 1000000000;
    step = stepNs;
    sleeps.clear();
    onSleep = nullptr;
    plat::SetCounterSource([] { return now += step; });
    plat::SetSleepHook([](int ms) {
      sleeps.push_back(ms);
      now += int64_t(ms) * 1000000;
      if (onSleep) onSleep(int(sleeps.size()), ms);
    });
    InitClock();
    ClockState.firstReading = 0;
  }
  static void Remove() {
    onSleep = nullptr;
    plat::SetCounterSource(nullptr);
    plat::SetSleepHook(nullptr);
  }
  static void Advance(double ms) { now += int64_t(ms * 1e6); }
  // The next ReadClockMs gives ms (and a step).
  static void SetMs(double ms) { now = int64_t((ms + ClockState.firstReading) * 1e6); }
};

// One showscreen that comes early, so that its frame limiter waits: `during` runs at the
// limiter's first sleep, after the frame's poll. Needs the clock installed.
inline void ShowscreenWhileTheLimiterWaits(const std::function<void()>& during) {
  if (DisplayEngine) DisplayEngine->nextFrameTime = ReadClockMs() + 16.7;
  const std::function<void(int, int)> before = FakeClock::onSleep;
  bool done = false;
  FakeClock::onSleep = [&](int count, int ms) {
    if (!done) {
      done = true;
      during();
    }
    if (before) before(count, ms);
  };
  showscreen();
  FakeClock::onSleep = before;
  if (!done) ADD_FAILURE() << "the frame limiter did not wait";
}

}  // namespace shelltest
