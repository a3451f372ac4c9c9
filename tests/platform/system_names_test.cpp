// Names cross between the runtime's Windows-1252 and the system's UTF-8 at every call of the
// layer: files, folders, listings, the current and special folders, the environment, the
// command line and spawned programs (libraries: tests/files/declares_test.cpp).
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/cp1252.h"
#include "platform/file.h"
#include "platform/folder.h"
#include "platform/process.h"
#include "platform/spawn.h"
#include "platform/sysinfo.h"
#include "tests/support/child_process.h"

namespace {

// "ünï" and "été" as the runtime and as the system spell them.
const std::string kUni = "\xFCn\xEF";
const std::string kUniUtf8 = "\xC3\xBCn\xC3\xAF";
const std::string kEte = "\xE9t\xE9";
const std::string kEteUtf8 = "\xC3\xA9t\xC3\xA9";

class SystemNames : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testsupport::MakeTempDir();
    ASSERT_FALSE(dir_.empty());
    char buf[4096];
    ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
    saved_ = buf;
  }
  void TearDown() override {
    EXPECT_EQ(chdir(saved_.c_str()), 0);
    testsupport::RemoveTree(dir_);
  }
  // The names in the folder as the system holds them.
  std::set<std::string> OnDisk(const std::string& folder) const {
    std::set<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
      while (dirent* e = readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.insert(e->d_name);
      closedir(d);
    }
    return names;
  }
  static void WriteRaw(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string ReadAll(plat::FileHandle h) {
    std::string s(64, '\0');
    const int64_t n = plat::ReadFile(h, &s[0], int64_t(s.size()));
    s.resize(n > 0 ? size_t(n) : 0);
    return s;
  }

  std::string dir_;
  std::string saved_;
};

}  // namespace

TEST_F(SystemNames, FilesAreMadeOpenedAndRemovedUnderTheirUtf8Names) {
  const std::string file = dir_ + "/" + kUni + ".txt";
  plat::FileHandle h = plat::CreateFileAlways(file.c_str(), false);
  ASSERT_NE(h, 0);
  EXPECT_EQ(plat::WriteFile(h, "made", 4), 4);
  plat::CloseFile(h);
  EXPECT_EQ(OnDisk(dir_), std::set<std::string>{kUniUtf8 + ".txt"});

  EXPECT_TRUE(plat::PathIsFile(file.c_str()));
  h = plat::OpenFileRead(file.c_str(), true);
  ASSERT_NE(h, 0);
  EXPECT_EQ(ReadAll(h), "made");
  plat::CloseFile(h);

  h = plat::OpenFileAlways(file.c_str(), false);
  ASSERT_NE(h, 0);
  EXPECT_EQ(plat::WriteFile(h, "+", 1), 1);
  plat::CloseFile(h);

  std::string temp;
  h = plat::BeginReplace(file.c_str(), &temp, nullptr);
  ASSERT_NE(h, 0);
  EXPECT_EQ(plat::WriteFile(h, "whole", 5), 5);
  ASSERT_TRUE(plat::CommitReplace(h, temp, file.c_str()));
  EXPECT_EQ(OnDisk(dir_), std::set<std::string>{kUniUtf8 + ".txt"});
  EXPECT_EQ(testsupport::ReadFile(dir_ + "/" + kUniUtf8 + ".txt"), "whole");

  // The system's spelling read as Windows-1252 names another file, which does not exist.
  const std::string asBytes = dir_ + "/" + kUniUtf8 + ".txt";
  EXPECT_FALSE(plat::PathIsFile(asBytes.c_str()));
  EXPECT_EQ(plat::OpenFileRead(asBytes.c_str(), false), 0);
  EXPECT_FALSE(plat::RemovePath(asBytes.c_str()));

  EXPECT_TRUE(plat::RemovePath(file.c_str()));
  EXPECT_TRUE(OnDisk(dir_).empty());
}

TEST_F(SystemNames, FoldersListingsAndTheCurrentFolder) {
  const std::string folder = dir_ + "/" + kEte;
  ASSERT_TRUE(plat::MakeFolder(folder.c_str()));
  EXPECT_EQ(OnDisk(dir_), std::set<std::string>{kEteUtf8});
  EXPECT_TRUE(plat::PathIsFolder(folder.c_str()));
  ASSERT_TRUE(plat::MakeFolderTree(folder + "/" + kUni + "/x"));
  EXPECT_EQ(OnDisk(dir_ + "/" + kEteUtf8), std::set<std::string>{kUniUtf8});

  // A name the system holds: in UTF-8 with a character Windows-1252 has, one it lacks (U+4E2D),
  // the euro sign, and bytes that are not UTF-8.
  WriteRaw(dir_ + "/" + kEteUtf8 + "/" + kUniUtf8 + ".txt", "u");
  WriteRaw(dir_ + "/" + kEteUtf8 + "/\xE4\xB8\xAD.txt", "z");
  WriteRaw(dir_ + "/" + kEteUtf8 + "/\xE2\x82\xAC", "e");
  WriteRaw(dir_ + "/" + kEteUtf8 + "/\xFC\xFF.bin", "b");
  std::vector<plat::FolderEntry> entries;
  ASSERT_TRUE(plat::ReadFolder(folder.c_str(), &entries));
  std::set<std::string> files, folders;
  for (const auto& e : entries) (e.isFolder ? folders : files).insert(e.name);
  EXPECT_EQ(folders, (std::set<std::string>{".", "..", kUni}));
  EXPECT_EQ(files, (std::set<std::string>{kUni + ".txt", "?.txt", "\x80", "??.bin"}));
  // The '?' stands for a character or a byte, not for the file: that name opens nothing.
  EXPECT_FALSE(plat::PathIsFile((folder + "/?.txt").c_str()));
  EXPECT_FALSE(plat::PathIsFile((folder + "/??.bin").c_str()));
  EXPECT_TRUE(plat::PathIsFile((folder + "/\x80").c_str()));

  ASSERT_TRUE(plat::SetCurrentFolder(folder.c_str()));
  char buf[4096];
  ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
  const std::string systemCwd = buf;
  EXPECT_EQ(systemCwd.substr(systemCwd.rfind('/') + 1), kEteUtf8);
  const std::string cwd = plat::CurrentFolder();
  EXPECT_EQ(cwd.substr(cwd.rfind('/') + 1), kEte);
  EXPECT_TRUE(plat::PathIsFile((kUni + ".txt").c_str()));
  ASSERT_TRUE(plat::ReadFolder(".", &entries));
  EXPECT_EQ(entries.size(), 7u);
}

TEST_F(SystemNames, AHeldFolderIsEnteredAgainWhateverItsName) {
  // Beside a folder really named "?", which is what the runtime's text calls the held one.
  ASSERT_EQ(mkdir((dir_ + "/?").c_str(), 0700), 0);
  auto systemCwd = [] {
    char buf[4096];
    return std::string(getcwd(buf, sizeof buf) ? buf : "");
  };
  for (const char* name : {"\xE4\xB8\xAD", "\xE9"}) {
    SCOPED_TRACE(name);
    const std::string folder = dir_ + "/" + name;
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(chdir(folder.c_str()), 0);
    const std::string cwd = plat::CurrentFolder();
    EXPECT_EQ(cwd.substr(cwd.rfind('/')), "/?");
    const plat::HeldFolder held;
    ASSERT_EQ(chdir(".."), 0);
    EXPECT_TRUE(held.Enter());
    EXPECT_EQ(systemCwd(), folder);
    // Renamed meanwhile, it is still the one entered.
    ASSERT_EQ(chdir(".."), 0);
    ASSERT_EQ(rename(folder.c_str(), (folder + ".old").c_str()), 0);
    EXPECT_TRUE(held.Enter());
    EXPECT_EQ(systemCwd(), folder + ".old");
    // Removed, it cannot be entered, and the current folder stays.
    ASSERT_EQ(chdir(".."), 0);
    ASSERT_EQ(rmdir((folder + ".old").c_str()), 0);
    EXPECT_FALSE(held.Enter());
    EXPECT_EQ(systemCwd(), dir_);
  }
}

TEST_F(SystemNames, SpecialFoldersComeBackInWindows1252) {
  const std::string home = dir_ + "/" + kEteUtf8;
  ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
  ASSERT_EQ(mkdir((home + "/Documents").c_str(), 0700), 0);
  struct Saved {
    const char* name;
    std::string value;
    bool set;
  } saved[] = {{"TMPDIR", "", false}, {"HOME", "", false}, {"XDG_DATA_HOME", "", false},
               {"XDG_CONFIG_HOME", "", false}};
  for (auto& s : saved) {
    const char* v = std::getenv(s.name);
    s.set = v != nullptr;
    if (v) s.value = v;
  }
  setenv("TMPDIR", home.c_str(), 1);
  setenv("HOME", home.c_str(), 1);
  unsetenv("XDG_DATA_HOME");
  setenv("XDG_CONFIG_HOME", (home + "/none").c_str(), 1);
  const std::string runtimeHome = plat::Utf8ToCp1252(home);
  EXPECT_EQ(plat::TempFolder(), runtimeHome + "/");
  EXPECT_EQ(plat::DocumentsFolder(), runtimeHome + "/Documents");
  EXPECT_EQ(plat::LocalDataFolder(), runtimeHome + "/.local/share");
  // A temp folder whose name the runtime cannot spell would take no log: "/tmp/" serves.
  const struct {
    const char* name;
    bool used;
  } temps[] = {{"\xE9", false}, {"\xE4\xB8\xAD", false}, {"a?", true}};
  for (const auto& t : temps) {
    const std::string folder = dir_ + "/" + t.name;
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    setenv("TMPDIR", folder.c_str(), 1);
    EXPECT_EQ(plat::TempFolder(), t.used ? plat::Utf8ToCp1252(folder) + "/" : "/tmp/") << t.name;
  }
  for (const auto& s : saved) {
    if (s.set) setenv(s.name, s.value.c_str(), 1);
    else unsetenv(s.name);
  }
  EXPECT_NE(runtimeHome.find(kEte), std::string::npos);
}

TEST_F(SystemNames, TheEnvironmentHoldsUtf8) {
  unsetenv("MARNOVI_NAME_VAR");
  EXPECT_EQ(plat::EnvironmentValue("MARNOVI_NAME_VAR"), "");
  plat::SetEnvironmentValue("MARNOVI_NAME_VAR", (kUni + " \x80").c_str());
  EXPECT_STREQ(std::getenv("MARNOVI_NAME_VAR"), (kUniUtf8 + " \xE2\x82\xAC").c_str());
  EXPECT_EQ(plat::EnvironmentValue("MARNOVI_NAME_VAR"), kUni + " \x80");
  EXPECT_NE(plat::EnvironmentEntries().find("\nMARNOVI_NAME_VAR=" + kUni + " \x80\n"), std::string::npos);

  // A value the desktop set: a character Windows-1252 lacks, and a stray byte.
  setenv("MARNOVI_NAME_VAR", "\xE4\xB8\xAD\xFF", 1);
  EXPECT_EQ(plat::EnvironmentValue("MARNOVI_NAME_VAR"), "??");
  // A name with a character of its own crosses too.
  plat::SetEnvironmentValue(("MARNOVI_" + kEte).c_str(), "1");
  EXPECT_STREQ(std::getenv(("MARNOVI_" + kEteUtf8).c_str()), "1");
  EXPECT_EQ(plat::EnvironmentValue(("MARNOVI_" + kEte).c_str()), "1");
  plat::SetEnvironmentValue(("MARNOVI_" + kEte).c_str(), "");
  EXPECT_EQ(std::getenv(("MARNOVI_" + kEteUtf8).c_str()), nullptr);

  plat::SetEnvironmentValue("MARNOVI_NAME_VAR", "");
  EXPECT_EQ(std::getenv("MARNOVI_NAME_VAR"), nullptr);
  plat::SetEnvironmentValue("MARNOVI=NAME", "x");  // no name holds '='
  EXPECT_EQ(std::getenv("MARNOVI"), nullptr);
}

TEST_F(SystemNames, CommandLinesAndSpawnedPrograms) {
  struct Case {
    std::vector<const char*> argv;
    const char* line;
  } cases[] = {
      {{"/opt/game/marnovi"}, "/opt/game/marnovi"},
      {{"/opt/my game/marnovi", "-x"}, "\"/opt/my game/marnovi\" -x"},
      {{"p", "", "a b", "tab\there"}, "p \"\" \"a b\" \"tab\there\""},
      {{"p", "say \"hi\""}, "p \"say \\\"hi\\\"\""},
      {{"p", "dir\\ with\\"}, "p \"dir\\ with\\\\\""},  // trailing backslashes doubled
      {{"p", "a\\\"b c"}, "p \"a\\\\\\\"b c\""},          // backslash before a quote
      {{"p", "plain\\path"}, "p plain\\path"},            // untouched without a quote or blank
      {{"/opt/\xC3\xA9t\xC3\xA9/marnovi", "\xC3\xBCn\xC3\xAF b", "\xE4\xB8\xAD\xFF"},
       "/opt/\xE9t\xE9/marnovi \"\xFCn\xEF b\" ??"},  // arguments in UTF-8 come in Windows-1252
  };
  for (const Case& c : cases)
    EXPECT_EQ(plat::BuildCommandLine(int(c.argv.size()), c.argv.data()), c.line) << c.line;
  EXPECT_EQ(plat::BuildCommandLine(0, nullptr), "");

  // A program gets its arguments in UTF-8 and its output comes back in Windows-1252.
  const std::string out = dir_ + "/" + kUni + ".out";
  std::string printed;
  uint32_t code = 1;
  ASSERT_TRUE(plat::RunProgramCaptured(
      {"/bin/sh", "-c", "printf '%s' \"$1\" > \"$2\"; printf '%s|\\342\\202\\254|\\344\\270\\255' \"$1\"", "sh",
       kEte, out},
      &printed, &code));
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(printed, kEte + "|\x80|?");
  EXPECT_EQ(testsupport::ReadFile(dir_ + "/" + kUniUtf8 + ".out"), kEteUtf8);
  // The program's own name too.
  const std::string tool = dir_ + "/" + kEte + ".sh";
  WriteRaw(dir_ + "/" + kEteUtf8 + ".sh", "#!/bin/sh\nexit 7\n");
  ASSERT_EQ(chmod((dir_ + "/" + kEteUtf8 + ".sh").c_str(), 0700), 0);
  plat::ProgramId id = plat::SpawnProgram({tool});
  ASSERT_NE(id, 0);
  EXPECT_EQ(plat::WaitProgram(id), 7u);
}
