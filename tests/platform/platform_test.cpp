#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "platform/clock.h"
#include "platform/cp1252.h"
#include "platform/process.h"

namespace {
int64_t g_fakeNow = 0;
int g_slept = 0;
std::string g_debugText;
}  // namespace

TEST(PlatformClock, SeamsReplaceCounterAndSleep) {
  int64_t a = plat::QueryCounter();
  int64_t b = plat::QueryCounter();
  EXPECT_LE(a, b);
  plat::SetCounterSource([] { return g_fakeNow; });
  plat::SetSleepHook([](int ms) {
    g_slept += ms;
    g_fakeNow += int64_t(ms) * 1000000;
  });
  g_fakeNow = 5;
  EXPECT_EQ(plat::QueryCounter(), 5);
  plat::Sleep(7);
  EXPECT_EQ(g_slept, 7);
  EXPECT_EQ(plat::QueryCounter(), 5 + 7000000);
  plat::SetCounterSource(nullptr);
  plat::SetSleepHook(nullptr);
  EXPECT_GT(plat::QueryCounter(), 1000);
}

TEST(PlatformProcess, TempFolderFollowsTmpdir) {
  const char* old = std::getenv("TMPDIR");
  std::string saved = old ? old : "";
  setenv("TMPDIR", "/", 1);
  EXPECT_EQ(plat::TempFolder(), "/");
  setenv("TMPDIR", "/definitely/not/here", 1);
  EXPECT_EQ(plat::TempFolder(), "/tmp/");
  setenv("TMPDIR", "/proc/self/status", 1);  // not a directory
  EXPECT_EQ(plat::TempFolder(), "/tmp/");
  setenv("TMPDIR", "/tmp", 1);
  EXPECT_EQ(plat::TempFolder(), "/tmp/");
  if (old) setenv("TMPDIR", saved.c_str(), 1);
  else unsetenv("TMPDIR");
}

TEST(PlatformProcess, ExecutablePathIsThisProgram) {
  std::string p = plat::ExecutablePath();
  ASSERT_FALSE(p.empty());
  EXPECT_EQ(p.substr(p.rfind('/') + 1), "test_platform");
}

TEST(PlatformProcess, DebuggerSeamAndOutputHook) {
  plat::ForceDebugger(1);
  EXPECT_TRUE(plat::IsDebuggerPresent());
  plat::ForceDebugger(0);
  EXPECT_FALSE(plat::IsDebuggerPresent());
  plat::ForceDebugger(-1);
  plat::SetDebugOutputHook([](const char* t) { g_debugText += t; });
  plat::OutputDebugString("TXhello");
  plat::OutputDebugString(nullptr);
  plat::SetDebugOutputHook(nullptr);
  EXPECT_EQ(g_debugText, "TXhello");
}

TEST(PlatformCp1252, RoundTripsEveryByte) {
  std::string all;
  for (int i = 1; i < 256; ++i) all += char(i);
  std::string utf8 = plat::Cp1252ToUtf8(all);
  EXPECT_EQ(plat::Utf8ToCp1252(utf8), all);
}

TEST(PlatformCp1252, KnownMappings) {
  EXPECT_EQ(plat::Cp1252ToUtf8("Datei ausw\xE4hlen:"), "Datei ausw\xC3\xA4hlen:");
  EXPECT_EQ(plat::Cp1252ToUtf8("\x80"), "\xE2\x82\xAC");  // euro sign
  EXPECT_EQ(plat::Utf8ToCp1252("\xE2\x82\xAC"), "\x80");
  EXPECT_EQ(plat::Utf8ToCp1252("\xE4\xB8\xAD"), "?");          // no byte for it
  EXPECT_EQ(plat::Utf8ToCp1252("\xF0\x9F\x98\x80" "a"), "?a");  // nor for this one
  EXPECT_EQ(plat::Utf8ToCp1252("\xC5\xB8\xC2\x81"), "\x9F\x81");
  EXPECT_EQ(plat::CodePointToCp1252(0x0178), 0x9F);
  EXPECT_EQ(plat::CodePointToCp1252(0x0100), -1);
}

TEST(PlatformCp1252, EachByteThatIsNotUtf8BecomesAQuestionMark) {
  struct Case {
    const char* system;
    const char* runtime;
  } cases[] = {
      {"a\xC3", "a?"},                          // cut at the end
      {"\xC3" "b", "?b"},                       // cut by a plain byte
      {"\xE2\x82" "c", "??c"},                  // cut inside three bytes
      {"\xFF" "b\xFE\xF8\x88", "?b???"},        // bytes that lead nothing
      {"\xA9\x80", "??"},                       // continuations alone
      {"\xC0\x80" "c\xC1\xA9", "??c??"},        // overlong forms
      {"\xE0\x83\xA9", "???"},
      {"\xF0\x8F\xBF\xBF", "????"},
      {"\xED\xA0\x80", "???"},                  // a surrogate
      {"\xF4\x90\x80\x80", "????"},             // above U+10FFFF
      {"\xF5\x80\x80\x80", "????"},
      {"\xE9.txt", "?.txt"},                    // Latin-1: not the name of "\xC3\xA9.txt"
      {"\x80.txt", "?.txt"},                    // nor of the euro sign's file
      // Valid sequences beside them still convert (the last three have no Windows-1252 byte).
      {"\xFC\xC3\xBC\xC3", "?\xFC?"},
      {"\xF4\x8F\xBF\xBF\xEF\xBF\xBF\xC2\x80", "???"},
  };
  for (const Case& c : cases) {
    const std::string runtime = plat::Utf8ToCp1252(c.system);
    EXPECT_EQ(runtime, c.runtime) << c.system;
    // Converted back, such a name is never the name it was listed for.
    EXPECT_NE(plat::Cp1252ToUtf8(runtime), c.system) << c.system;
  }
}
