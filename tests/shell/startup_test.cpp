// The start-up and the shutdown in this process, with every hook of the higher libraries
// filled by recorders that write their calls into the error log.
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/call_by_name.h"
#include "core/error_state.h"
#include "files/error_log.h"
#include "files/file_channels.h"
#include "files/pack_resolver.h"
#include "platform/gl.h"
#include "platform/process.h"
#include "platform/window.h"
#include "shell/display_engine.h"
#include "shell/hooks.h"
#include "shell/input_devices.h"
#include "shell/runtime.h"
#include "shell/settings.h"
#include "shell/sound.h"
#include "tests/shell/shell_fixture.h"

// A minimal 3D engine for the recorders: constructing one stores its own address in the engine's
// engine3D field, which the first test then compares with Engine3DPointer.
class Vantrel3D {
 public:
  explicit Vantrel3D(OpenGLVantrel& e) { e.engine3D = this; }
};

namespace {
// Each recorded hook call goes into the error log in brackets on its own line, so the expected
// logs can tell recorder lines from the runtime's own lines; Note("net") appends "[net]\n".
void Note(const std::string& text) { AppendErrorLog(("[" + text + "]\n").c_str()); }

// Replaces the start-up and shutdown hooks with lambdas that only log their calls; the tests call
// it again after every ResetShellState, before the next start.
void InstallRecorders() {
  g_shellHooks.setClearColour = [](int c) { Note("clear colour " + std::to_string(c)); };
  g_shellHooks.installBuiltinFont = [](OpenGLVantrel&, int s) {
    Note("builtin font " + std::to_string(s));
  };
  g_shellHooks.loadFontFile = [](const RtString& name, int s) {
    Note("load font " + std::string(name.data) + " " + std::to_string(s));
  };
  g_shellHooks.selectFont = [](int s) { Note("select font " + std::to_string(s)); };
  g_shellHooks.createNetSession = [] { Note("net"); };
  g_shellHooks.teardownNetSession = [] { Note("net down"); };
  // The new engine is bound to the engine it is given, and the first test expects the same pointer
  // in Engine3DPointer and DisplayEngine->engine3D.
  g_shellHooks.createEngine3D = [](OpenGLVantrel& e) {
    Note("3d");
    return new Vantrel3D(e);
  };
  // The hook frees the engine it is handed, and the " with gl" suffix records whether the teardown
  // reached it before the display and its context were gone.
  g_shellHooks.deleteEngine3D = [](Vantrel3D* engine) {
    // The display engine and its context still exist.
    Note(std::string("3d down") + (DisplayEngine && plat::GetCurrentContext() ? " with gl" : ""));
    delete engine;
  };
}

// Everything before the last '/' of the executable path, so /a/b/app gives /a/b; touched files go
// here because the start-up makes this folder the working directory and looks for fonts from it.
std::string ExeFolder() {
  std::string p = plat::ExecutablePath();
  return p.substr(0, p.rfind('/'));
}

// Each test starts from the shell fixture with the recorders installed and a 320x200 window at 60
// frames per second; files made by Touch are deleted at teardown.
class GlStartup : public shelltest::ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    InstallRecorders();
    ProjectSettings.windowWidth = 320;
    ProjectSettings.windowHeight = 200;
    ProjectSettings.framesPerSecond = 60;
  }
  void TearDown() override {
    for (const std::string& f : created_) unlink(f.c_str());
    // rmdir only removes an empty folder, so it comes after the unlinks; its failure when no Media
    // file was touched is ignored.
    rmdir((ExeFolder() + "/Media").c_str());
    ShellFixture::TearDown();
  }
  void Touch(const std::string& name) {
    std::string path = ExeFolder() + "/" + name;
    // A name with a '/' lies in Media, so that folder is made first; mkdir on an existing folder
    // fails, and that result is ignored.
    if (name.find('/') != std::string::npos) mkdir((ExeFolder() + "/Media").c_str(), 0700);
    std::ofstream(path) << "x";
    created_.push_back(path);
  }
  std::vector<std::string> created_;
};
}  // namespace

TEST_F(GlStartup, StartAndShutdownInTheirOrder) {
  Touch("smalfont.bmp");
  // With smalfont.bmp beside the executable, the log below shows it loaded right after the
  // built-in font.
  ASSERT_TRUE(StartRuntime(1, 1, RtString("Gr\xFC\xDF")));
  ASSERT_NE(DisplayEngine, nullptr);
  EXPECT_EQ(MainWindowHandle, DisplayEngine->window);
  EXPECT_EQ(GetMainWindow(), MainWindowHandle);
  EXPECT_TRUE(plat::IsWindowVisible(MainWindowHandle));
  EXPECT_STREQ(GetSavedWindowTitle().data, "Gr\xFC\xDF");
  char title[16];
  plat::GetWindowText(MainWindowHandle, title, sizeof title);
  EXPECT_STREQ(title, "Gr\xFC\xDF");
  EXPECT_NE(Engine3DPointer, nullptr);
  EXPECT_EQ(DisplayEngine->engine3D, Engine3DPointer);
  EXPECT_EQ(g_pauseState.autoPause, 1);
  EXPECT_EQ(g_pauseState.paused, 0);
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(std::string(cwd), ExeFolder());
  ASSERT_NE(DataResolver, nullptr);
  EXPECT_EQ(std::string(DataResolver->packPath), plat::ExecutablePath());
  EXPECT_EQ(std::string(MediaResolver->packPath), plat::ExecutablePath());
  EXPECT_GE(FrameTimes.programStart, 0.0);
  EXPECT_EQ(FrameTimes.thisFrame, FrameTimes.programStart);
  ASSERT_NE(InputDevicesPointer, nullptr);
  EXPECT_EQ(InputDevicesPointer->window, MainWindowHandle);
  EXPECT_NE(InputDevicesPointer->keyboard, 0);
  EXPECT_EQ(InputDevicesPointer->mouse, 0);  // the pointer is shown
  EXPECT_EQ(InputDevicesPointer->pointerShown, 1);
  ASSERT_NE(SoundDevicePointer, nullptr);
  EXPECT_NE(SoundDevicePointer->interface, 0);  // the dummy driver
  ASSERT_NE(SoundSlots, nullptr);
  EXPECT_EQ(FindFreeSoundSlot(), 4095);

  ShutdownRuntime();
  EXPECT_EQ(SoundDevicePointer, nullptr);
  EXPECT_EQ(SoundSlots, nullptr);
  EXPECT_EQ(InputDevicesPointer, nullptr);
  EXPECT_EQ(DisplayEngine, nullptr);
  EXPECT_EQ(Engine3DPointer, nullptr);
  EXPECT_EQ(MainWindowHandle, 0);
  EXPECT_EQ(DataResolver, nullptr);
  EXPECT_EQ(MediaResolver, nullptr);

  std::string log = Log();
  // The texture limit depends on the GL driver, so its whole line, newline included, is cut out
  // before the exact comparison.
  size_t texture = log.find("Texture size limit: ");
  ASSERT_NE(texture, std::string::npos);
  log.erase(texture, log.find('\n', texture) - texture + 1);
  // The bracketed lines show where each hook ran: the net session and 3D engine after Network, the
  // fonts after the current folder is set, and at shutdown the 3D engine freed while GL is still
  // current.
  EXPECT_EQ(log,
            "Start new log...\ntimer\nvtrl\nvtrl init\n"
            "WIN32 init video\n"
            "*** OpenGL Software Emulation - update driver!\n"
            "get accurate timer - 1st call\nflip - 1st call\nBGRA ext supported\n"
            "init fbo\n2D VP\nOGVT init [OK]\n"
            "Cptn\nNetwork\n[net]\n[3d]\nInput\nWindow mode\nCreate DXin\nreptr\ngetexe\ncd\n"
            "exepath=curdir= " + ExeFolder() + "\n"
            "[clear colour 0]\n[builtin font 0]\n[load font smalfont.bmp 0]\n[select font 0]\n"
            "Init Finalized\n"
            "Shut down QVN\n[net down]\n[3d down with gl]\nqvn is shut down\n");

  // Only the first shutdown does the work.
  ClearLog();
  ShutdownRuntime();
  EXPECT_EQ(Log(), "");
}

// Each case touches its files, starts, checks which font the recorders saw loaded, then resets and
// deletes the files; the cases show a file in Media chosen before one beside the executable, and
// .png before .bmp in the same folder.
TEST_F(GlStartup, DefaultFontIsTheFirstOneFound) {
  struct Case {
    std::vector<std::string> files;
    std::string loaded;  // empty: the built-in font stays
  } cases[] = {
      {{}, ""},
      {{"smalfont.bmp", "smalfont.png"}, "smalfont.png"},
      {{"Media/smalfont.bmp", "smalfont.png"}, "Media/smalfont.bmp"},
      {{"Media/smalfont.png", "Media/smalfont.bmp", "smalfont.bmp"}, "Media/smalfont.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.loaded);
    for (const std::string& f : c.files) Touch(f);
    ASSERT_TRUE(StartRuntime(1, 1, RtString("t")));
    std::string log = Log();
    if (c.loaded.empty()) {
      // With no font file nothing is loaded, yet the select line still comes just before Init
      // Finalized.
      EXPECT_EQ(log.find("[load font"), std::string::npos);
    } else {
      EXPECT_NE(log.find("[builtin font 0]\n[load font " + c.loaded + " 0]\n[select font 0]\n"),
                std::string::npos);
    }
    EXPECT_NE(log.find("[select font 0]\nInit Finalized\n"), std::string::npos);
    // The reset frees what the start-up made; the recorders and window size are set again and this
    // case's files removed, so no earlier file decides the next case.
    ResetShellState();
    InstallRecorders();
    ProjectSettings.windowWidth = 320;
    ProjectSettings.windowHeight = 200;
    for (const std::string& f : created_) unlink(f.c_str());
    created_.clear();
  }
}

TEST_F(GlStartup, HiddenAndFullScreenStarts) {
  ASSERT_TRUE(StartRuntime(1, 0, RtString("t")));
  EXPECT_FALSE(plat::IsWindowVisible(MainWindowHandle));
  ResetShellState();

  // Full screen at the screen's own size, with hideMouse set, which the checks below show makes
  // the input object take a mouse device and hide the cursor.
  ProjectSettings.fullScreen = 1;
  ProjectSettings.windowWidth = plat::GetSystemMetrics(plat::SM_CXSCREEN);
  ProjectSettings.windowHeight = plat::GetSystemMetrics(plat::SM_CYSCREEN);
  ProjectSettings.hideMouse = 1;
  ASSERT_TRUE(StartRuntime(1, 1, RtString("Full")));
  EXPECT_EQ(DisplayEngine->fullScreenActive, 1);
  EXPECT_EQ(MainWindowHandle, DisplayEngine->window);
  // The input object works on the full-screen window, with the hidden exclusive mouse.
  EXPECT_EQ(InputDevicesPointer->window, DisplayEngine->window);
  EXPECT_NE(InputDevicesPointer->mouse, 0);
  EXPECT_EQ(InputDevicesPointer->mouseCooperativeLevel, 5);
  EXPECT_FALSE(plat::IsCursorShown());
  char title[16];
  plat::GetWindowText(MainWindowHandle, title, sizeof title);
  EXPECT_STREQ(title, "Full");
  ShutdownRuntime();
  EXPECT_FALSE(plat::GetChangedDisplayMode(nullptr));  // the desktop mode is back
}

TEST_F(GlStartup, FailedStartStopsAtTheWindow) {
  // No class can be registered while another window procedure holds the name.
  plat::WindowClass taken;
  // A class registered under the runtime's name makes the start-up fail when it registers its own.
  taken.proc = [](plat::Hwnd, unsigned, uintptr_t, intptr_t) -> intptr_t { return 0; };
  taken.name = "Quenvar";
  ASSERT_TRUE(plat::RegisterWindowClass(taken));
  EXPECT_FALSE(StartRuntime(1, 1, RtString("t")));
  const char kWhy[] = "cannot open the window: the window class \"Quenvar\" is taken\n";
  // The log ends with the reason after the runtime's early lines; no network or 3D recorder line
  // appears because the start-up stops before them.
  EXPECT_EQ(Log(), std::string("Start new log...\ntimer\nvtrl\nvtrl init\n") + kWhy);
  EXPECT_EQ(MainWindowHandle, 0);
  EXPECT_EQ(Engine3DPointer, nullptr);
  ShutdownRuntime();  // frees what exists
  EXPECT_EQ(DisplayEngine, nullptr);
  // The network teardown runs whether or not a session was made.
  EXPECT_EQ(Log(), std::string("Start new log...\ntimer\nvtrl\nvtrl init\n") + kWhy +
                       "Shut down QVN\n[net down]\nqvn is shut down\n");

  // The host entry tells whether the runtime started.
  ResetShellState();
  // The entry gives 0 while the class is still taken and 1 once it is freed, and the successful
  // start clears the error code that was set to 5 before it.
  EXPECT_EQ(InitOnlyEntry(1, 0, 0), 0);
  ResetShellState();
  EXPECT_TRUE(plat::UnregisterWindowClass("Quenvar"));
  g_errorState.code = 5;
  EXPECT_EQ(InitOnlyEntry(1, 0, 0), 1);
  EXPECT_EQ(g_errorState.code, 0);
  EXPECT_NE(DisplayEngine, nullptr);
}

namespace {
// What is left of the runtime, for the teardown hooks to record as they run.
std::string Left() {
  // Names are added in teardown order, so each recorded string shows which parts still existed
  // when a hook ran.
  std::string left;
  if (FileChannel(0).IsOpen()) left += " channel";
  if (InputDevicesPointer) left += " input";
  if (SoundDevicePointer || SoundSlots) left += " sound";
  if (Engine3DPointer) left += " 3d";
  if (DisplayEngine) left += " display";
  if (plat::GetCurrentContext()) left += " gl";
  if (DataResolver || MediaResolver) left += " packs";
  if (plat::IsWindow(MainWindowHandle)) left += " window";
  return left;
}
// Filled by the teardown hooks and cleared just before each shutdown or reset, so only that run's
// calls are compared.
std::vector<std::string> g_teardown;

// Whether another open of the file would be refused.
bool Locked(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // LOCK_NB makes flock fail at once instead of waiting while another descriptor holds the lock;
  // closing the probe's descriptor releases any lock it took itself.
  const bool locked = flock(fd, LOCK_EX | LOCK_NB) != 0;
  close(fd);
  return locked;
}
}  // namespace

// The shutdown and the reset of the tests free what the start-up made by one teardown, in the
// shutdown's order: the file channels before the network session, then the input and the
// sound, the 3D engine while the display and its context exist, the display, the pack
// resolvers and the main window.
TEST_F(GlStartup, ShutdownAndResetFreeEverythingInOneOrder) {
  // The channel file goes in the fixture's folder, not beside the executable.
  const std::string file = dir_ + "/channel.bin";
  struct Path {
    const char* what;
    void (*run)();
  };
  // Both ways of ending the runtime are run through the same steps and must give the same trace.
  for (const Path& path : {Path{"shutdown", ShutdownRuntime}, Path{"reset", ResetShellState}}) {
    SCOPED_TRACE(path.what);
    InstallRecorders();
    g_shellHooks.teardownNetSession = [] { g_teardown.push_back("net:" + Left()); };
    g_shellHooks.deleteEngine3D = [](Vantrel3D* engine) {
      g_teardown.push_back("3d:" + Left());
      delete engine;
    };
    g_shellHooks.freeAllImages = [](OpenGLVantrel&) { g_teardown.push_back("images:" + Left()); };
    ProjectSettings.windowWidth = 320;
    ProjectSettings.windowHeight = 200;
    ASSERT_TRUE(StartRuntime(1, 1, RtString("t")));
    ASSERT_TRUE(OpenFileChannel(0, RtString(file.c_str()), 0));
    WriteChannelInt32(0, 7);
    // While channel 0 is open the file is locked, so the later check shows that the teardown
    // closed it.
    EXPECT_TRUE(Locked(file));
    g_teardown.clear();
    path.run();
    // The channel is closed before the network hook runs, the input and sound are freed before the
    // 3D engine, and the images are freed after it while the display, context, packs and window
    // remain.
    EXPECT_EQ(g_teardown, (std::vector<std::string>{
                              "net: input sound 3d display gl packs window",
                              "3d: 3d display gl packs window", "images: display gl packs window"}));
    EXPECT_EQ(Left(), "");
    EXPECT_FALSE(Locked(file));
    // The 7 written before the teardown is in the file as four bytes, lowest first, so the data
    // reached the file.
    EXPECT_EQ(testsupport::ReadFile(file), std::string("\x07\0\0\0", 4));
    // The shutdown path is also reset, and the file removed, so the next path starts with no
    // runtime and no file.
    ResetShellState();
    unlink(file.c_str());
  }
}

// The setter returns the switch as 0 or 1, so 5 reads back as 1; the switch is set to 1 again at
// the end of this part.
TEST(ShellEnd, EscapeSwitchAndBreakpointNotice) {
  EXPECT_EQ(SetEndOnEscape(5), 1);
  EXPECT_EQ(GetEndOnEscape(), 1);
  EXPECT_EQ(SetEndOnEscape(0), 0);
  EXPECT_EQ(GetEndOnEscape(), 0);
  SetEndOnEscape(1);

  static std::string debugText;
  debugText.clear();
  // debugText is static so the capture-free lambda can reach it.
  plat::SetDebugOutputHook([](const char* t) { debugText += t; });
  // With ForceDebugger(0) a breakpoint notice writes nothing and leaves the pause and hit flags
  // alone; with 1 it writes BP and the number in lower-case hex, unpauses and sets BreakpointHit,
  // so 255 gives BPff and -2 gives BPfffffffe, its 32-bit two's complement.
  plat::ForceDebugger(0);
  g_pauseState.paused = 1;
  BreakpointHit = 0;
  NotifyBreakpoint(255);
  EXPECT_EQ(debugText, "");
  EXPECT_EQ(g_pauseState.paused, 1);
  EXPECT_EQ(BreakpointHit, 0);
  plat::ForceDebugger(1);
  NotifyBreakpoint(255);
  EXPECT_EQ(debugText, "BPff");
  EXPECT_EQ(g_pauseState.paused, 0);
  EXPECT_EQ(BreakpointHit, 1);
  debugText.clear();
  NotifyBreakpoint(-2);
  EXPECT_EQ(debugText, "BPfffffffe");
  plat::ForceDebugger(-1);
  // The output hook and both flags are cleared so later tests start without them.
  plat::SetDebugOutputHook(nullptr);
  BreakpointHit = 0;
  g_pauseState.paused = 0;
}
