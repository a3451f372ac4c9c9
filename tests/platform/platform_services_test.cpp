#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/spawn.h"
#include "platform/sysinfo.h"

TEST(PlatformSpawn, SplitsCommandLinesByTheWindowsRules) {
  using V = std::vector<std::string>;
  struct Case {
    const char* line;
    V args;
  } cases[] = {
      {"", V{}},
      {"   \t ", V{}},
      {"prog", V{"prog"}},
      {"  prog  a   b ", V{"prog", "a", "b"}},
      {"\"C:\\Program Files\\x.exe\" -v", V{"C:\\Program Files\\x.exe", "-v"}},
      {"pr\"o g\"x y", V{"pro gx", "y"}},          // quotes in the name only group
      {"p\\\"q r", V{"p\\q r"}},                    // no escapes in the name: quote opens, runs on
      {"p \"a b\" c", V{"p", "a b", "c"}},
      {"p a\\\"b", V{"p", "a\"b"}},                 // \" is a literal quote
      {"p a\\\\\"b c\"", V{"p", "a\\b c"}},         // \\" is one backslash, then a grouping quote
      {"p a\\\\\\\"b", V{"p", "a\\\"b"}},           // \\\" is a backslash and a quote
      {"p a\\b\\\\c", V{"p", "a\\b\\\\c"}},         // backslashes without a quote stay
      {"p \"a\"\"b\"", V{"p", "a\"b"}},             // "" inside quotes is one quote
      {"p \"\"", V{"p", ""}},
      {"p \"unterminated arg", V{"p", "unterminated arg"}},
      {"p a\"b c\"d e", V{"p", "ab cd", "e"}},
      {"p\ta\tb", V{"p", "a", "b"}},
  };
  for (const auto& c : cases) EXPECT_EQ(plat::SplitCommandLine(c.line), c.args) << c.line;
  EXPECT_TRUE(plat::SplitCommandLine(nullptr).empty());
}

TEST(PlatformSysinfo, LocaleNamesBecomeLanguageIdentifiers) {
  struct Case {
    const char* name;
    uint16_t id;
  } cases[] = {
      {"C", 0x0409},          {"POSIX", 0x0409},     {"C.UTF-8", 0x0409},   {"", 0x0409},
      {"en_US.UTF-8", 0x0409}, {"en_GB", 0x0809},    {"en", 0x0409},        {"de_DE.UTF-8@euro", 0x0407},
      {"de_CH", 0x0807},      {"de_XX", 0x0407},     {"pt", 0x0816},        {"pt_BR.UTF-8", 0x0416},
      {"sr_RS", 0x0C1A},      {"sr_RS@latin", 0x081A}, {"zh_TW.Big5", 0x0404}, {"zh", 0x0804},
      {"ja_JP.eucJP", 0x0411}, {"nn_NO", 0x0814},     {"xx", 0},             {"EN_us", 0x0409},
  };
  for (const auto& c : cases) EXPECT_EQ(plat::LanguageIdFromLocale(c.name), c.id) << c.name;
}
