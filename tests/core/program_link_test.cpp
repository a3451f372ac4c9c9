/*
 * Tests the runtime pieces a program links against: inline data tables read item by item through
 * ReadDataString, ReadDataInt and ReadDataDouble; lookup and calls by name through the table in
 * g_coreHooks.programFunctions; pause callbacks driven by UpdatePauseState and SetAutoPause; and
 * console output. The fixtures derive from EndRecorder, check fatal ends with ExpectFatal, and
 * reset the globals they touch in both SetUp and TearDown. The E2e tests run CORE_CHILD as a
 * separate process, feed it standard input or a pseudo terminal, and compare what it writes.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "core/call_by_name.h"
#include "core/console.h"
#include "core/hooks.h"
#include "core/inline_data.h"
#include "tests/core/end_recorder.h"
#include "tests/support/child_process.h"

using testcore::EndRecorder;
using testcore::Str;
using testcore::g_ends;

namespace {
// Selecting no table before and after each test matters because each test's table lives on its own
// stack, and a later test must not read through that pointer.
class InlineData : public EndRecorder {
 protected:
  void SetUp() override {
    EndRecorder::SetUp();
    SelectDataTable(nullptr);
  }
  void TearDown() override {
    SelectDataTable(nullptr);
    EndRecorder::TearDown();
  }
};
}  // namespace

TEST_F(InlineData, ReadsItemsAsEachKindAndEndsWithOutOfData) {
  // An item with a null text is a number and any other item is a text; every item can be read as
  // either kind.
  DataItem items[] = {{3.5, nullptr}, {0, "7x"}};
  DataTable table = {items, 2, 0};
  SelectDataTable(&table);
  RtString s;
  ReadDataString(s);
  EXPECT_EQ(Str(s), "3.5");
  ReadDataString(s);
  EXPECT_EQ(Str(s), "7x");

  // Selecting the same table again starts it over: "3.5" read as an int gives 3, and "7x" gives 7.
  SelectDataTable(&table);
  int n = -1;
  ReadDataInt(&n);
  EXPECT_EQ(n, 3);
  ReadDataInt(&n);
  EXPECT_EQ(n, 7);
  EXPECT_EQ(g_errorState.code, 0);

  // A read past the last item ends fatally, records the line set here, and leaves the target
  // unchanged.
  SetCurrentLine(1, 42);
  ReadDataInt(&n);
  ExpectFatal(20);
  EXPECT_EQ(g_errorState.line, 42);
  EXPECT_EQ(n, 7);  // left unchanged
  ReadDataString(s);
  ExpectFatal(20);
  EXPECT_EQ(Str(s), "7x");
}

TEST_F(InlineData, ConversionsAndTablesKeepTheirOwnPositions) {
  // The expected conversions are "abc" to 0, 0.05 to the text "5.e-002", -2.9 to the int -2, and "
  // 12.5e1z" to 125, ignoring the leading space and the trailing z.
  DataItem a[] = {{0, "abc"}, {0.05, nullptr}, {-2.9, nullptr}, {0, " 12.5e1z"}};
  DataItem b[] = {{1, nullptr}};
  DataTable ta = {a, 4, 0}, tb = {b, 1, 0};
  SelectDataTable(&ta);
  double d = -1;
  ReadDataDouble(&d);
  EXPECT_EQ(d, 0);
  RtString s;
  ReadDataString(s);
  EXPECT_EQ(Str(s), "5.e-002");
  SelectDataTable(&tb);
  ReadDataDouble(&d);
  EXPECT_EQ(d, 1);
  SelectDataTable(&ta);  // restarts from the first item
  EXPECT_EQ(ta.position, 0);
  ReadDataString(s);
  ReadDataString(s);
  int n = 0;
  ReadDataInt(&n);
  EXPECT_EQ(n, -2);
  ReadDataDouble(&d);
  EXPECT_EQ(d, 125);
  EXPECT_EQ(tb.position, 1);
  EXPECT_EQ(g_ends, 0);
}

// SetUp selected no table, so this read has nothing to read; a table with zero items behaves the
// same way.
TEST_F(InlineData, NoTableEndsTheProgram) {
  double d = 9;
  ReadDataDouble(&d);
  ExpectFatal(20);
  EXPECT_EQ(d, 9);
  DataTable empty = {nullptr, 0, 0};
  SelectDataTable(&empty);
  RtString s("keep");
  ReadDataString(s);
  ExpectFatal(20);
  EXPECT_EQ(Str(s), "keep");
}

namespace {
// Slots 0 to 2 count Fn0 to Fn2, slot 3 counts OnPause, and slot 4 counts OnResume.
int g_calls[5];
double Fn0() { ++g_calls[0]; return 0; }
double Fn1() { ++g_calls[1]; return 0; }
double Fn2() { ++g_calls[2]; return 0; }
double OnPause() { ++g_calls[3]; return 0; }
double OnResume() { ++g_calls[4]; return 0; }

// The table a program with the widget library generates: its three source-file markers.
const CallByNameEntry kGuiTable[] = {
    {Fn0, "__KZgui_Callbacks__"}, {Fn1, "__KZgui_Helpers___"}, {Fn2, "__KZgui_Widgets___"},
    {nullptr, nullptr},
};
// "dup" appears twice so a test can check which of two equal names the lookup takes; like every
// table here, it ends with a null entry.
const CallByNameEntry kCallbackTable[] = {
    {OnPause, "QVN_ON_PAUSE"}, {OnResume, "QVN_ON_RESUME"}, {Fn0, "dup"}, {Fn1, "dup"},
    {nullptr, nullptr},
};

// The pause state is reset to auto pause on and not paused, the start that the pause test needs;
// TearDown also unregisters the table so that the next test starts with none.
class CallByNameTest : public EndRecorder {
 protected:
  void SetUp() override {
    EndRecorder::SetUp();
    for (int& c : g_calls) c = 0;
    g_pauseState = {1, 0};
  }
  void TearDown() override {
    g_coreHooks.programFunctions = nullptr;
    g_pauseState = {1, 0};
    EndRecorder::TearDown();
  }
};
}  // namespace

TEST_F(CallByNameTest, FindsAndCallsRegisteredEntries) {
  EXPECT_EQ(FindFunctionByName("__KZgui_Helpers___"), nullptr);  // nothing registered yet
  g_coreHooks.programFunctions = kGuiTable;
  EXPECT_EQ(FindFunctionByName("__KZgui_Callbacks__"), &Fn0);
  EXPECT_EQ(FindFunctionByName("__KZgui_Widgets___"), &Fn2);
  // Names must match in full, so a shorter name that is a prefix of an entry finds nothing.
  EXPECT_EQ(FindFunctionByName("__KZgui_Widgets__"), nullptr);
  // CallByName returns 1 when it found and called the function, and 0 when the name is missing.
  EXPECT_EQ(CallByName("__KZgui_Helpers___"), 1);
  EXPECT_EQ(g_calls[1], 1);
  EXPECT_EQ(g_calls[0] + g_calls[2], 0);

  g_coreHooks.programFunctions = kCallbackTable;
  EXPECT_EQ(CallByName("dup"), 1);  // the first equal name wins
  EXPECT_EQ(g_calls[0], 1);
  EXPECT_EQ(g_calls[1], 1);
}

TEST_F(CallByNameTest, MissingNamesReachOnlyTheDebugger) {
  g_coreHooks.programFunctions = kGuiTable;
  // These two names stay silent even with a debugger attached; the lowercase form below is
  // reported, so the comparison is case sensitive.
  for (const char* quiet : {"QVN_ON_QUIT", "QVN_WIN32_MSG"}) {
    plat::ForceDebugger(1);
    EXPECT_EQ(CallByName(quiet), 0);
  }
  EXPECT_EQ(testcore::g_debugOut, "");
  EXPECT_EQ(CallByName("qvn_on_quit"), 0);
  EXPECT_EQ(testcore::g_debugOut, "TXCALLBYNAME \"qvn_on_quit\" *** failed ***\n");
  plat::ForceDebugger(0);
  testcore::g_debugOut.clear();
  EXPECT_EQ(CallByName("nothing"), 0);
  EXPECT_EQ(testcore::g_debugOut, "");
  EXPECT_EQ(g_errorState.code, 0);
}

// Callbacks run only when the paused flag actually changes, so a repeated UpdatePauseState(1)
// calls OnPause once.
TEST_F(CallByNameTest, PauseCallbacksRunOnChangesOnly) {
  g_coreHooks.programFunctions = kCallbackTable;
  UpdatePauseState(1);
  UpdatePauseState(1);
  EXPECT_EQ(g_pauseState.paused, 1);
  EXPECT_EQ(g_calls[3], 1);
  UpdatePauseState(0);
  EXPECT_EQ(g_pauseState.paused, 0);
  EXPECT_EQ(g_calls[4], 1);

  SetAutoPause(0);
  EXPECT_EQ(g_calls[4], 1);  // not paused: nothing
  UpdatePauseState(1);
  EXPECT_EQ(g_pauseState.paused, 0);
  EXPECT_EQ(g_calls[3], 1);

  // With auto pause turned back on, the next change pauses and calls OnPause; turning auto pause
  // off while paused resumes and calls OnResume.
  SetAutoPause(1);
  EXPECT_EQ(g_pauseState.paused, 0);  // pauses only at the next change
  UpdatePauseState(1);
  EXPECT_EQ(g_calls[3], 2);
  SetAutoPause(0);
  EXPECT_EQ(g_pauseState.paused, 0);
  EXPECT_EQ(g_pauseState.autoPause, 0);
  EXPECT_EQ(g_calls[4], 2);
}

namespace {
// Copies the paused flag at the moment of the call, so the next test can see what the callback
// observed.
double SeesFlag() {
  g_calls[0] = g_pauseState.paused;
  return 0;
}
}  // namespace

// The flag is already set to 1 when the QVN_ON_PAUSE callback runs.
TEST_F(CallByNameTest, CallbackSeesTheNewFlag) {
  const CallByNameEntry table[] = {{SeesFlag, "QVN_ON_PAUSE"}, {nullptr, nullptr}};
  g_coreHooks.programFunctions = table;
  UpdatePauseState(1);
  EXPECT_EQ(g_calls[0], 1);
}

// The sink is static, so the lambda uses it without capturing anything; debug text arrives
// prefixed with "TX".
TEST(Console, DebugPrintOnlyWithADebugger) {
  std::string got;
  static std::string* sink;
  sink = &got;
  plat::SetDebugOutputHook([](const char* t) { *sink += t; });
  plat::ForceDebugger(0);
  DebugPrint("hidden");
  EXPECT_EQ(got, "");
  plat::ForceDebugger(1);
  DebugPrint("shown");
  EXPECT_EQ(got, "TXshown");
  plat::ForceDebugger(-1);
  plat::SetDebugOutputHook(nullptr);
}

// Output is written as given up to the first zero byte; "%s%d" comes out literally, so it is not
// used as a format.
TEST(Console, PrintStopsAtTheFirstZeroByte) {
  testing::internal::CaptureStdout();
  PrintStdout(RtString::FromBytes("ab\0cd", 5));
  PrintStdout("%s%d");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "ab%s%d");
  testing::internal::CaptureStderr();
  PrintStderr(RtString::FromBytes("x\0y", 3));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "x");
}

// Long lines come back in pieces of at most 4094 bytes, so 5000 becomes 4094 + 906; a last line
// without a newline is still returned, and the child then prints one empty pair.
TEST(E2eConsole, ReadStdinLineSplitsLongLines) {
  std::string input = "abc\n" + std::string(5000, 'q') + "\nlast";
  testsupport::ChildOptions opt;
  opt.input = input;
  auto r = testsupport::RunChild(CORE_CHILD, {"stdin"}, opt);
  EXPECT_EQ(r.exitCode, 0);
  std::string want = "[abc]\n[" + std::string(4094, 'q') + "]\n[" + std::string(906, 'q') +
                     "]\n[last]\n[]\n";
  EXPECT_EQ(r.out, want);
}

TEST(E2eConsole, OpenDebugConsoleWithoutTerminalChangesNothing) {
  auto r = testsupport::RunChild(CORE_CHILD, {"console-none"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "before\nafter\n");
}

// forkpty makes the pseudo terminal the child's controlling terminal; standard input and output go
// to /dev/null, so only output written after the console is attached reaches the master.
TEST(E2eConsole, OpenDebugConsoleAttachesTheTerminal) {
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Standard input and output start elsewhere; the terminal stays the controlling one.
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    // Exit code 127 marks an exec that failed.
    execl(CORE_CHILD, CORE_CHILD, "console-tty", static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string seen;
  // Waits up to 100 ms for output of the terminal; false once it has closed.
  auto readSome = [&] {
    pollfd p = {master, POLLIN, 0};
    // A poll timeout returns true so that the loop goes on and the hang deadline is checked.
    if (poll(&p, 1, 100) <= 0) return true;
    char buf[256];
    ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) return false;
    seen.append(buf, size_t(n));
    return true;
  };
  // Until the whole answer line has come or the terminal has closed; a hung child is killed.
  bool sent = false;
  const auto hung = std::chrono::steady_clock::now() + testsupport::kHangBound;
  // The terminal turns the child's newline into "\r\n".
  while (seen.find("got:hello\r\n") == std::string::npos && readSome()) {
    // Input is sent only after "after" shows, which is once the child has attached the console and
    // will read from the terminal.
    if (!sent && seen.find("after") != std::string::npos) {
      ASSERT_EQ(write(master, "hello\n", 6), 6);
      sent = true;
    }
    if (std::chrono::steady_clock::now() > hung) {
      ADD_FAILURE() << "the child hung: " << seen;
      kill(pid, SIGKILL);
      break;
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  close(master);
  // "before" went to /dev/null, so it must not appear on the terminal.
  EXPECT_EQ(seen.find("before"), std::string::npos) << seen;
  EXPECT_NE(seen.find("after"), std::string::npos) << seen;
  EXPECT_NE(seen.find("got:hello"), std::string::npos) << seen;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}
