/*
 * Tests the runtime error state through the EndRecorder fixture, whose end hook records instead of
 * exiting. The cases cover the code and line set by SetError and SetCurrentLine, ErrorText
 * formatting, RuntimeAssert ending fatally with code 21 only for 0, EndNormally clearing the code,
 * and the EndOnEscape flag. The last test runs the child program, where the default end really
 * exits, and checks its exit code and output.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/error_state.h"
#include "platform/process.h"
#include "tests/core/end_recorder.h"
#include "tests/support/child_process.h"

using testcore::g_debugOut;
using testcore::g_endKind;
using testcore::g_ends;
using testcore::Str;

class ErrorStateTest : public testcore::EndRecorder {};

TEST_F(ErrorStateTest, SetAndClear) {
  SetCurrentLine(2, 57);
  SetError(9);
  EXPECT_EQ(g_errorState.line, 57);
  EXPECT_EQ(g_errorState.code, 9);
  EXPECT_EQ(Str(ErrorText()), "0009 out of bounds");
  // ClearError resets the code but keeps the recorded line.
  ClearError();
  EXPECT_EQ(g_errorState.code, 0);
  EXPECT_EQ(g_errorState.line, 57);
  EXPECT_EQ(Str(ErrorText()), "0000 success");
}

TEST_F(ErrorStateTest, Texts) {
  // Codes without a text read "unknown error"; the number is padded to four digits after its sign,
  // so -1 gives "-0001", and 12345 keeps all five digits.
  struct Case { int code; const char* text; } cases[] = {
      {3, "0003 no such file"},   {7, "0007 out of memory"},   {20, "0020 out of data"},
      {21, "0021 unknown error"}, {4, "0004 unknown error"},   {8, "0008 unknown error"},
      {-1, "-0001 unknown error"}, {12345, "12345 unknown error"},
  };
  for (auto c : cases) {
    SetError(c.code);
    EXPECT_EQ(Str(ErrorText()), c.text);
  }
}

TEST_F(ErrorStateTest, AssertEndsWithCode21) {
  plat::ForceDebugger(0);
  // Non-zero values pass without ending; only 0 ends the program.
  RuntimeAssert(5);
  RuntimeAssert(-1);
  EXPECT_EQ(g_ends, 0);
  SetCurrentLine(1, 33);
  RuntimeAssert(0);
  EXPECT_EQ(g_ends, 1);
  EXPECT_EQ(g_endKind, EndKind::Fatal);
  EXPECT_EQ(g_errorState.code, 21);
  EXPECT_EQ(g_errorState.line, 33);
  EXPECT_EQ(g_debugOut, "");

  // With a debugger forced on, the assertion message goes to the debug output.
  plat::ForceDebugger(1);
  RuntimeAssert(0);
  EXPECT_EQ(g_debugOut, "TXAssertion: Value = 0\n");
}

TEST_F(ErrorStateTest, EndNormallyClearsCode) {
  SetCurrentLine(0, 4);
  SetError(3);
  EndNormally();
  EXPECT_EQ(g_ends, 1);
  EXPECT_EQ(g_endKind, EndKind::Normal);
  EXPECT_EQ(g_errorState.code, 0);
  EXPECT_EQ(g_errorState.line, 4);
}

TEST_F(ErrorStateTest, EndOnEscapeSwitch) {
  EXPECT_EQ(GetEndOnEscape(), 1);
  EndOnEscape = 0;
  EXPECT_EQ(GetEndOnEscape(), 0);
  // Restores the default of 1 for later tests.
  EndOnEscape = 1;
}

TEST(E2eErrorState, DefaultEndExitsWithItsCode) {
  struct Case { const char* mode; const char* extra; int code; const char* err; } cases[] = {
      {"normal", "", 0, ""},
      {"twice", "", 0, ""},
      {"assert", "", 1, ""},
      {"assert", "debugger", 1, "TXAssertion: Value = 0\n"},
  };
  for (auto c : cases) {
    std::vector<std::string> args{c.mode};
    if (*c.extra) args.push_back(c.extra);
    // Every case, including a double end, expects exactly one "exit\n" on standard output; an
    // assert exits with 1 and a normal end with 0.
    auto r = testsupport::RunChild(CORE_CHILD, args);
    EXPECT_EQ(r.exitCode, c.code) << c.mode << " " << c.extra;
    EXPECT_EQ(r.out, "exit\n") << c.mode;
    EXPECT_EQ(r.err, c.err) << c.mode;
  }
}
