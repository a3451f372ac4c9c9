/*
 * Tests the directory and file functions with names held by the runtime in Windows-1252 against a
 * disk whose names are UTF-8. ListDirectory fills an RtArray with the folders and then the
 * matching files, each group sorted without regard to case, and returns files + folders * 65536.
 * The file requester is tested through a script named zenity, put first on PATH, that records its
 * arguments and replies as environment variables tell it. Hooks meanwhile record the window being
 * hidden and restored.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/rt_array.h"
#include "files/directory_listing.h"
#include "files/file_channels.h"
#include "files/file_system.h"
#include "files/hooks.h"
#include "tests/files/files_test_util.h"

using filestest::WriteBytes;

namespace {

// Copies the listed names into std::strings, in order.
std::vector<std::string> Names(const RtArray<RtString>& a) {
  std::vector<std::string> v;
  for (int32_t i = 0; i < a.dim1; ++i) v.push_back(a.data[i].str());
  return v;
}

class ListingTest : public filestest::TempDirTest {
 protected:
  // Each test runs inside a fresh "list" folder as the current directory, and TearDown returns to
  // the saved one so later tests start where they expect.
  void SetUp() override {
    TempDirTest::SetUp();
    char buf[4096];
    ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
    saved_ = buf;
    ASSERT_EQ(mkdir(Path("list").c_str(), 0700), 0);
    ASSERT_EQ(chdir(Path("list").c_str()), 0);
  }
  void TearDown() override {
    EXPECT_EQ(chdir(saved_.c_str()), 0);
    TempDirTest::TearDown();
  }
  std::string saved_;
};

}  // namespace

TEST_F(ListingTest, FoldersFirstThenMatchingFilesEachSortedWithoutCase) {
  WriteBytes("b.txt", "1");
  WriteBytes("A.TXT", "2");
  WriteBytes("c.png", "3");
  ASSERT_EQ(mkdir("sub", 0700), 0);
  RtArray<RtString> out;
  // 2 + 3 * 65536 means two matching files and three folders, ".", ".." and "sub"; the pattern
  // leaves out c.png but no folder.
  EXPECT_EQ(ListDirectory("*.txt", out), 2 + 3 * 65536);
  EXPECT_EQ(Names(out), (std::vector<std::string>{".", "..", "sub", "A.TXT", "b.txt"}));
  EXPECT_EQ(out.ndims, 1);

  // Folders come whatever the pattern; "*.*" takes names without a dot too; "" takes no file.
  WriteBytes("README", "4");
  ASSERT_EQ(mkdir("Zeta.dir", 0700), 0);
  ASSERT_EQ(symlink("sub", "alink"), 0);          // a link to a folder lists as a folder
  ASSERT_EQ(symlink("nowhere", "broken"), 0);     // a broken link as a file
  // Five folders now, ".", "..", "alink", "sub" and "Zeta.dir", and only c.png matches.
  EXPECT_EQ(ListDirectory("*.png", out), 1 + 5 * 65536);
  EXPECT_EQ(Names(out), (std::vector<std::string>{".", "..", "alink", "sub", "Zeta.dir", "c.png"}));
  // "*.*" takes all five files, README and the broken link included.
  EXPECT_EQ(ListDirectory("*.*", out), 5 + 5 * 65536);
  EXPECT_EQ(Names(out), (std::vector<std::string>{".", "..", "alink", "sub", "Zeta.dir", "A.TXT", "b.txt",
                                                  "broken", "c.png", "README"}));
  EXPECT_EQ(ListDirectory("", out), 5 * 65536);
  EXPECT_EQ(g_errorState.code, 0);
}

TEST_F(ListingTest, AFolderThatCannotBeReadListsNothing) {
  // Removing the current folder leaves nothing that can be read, so ListDirectory returns 0 and
  // empties the array, even one allocated with 3 elements.
  ASSERT_EQ(mkdir("gone", 0700), 0);
  ASSERT_EQ(chdir("gone"), 0);
  ASSERT_EQ(rmdir(Path("list/gone").c_str()), 0);
  RtArray<RtString> out;
  out.Allocate(3, 0, 0, 0);
  EXPECT_EQ(ListDirectory("*.*", out), 0);
  EXPECT_EQ(out.dim1, 0);
}

TEST_F(ListingTest, NamesAreUtf8OnDiskAndWindows1252InTheRuntime) {
  // "\xFCn\xEF.txt" made through a file channel from the name as the runtime holds it.
  ASSERT_TRUE(OpenFileChannel(0, "\xFCn\xEF.txt", 0));
  WriteChannelLine(0, "typed");
  CloseFileChannel(0);
  struct stat st;
  EXPECT_EQ(stat("\xC3\xBCn\xC3\xAF.txt", &st), 0);
  EXPECT_NE(stat("\xFCn\xEF.txt", &st), 0);

  // Names the desktop made: a folder, a character Windows-1252 lacks (U+4E2D), and bytes that
  // are not UTF-8 at all.
  ASSERT_EQ(mkdir("\xC3\xA9t\xC3\xA9", 0700), 0);
  WriteBytes("\xE4\xB8\xAD.txt", "far");
  WriteBytes("\xFF\xFE.txt", "raw");
  RtArray<RtString> out;
  // Three files and three folders: the UTF-8 folder lists in Windows-1252, the character outside
  // Windows-1252 lists as one '?', and each of the two non-UTF-8 bytes as its own '?'; '?' sorts
  // before the high bytes.
  EXPECT_EQ(ListDirectory("*.txt", out), 3 + 3 * 65536);
  EXPECT_EQ(Names(out), (std::vector<std::string>{".", "..", "\xE9t\xE9", "?.txt", "??.txt",
                                                  "\xFCn\xEF.txt"}));
  // The pattern compares against the converted names, and the match lands at index 3, after the
  // three folders.
  EXPECT_EQ(ListDirectory("\xFC*", out), 1 + 3 * 65536);  // patterns match the runtime's bytes
  EXPECT_EQ(out.data[3].str(), "\xFCn\xEF.txt");

  // The listed name opens the file; the '?' name is listed but opens nothing.
  ASSERT_TRUE(OpenFileChannel(1, "\xFCn\xEF.txt", 1));
  RtString line;
  ReadChannelLine(1, line);
  CloseFileChannel(1);
  EXPECT_EQ(line.str(), "typed");
  EXPECT_TRUE(IsFile("\xFCn\xEF.txt"));
  // 7 bytes, because the channel wrote "typed" with a CR LF ending, as the copy below shows.
  EXPECT_EQ(GetFileLength("\xFCn\xEF.txt"), 7);
  EXPECT_NE(GetFileTimeText("\xFCn\xEF.txt").str(), "");
  // A '?' name maps back to no file, so it neither tests as a file nor opens, and the failed open
  // sets error 3.
  EXPECT_FALSE(IsFile("?.txt"));
  EXPECT_FALSE(OpenFileChannel(1, "?.txt", 1));
  EXPECT_EQ(g_errorState.code, 3);
  EXPECT_FALSE(IsFile("??.txt"));

  // Folders, the current folder, copies and removal.
  ASSERT_EQ(SetCurrentDir("\xE9t\xE9"), 1);
  const std::string cwd = GetCurrentDir().str();
  EXPECT_EQ(cwd.substr(cwd.size() - 5), "/\xE9t\xE9/");
  // CopyFileData converts both names, so the copy lands on disk under a UTF-8 name and holds the
  // source's bytes.
  CopyFileData("../\xFCn\xEF.txt", "c\xF6py.txt");
  EXPECT_EQ(g_errorState.code, 0);
  EXPECT_EQ(testsupport::ReadFile("c\xC3\xB6py.txt"), "typed\r\n");
  EXPECT_TRUE(MakeDirectory("\xF1"));
  EXPECT_TRUE(IsDirectory("\xF1"));
  EXPECT_EQ(stat("\xC3\xB1", &st), 0);
  EXPECT_TRUE(DeleteFileOrDirectory("\xF1"));
  EXPECT_TRUE(DeleteFileOrDirectory("c\xF6py.txt"));
  // After the removals only "." and ".." remain: two folders and no files.
  EXPECT_EQ(ListDirectory("*.*", out), 2 * 65536);
  ASSERT_EQ(SetCurrentDir(".."), 1);
  EXPECT_TRUE(DeleteFileOrDirectory("\xFCn\xEF.txt"));
  EXPECT_NE(stat("\xC3\xBCn\xC3\xAF.txt", &st), 0);
}

TEST_F(ListingTest, AListedNameOpensTheFileItWasListedForOrNothing) {
  // Beside "\xC3\xA9.txt" in UTF-8, two names in Latin-1: "\xE9.txt", whose byte is the same
  // character in Windows-1252, and "\x80.txt", whose byte is the euro sign there.
  WriteBytes("\xC3\xA9.txt", "utf8");
  WriteBytes("\xE9.txt", "latin1");
  WriteBytes("\x80.txt", "stray");
  RtArray<RtString> out;
  // Three files and two folders; starting the loop at 2 skips "." and "..".
  ASSERT_EQ(ListDirectory("*.txt", out), 3 + 2 * 65536);
  std::vector<std::string> opened;
  for (int32_t i = 2; i < out.dim1; ++i) {
    const RtString name = out.data[i];
    SCOPED_TRACE(name.str());
    RtString line;
    const bool reached = OpenFileChannel(1, name, 1);
    if (reached) {
      ReadChannelLine(1, line);
      CloseFileChannel(1);
      opened.push_back(line.str());
    }
    // IsFile and CopyFileData must agree with whether the open worked, so a name that opens
    // nothing also copies nothing and leaves error 3.
    EXPECT_EQ(IsFile(name), reached);
    // A copy holds what the listed name opens, or is not made.
    const std::string copy = "copy" + std::to_string(i) + ".bin";
    CopyFileData(name, copy.c_str());
    EXPECT_EQ(g_errorState.code, reached ? 0 : 3);
    EXPECT_EQ(IsFile(copy.c_str()), reached);
    if (reached) {
      EXPECT_EQ(testsupport::ReadFile(copy), line.str());
      EXPECT_TRUE(DeleteFileOrDirectory(copy.c_str()));
    }
  }
  // The UTF-8 file is reached once, under its own name; the others are reached by none.
  EXPECT_EQ(opened, std::vector<std::string>{"utf8"});
  const std::vector<std::string> names = Names(out);
  // Only the UTF-8 file lists as "\xE9.txt"; the Latin-1 file with that byte does not share its
  // listed name.
  EXPECT_EQ(std::count(names.begin(), names.end(), "\xE9.txt"), 1);

  // Removing every listed name removes the UTF-8 file and no other.
  for (int32_t i = 2; i < out.dim1; ++i) DeleteFileOrDirectory(out.data[i]);
  struct stat st;
  EXPECT_NE(stat("\xC3\xA9.txt", &st), 0);
  EXPECT_EQ(testsupport::ReadFile("\xE9.txt"), "latin1");
  EXPECT_EQ(testsupport::ReadFile("\x80.txt"), "stray");
}

namespace {

// Window hide and restore calls, in order.
std::vector<std::string> g_windowCalls;

class RequesterTest : public filestest::TempDirTest {
 protected:
  // The temporary bin folder goes first on PATH so the script is run as zenity; ZENITY_ARGS names
  // the file it writes, ZENITY_REPLY is what it prints and ZENITY_EXIT its exit status, both
  // cleared so each test sets its own.
  void SetUp() override {
    TempDirTest::SetUp();
    const char* path = std::getenv("PATH");
    oldPath_ = path ? path : "";
    ASSERT_EQ(mkdir(Path("bin").c_str(), 0700), 0);
    // A stand-in for the desktop's dialog helper: records its arguments and answers what the
    // test asks for.
    WriteBytes(Path("bin/zenity"),
               "#!/bin/sh\n"
               "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$ZENITY_ARGS\"\n"
               "[ -n \"$ZENITY_REPLY\" ] && printf '%s\\n' \"$ZENITY_REPLY\"\n"
               "cd /\n"
               "exit ${ZENITY_EXIT:-0}\n");
    ASSERT_EQ(chmod(Path("bin/zenity").c_str(), 0700), 0);
    setenv("PATH", (Path("bin") + ":" + oldPath_).c_str(), 1);
    setenv("ZENITY_ARGS", Path("args").c_str(), 1);
    unsetenv("ZENITY_REPLY");
    unsetenv("ZENITY_EXIT");
    g_windowCalls.clear();
    g_filesHooks.hideWindow = [] { g_windowCalls.push_back("hide"); };
    g_filesHooks.restoreWindow = [] { g_windowCalls.push_back("restore"); };
  }
  // PATH and the hooks are put back so later tests see neither the script nor the recorders.
  void TearDown() override {
    g_filesHooks.hideWindow = nullptr;
    g_filesHooks.restoreWindow = nullptr;
    setenv("PATH", oldPath_.c_str(), 1);
    unsetenv("ZENITY_ARGS");
    unsetenv("ZENITY_REPLY");
    unsetenv("ZENITY_EXIT");
    TempDirTest::TearDown();
  }
  // One argument per line of the file the script wrote; the script ends every argument with a
  // newline.
  std::vector<std::string> Args() {
    std::vector<std::string> v;
    std::string all = testsupport::ReadFile(Path("args"));
    size_t from = 0, nl;
    while ((nl = all.find('\n', from)) != std::string::npos) {
      v.push_back(all.substr(from, nl - from));
      from = nl + 1;
    }
    return v;
  }
  std::string oldPath_;
};

}  // namespace

TEST_F(RequesterTest, OpenDialogGetsTranslatedFiltersAndItsPathComesBack) {
  setenv("ZENITY_REPLY", "/data/My Files/a.txt", 1);
  const std::string before = GetCurrentDir().str();
  // Each "description|patterns" pair becomes one --file-filter argument, semicolons turning into
  // spaces and the text converted to UTF-8; the dialog starts in the current folder, with the
  // window hidden before and restored after.
  RtString chosen = FileRequester(true, "Images|*.png;*.bmp|All files|*.*|Text \xE4|*.txt");
  EXPECT_EQ(chosen.str(), "/data/My Files/a.txt");
  EXPECT_EQ(Args(), (std::vector<std::string>{"--file-selection", "--filename=" + before,
                                              "--file-filter=Images | *.png *.bmp", "--file-filter=All files | *.*",
                                              "--file-filter=Text \xC3\xA4 | *.txt"}));
  // The requester leaves the runtime's current folder as it was.
  EXPECT_EQ(GetCurrentDir().str(), before);
  EXPECT_EQ(g_windowCalls, (std::vector<std::string>{"hide", "restore"}));
}

TEST_F(RequesterTest, SaveDialogAndOddFilters) {
  setenv("ZENITY_REPLY", "/tmp/out.bin", 1);
  EXPECT_EQ(FileRequester(false, "Text|*.txt").str(), "/tmp/out.bin");
  std::vector<std::string> args = Args();
  ASSERT_GE(args.size(), 3u);
  // A save dialog puts --save right after --file-selection.
  EXPECT_EQ(args[1], "--save");
  EXPECT_EQ(args.back(), "--file-filter=Text | *.txt");

  // An empty part ends the list, as in the system's filter strings; a lone description is dropped.
  EXPECT_EQ(FileRequesterArguments(true, "A|*.a||B|*.b", "/x").size(), 4u);
  EXPECT_EQ(FileRequesterArguments(true, "A|*.a|B", "/x").back(), "--file-filter=A | *.a");
  // With no filter three entries remain, the last naming the starting folder given.
  EXPECT_EQ(FileRequesterArguments(true, "", "/").size(), 3u);
  EXPECT_EQ(FileRequesterArguments(true, "", "/")[2], "--filename=/");
  // Spaces around each pattern, and the empty pattern after a final ';', are dropped.
  EXPECT_EQ(FileRequesterArguments(true, "Some|*.a ; *.b;", "/x").back(), "--file-filter=Some | *.a *.b");
}

TEST_F(RequesterTest, TheHelperGetsUtf8AndThePickedNameComesBackInWindows1252) {
  ASSERT_EQ(mkdir(Path("\xC3\xA9t\xC3\xA9").c_str(), 0700), 0);
  const std::string before = GetCurrentDir().str();
  ASSERT_EQ(SetCurrentDir(RtString((dir_ + "/\xE9t\xE9").c_str())), 1);
  char buf[4096];
  ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
  const std::string systemCwd = buf;
  ASSERT_EQ(systemCwd.substr(systemCwd.size() - 6), "/\xC3\xA9t\xC3\xA9");
  setenv("ZENITY_REPLY", "/data/\xC3\xBCn\xC3\xAF \xE4\xB8\xAD.txt", 1);
  // The filter goes out in UTF-8 and the picked name comes back in Windows-1252, the character it
  // lacks turning into '?'; for a save, --filename carries the system's UTF-8 path with a trailing
  // '/'.
  EXPECT_EQ(FileRequester(false, "Bilder \x80|*.b\xE4").str(), "/data/\xFCn\xEF ?.txt");
  EXPECT_EQ(Args(), (std::vector<std::string>{"--file-selection", "--save", "--filename=" + systemCwd + "/",
                                              "--file-filter=Bilder \xE2\x82\xAC | *.b\xC3\xA4"}));
  const std::string after = GetCurrentDir().str();
  EXPECT_EQ(after.substr(after.size() - 5), "/\xE9t\xE9/");
  ASSERT_EQ(SetCurrentDir(RtString(before.c_str())), 1);
}

TEST_F(RequesterTest, TheFolderComesBackWhenTheRuntimesTextCannotSpellIt) {
  char buf[4096];
  ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
  const std::string before = buf;
  // Its name reads as "?", the name of the folder beside it.
  ASSERT_EQ(mkdir(Path("?").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(Path("\xE4\xB8\xAD").c_str(), 0700), 0);
  ASSERT_EQ(chdir(Path("\xE4\xB8\xAD").c_str()), 0);
  EXPECT_EQ(GetCurrentDir().str(), dir_ + "/?/");
  setenv("ZENITY_REPLY", "/data/a.txt", 1);
  EXPECT_EQ(FileRequester(true, "Text|*.txt").str(), "/data/a.txt");
  // The process ends up back in the UTF-8 folder itself, not in the "?" folder its runtime name
  // would lead to.
  EXPECT_EQ(std::string(getcwd(buf, sizeof buf) ? buf : ""), Path("\xE4\xB8\xAD"));
  ASSERT_EQ(chdir(before.c_str()), 0);
}

TEST_F(RequesterTest, CancelMissingHelperAndLongFiltersGiveNoFile) {
  setenv("ZENITY_REPLY", "/ignored", 1);
  setenv("ZENITY_EXIT", "1", 1);  // cancelled
  // A nonzero exit counts as a cancel and gives "NO_FILE", with the window still hidden and
  // restored each time.
  EXPECT_EQ(FileRequester(true, "Text|*.txt").str(), "NO_FILE");
  EXPECT_EQ(FileRequester(false, "Text|*.txt").str(), "NO_FILE");
  EXPECT_EQ(g_windowCalls, (std::vector<std::string>{"hide", "restore", "hide", "restore"}));

  unsetenv("ZENITY_EXIT");
  unsetenv("ZENITY_REPLY");  // success without a name
  // Success with nothing printed also gives "NO_FILE", as does a reply too long for the name
  // buffer.
  EXPECT_EQ(FileRequester(true, "").str(), "NO_FILE");

  setenv("ZENITY_REPLY", std::string(1100, 'p').c_str(), 1);  // does not fit the name buffer
  EXPECT_EQ(FileRequester(true, "").str(), "NO_FILE");

  // A filter text grown past 1022 characters is refused before the helper runs, so the window is
  // never hidden.
  std::string longFilter = "Long|";
  while (longFilter.size() <= 1022) longFilter += "*.x;";
  g_windowCalls.clear();
  EXPECT_EQ(FileRequester(true, RtString(longFilter.c_str())).str(), "NO_FILE");
  EXPECT_TRUE(g_windowCalls.empty());

  // With no helper on PATH the result is "NO_FILE", after the window was hidden and restored.
  setenv("PATH", Path("nothing-here").c_str(), 1);
  EXPECT_EQ(FileRequester(true, "Text|*.txt").str(), "NO_FILE");
  EXPECT_EQ(g_windowCalls, (std::vector<std::string>{"hide", "restore"}));
}
