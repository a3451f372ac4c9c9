/*
 * Exercises the file-layer helpers against a fresh temporary folder per test. It covers wildcard
 * matching, ASCII-only case-insensitive comparison, file and folder checks, deletion, one-level
 * folder creation, the refusal of over-long paths, copying from files and registered memory
 * blocks, and the current folder with its saved form. Failures are read through g_errorState.code,
 * where 3 marks a failed file operation. Tests that change the process's current folder hold a
 * CurrentDirKeeper, so later tests still start in the folder they expect.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "files/file_system.h"
#include "tests/files/files_test_util.h"

using filestest::MemBlock;
using filestest::WriteBytes;

namespace {

class FileSystemTest : public filestest::TempDirTest {
 protected:
  // The functions under test take RtString; Path gives the std::string form used for direct system
  // calls.
  RtString P(const std::string& name) const { return RtString(Path(name).c_str()); }
};

// Keeps the current folder across a test that changes it.
class CurrentDirKeeper {
 public:
  // If getcwd fails, nothing is saved and the destructor does nothing.
  CurrentDirKeeper() {
    char buf[4096];
    if (getcwd(buf, sizeof buf)) saved_ = buf;
  }
  ~CurrentDirKeeper() {
    // A destructor cannot throw, so a failed return is reported as a non-fatal test failure.
    if (!saved_.empty() && chdir(saved_.c_str()) != 0) ADD_FAILURE() << "cannot return to " << saved_;
  }

 private:
  std::string saved_;
};

}  // namespace

// The cases show that ASCII letters match without case but bytes above 127 do not fold, that '?'
// needs exactly one byte and does not take '.', and that "*.*" matches names with no dot, the
// empty one included.
TEST(Wildcard, MatchesLikeTheClassicMatcher) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.txt", "a.TXT", true},   {"*.txt", ".txt", true},     {"*.txt", "a.txt1", false},
      {"a?c", "abc", true},       {"a?c", "a.c", false},       {"a?c", "ac", false},
      {"*", "anything", true},    {"*", "", true},             {"*.*", "README", true},
      {"*.*", "", true},          {"*a*b", "xaybab", true},    {"*a*b", "xaybac", false},
      {"", "", true},             {"", "a", false},            {"?", "", false},
      {"ABC", "abc", true},       {"abc", "ABC", true},        {"\xC9", "\xC9", true},
      {"\xC9", "\xE9", false},    {"*.TXT", "notes.txt", true}, {"**a", "bba", true},
      {"a*", "a", true},          {"*x*", "abc", false},       {"a*c*e", "abcde", true},
  };
  // One test covers every pair, so the message names the failing one.
  for (const auto& c : cases)
    EXPECT_EQ(MatchWildcard(c.pattern, c.name), c.match) << "'" << c.pattern << "' on '" << c.name << "'";
}

TEST(Wildcard, CompareNoCaseFoldsAsciiOnly) {
  EXPECT_EQ(CompareNoCase("abc", "ABC"), 0);
  EXPECT_LT(CompareNoCase("a.txt", "B.txt"), 0);
  EXPECT_GT(CompareNoCase("b", "A"), 0);
  EXPECT_LT(CompareNoCase("ab", "abc"), 0);
  EXPECT_NE(CompareNoCase("\xC9", "\xE9"), 0);  // bytes above 127 are not letters here
  // '_' lies between the upper- and lower-case letters: folding to lower case puts it first.
  EXPECT_LT(CompareNoCase("_", "a"), 0);
  // Folding to lower case gives 'A' the value 97, above '_' at 95; folding to upper case would
  // give 65 and put 'A' first.
  EXPECT_LT(CompareNoCase("_", "A"), 0);
}

TEST_F(FileSystemTest, TellsFilesFromFolders) {
  WriteBytes(Path("f"), "x");
  ASSERT_EQ(mkdir(Path("d").c_str(), 0700), 0);
  EXPECT_TRUE(IsFile(P("f")));
  EXPECT_FALSE(IsDirectory(P("f")));
  EXPECT_FALSE(IsFile(P("d")));
  EXPECT_TRUE(IsDirectory(P("d")));
  EXPECT_FALSE(IsFile(P("missing")));
  EXPECT_FALSE(IsDirectory(P("missing")));
  EXPECT_FALSE(IsFile(RtString("")));
  // Asking about missing or empty names only answers false and leaves the error code at 0.
  EXPECT_EQ(g_errorState.code, 0);
}

TEST_F(FileSystemTest, DeletesFilesAndEmptyFoldersOnly) {
  WriteBytes(Path("f"), "x");
  ASSERT_EQ(mkdir(Path("full").c_str(), 0700), 0);
  WriteBytes(Path("full/inner"), "y");
  ASSERT_EQ(mkdir(Path("empty").c_str(), 0700), 0);
  EXPECT_TRUE(DeleteFileOrDirectory(P("f")));
  EXPECT_FALSE(IsFile(P("f")));
  // A folder with contents is refused, and the file inside it stays.
  EXPECT_FALSE(DeleteFileOrDirectory(P("full")));
  EXPECT_TRUE(IsFile(P("full/inner")));
  EXPECT_TRUE(DeleteFileOrDirectory(P("empty")));
  EXPECT_FALSE(IsDirectory(P("empty")));
  EXPECT_FALSE(DeleteFileOrDirectory(P("missing")));
}

TEST_F(FileSystemTest, MakesOneFolderAtATime) {
  // Parents are not created: a/b/c fails while a is missing.
  EXPECT_FALSE(MakeDirectory(P("a/b/c")));
  EXPECT_TRUE(MakeDirectory(P("a")));
  EXPECT_FALSE(MakeDirectory(P("a")));  // exists already
  EXPECT_TRUE(MakeDirectory(P("a/b")));
  EXPECT_TRUE(IsDirectory(P("a/b")));
}

TEST_F(FileSystemTest, LongPathsAreRefused) {
  // 1024 bytes or more never reach the system, even where the system would take them.
  std::string name = Path("");
  while (name.size() < 1100) name += "x";
  EXPECT_FALSE(MakeDirectory(RtString(name.c_str())));
  EXPECT_FALSE(IsDirectory(RtString(name.c_str())));
  EXPECT_FALSE(IsFile(RtString(name.c_str())));
  EXPECT_FALSE(DeleteFileOrDirectory(RtString(name.c_str())));
  WriteBytes(Path("src"), "data");
  CopyFileData(P("src"), RtString(name.c_str()));
  // CopyFileData gives no result here, so the refusal shows only as error 3.
  EXPECT_EQ(g_errorState.code, 3);
}

TEST_F(FileSystemTest, CopiesFilesAndBlocks) {
  std::string big;
  // 10000 bytes cycle through a..z, so any lost or reordered chunk changes the copy.
  for (int i = 0; i < 10000; ++i) big += char('a' + i % 26);
  WriteBytes(Path("big"), big);
  CopyFileData(P("big"), P("copy"));
  EXPECT_EQ(g_errorState.code, 0);
  EXPECT_EQ(testsupport::ReadFile(Path("copy")), big);

  WriteBytes(Path("empty"), "");
  CopyFileData(P("empty"), P("empty2"));
  EXPECT_EQ(g_errorState.code, 0);
  EXPECT_TRUE(IsFile(P("empty2")));
  EXPECT_EQ(testsupport::ReadFile(Path("empty2")), "");

  WriteBytes(Path("small"), "new");
  CopyFileData(P("small"), P("copy"));  // replaces the existing target
  EXPECT_EQ(testsupport::ReadFile(Path("copy")), "new");

  MemBlock block("from memory");
  CopyFileData(RtString(block.name()), P("mem"));
  EXPECT_EQ(g_errorState.code, 0);
  EXPECT_EQ(testsupport::ReadFile(Path("mem")), "from memory");
}

TEST_F(FileSystemTest, CopyFailuresSetError3) {
  WriteBytes(Path("src"), "keep me");
  CopyFileData(P("src"), P("src"));  // the source is held: it cannot be replaced by itself
  EXPECT_EQ(g_errorState.code, 3);
  EXPECT_EQ(testsupport::ReadFile(Path("src")), "keep me");

  // The code is reset before each case, so each check sees only what that call set.
  g_errorState.code = 0;
  CopyFileData(P("missing"), P("t"));
  EXPECT_EQ(g_errorState.code, 3);
  EXPECT_FALSE(IsFile(P("t")));

  g_errorState.code = 0;
  CopyFileData(RtString(""), P("t"));
  EXPECT_EQ(g_errorState.code, 3);

  MemBlock block("abc");
  g_errorState.code = 0;
  // A memory block is refused as a target, and its bytes stay unchanged.
  CopyFileData(P("src"), RtString(block.name()));
  EXPECT_EQ(g_errorState.code, 3);
  EXPECT_EQ(block.bytes(), "abc");

  g_errorState.code = 0;
  CopyFileData(P("src"), P("no/such/folder/t"));
  EXPECT_EQ(g_errorState.code, 3);

  // Error 3 from the previous case is still set here, which shows that a successful copy clears
  // it.
  CopyFileData(P("src"), P("ok"));  // a good copy clears the error
  EXPECT_EQ(g_errorState.code, 0);
}

TEST_F(FileSystemTest, CurrentDirectoryRoundTrip) {
  CurrentDirKeeper keep;
  ASSERT_EQ(mkdir(Path("X").c_str(), 0700), 0);
  // The code is preset to 5 to show that a successful SetCurrentDir clears it.
  g_errorState.code = 5;
  EXPECT_EQ(SetCurrentDir(P("X")), 1);
  EXPECT_EQ(g_errorState.code, 0);
  char real[4096];
  // GetCurrentDir is compared with the resolved real path plus a trailing slash.
  ASSERT_NE(realpath(Path("X").c_str(), real), nullptr);
  EXPECT_EQ(GetCurrentDir().str(), std::string(real) + "/");

  EXPECT_EQ(SetCurrentDir(P("missing")), 0);
  EXPECT_EQ(g_errorState.code, 3);
  EXPECT_EQ(GetCurrentDir().str(), std::string(real) + "/");  // unchanged

  EXPECT_EQ(SetCurrentDir(RtString("/")), 1);
  // The root comes back as a single slash.
  EXPECT_EQ(GetCurrentDir().str(), "/");
}

TEST_F(FileSystemTest, ASavedCurrentDirectoryComesBackWhateverItsName) {
  CurrentDirKeeper keep;
  // The runtime's text names it "?", which is the folder beside it.
  const std::string far = Path("\xE4\xB8\xAD");
  // If a restore went by the runtime's text of the name, it would land in this "?" folder and fail
  // the check below.
  ASSERT_EQ(mkdir(Path("?").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(far.c_str(), 0700), 0);
  auto systemCwd = [] {
    char buf[4096];
    return std::string(getcwd(buf, sizeof buf) ? buf : "");
  };
  ASSERT_EQ(chdir(far.c_str()), 0);
  {
    SavedCurrentDir saved;
    ASSERT_EQ(SetCurrentDir(RtString("..")), 1);
    g_errorState.code = 5;
    EXPECT_EQ(saved.Restore(), 1);
    EXPECT_EQ(g_errorState.code, 0);
    EXPECT_EQ(systemCwd(), far);
    // The test leaves the folder itself, so the check after the block shows the destructor does
    // not change folders again.
    ASSERT_EQ(chdir(".."), 0);
  }
  EXPECT_EQ(systemCwd(), dir_);  // restored once only
  ASSERT_EQ(chdir(far.c_str()), 0);
  {
    SavedCurrentDir saved;  // left without Restore
    ASSERT_EQ(chdir(".."), 0);
  }
  // Without Restore, leaving scope changes nothing.
  EXPECT_EQ(systemCwd(), far);
  {
    SavedCurrentDir saved;
    ASSERT_EQ(chdir(".."), 0);
    ASSERT_EQ(rmdir(far.c_str()), 0);
    EXPECT_EQ(saved.Restore(), 0);  // gone: error 3, and the current folder stays
    EXPECT_EQ(g_errorState.code, 3);
    EXPECT_EQ(systemCwd(), dir_);
  }
}

TEST(FileSystemPaths, BackslashesBecomeSlashesInPlace) {
  RtString s("a\\b\\c");
  const char* buffer = s.data;
  BackslashesToSlashes(s);
  EXPECT_EQ(s.str(), "a/b/c");
  // The pointer is unchanged, so the conversion happened in place in the same buffer.
  EXPECT_EQ(s.data, buffer);
  // The length of 5 keeps the zero byte inside the string.
  RtString withZero = RtString::FromBytes("x\\\0\\y", 5);
  BackslashesToSlashes(withZero);  // over the whole length
  EXPECT_EQ(withZero.str(), std::string("x/\0/y", 5));
}
