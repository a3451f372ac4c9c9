// What every fuzz target defines: the libFuzzer entry and its seed inputs.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// Small inputs that reach the reader's main paths; a fuzzing run starts from them.
std::vector<std::string> FuzzSeeds();

// A property that must hold for every input; a failure aborts, which libFuzzer and the
// replay both report as a crash.
#define FUZZ_CHECK(cond)                                                                 \
  do {                                                                                   \
    if (!(cond)) {                                                                       \
      std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (0)
