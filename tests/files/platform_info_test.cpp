/*
 * Tests GetPlatformInfo's keyed answers: fixed values, build texts supplied through hooks, OpenGL
 * entry-point checks, local and UTC time, a machine id, battery charge, locale and user folders.
 * Each source is redirected through a hook or override (files hooks, proc-address lookup, clock,
 * power-supply folder, machine-id path) or through environment variables. The fixture's TearDown
 * puts every override back, and EnvGuard restores the environment after it.
 */
#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <set>
#include <ctime>
#include <string>
#include <vector>

#include "files/platform_info.h"
#include "files/hooks.h"
#include "platform/gl.h"
#include "platform/sysinfo.h"
#include "tests/files/files_test_util.h"

using filestest::WriteBytes;

namespace {

// Asks for one key and returns the answer as a std::string so tests can compare it with literals.
std::string Info(const char* key) { return GetPlatformInfo(RtString(key)).str(); }

// Sets or clears environment variables for one test and puts them back afterwards.
class EnvGuard {
 public:
  // Only the first Set of a name records its original value, so later Sets in one test cannot
  // overwrite what the destructor restores; a null value unsets the variable.
  void Set(const char* name, const char* value) {
    if (!saved_.count(name)) {
      const char* old = std::getenv(name);
      saved_[name] = old ? std::make_pair(true, std::string(old)) : std::make_pair(false, std::string());
    }
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  // Restores each recorded variable, unsetting those that were absent before, then calls tzset so
  // later local-time conversions follow the restored TZ.
  ~EnvGuard() {
    for (auto& [name, v] : saved_) {
      if (v.first) setenv(name.c_str(), v.second.c_str(), 1);
      else unsetenv(name.c_str());
    }
    tzset();
  }

 private:
  // Variable name mapped to whether it was set and its old value.
  std::map<std::string, std::pair<bool, std::string>> saved_;
};

class PlatformInfoTest : public filestest::TempDirTest {
 protected:
  // Puts back every hook and override the tests install; env_ is a member, so its destructor
  // restores the environment after TearDown.
  void TearDown() override {
    g_filesHooks = FilesHooks();
    plat::SetProcAddressOverride(nullptr);
    SetInfoClock(nullptr);
    plat::SetPowerSupplyRoot(nullptr);
    plat::SetMachineIdPath(nullptr);
    TempDirTest::TearDown();
  }
  EnvGuard env_;
};

// The last name the fake entry-point lookup was asked for.
std::string g_askedFor;

}  // namespace

TEST_F(PlatformInfoTest, FixedAnswersAndCaseInsensitiveKeys) {
  EXPECT_EQ(Info(""), "WIN32");
  EXPECT_EQ(Info("DEVICE"), "DESKTOP");
  EXPECT_EQ(Info("dEvIcE"), "DESKTOP");
  EXPECT_EQ(Info("FOO"), "NO_DATA");
  // A trailing space makes a different key, which has no data.
  EXPECT_EQ(Info("device "), "NO_DATA");
  // Without the program's build texts the keys have no data; with them, they answer them.
  EXPECT_EQ(Info("COMPILED"), "NO_DATA");
  g_filesHooks.compiledStamp = [] { return RtString("Apr 27 2012-11:41:28"); };
  g_filesHooks.hostId = [] { return RtString("0badf00d"); };
  g_filesHooks.projectVersion = [] { return RtString("000.003"); };
  EXPECT_EQ(Info("compiled"), "Apr 27 2012-11:41:28");
  EXPECT_EQ(Info("HostId"), "0badf00d");
  EXPECT_EQ(Info("VERSION"), "000.003");
  // None of these answers sets an error code.
  EXPECT_EQ(g_errorState.code, 0);
}

TEST_F(PlatformInfoTest, GlExtAsksTheEntryPointLookupInTheCallersCase) {
  EXPECT_EQ(Info("GLEXT:glDrawRangeElements"), "0");  // no OpenGL at all
  plat::SetProcAddressOverride([](const char* name) -> void* {
    g_askedFor = name;
    return std::string(name) == "glDrawRangeElements" ? reinterpret_cast<void*>(&g_askedFor) : nullptr;
  });
  EXPECT_EQ(Info("GLEXT:glDrawRangeElements"), "1");
  EXPECT_EQ(Info("glext:glDrawRangeElements"), "1");
  EXPECT_EQ(g_askedFor, "glDrawRangeElements");
  // The name after the prefix reaches the lookup unchanged, so the lookup's own case rules decide;
  // only the prefix is matched ignoring case.
  EXPECT_EQ(Info("GlExt:GLDRAWRANGEELEMENTS"), "0");
  EXPECT_EQ(g_askedFor, "GLDRAWRANGEELEMENTS");
  g_askedFor = "untouched";
  // An empty name after the prefix answers 0 without calling the lookup.
  EXPECT_EQ(Info("GLEXT:"), "0");
  EXPECT_EQ(g_askedFor, "untouched");
}

TEST_F(PlatformInfoTest, TimesUnderUtc) {
  // TZ is set before tzset so that TIME, the local time, equals UTCTIME.
  env_.Set("TZ", "UTC");
  tzset();
  SetInfoClock([] { return 1335526888LL; });  // 2012-04-27 11:41:28 UTC
  EXPECT_EQ(Info("TIME"), "2012-04-27 11:41:28");
  EXPECT_EQ(Info("UTCTIME"), "2012-04-27 11:41:28");
  SetInfoClock([] { return 0LL; });
  EXPECT_EQ(Info("utctime"), "1970-01-01 00:00:00");
  // Under a zone three hours ahead of UTC, TIME moves by three hours while UTCTIME stays.
  env_.Set("TZ", "XST-3");
  tzset();
  SetInfoClock([] { return 1335526888LL; });
  EXPECT_EQ(Info("TIME"), "2012-04-27 14:41:28");
  EXPECT_EQ(Info("UTCTIME"), "2012-04-27 11:41:28");
  // With the real clock, only the fixed 19-character layout can be checked.
  SetInfoClock(nullptr);
  EXPECT_EQ(Info("TIME").size(), 19u);
}

TEST_F(PlatformInfoTest, MachineIdIsTheSerialMixedLowByteFirst) {
  // The serial XOR 0x5A3C96E1, its low byte first; without a serial the preset 0x51564E52.
  struct Case { const char* file; const char* id; };
  // Second case worked through: 0xFFFFFFFF XOR 0x5A3C96E1 is 0xA5C3691E, and its bytes, low first,
  // read 1E69C3A5.
  const Case cases[] = {
      {"00000000000000000000000012345678\n", "99C00848"},  // 0x4808C099
      {"11111111222222224444444488888888", "1E69C3A5"},    // the four words fold to 0xFFFFFFFF
      {nullptr, "B3D86A0B"},                               // no file: 0x0B6AD8B3
  };
  for (const Case& c : cases) {
    if (c.file) {
      WriteBytes(Path("machine-id"), c.file);
      plat::SetMachineIdPath(Path("machine-id").c_str());
    } else {
      plat::SetMachineIdPath(Path("missing").c_str());
    }
    EXPECT_EQ(Info("ID"), c.id) << (c.file ? c.file : "missing");
    EXPECT_EQ(Info("id"), c.id);
  }

  plat::SetMachineIdPath(nullptr);  // the machine's own: eight upper-case hex digits, stable
  std::string id = Info("ID");
  EXPECT_EQ(id.size(), 8u);
  EXPECT_EQ(id.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  EXPECT_EQ(Info("ID"), id);
}

TEST_F(PlatformInfoTest, BatteryFromThePowerSupplyFolder) {
  const std::string root = Path("power");
  plat::SetPowerSupplyRoot(root.c_str());
  EXPECT_EQ(Info("BATTERY"), "100");  // no such folder: a desktop
  ASSERT_EQ(mkdir(root.c_str(), 0700), 0);
  ASSERT_EQ(mkdir((root + "/AC").c_str(), 0700), 0);
  WriteBytes(root + "/AC/type", "Mains\n");
  EXPECT_EQ(Info("BATTERY"), "100");  // no battery
  ASSERT_EQ(mkdir((root + "/BAT0").c_str(), 0700), 0);
  WriteBytes(root + "/BAT0/type", "Battery\n");
  EXPECT_EQ(Info("BATTERY"), "NO_DATA");  // a battery whose charge cannot be read
  WriteBytes(root + "/BAT0/capacity", "57\n");
  EXPECT_EQ(Info("BATTERY"), "57");
  ASSERT_EQ(mkdir((root + "/BAT1").c_str(), 0700), 0);
  WriteBytes(root + "/BAT1/type", "Battery\n");
  WriteBytes(root + "/BAT1/energy_now", "30000\n");
  WriteBytes(root + "/BAT1/energy_full", "40000\n");
  EXPECT_EQ(Info("BATTERY"), "66");  // the mean of 57 and 75
  // A battery with present set to 0 drops out, leaving BAT0, whose capacity of 130 is capped at
  // 100.
  WriteBytes(root + "/BAT1/present", "0\n");
  WriteBytes(root + "/BAT0/capacity", "130\n");
  EXPECT_EQ(Info("BATTERY"), "100");
}

TEST(Locale, TheIdentifierTable) {
  struct Row {
    const char* answer;
    std::vector<unsigned> ids;
  };
  // Lists the ids from first to last in steps of 0x400: steps(0x0401, 0x4001) is the first id plus
  // 15 steps, 16 ids, as checked below.
  auto steps = [](unsigned first, unsigned last) {
    std::vector<unsigned> v;
    for (unsigned id = first; id <= last; id += 0x400) v.push_back(id);
    return v;
  };
  const Row rows[] = {
      {"ar", steps(0x0401, 0x4001)}, {"bg", {0x0402}}, {"ca", {0x0403}}, {"ch", {0x0404, 0x0804}},
      {"zh", {0x0C04, 0x1004, 0x1404}}, {"cs", {0x0405}}, {"da", {0x0406}},
      {"de", {0x0407, 0x0807, 0x0C07, 0x1007, 0x1407}}, {"gr", {0x0408}}, {"uk", {0x0409, 0x0422}},
      {"us", steps(0x0809, 0x3409)}, {"es", steps(0x040A, 0x500A)}, {"fi", {0x040B}},
      {"fr", {0x040C, 0x080C, 0x0C0C, 0x100C, 0x140C, 0x180C}}, {"he", {0x040D}}, {"hu", {0x040E}},
      {"is", {0x040F}}, {"it", {0x0410, 0x0810}}, {"jp", {0x0411}}, {"ko", {0x0412}}, {"nl", {0x0413, 0x0813}},
      {"no", {0x0414, 0x0814}}, {"pl", {0x0415}}, {"pt", {0x0416, 0x0816}}, {"ro", {0x0418}}, {"ru", {0x0419}},
      {"hr", {0x041A}}, {"sr", {0x081A, 0x0C1A}}, {"sk", {0x041B}}, {"sq", {0x041C}}, {"sv", {0x041D, 0x081D}},
      {"th", {0x041E}}, {"tr", {0x041F}}, {"ur", {0x0420, 0x0820}}, {"in", {0x0421}}, {"be", {0x0423, 0x0445}},
      {"sl", {0x0424}}, {"et", {0x0425}}, {"lv", {0x0426}}, {"lt", {0x0427, 0x0827}}, {"fa", {0x0429}},
      {"vi", {0x042A}}, {"hy", {0x042B}}, {"az", {0x042C, 0x082C}}, {"eu", {0x042D}}, {"mk", {0x042F}},
      {"af", {0x0436}}, {"ka", {0x0437, 0x044B}}, {"fo", {0x0438}}, {"hi", {0x0439}}, {"ms", {0x043E, 0x083E}},
      {"kk", {0x043F}}, {"ky", {0x0440}}, {"sw", {0x0441}}, {"uz", {0x0443, 0x0843}}, {"tt", {0x0444}},
      {"pa", {0x0446}}, {"gu", {0x0447}}, {"or", {0x0448}}, {"ta", {0x0449}}, {"te", {0x044A}},
      {"ma", {0x044C, 0x044E}}, {"as", {0x044D}}, {"sa", {0x044F}}, {"mo", {0x0450}}, {"gl", {0x0456}},
      {"kn", {0x0457}}, {"sy", {0x045A}}, {"di", {0x0465}},
  };
  std::set<std::string> answers;
  std::set<unsigned> listed;
  for (const auto& row : rows) {
    answers.insert(row.answer);
    for (unsigned id : row.ids) {
      EXPECT_STREQ(LocaleAnswer(uint16_t(id)), row.answer) << std::hex << id;
      listed.insert(id);
    }
  }
  // Counts the distinct answers, so a row that repeats another row's answer shows up here.
  EXPECT_EQ(answers.size(), 69u);
  EXPECT_EQ(rows[0].ids.size(), 16u);
  // Every 16-bit id not listed above, out of all 65536 tried, falls back to us.
  for (unsigned id = 0; id < 0x10000; ++id) {
    if (!listed.count(id)) {
      ASSERT_STREQ(LocaleAnswer(uint16_t(id)), "us") << std::hex << id;
    }
  }
}

TEST_F(PlatformInfoTest, LocaleFollowsTheEnvironment) {
  struct Case {
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    const char* answer;
  } cases[] = {
      {nullptr, nullptr, "de_DE.UTF-8", "de"}, {nullptr, nullptr, "de_AT", "de"},
      {nullptr, nullptr, "es_MX.UTF-8", "es"}, {nullptr, nullptr, "it_IT@euro", "it"},
      {nullptr, nullptr, "fr_CA.ISO-8859-1", "fr"}, {nullptr, nullptr, "C", "uk"},
      {nullptr, nullptr, "C.UTF-8", "uk"},     {nullptr, nullptr, "POSIX", "uk"},
      {nullptr, nullptr, nullptr, "uk"},       {nullptr, nullptr, "en_US.UTF-8", "uk"},
      {nullptr, nullptr, "en_GB.UTF-8", "us"}, {nullptr, nullptr, "en_IN", "us"},
      {nullptr, nullptr, "el_GR.UTF-8", "gr"}, {nullptr, nullptr, "ja_JP.UTF-8", "jp"},
      {nullptr, nullptr, "zh_TW", "ch"},       {nullptr, nullptr, "zh_CN.GB2312", "ch"},
      {nullptr, nullptr, "zh_HK", "zh"},       {nullptr, nullptr, "uk_UA", "uk"},
      {nullptr, nullptr, "sr_RS@latin", "sr"}, {nullptr, nullptr, "pt_BR", "pt"},
      {nullptr, nullptr, "xx_YY", "us"},       {nullptr, nullptr, "", "uk"},
      {"fr_FR", "de_DE", "it_IT", "fr"},       {nullptr, "de_DE", "it_IT", "de"},
      {"", "", "it_IT", "it"},
  };
  // LC_ALL beats LC_MESSAGES, which beats LANG, and an empty value counts as unset; C, POSIX, an
  // empty setting or no setting at all give uk, and an unknown language gives us.
  for (const auto& c : cases) {
    env_.Set("LC_ALL", c.lcAll);
    env_.Set("LC_MESSAGES", c.lcMessages);
    env_.Set("LANG", c.lang);
    EXPECT_EQ(Info("LOCALE"), c.answer) << (c.lcAll ? c.lcAll : "-") << " " << (c.lcMessages ? c.lcMessages : "-")
                                        << " " << (c.lang ? c.lang : "-");
  }
}

TEST_F(PlatformInfoTest, FoldersFollowTheXdgRulesUnderHome) {
  const std::string home = Path("home");
  ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
  env_.Set("HOME", home.c_str());
  // XDG variables are cleared so that APPDATA falls back to the data folder under HOME.
  env_.Set("XDG_DATA_HOME", nullptr);
  env_.Set("XDG_CONFIG_HOME", nullptr);

  const std::string appdata = Info("APPDATA");
  EXPECT_EQ(appdata, home + "/.local/share/Quenvar");
  struct stat st;
  ASSERT_EQ(stat(appdata.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  WriteBytes(appdata + "/kept", "x");
  EXPECT_EQ(Info("appdata"), appdata);  // made once, kept
  EXPECT_EQ(testsupport::ReadFile(appdata + "/kept"), "x");

  // A trailing slash in XDG_DATA_HOME is not doubled, while a relative value is ignored and the
  // HOME default comes back.
  env_.Set("XDG_DATA_HOME", (home + "/data/").c_str());
  EXPECT_EQ(Info("APPDATA"), home + "/data/Quenvar");
  env_.Set("XDG_DATA_HOME", "relative/ignored");
  EXPECT_EQ(Info("APPDATA"), appdata);

  EXPECT_EQ(Info("DOCUMENTS"), home);  // no Documents folder: the home itself
  ASSERT_EQ(mkdir((home + "/Documents").c_str(), 0700), 0);
  EXPECT_EQ(Info("DOCUMENTS"), home + "/Documents");
  ASSERT_EQ(mkdir((home + "/.config").c_str(), 0700), 0);
  // user-dirs.dirs overrides the Documents folder: comment lines are skipped, $HOME is expanded
  // and the trailing slash dropped, and an absolute path is taken as it stands.
  WriteBytes(home + "/.config/user-dirs.dirs", "# written by xdg-user-dirs-update\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente/\"\n");
  EXPECT_EQ(Info("DOCUMENTS"), home + "/Dokumente");
  WriteBytes(home + "/.config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"/srv/docs\"\n");
  EXPECT_EQ(Info("DOCUMENTS"), "/srv/docs");

  std::string temp = Info("TEMP");
  // TEMP answers the fixture's folder, dir_, with a trailing slash.
  EXPECT_EQ(temp, dir_ + "/");
  EXPECT_EQ(g_errorState.code, 0);
}
