/*
 * Tests how programs are launched and what happens when the process exits. The fixture's tests
 * call RunProcess directly inside a temporary directory. They install hooks that only record their
 * names, so the order of window calls can be checked. The E2eProgramsChild tests run the
 * SYSTEM_CHILD helper as a separate process, then check its stdout, exit code, error log and the
 * files it leaves.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "files/file_stream.h"
#include "files/programs.h"
#include "files/hooks.h"
#include "tests/files/files_test_util.h"

using filestest::WriteBytes;

namespace {

// Hook calls in order; SetUp clears it so each test sees only its own calls.
std::vector<std::string> g_calls;

class E2eRunProcess : public filestest::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    g_calls.clear();
    g_filesHooks.enterWindowedMode = [] { g_calls.push_back("windowed"); };
    g_filesHooks.focusMainWindow = [] { g_calls.push_back("focus"); };
  }
  void TearDown() override {
    // Resets to default hooks, so lambdas writing into g_calls do not reach later tests.
    g_filesHooks = FilesHooks();
    TempDirTest::TearDown();
  }
  // Returns 1.0 when the program started and 0.0 when it could not, and writes its exit code
  // through code.
  double Run(const std::string& command, double wait, double* code) {
    return RunProcess(RtString(command.c_str()), wait, 1.0, code);
  }
};

// Runs the helper program as a child.
testsupport::ChildResult Child(const std::vector<std::string>& args) {
  return testsupport::RunChild(SYSTEM_CHILD, args);
}

}  // namespace

TEST_F(E2eRunProcess, WaitsForTheExitCode) {
  double code = 7;
  // The hooks ran windowed then focus, and a nonzero wait collected exit code 3.
  EXPECT_EQ(Run("sh -c \"exit 3\"", 1, &code), 1.0);
  EXPECT_EQ(code, 3.0);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"windowed", "focus"}));

  code = 7;
  // With wait 0 the call returns without the exit status, and code is set to 0.
  EXPECT_EQ(Run("sh -c \"exit 3\"", 0, &code), 1.0);  // not waited for
  EXPECT_EQ(code, 0.0);

  code = 7;
  // NaN compares unequal to 0, so it waits like any nonzero value.
  EXPECT_EQ(Run("sh -c \"exit 255\"", std::nan(""), &code), 1.0);  // NaN counts as set
  EXPECT_EQ(code, 255.0);

  // A process killed by a signal reports 128 plus the signal number: 128 + 9 = 137 for SIGKILL.
  EXPECT_EQ(Run("sh -c \"kill -9 $$\"", 1, &code), 1.0);
  EXPECT_EQ(code, 128.0 + 9);

  // Arguments arrive split by the Windows rules, never through a shell.
  EXPECT_EQ(Run("sh -c \"test \\\"$1\\\" = 'a b' && test \\\"$2\\\" = 'c\\\"d' && exit 5\" zero \"a b\" c\\\"d", 1,
                &code),
            1.0);
  // The script reaches exit 5 only if "a b" stayed one argument and c\"d arrived as c"d.
  EXPECT_EQ(code, 5.0);
  WriteBytes(Path("marker"), "");
  // ";", "rm" and the path are only extra arguments to sh, so the marker must still exist and be
  // empty afterwards.
  EXPECT_EQ(Run("sh -c \"exit 0\" ; rm " + Path("marker"), 1, &code), 1.0);
  EXPECT_TRUE(testsupport::ReadFile(Path("marker")).empty());
  struct stat st;
  EXPECT_EQ(stat(Path("marker").c_str(), &st), 0);
}

TEST_F(E2eRunProcess, AProgramThatCannotStartAnswersZero) {
  double code = 7;
  g_calls.clear();
  // The window hooks still run when the program cannot be started.
  EXPECT_EQ(Run("no-such-program-anywhere --flag", 1, &code), 0.0);
  EXPECT_EQ(code, 0.0);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"windowed", "focus"}));
  // An empty line, blanks only, an empty quoted name and a folder all count as "cannot start".
  EXPECT_EQ(Run("", 1, &code), 0.0);
  EXPECT_EQ(Run("   ", 1, &code), 0.0);
  EXPECT_EQ(Run("\"\" arg", 1, &code), 0.0);
  EXPECT_EQ(Run(Path(""), 1, &code), 0.0);  // a folder
  EXPECT_EQ(g_errorState.code, 0);
}

TEST_F(E2eRunProcess, TheChildSeesNoneOfOurDescriptors) {
  WriteBytes(Path("f"), "x");
  // A plain open without O_CLOEXEC; the F_GETFD check at the end confirms the flag is clear.
  int raw = ::open(Path("f").c_str(), O_RDONLY);  // even one without close-on-exec
  ASSERT_GE(raw, 3);
  FileStream stream;
  ASSERT_TRUE(stream.Open(Path("f").c_str()));
  int fd = -1;  // the stream's descriptor
  // Finds the stream's descriptor by matching /proc/self/fd links to the file's path, skipping
  // raw.
  for (int n = 3; n < 1024 && fd < 0; ++n) {
    char link[4096];
    ssize_t len = ::readlink(("/proc/self/fd/" + std::to_string(n)).c_str(), link, sizeof link - 1);
    if (n != raw && len > 0 && std::string(link, size_t(len)) == Path("f")) fd = n;
  }
  ASSERT_GE(fd, 3);
  double code = -1;
  // The child exits 1 if either descriptor number is open in it.
  std::string script = "for n in " + std::to_string(raw) + " " + std::to_string(fd) +
                       "; do [ -e /proc/self/fd/$n ] && exit 1; done; exit 0";
  EXPECT_EQ(Run("sh -c \"" + script + "\"", 1, &code), 1.0);
  EXPECT_EQ(code, 0.0);
  // The test sees its own: the check works.
  EXPECT_EQ(::fcntl(raw, F_GETFD), 0);
  ::close(raw);
}

TEST(E2eProgramsChild, IniAndLineFilesAreWrittenBackAtExit) {
  std::string dir = testsupport::MakeTempDir();
  // The helper ends through plat::ExitProcess without returning from main, yet the ini change is
  // written with CRLF line ends.
  auto r = Child({"ini", dir + "/missing.ini"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(testsupport::ReadFile(dir + "/missing.ini"), "[s]\r\nk=v\r\n");
  r = Child({"lines", dir + "/lines.txt"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(testsupport::ReadFile(dir + "/lines.txt"), "first\r\n");
  testsupport::RemoveTree(dir);
}

TEST(E2eProgramsChild, AFullDiskNeverLeavesAHalfFile) {
  std::string dir = testsupport::MakeTempDir();
  std::string src(10000, 's');
  WriteBytes(dir + "/src", src);
  // A 10000-byte copy under a 4096-byte size limit fails with error 3 and leaves no partial
  // target.
  auto r = Child({"copy-limited", dir + "/src", dir + "/dst", "4096"});
  EXPECT_EQ(r.out, "error 3 target removed\n") << r.err;

  WriteBytes(dir + "/cfg.ini", "[s]\r\nk=old\r\n");
  // The exit-time write of a 20000-byte value exceeds the limit, so the old file stays whole and
  // the failure is logged.
  r = Child({"ini-limited", dir + "/cfg.ini", "4096"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(testsupport::ReadFile(dir + "/cfg.ini"), "[s]\r\nk=old\r\n");
  EXPECT_EQ(r.errorLog, "can't write ini file " + dir + "/cfg.ini\n");
  testsupport::RemoveTree(dir);
}

TEST(E2eProgramsChild, RunProgramAndExitShutsDownStartsAndExits) {
  std::string dir = testsupport::MakeTempDir();
  auto r = Child({"run-and-exit", "sh -c \"echo started; exit 9\"", dir + "/after.ini"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // The runtime shuts down before the command starts, and the helper exits 0 even though the
  // command exits 9.
  EXPECT_EQ(r.out, "shutdown\nstarted\n");
  EXPECT_EQ(testsupport::ReadFile(dir + "/after.ini"), "[after]\r\nexit=written\r\n");
  testsupport::RemoveTree(dir);
}

TEST(E2eProgramsChild, ShellOpenHandsTheTargetToTheDesktop) {
  std::string dir = testsupport::MakeTempDir();
  // A fake xdg-open placed first on PATH prints each argument it gets.
  WriteBytes(dir + "/xdg-open", "#!/bin/sh\nprintf 'xdg-open:%s\\n' \"$@\"\n");
  ASSERT_EQ(chmod((dir + "/xdg-open").c_str(), 0700), 0);
  const char* path = std::getenv("PATH");
  const std::string oldPath = path ? path : "";
  setenv("PATH", (dir + ":" + oldPath).c_str(), 1);  // the child inherits it

  // With EndOnEscape 0, ShellOpen returns to the caller and the runtime is not shut down.
  auto r = Child({"shell-open", "https://example.org/a b", "0"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("xdg-open:https://example.org/a b\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("returned\n"), std::string::npos);
  EXPECT_EQ(r.out.find("shutdown"), std::string::npos);

  // With EndOnEscape set the runtime shuts down first and the program ends after.
  r = Child({"shell-open", "-name-like-an-option", "1"});
  setenv("PATH", oldPath.c_str(), 1);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.find("shutdown\n"), 0u) << r.out;
  // A target starting with '-' is passed with a "./" prefix.
  EXPECT_NE(r.out.find("xdg-open:./-name-like-an-option\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("exit\n"), std::string::npos);
  EXPECT_EQ(r.out.find("returned"), std::string::npos);
  testsupport::RemoveTree(dir);
}

TEST(E2eProgramsChild, ImportsResolveAtStartAndAreReleasedAtExit) {
  auto r = Child({"declare", DECLARE_FIXTURE});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // fixture_add resolves and returns 20 + 22 = 42, while the missing fixture_gone stays null and
  // is named in the error log.
  EXPECT_EQ(r.out, "42 null\n");
  EXPECT_EQ(r.errorLog, "Delay load DLLs\nDECLARE entry not found: fixture_gone\n");
}
