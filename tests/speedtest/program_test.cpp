#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "core/hooks.h"
#include "files/hooks.h"
#include "net/net.h"
#include "shell/display_engine.h"
#include "shell/hooks.h"
#include "shell/runtime.h"
#include "shell/shell.h"
#include "speedtest/program.h"
#include "speedtest/speedtest.h"

namespace {
// Whether text has the form of pattern, where 'A' stands for an upper-case letter, 'a' for a
// lower-case one, '9' for a digit, 'x' for a lower-case hexadecimal digit, '?' for an optional
// digit, and any other character for itself.
bool HasForm(const std::string& text, const std::string& pattern) {
  size_t t = 0;
  for (char p : pattern) {
    const unsigned char c = t < text.size() ? static_cast<unsigned char>(text[t]) : 0;
    bool fits;
    switch (p) {
      case 'A': fits = std::isupper(c) != 0; break;
      case 'a': fits = std::islower(c) != 0; break;
      case '9': fits = std::isdigit(c) != 0; break;
      case 'x': fits = std::isdigit(c) || (c >= 'a' && c <= 'f'); break;
      case '?':
        if (std::isdigit(c)) ++t;
        continue;
      default: fits = c == static_cast<unsigned char>(p); break;
    }
    if (!fits) return false;
    ++t;
  }
  return t == text.size();
}
}  // namespace

TEST(ProgramTexts, BuildTextsHaveTheirForms) {
  std::string stamp = get_compiled_stamp().str();
  EXPECT_TRUE(HasForm(stamp, "Aaa 9? 9999-99:99:99")) << stamp;
  EXPECT_NE(stamp[4], '0') << stamp;  // a one-digit day is not padded
  EXPECT_TRUE(HasForm(get_host_id().str(), "xxxxxxxx"));
  EXPECT_EQ(get_project_version().str(), "000.003");
  // The checker itself: a padded day and a missing digit fail.
  EXPECT_FALSE(HasForm("Apr  7 2012-11:41:28", "Aaa 9? 9999-99:99:99"));
  EXPECT_FALSE(HasForm("Apr 7 2012-11:41:2", "Aaa 9? 9999-99:99:99"));
}

TEST(ProgramWiring, EveryLibraryIsJoinedBeforeTheStart) {
  WireLibraries();
  EXPECT_EQ(g_coreHooks.endProgram, &ShellEndProgram);
  EXPECT_EQ(g_filesHooks.shutdownRuntime, &ShutdownRuntime);
  EXPECT_EQ(g_filesHooks.compiledStamp, &get_compiled_stamp);
  EXPECT_EQ(g_filesHooks.onProgramExit, &on_program_exit);
  EXPECT_NE(g_shellHooks.setClearColour, nullptr);  // the 2D library
  EXPECT_NE(g_shellHooks.endRenderTarget, nullptr);
  EXPECT_EQ(g_shellHooks.applyProjectSettings, &apply_project_settings);
  EXPECT_EQ(g_shellHooks.runMainProgram, &run_main_program);
  EXPECT_EQ(g_shellHooks.createNetSession, &CreateNetSession);
  EXPECT_EQ(g_shellHooks.teardownNetSession, &TeardownNetSession);
  g_coreHooks = CoreHooks{};
  g_filesHooks = FilesHooks{};
  g_shellHooks = ShellHooks{};
}

TEST(ProgramWiring, ShellStepsOfTheSystemServicesWithoutAWindowDoNothing) {
  RegisterShell();
  FilesHooks& h = g_filesHooks;
  ASSERT_EQ(DisplayEngine, nullptr);
  EXPECT_EQ(h.shutdownRuntime, &ShutdownRuntime);
  h.hideWindow();
  h.restoreWindow();
  h.enterWindowedMode();
  h.focusMainWindow();
  EXPECT_EQ(DisplayEngine, nullptr);
  g_coreHooks = CoreHooks{};
  g_filesHooks = FilesHooks{};
}
