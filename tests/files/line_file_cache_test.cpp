#include <cmath>
#include <limits>
#include <string>

#include "files/line_file_cache.h"
#include "files/pack_resolver.h"
#include "files/pack_writer.h"
#include "tests/files/files_test_util.h"

using filestest::WriteBytes;

namespace {

class LineCacheTest : public filestest::TempDirTest {
 protected:
  void TearDown() override {
    GetLineFileCache().Open(nullptr);
    DestroyPackResolvers();
    TempDirTest::TearDown();
  }
  RtString P(const std::string& name) const { return RtString(Path(name).c_str()); }
  std::string Read(const std::string& name, double index) {
    RtString out;
    ReadFileLineText(P(name), index, out);
    return out.str();
  }
};

}  // namespace

TEST_F(LineCacheTest, ReadsNumberedLines) {
  WriteBytes(Path("abc.txt"), "a\nb\r\nc\n");
  EXPECT_EQ(Read("abc.txt", 1), "b");
  EXPECT_EQ(g_errorState.code, 0);
  EXPECT_EQ(Read("abc.txt", 0), "a");
  EXPECT_EQ(Read("abc.txt", 3), "NO_DATA");
  EXPECT_EQ(Read("abc.txt", 200), "NO_DATA");
  EXPECT_EQ(g_errorState.code, 0);
  EXPECT_EQ(GetLineFileCache().highest, 2);

  // Out of range: 256, negative, NaN and huge indices give error 7 and leave the cache alone.
  for (double bad : {256.0, -1.0, -2.5, std::nan(""), 1e300, 4294967296.0 + 1,
                     std::numeric_limits<double>::infinity()}) {
    g_errorState.code = 0;
    EXPECT_EQ(Read("other.txt", bad), "NO_DATA") << bad;
    EXPECT_EQ(g_errorState.code, 7) << bad;
  }
  EXPECT_EQ(std::string(GetLineFileCache().name), Path("abc.txt"));
  EXPECT_EQ(Read("abc.txt", -0.5), "a");  // truncated toward zero
  EXPECT_EQ(Read("abc.txt", 2.9), "c");
  EXPECT_EQ(g_errorState.code, 0);

  WriteBytes(Path("tail.txt"), "v\t\r\nspaces   \n42abc\n");
  EXPECT_EQ(Read("tail.txt", 0), "v");
  EXPECT_EQ(Read("tail.txt", 1), "spaces   ");
  int32_t i = -1;
  double d = -1;
  ReadFileLineInteger(P("tail.txt"), 2, i);
  EXPECT_EQ(i, 42);
  ReadFileLineInteger(P("tail.txt"), 3, i);
  EXPECT_EQ(i, 0);
  ReadFileLineNumber(P("tail.txt"), 5, d);
  EXPECT_EQ(d, 0);
}

TEST_F(LineCacheTest, MissingFileAnswersNoFileOnce) {
  RtString out;
  EXPECT_EQ(ReadFileLine(P("missing.txt"), 0, out), 3);
  EXPECT_EQ(out.str(), "NO_FILE");
  EXPECT_EQ(g_errorState.code, 3);
  EXPECT_EQ(ReadFileLine(P("missing.txt"), 0, out), 0);
  EXPECT_EQ(out.str(), "NO_DATA");
  EXPECT_EQ(g_errorState.code, 0);
  RtString none;
  EXPECT_EQ(ReadFileLine(P("missing.txt"), 256, none), 7);
  EXPECT_EQ(none.str(), "NO_DATA");
}

TEST_F(LineCacheTest, WritesGoBackWhenAnotherFileIsNamed) {
  WriteFileLineText(P("new.txt"), 2, "x");
  EXPECT_EQ(g_errorState.code, 3);  // the file did not exist yet
  EXPECT_EQ(Read("new.txt", 2), "x");
  EXPECT_FALSE(testsupport::ReadFile(Path("new.txt")).size());
  EXPECT_EQ(Read("abc.txt", 0), "NO_FILE");  // naming another file writes the first back
  EXPECT_EQ(testsupport::ReadFile(Path("new.txt")), "\r\n\r\nx\r\n");

  WriteFileLineNumber(P("num.txt"), 0, 2.5);
  WriteFileLineNumber(P("num.txt"), 1, 3.0);
  WriteFileLineText(P("num.txt"), 1000, "ignored");
  EXPECT_EQ(g_errorState.code, 7);
  GetLineFileCache().Open(nullptr);
  EXPECT_EQ(testsupport::ReadFile(Path("num.txt")), "2.5\r\n3\r\n");

  // Texts longer than a line slot are cut at 1023 bytes.
  WriteFileLineText(P("long.txt"), 0, RtString(std::string(1500, 'q').c_str()));
  EXPECT_EQ(Read("long.txt", 0), std::string(1023, 'q'));
}

TEST_F(LineCacheTest, NamesAreCaseSensitive) {
  WriteBytes(Path("data.txt"), "lower\n");
  WriteFileLineText(P("data.txt"), 0, "changed");
  // Another spelling is another cache name: the first is written back, the second loaded.
  EXPECT_EQ(Read("Data.txt", 0), "NO_FILE");
  EXPECT_EQ(testsupport::ReadFile(Path("data.txt")), "changed\r\n");
  EXPECT_EQ(Read("data.txt", 0), "changed");
}

TEST_F(LineCacheTest, LongFilesKeepTheLinesNotLoaded) {
  std::string text;
  for (int i = 0; i < 300; ++i) text += "line " + std::to_string(i) + "\n";
  WriteBytes(Path("big.txt"), text);
  EXPECT_EQ(Read("big.txt", 255), "line 255");
  EXPECT_EQ(GetLineFileCache().highest, 255);
  WriteFileLineText(P("big.txt"), 5, "five");
  GetLineFileCache().Open(nullptr);
  std::string expected;
  for (int i = 0; i < 256; ++i) expected += (i == 5 ? std::string("five") : "line " + std::to_string(i)) + "\r\n";
  for (int i = 256; i < 300; ++i) expected += "line " + std::to_string(i) + "\n";
  EXPECT_EQ(testsupport::ReadFile(Path("big.txt")), expected);

  // Lines beyond a slot are cut; the line numbers still follow the file's lines.
  WriteBytes(Path("wide.txt"), std::string(2000, 'w') + "\nnext\n");
  EXPECT_EQ(Read("wide.txt", 0), std::string(1023, 'w'));
  EXPECT_EQ(Read("wide.txt", 1), "next");
}

// Every byte of a line the program did not change goes back as it was: the rest of a line too
// long for its slot and the bytes after a zero byte inside a line. Line ends become CR LF.
TEST_F(LineCacheTest, WriteBackKeepsEveryByteOfUnchangedLines) {
  const std::string longLine = std::string(1500, 'w') + "END";
  const std::string withZero("ab\0cd", 5);
  const std::string full(1023, 'x');
  WriteBytes(Path("keep.txt"), longLine + "\r\n" + withZero + "\n" + "old\n" + full + "\r\nlast\r");
  EXPECT_EQ(Read("keep.txt", 0), std::string(1023, 'w'));
  EXPECT_EQ(Read("keep.txt", 1), "ab");
  EXPECT_EQ(Read("keep.txt", 4), "last");
  WriteFileLineText(P("keep.txt"), 2, "new");
  GetLineFileCache().Open(nullptr);
  const std::string expected = longLine + "\r\n" + withZero + "\r\nnew\r\n" + full + "\r\nlast\r\n";
  EXPECT_EQ(testsupport::ReadFile(Path("keep.txt")), expected);

  // A line the program wrote goes back as its slot holds it.
  WriteFileLineText(P("keep.txt"), 0, "short");
  WriteFileLineText(P("keep.txt"), 1, "ab");
  GetLineFileCache().Open(nullptr);
  EXPECT_EQ(testsupport::ReadFile(Path("keep.txt")), "short\r\nab\r\nnew\r\n" + full + "\r\nlast\r\n");
}

// Only the first 256 lines are read; the rest of the file is copied at write-back, so bytes
// added behind them after the load are kept too.
TEST_F(LineCacheTest, TheRestOfTheFileIsCopiedAtWriteBack) {
  std::string text;
  for (int i = 0; i < 300; ++i) text += "line " + std::to_string(i) + "\n";
  WriteBytes(Path("big.txt"), text);
  EXPECT_EQ(Read("big.txt", 0), "line 0");
  WriteFileLineText(P("big.txt"), 0, "zero");
  GetLineFileCache().Open(nullptr);
  std::string expected = "zero\r\n";
  for (int i = 1; i < 256; ++i) expected += "line " + std::to_string(i) + "\r\n";
  for (int i = 256; i < 300; ++i) expected += "line " + std::to_string(i) + "\n";
  EXPECT_EQ(testsupport::ReadFile(Path("big.txt")), expected);

  // A file changed since the load no longer holds its bytes where they stood: it is not
  // written back, and keeps what the other writer put there.
  EXPECT_EQ(Read("big.txt", 1), "line 1");
  const std::string changed = "other\n" + text;
  WriteBytes(Path("big.txt"), changed);
  WriteFileLineText(P("big.txt"), 1, "one");
  GetLineFileCache().Open(nullptr);
  EXPECT_EQ(testsupport::ReadFile(Path("big.txt")), changed);
  EXPECT_EQ(testsupport::ReadFile(Path("ErrorLog.txt")),
            "can't write line file " + Path("big.txt") + "\n");

  // Exactly 256 lines, the last without LF: nothing follows them.
  text.clear();
  for (int i = 0; i < 256; ++i) text += "l" + std::to_string(i) + (i < 255 ? "\n" : "");
  WriteBytes(Path("256.txt"), text);
  WriteFileLineText(P("256.txt"), 0, "zero");
  GetLineFileCache().Open(nullptr);
  expected = "zero\r\n";
  for (int i = 1; i < 256; ++i) expected += "l" + std::to_string(i) + "\r\n";
  EXPECT_EQ(testsupport::ReadFile(Path("256.txt")), expected);
}

TEST_F(LineCacheTest, PackedFilesAreWrittenToDiskUnderTheProgramsName) {
  std::string exe = "EXE";
  ASSERT_TRUE(AppendPack(exe, {{"levels.txt", "one\r\ntwo\r\n"}}, false, nullptr));
  WriteBytes(Path("exe"), exe);
  CreatePackResolvers();
  SetPackFiles(P("exe"), P("exe"));
  EXPECT_EQ(Read("levels.txt", 1), "two");
  WriteFileLineText(P("levels.txt"), 0, "ONE");
  GetLineFileCache().Open(nullptr);
  EXPECT_EQ(testsupport::ReadFile(Path("levels.txt")), "ONE\r\ntwo\r\n");
  EXPECT_EQ(Read("levels.txt", 0), "ONE");  // the disk file wins now

  // The bytes of a packed file that the slots do not hold outlive the resolver's block.
  std::string rest;
  for (int i = 0; i < 300; ++i) rest += std::string(i == 7 ? 1100 : 3, 'r') + "\n";
  exe = "EXE";
  ASSERT_TRUE(AppendPack(exe, {{"long.txt", rest}, {"other.txt", "x\n"}}, false, nullptr));
  WriteBytes(Path("exe"), exe);
  SetPackFiles(P("exe"), P("exe"));
  EXPECT_EQ(Read("long.txt", 7), std::string(1023, 'r'));
  char resolved[kMaxPath];
  ASSERT_TRUE(ResolveFileName(DataResolver, "other.txt", resolved, true));  // frees the block
  WriteFileLineText(P("long.txt"), 0, "0");
  GetLineFileCache().Open(nullptr);
  std::string expected = "0\r\n";
  for (int i = 1; i < 256; ++i) expected += std::string(i == 7 ? 1100 : 3, 'r') + "\r\n";
  for (int i = 256; i < 300; ++i) expected += "rrr\n";
  EXPECT_EQ(testsupport::ReadFile(Path("long.txt")), expected);

  // Lines under an empty name are never written anywhere.
  WriteFileLineText("", 0, "lost");
  RtString out;
  ReadFileLineText("", 0, out);
  EXPECT_EQ(out.str(), "lost");
  GetLineFileCache().Open(nullptr);
  EXPECT_EQ(testsupport::ReadFile(Path("ErrorLog.txt")), "");
}

TEST_F(LineCacheTest, AFailedWriteBackIsLogged) {
  WriteFileLineText(P("no/folder/x.txt"), 0, "x");
  GetLineFileCache().Open(nullptr);
  EXPECT_EQ(testsupport::ReadFile(Path("ErrorLog.txt")), "can't write line file " + Path("no/folder/x.txt") + "\n");

  std::string longName = Path("") + std::string(1100, 'n');
  RtString out;
  EXPECT_EQ(ReadFileLine(RtString(longName.c_str()), 0, out), 3);
  EXPECT_EQ(out.str(), "NO_FILE");
  EXPECT_EQ(ReadFileLine(RtString(longName.c_str()), 0, out), 3);  // never cached
}
