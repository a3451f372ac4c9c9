#include "tests/shell/shell_fixture.h"

#include <unistd.h>

#include <cstdlib>

#include "core/hooks.h"
#include "files/hooks.h"
#include "platform/gl.h"
#include "platform/input.h"
#include "platform/msgbox.h"
#include "shell/display_engine.h"
#include "shell/hooks.h"
#include "shell/input_commands.h"
#include "shell/input_devices.h"
#include "shell/runtime.h"
#include "shell/settings.h"
#include "tests/support/child_process.h"

namespace shelltest {
namespace {
std::vector<Box> g_boxes;
int g_ends = 0;
EndKind g_lastEnd = EndKind::Normal;
}  // namespace

void ShellFixture::SetUp() {
  tmp_ = std::make_unique<testsupport::TempFolderAsTmpdir>();
  dir_ = tmp_->path();
  ASSERT_FALSE(dir_.empty());
  char cwd[4096];
  oldCwd_ = getcwd(cwd, sizeof cwd) ? cwd : "/";
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  ResetShellState();
  g_shellHooks = ShellHooks{};
  g_filesHooks = FilesHooks{};
  g_boxes.clear();
  g_ends = 0;
  plat::SetMessageBoxHandler([](plat::Hwnd owner, const char* text, const char* caption,
                                unsigned type) {
    g_boxes.push_back(Box{owner, text, caption, type});
    return plat::IDOK;
  });
  g_coreHooks.endProgram = [](EndKind kind) {
    ++g_ends;
    g_lastEnd = kind;
  };
}

void ShellFixture::TearDown() {
  ResetShellState();
  g_shellHooks = ShellHooks{};
  g_filesHooks = FilesHooks{};
  plat::SetMessageBoxHandler(nullptr);
  plat::SetProcAddressOverride(nullptr);
  plat::SetGlExtensionsOverride(nullptr);
  plat::ForceSoftwareRenderer(-1);
  g_coreHooks = CoreHooks{};
  if (chdir(oldCwd_.c_str()) != 0) {
  }
  tmp_.reset();
}

OpenGLVantrel* ShellFixture::MakeEngine(int width, int height, int multisample) {
  OpenGLVantrel& engine = MakeDisplayEngine();
  EXPECT_TRUE(engine.CreateWindowAndContext(1, width, height, 0, 60, multisample, false));
  return &engine;
}

InputDevices* ShellFixture::MakeInput(bool hideMouse) {
  InputDevices& input = MakeInputDevices();
  input.CreateDevices(MainWindowHandle, 1, hideMouse);
  input.ApplyMouseMode(!hideMouse, true);
  return &input;
}

InputDevices* ShellFixture::MakeInputIn(PointerMode mode) {
  plat::ResetInputState();
  InputDevices* input = MakeInput(mode == PointerMode::HiddenDevice);
  if (mode == PointerMode::HiddenRecentred) ShowMousePointer(0);
  return input;
}

const char* NameOf(PointerMode mode) {
  switch (mode) {
    case PointerMode::Shown: return "pointer shown";
    case PointerMode::HiddenDevice: return "pointer hidden, mouse device";
    case PointerMode::HiddenRecentred: return "pointer hidden, cursor re-centred";
  }
  return "";
}

std::string ShellFixture::Log() const { return testsupport::ReadFile(dir_ + "/ErrorLog.txt"); }

void ShellFixture::ClearLog() const { unlink((dir_ + "/ErrorLog.txt").c_str()); }

std::vector<Box>& ShellFixture::Boxes() { return g_boxes; }

int ShellFixture::Ends() const { return g_ends; }

EndKind ShellFixture::LastEnd() const { return g_lastEnd; }

}  // namespace shelltest
