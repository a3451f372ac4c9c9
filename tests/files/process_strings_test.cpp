#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "files/process_strings.h"
#include "tests/files/files_test_util.h"

using filestest::Str;

TEST(CommandLine, StoredWholeAndCopied) {
  EXPECT_EQ(Str(GetCommandLineCopy()), "");  // nothing stored yet
  SetCommandLineString("\"C:/Program Files/game.exe\" -w 640");
  EXPECT_EQ(Str(GetCommandLineCopy()), "\"C:/Program Files/game.exe\" -w 640");
  RtString copy = GetCommandLineCopy();
  copy += "x";
  EXPECT_EQ(Str(GetCommandLineRef()), "\"C:/Program Files/game.exe\" -w 640");
  SetCommandLineString(nullptr);
  EXPECT_EQ(Str(GetCommandLineRef()), "");

  GetAppName() = "Marnovi";
  EXPECT_EQ(Str(GetAppName()), "Marnovi");
}

TEST(CommandLine, BuiltFromArgvWithWindowsQuoting) {
  struct Case {
    std::vector<const char*> argv;
    const char* line;
  } cases[] = {
      {{"/opt/game/marnovi"}, "/opt/game/marnovi"},
      {{"/opt/my game/marnovi", "-x"}, "\"/opt/my game/marnovi\" -x"},
      {{"p", "", "a b", "tab\there"}, "p \"\" \"a b\" \"tab\there\""},
      {{"p", "say \"hi\""}, "p \"say \\\"hi\\\"\""},
      {{"p", "dir\\ with\\"}, "p \"dir\\ with\\\\\""},       // trailing backslashes doubled
      {{"p", "a\\\"b c"}, "p \"a\\\\\\\"b c\""},               // backslash before a quote
      {{"p", "plain\\path"}, "p plain\\path"},                 // untouched without a quote or blank
  };
  for (const Case& c : cases)
    EXPECT_EQ(Str(BuildCommandLine(int(c.argv.size()), c.argv.data())), c.line);
  EXPECT_EQ(Str(BuildCommandLine(0, nullptr)), "");
}

TEST(Environment, GetAndSet) {
  unsetenv("MARNOVI_TEST_VAR");
  EXPECT_EQ(Str(GetEnvironmentVar("MARNOVI_TEST_VAR")), "");
  SetEnvironmentVar("MARNOVI_TEST_VAR", "some value");
  EXPECT_EQ(Str(GetEnvironmentVar("MARNOVI_TEST_VAR")), "some value");
  EXPECT_STREQ(std::getenv("MARNOVI_TEST_VAR"), "some value");

  std::string all = Str(GetEnvironmentVar(""));
  EXPECT_NE(all.find("MARNOVI_TEST_VAR=some value\n"), std::string::npos);
  EXPECT_EQ(all.back(), '\n');

  SetEnvironmentVar("MARNOVI_TEST_VAR", "");
  EXPECT_EQ(Str(GetEnvironmentVar("MARNOVI_TEST_VAR")), "");
  EXPECT_EQ(std::getenv("MARNOVI_TEST_VAR"), nullptr);

  // One "name=value" setting: the name ends at its first '='.
  SetEnvironmentVar("MARNOVI_TEST_VAR=x", "y");
  EXPECT_EQ(Str(GetEnvironmentVar("MARNOVI_TEST_VAR")), "x=y");
  SetEnvironmentVar("", "value");  // "=value": no name, no change
  SetEnvironmentVar("=MARNOVI_TEST_VAR", "z");
  EXPECT_EQ(Str(GetEnvironmentVar("MARNOVI_TEST_VAR")), "x=y");
  unsetenv("MARNOVI_TEST_VAR");

  // The value is copied: the runtime string may go away.
  {
    RtString v("temporary");
    SetEnvironmentVar("MARNOVI_TEST_VAR", v);
    v = "changed";
  }
  EXPECT_STREQ(std::getenv("MARNOVI_TEST_VAR"), "temporary");
  unsetenv("MARNOVI_TEST_VAR");
}
