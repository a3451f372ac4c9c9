// Fixture for runtime calls that end the program: the end handler records and returns, the
// debugger output is collected, and the error state starts cleared.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "core/error_state.h"
#include "core/hooks.h"
#include "platform/process.h"

namespace testcore {

inline int g_ends = 0;
inline EndKind g_endKind = EndKind::Normal;
inline std::string g_debugOut;

inline std::string Str(const RtString& s) { return std::string(s.data, s.length); }

class EndRecorder : public ::testing::Test {
 protected:
  void SetUp() override {
    g_errorState = {0, 0, 0, 0};
    g_ends = 0;
    g_debugOut.clear();
    g_coreHooks.endProgram = [](EndKind k) {
      ++g_ends;
      g_endKind = k;
    };
    plat::SetDebugOutputHook([](const char* t) { g_debugOut += t; });
    plat::ForceDebugger(0);
  }
  void TearDown() override {
    g_coreHooks.endProgram = nullptr;
    plat::SetDebugOutputHook(nullptr);
    plat::ForceDebugger(-1);
    g_errorState = {0, 0, 0, 0};
  }
  // Expects exactly one fatal end with this error code since the last check.
  void ExpectFatal(int code) {
    EXPECT_EQ(g_ends, 1);
    EXPECT_EQ(g_endKind, EndKind::Fatal);
    EXPECT_EQ(g_errorState.code, code);
    g_ends = 0;
    g_errorState.code = 0;
  }
};

}  // namespace testcore
