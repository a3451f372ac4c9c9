/*
 * Checks the error log at ErrorLog.txt in the test's temp directory: the first append creates it
 * with mode 0600, text goes in exactly as given with "NULL" for a null pointer, text is dropped
 * while another stream holds the file, a symbolic link in its place is not written through, and an
 * over-long TMPDIR leaves no path at all.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "files/error_log.h"
#include "files/file_stream.h"
#include "tests/files/files_test_util.h"

namespace {
class ErrorLogTest : public filestest::TempDirTest {
 protected:
  std::string Log() const { return Path("ErrorLog.txt"); }
};
}  // namespace

TEST_F(ErrorLogTest, AppendsWithoutLineEnds) {
  EXPECT_EQ(ErrorLogPath(), Log());
  AppendErrorLog("");  // creates the missing log, writes nothing
  struct stat st;
  ASSERT_EQ(stat(Log().c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  AppendErrorLog("A");
  AppendErrorLog("bc\n");
  AppendErrorLog(nullptr);
  EXPECT_EQ(testsupport::ReadFile(Log()), "Abc\nNULL");
}

TEST_F(ErrorLogTest, HeldLogDropsTheText) {
  AppendErrorLog("first\n");
  FileStream holder;
  ASSERT_TRUE(holder.Open(Log().c_str()));
  AppendErrorLog("lost\n");  // five attempts, all refused
  holder.Close();
  AppendErrorLog("third\n");
  EXPECT_EQ(testsupport::ReadFile(Log()), "first\nthird\n");
}

TEST_F(ErrorLogTest, NeverFollowsALink) {
  filestest::WriteBytes(Path("victim"), "keep");
  ASSERT_EQ(symlink(Path("victim").c_str(), Log().c_str()), 0);
  AppendErrorLog("text\n");
  EXPECT_EQ(testsupport::ReadFile(Path("victim")), "keep");
}

TEST_F(ErrorLogTest, TempFolderTooLongForThePath) {
  std::string deep = dir_;
  // Each step adds 201 characters, so a 30-character dir_ stops after five steps at 1035, long
  // enough that the test expects no log path.
  while (deep.size() < 1030) {
    deep += "/" + std::string(200, 'd');
    ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
  }
  setenv("TMPDIR", deep.c_str(), 1);
  EXPECT_EQ(ErrorLogPath(), "");
  AppendErrorLog("nowhere\n");  // fails cleanly
}
