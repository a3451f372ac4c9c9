/*
 * Tests the runtime's command-line and environment string functions by their visible results. The
 * command line is stored whole and handed out either as a copy or as a reference. Environment
 * variables are read and set by name, with an empty name listing every variable.
 */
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
  // Appending to the copy leaves the stored string as it was, as the reference read below shows.
  RtString copy = GetCommandLineCopy();
  copy += "x";
  EXPECT_EQ(Str(GetCommandLineRef()), "\"C:/Program Files/game.exe\" -w 640");
  // A null pointer clears the stored command line to empty.
  SetCommandLineString(nullptr);
  EXPECT_EQ(Str(GetCommandLineRef()), "");

  GetAppName() = "Marnovi";
  EXPECT_EQ(Str(GetAppName()), "Marnovi");
}

TEST(Environment, GetAndSet) {
  // Removes any value left over from an earlier run, so the first read starts from an absent
  // variable.
  unsetenv("MARNOVI_TEST_VAR");
  EXPECT_EQ(Str(GetEnvironmentVar("MARNOVI_TEST_VAR")), "");
  SetEnvironmentVar("MARNOVI_TEST_VAR", "some value");
  EXPECT_EQ(Str(GetEnvironmentVar("MARNOVI_TEST_VAR")), "some value");
  EXPECT_STREQ(std::getenv("MARNOVI_TEST_VAR"), "some value");

  // Each listed variable is a name=value line ending in a newline, so the listing's last character
  // is '\n'.
  std::string all = Str(GetEnvironmentVar(""));
  EXPECT_NE(all.find("MARNOVI_TEST_VAR=some value\n"), std::string::npos);
  EXPECT_EQ(all.back(), '\n');

  SetEnvironmentVar("MARNOVI_TEST_VAR", "");
  EXPECT_EQ(Str(GetEnvironmentVar("MARNOVI_TEST_VAR")), "");
  // An empty value removes the variable from the process environment rather than leaving it set
  // but empty.
  EXPECT_EQ(std::getenv("MARNOVI_TEST_VAR"), nullptr);

  // One "name=value" setting: the name ends at its first '='.
  SetEnvironmentVar("MARNOVI_TEST_VAR=x", "y");
  EXPECT_EQ(Str(GetEnvironmentVar("MARNOVI_TEST_VAR")), "x=y");
  SetEnvironmentVar("", "value");  // "=value": no name, no change
  // The combined setting here is "==MARNOVI_TEST_VAR=z", whose name before the first '=' is empty,
  // so nothing changes.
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

  // The environment holds UTF-8; the runtime sees Windows-1252 both ways.
  SetEnvironmentVar("MARNOVI_TEST_VAR=K\xE4se", "\x80");
  // Each byte above 0x7F is widened on the way out: the first one becomes two UTF-8 bytes and the
  // second becomes three.
  EXPECT_STREQ(std::getenv("MARNOVI_TEST_VAR"), "K\xC3\xA4se=\xE2\x82\xAC");
  EXPECT_EQ(Str(GetEnvironmentVar("MARNOVI_TEST_VAR")), "K\xE4se=\x80");
  EXPECT_NE(Str(GetEnvironmentVar("")).find("MARNOVI_TEST_VAR=K\xE4se=\x80\n"), std::string::npos);
  unsetenv("MARNOVI_TEST_VAR");
}
