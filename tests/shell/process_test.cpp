// Whole processes: the start-up and shutdown logs, the exit codes, the ways out.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>

#include "tests/shell/wav_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/media_maker.h"

namespace {
const std::vector<std::string> kGlEnv = {"SDL_VIDEODRIVER=offscreen",
                                         "ASAN_OPTIONS=detect_leaks=0"};

testsupport::ChildResult RunProgram(const std::string& exe, const std::vector<std::string>& args,
                                    std::vector<std::string> env = kGlEnv) {
  testsupport::ChildOptions o;
  o.env = env;
  return testsupport::RunChild(exe, args, o);
}

// A program that flips frames until it is ended, ended by a signal once it is up.
testsupport::ChildResult RunUntilSignal(const std::string& exe,
                                        const std::vector<std::string>& args, int sig = SIGTERM,
                                        std::vector<std::string> env = kGlEnv) {
  testsupport::ChildOptions o;
  o.env = env;
  o.signalWhenLogHas = "Init Finalized\n";
  o.stopSignal = sig;
  return testsupport::RunChild(exe, args, o);
}

std::string Folder(const std::string& path) { return path.substr(0, path.rfind('/')); }

// The texture size differs between drivers; it must be a number and is taken out.
std::string WithoutTextureSize(const std::string& log) {
  const std::string key = "Texture size limit: ";
  size_t p = log.find(key);
  if (p == std::string::npos) return log;
  size_t digits = p + key.size(), end = digits;
  while (end < log.size() && log[end] >= '0' && log[end] <= '9') ++end;
  if (end == digits || end >= log.size() || log[end] != '\n') return log;
  return log.substr(0, digits) + "N" + log.substr(end);
}

const char kWindowLines[] =
    "WIN32 init video\n"
    "*** OpenGL Software Emulation - update driver!\n"
    "get accurate timer - 1st call\n"
    "flip - 1st call\n"
    "BGRA ext supported\n"
    "Texture size limit: N\n";
const char kWindowEndLines[] = "2D VP\nOGVT init [OK]\n";

// The executable has networking, which makes its session; the shell's own child has none.
std::string StartLines(const std::string& exe) {
  const bool full = exe == MARNOVI_EXE;
  return std::string("Start new log...\ntimer\nvtrl\nvtrl init\n") + kWindowLines +
         "init fbo\n" + kWindowEndLines + "Cptn\n" + (full ? "Network\n" : "") +
         "Input\nWindow mode\nCreate DXin\nreptr\ngetexe\ncd\n"
         "exepath=curdir= " +
         Folder(exe) + "\nInit Finalized\n";
}

const char kShutdownLines[] = "Shut down QVN\nqvn is shut down\n";
}  // namespace

TEST(E2eStart, MarnoviStartsAndEndsWithItsWholeLog) {
  auto r = RunUntilSignal(MARNOVI_EXE, {});
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "exit\n");
  EXPECT_NE(WithoutTextureSize(r.errorLog), r.errorLog);
  EXPECT_EQ(WithoutTextureSize(r.errorLog), StartLines(MARNOVI_EXE) + kShutdownLines);
}

// A display number that no X server serves here (neither its socket nor its lock file exists).
std::string UnservedDisplay() {
  for (int n = 4171;; ++n) {
    struct stat st;
    const std::string num = std::to_string(n);
    if (stat(("/tmp/.X11-unix/X" + num).c_str(), &st) != 0 &&
        stat(("/tmp/.X" + num + "-lock").c_str(), &st) != 0)
      return ":" + num;
  }
}

// The start whose window cannot be made ends with code 1 and says why, on standard error and
// in the log: SDL's own text, or the display that is named and cannot be opened.
TEST(E2eStart, WindowThatCannotBeMadeEndsTheStartWithCode1) {
  const std::string display = UnservedDisplay();
  struct Case {
    std::vector<std::string> env;
    std::string why;  // in the line that says why
  };
  const Case cases[] = {
      {{"SDL_VIDEODRIVER=dummy"}, "OpenGL"},
      {{"SDL_VIDEODRIVER=bogus"}, "bogus not available"},
      {{"SDL_VIDEODRIVER=", "DISPLAY=" + display, "WAYLAND_DISPLAY="},
       "cannot open the display \"" + display + "\" (DISPLAY)"},
      {{"SDL_VIDEODRIVER=", "DISPLAY=", "WAYLAND_DISPLAY=wayland-4171"},
       "cannot open the display \"wayland-4171\" (WAYLAND_DISPLAY)"},
  };
  for (const Case& c : cases) {
    auto r = RunProgram(MARNOVI_EXE, {}, c.env);
    SCOPED_TRACE(c.env[0] + " " + (c.env.size() > 1 ? c.env[1] : ""));
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.out, "exit\n");
    const std::string head = "Start new log...\ntimer\nvtrl\nvtrl init\nWIN32 init video\n";
    const std::string prefix = "cannot open the window: ";
    ASSERT_EQ(r.errorLog.compare(0, head.size() + prefix.size(), head + prefix), 0) << r.errorLog;
    const size_t end = r.errorLog.find('\n', head.size());
    ASSERT_NE(end, std::string::npos);
    const std::string line = r.errorLog.substr(head.size(), end + 1 - head.size());
    EXPECT_NE(line.find(c.why), std::string::npos) << line;
    EXPECT_EQ(r.errorLog, head + line + kShutdownLines);
    EXPECT_NE(r.err.find(line), std::string::npos) << r.err;
  }
}

// Without a display named, and with SDL_VIDEODRIVER=offscreen whatever is named, the program
// runs on the offscreen driver.
TEST(E2eStart, OffscreenDriverWithoutADisplayOrWhenChosen) {
  const std::string display = UnservedDisplay();
  const std::vector<std::string> envs[] = {
      {"SDL_VIDEODRIVER=", "DISPLAY=", "WAYLAND_DISPLAY=", "ASAN_OPTIONS=detect_leaks=0"},
      {"SDL_VIDEODRIVER=offscreen", "DISPLAY=" + display, "WAYLAND_DISPLAY=wayland-4171",
       "ASAN_OPTIONS=detect_leaks=0"},
  };
  for (const auto& env : envs) {
    auto r = RunUntilSignal(MARNOVI_EXE, {}, SIGTERM, env);
    SCOPED_TRACE(env[0] + " " + env[1]);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "exit\n");
    EXPECT_EQ(WithoutTextureSize(r.errorLog), StartLines(MARNOVI_EXE) + kShutdownLines);
  }
}

TEST(E2eStart, FullScreenStartAndHiddenStart) {
  auto r = RunProgram(SHELL_CHILD, {"fullscreen"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "full=1 main=1 visible=1\nquit\nexit\n");
  // The start made a second window for full screen: the creation lines come twice.
  EXPECT_NE(WithoutTextureSize(r.errorLog).find("Window mode\nWIN32 init video\n"),
            std::string::npos);

  r = RunProgram(SHELL_CHILD, {"hidden"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "visible=0\nquit\nexit\n");
}

TEST(E2eEnd, WaysOutAndTheirExitCodes) {
  struct Case {
    const char* mode;
    int exitCode;
    const char* out;
  } cases[] = {
      {"close", 0, "quit\nexit\n"},              // the close box
      {"esc", 0, "quit\nexit\n"},                // Esc while it ends the program
      {"esc-off", 0, "still running\nquit\nexit\n"},  // Esc switched off; Alt+F4 always
      {"signal", 0, "quit\nexit\n"},             // SIGTERM is a close request
      {"fatal", 1, "quit\nexit\n"},              // a failed assertion
      {"quit-ends", 0, "quit\nreturned\nexit\n"},  // EndProgram inside the quit callback
      {"shutdown-then-end", 0, "quit\nexit\n"},  // the shell-open order
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    auto r = RunProgram(SHELL_CHILD, {c.mode});
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_EQ(r.out, c.out);
    std::string log = WithoutTextureSize(r.errorLog);
    EXPECT_EQ(log.substr(log.size() - std::string(kShutdownLines).size()), kShutdownLines);
    EXPECT_EQ(log.find("Shut down QVN\n"), log.rfind("Shut down QVN\n"));
    EXPECT_NE(log.find("Init Finalized\n"), std::string::npos);
  }
}

TEST(E2eEnd, SignalsCloseTheWindowOrEndTheProcess) {
  auto r = RunUntilSignal(SHELL_CHILD, {"loop"}, SIGINT);
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "quit\nexit\n");
  EXPECT_EQ(WithoutTextureSize(r.errorLog), StartLines(SHELL_CHILD) + kShutdownLines);

  r = RunProgram(SHELL_CHILD, {"signal-after-shutdown"});
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 128 + SIGTERM);
  EXPECT_EQ(r.out, "quit\n");
}

// An exit that skips the shutdown (a library ending the process) leaves the runtime's objects
// to the system: nothing is freed after the platform state it frees through is gone.
TEST(E2eEnd, AnExitWithoutTheShutdownEndsCleanly) {
  auto r = RunProgram(SHELL_CHILD, {"exit-unshut"});
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 3) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.find("AddressSanitizer"), std::string::npos) << r.err;
  EXPECT_EQ(WithoutTextureSize(r.errorLog), StartLines(SHELL_CHILD));
}

TEST(E2eEnd, DebugBuildLogsWhereTheProgramStopped) {
  auto r = RunProgram(SHELL_CHILD, {"debug-end"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "quit\nexit\n");
  std::string log = r.errorLog;
  EXPECT_NE(log.find("Init Finalized\n-End On Line\n9\n11\n14\n3\nShut down QVN\nqvn is shut down\n"),
            std::string::npos)
      << log;
}

TEST(E2eStart, SecondRunStartsAFreshLog) {
  std::string dir = testsupport::MakeTempDir();
  std::vector<std::string> env = kGlEnv;
  env.push_back("TMPDIR=" + dir);
  RunUntilSignal(MARNOVI_EXE, {}, SIGTERM, env);
  auto second = RunUntilSignal(MARNOVI_EXE, {}, SIGINT, env);
  EXPECT_EQ(second.exitCode, 0) << second.err;
  EXPECT_EQ(second.errorLog.rfind("Start new log...\n"), 0u);
  EXPECT_EQ(WithoutTextureSize(second.errorLog), StartLines(MARNOVI_EXE) + kShutdownLines);
  testsupport::RemoveTree(dir);
}

TEST(E2eStart, LongProgramFolderIsLoggedWhole) {
  std::string root = testsupport::MakeTempDir();
  std::string folder = root;
  while (folder.size() < root.size() + 300) {
    folder += "/" + std::string(60, 'd');
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  }
  std::string exe = folder + "/marnovi";
  {
    std::ifstream in(MARNOVI_EXE, std::ios::binary);
    std::ofstream out(exe, std::ios::binary);
    out << in.rdbuf();
  }
  ASSERT_EQ(chmod(exe.c_str(), 0700), 0);
  auto r = RunUntilSignal(exe, {});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.errorLog.find("\nexepath=curdir= " + folder + "\n"), std::string::npos);
  testsupport::RemoveTree(root);
}

TEST(E2eStart, SoundWithAndWithoutAnAudioDevice) {
  std::string dir = testsupport::MakeTempDir();
  std::string wav = dir + "/tone.wav";
  std::ofstream(wav, std::ios::binary) << shelltest::FlatWav(22050, 1000);
  struct Case {
    const char* driver;
    const char* out;
  } cases[] = {
      {"SDL_AUDIODRIVER=dummy",
       "free=4095 load=0 play=1048320 playing=1\nmusic=0 playing=1\nquit\nexit\n"},
      // SDL has no such driver: no device opens, and nothing plays.
      {"SDL_AUDIODRIVER=none",
       "free=4095 load=3 play=-1 playing=0\nmusic=0 playing=0\nquit\nexit\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.driver);
    std::vector<std::string> env = kGlEnv;
    env.push_back(c.driver);
    auto r = RunProgram(SHELL_CHILD, {"sound", wav}, env);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(WithoutTextureSize(r.errorLog), StartLines(SHELL_CHILD) + kShutdownLines);
  }
  std::vector<std::string> env = kGlEnv;
  env.push_back("SDL_AUDIODRIVER=none");
  auto r = RunUntilSignal(MARNOVI_EXE, {}, SIGTERM, env);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(WithoutTextureSize(r.errorLog), StartLines(MARNOVI_EXE) + kShutdownLines);

  // A close request taken inside a looping video, with a looping music: the program ends
  // from there, and the process exits with the video's worker and the music running.
  const std::string video = dir + "/loop.avi";
  ASSERT_TRUE(testsupport::WriteColourVideo(video, 32, 24, 8, {0xFF0000, 0x00FF00}, 250));
  for (const char* driver : {"SDL_AUDIODRIVER=dummy", "SDL_AUDIODRIVER=none"}) {
    SCOPED_TRACE(driver);
    env = kGlEnv;
    env.push_back(driver);
    r = RunProgram(SHELL_CHILD, {"video", wav, video}, env);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "quit\nexit\n");
    EXPECT_EQ(WithoutTextureSize(r.errorLog), StartLines(SHELL_CHILD) + kShutdownLines);
  }
  testsupport::RemoveTree(dir);
}
