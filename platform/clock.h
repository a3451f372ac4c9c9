// Monotonic clock and sleep, with seams for tests.
#pragma once
#include <cstdint>

namespace plat {

// Nanoseconds of a monotonic clock (the performance counter); frequency 1e9.
int64_t QueryCounter();
inline constexpr int64_t kCounterFrequency = 1000000000;

// Sleeps for ms milliseconds (0 yields the processor).
void Sleep(int ms);

// Test seams: a replacement counter and a replacement sleep; null restores the real ones.
using CounterFn = int64_t (*)();
using SleepFn = void (*)(int ms);
void SetCounterSource(CounterFn fn);
void SetSleepHook(SleepFn fn);

}  // namespace plat
