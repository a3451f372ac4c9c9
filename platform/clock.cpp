/*
 * Reads CLOCK_MONOTONIC as nanoseconds and sleeps with nanosleep, and a test can replace either
 * one through SetCounterSource or SetSleepHook.
 */
#include "platform/clock.h"

#include <time.h>
#include <sched.h>
#include <atomic>
#include <cerrno>

namespace plat {
namespace {
CounterFn g_counter = nullptr;
// Other threads may sleep while a test sets it.
std::atomic<SleepFn> g_sleep{nullptr};
}  // namespace

int64_t QueryCounter() {
  if (g_counter) return g_counter();
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // 2 s and 5 ns give 2000000005.
  return int64_t(ts.tv_sec) * kCounterFrequency + ts.tv_nsec;
}

void Sleep(int ms) {
  if (const SleepFn hook = g_sleep.load()) {
    hook(ms);
    return;
  }
  if (ms <= 0) {
    sched_yield();
    return;
  }
  // 1500 ms become 1 s and 500000000 ns.
  timespec ts{ms / 1000, long(ms % 1000) * 1000000L};
  // An interrupted nanosleep writes the time still left into ts, so the loop sleeps only the
  // remainder.
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

void SetCounterSource(CounterFn fn) { g_counter = fn; }
void SetSleepHook(SleepFn fn) { g_sleep.store(fn); }

}  // namespace plat
