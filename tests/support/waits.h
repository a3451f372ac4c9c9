// How long a test waits for something that must come before it takes the wait for a hang.
#pragma once
#include <chrono>

namespace testsupport {

// Only an escape from a hang, never a margin: far beyond what a sanitized build takes on a busy
// machine, and well inside CTest's own bound of a test program.
constexpr int kHangSeconds = 300;
constexpr std::chrono::seconds kHangBound{kHangSeconds};

}  // namespace testsupport
