#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "files/system_hooks.h"
#include "shell/display_engine.h"
#include "shell/runtime.h"
#include "speedtest/program.h"

TEST(ProgramTexts, BuildTextsHaveTheirForms) {
  std::string stamp = get_compiled_stamp().str();
  EXPECT_TRUE(std::regex_match(stamp, std::regex("[A-Z][a-z]{2} [1-9][0-9]? [0-9]{4}-[0-9]{2}:[0-9]{2}:[0-9]{2}")))
      << stamp;
  EXPECT_TRUE(std::regex_match(get_host_id().str(), std::regex("[0-9a-f]{8}")));
  EXPECT_EQ(get_project_version().str(), "000.003");
}

TEST(ProgramTexts, SystemHooksWithoutAWindowDoNothing) {
  InstallSystemHooks();
  SystemHooks& h = GetSystemHooks();
  ASSERT_EQ(DisplayEngine, nullptr);
  EXPECT_EQ(h.shutdownRuntime, &ShutdownRuntime);
  ASSERT_NE(h.glProcAddress, nullptr);
  EXPECT_EQ(h.glProcAddress("glGenBuffersARB"), nullptr);  // no context
  h.hideWindow();
  h.restoreWindow();
  h.enterWindowedMode();
  h.focusMainWindow();
  EXPECT_EQ(DisplayEngine, nullptr);
}
