/*
 * Exercises the eight numbered file channels, 0 to 7, against disk files and against entries
 * packed behind a stub file. Mode 1 opens for reading, 0 creates for writing and -1 appends; typed
 * values travel little-endian and lines end in CR LF. Failures report through the shared
 * g_errorState.code: a channel number out of range gives 7 and failed reads and writes give 3.
 * Failing channel calls also ask for a fatal end, which the g_end recorder counts, while opens and
 * length queries only set the code.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <string>

#include "files/file_channels.h"
#include "files/hooks.h"
#include "files/pack_resolver.h"
#include "files/pack_writer.h"
#include "tests/files/files_test_util.h"

using filestest::Bytes;
using filestest::g_end;
using filestest::MemBlock;
using filestest::Str;
using filestest::WriteBytes;

namespace {

class FileChannelTest : public filestest::TempDirTest {
 protected:
  // Channels are closed before the resolvers are destroyed and the temp directory goes, so no open
  // channel outlives what it reads from.
  void TearDown() override {
    CloseAllFileChannels();
    g_filesHooks.onProgramExit = nullptr;
    DestroyPackResolvers();
    TempDirTest::TearDown();
  }
  RtString P(const std::string& name) const { return RtString(Path(name).c_str()); }
  // The channel's end was asked for once with this code, and the recorder is reset.
  void ExpectEnd(int code) {
    EXPECT_EQ(g_end.ends, 1);
    EXPECT_EQ(g_end.kind, EndKind::Fatal);
    EXPECT_EQ(g_errorState.code, code);
    g_end = filestest::EndRecord();
    g_errorState.code = 0;
  }
  // Checks that nothing since the last reset asked for an end or set a code.
  void ExpectNoEnd() {
    EXPECT_EQ(g_end.ends, 0);
    EXPECT_EQ(g_errorState.code, 0);
  }
  // Reads through a packed entry named name with the content data.
  void UsePackedFile(const std::string& name, const std::string& data) {
    // The entry is appended behind three stub bytes, and that one file is given to SetPackFiles
    // for both arguments, so later opens by name can reach the entry.
    std::string file = "EXE";
    ASSERT_TRUE(AppendPack(file, {{name, data}}, false, nullptr));
    WriteBytes(Path("exe"), file);
    CreatePackResolvers();
    SetPackFiles(P("exe"), P("exe"));
  }
};

// Filled by the exit hook in FreeChannelsAndCloseAll; its lambda captures nothing, so its findings
// go through these globals.
int g_hookCalls = 0;
bool g_allClosedAtHook = false;

}  // namespace

TEST_F(FileChannelTest, BadChannelNumbers) {
  // Channel 8 is one past the last; FreeChannelsAndCloseAll shows that 0 to 7 are all there are.
  EXPECT_FALSE(OpenFileChannel(8, P("x"), 1));
  EXPECT_EQ(g_errorState.code, 7);
  EXPECT_EQ(g_end.ends, 0);  // opening only reports
  g_errorState.code = 0;

  // v starts at 5 to show that a refused read leaves the target as it was.
  int32_t v = 5;
  ReadChannelInt8(8, v);
  ExpectEnd(7);
  EXPECT_EQ(v, 5);
  RtString line;
  ReadChannelLine(uint32_t(-1), line);
  ExpectEnd(7);
  WriteChannelInt32(99, 1);
  ExpectEnd(7);
  CloseFileChannel(8);
  ExpectEnd(7);
  SeekFileChannel(8, 0, 0);
  ExpectEnd(7);
  EXPECT_EQ(GetFileChannelPosition(8), 0);
  ExpectEnd(7);
  // An out-of-range number counts as at the end, with no code and no end asked.
  EXPECT_TRUE(IsFileChannelAtEnd(8));
  EXPECT_TRUE(IsFileChannelAtEnd(0xFFFFFFFFu));
  ExpectNoEnd();

  RtString text("keep");
  ReadChannelBytes(99, text, 0);  // a count of 0 empties the text before anything else
  EXPECT_EQ(Str(text), "");
  ExpectNoEnd();
}

TEST_F(FileChannelTest, PackedFileReadsLikeADiskFile) {
  UsePackedFile("data.bin", Bytes({1, 2, 3, 4, 5, 6}));
  // The upper-case name under Media/ finds the entry stored as data.bin.
  ASSERT_TRUE(OpenFileChannel(0, RtString("Media/DATA.BIN"), 1));
  EXPECT_NE(FileChannel(0).memory, nullptr);
  int32_t v = 0;
  ReadChannelInt32(0, v);
  // Little-endian: bytes 01 02 03 04 read as 0x04030201.
  EXPECT_EQ(v, 0x04030201);
  EXPECT_FALSE(IsFileChannelAtEnd(0));
  // 4 bytes asked, 2 left: the low bytes, no error.
  ReadChannelInt32(0, v);
  EXPECT_EQ(v, 0x0605);
  EXPECT_TRUE(IsFileChannelAtEnd(0));
  ExpectNoEnd();
  // At the very end of a block, a read zeroes the target and fails with 3.
  ReadChannelInt8(0, v);
  EXPECT_EQ(v, 0);
  ExpectEnd(3);

  // The block stays readable while the channel has it, whatever the resolver does next.
  ASSERT_TRUE(OpenFileChannel(1, RtString("data.bin"), 1));
  char other[kMaxPath];
  DataResolver->Resolve("nothing", other, true);
  ReadChannelInt16(1, v);
  // Channel 1 has its own position, so it reads 01 02 from the start as 0x0201.
  EXPECT_EQ(v, 0x0201);

  // The same on disk: a short read ends the program.
  WriteBytes(Path("six"), Bytes({1, 2, 3, 4, 5, 6}));
  ASSERT_TRUE(OpenFileChannel(2, P("six"), 1));
  EXPECT_NE(FileChannel(2).file, 0);
  // Four bytes, then four more with two left: the second read is the short one.
  ReadChannelInt32(2, v);
  ReadChannelInt32(2, v);
  ExpectEnd(3);

  // An open that fails sets 3 but does not ask for an end.
  EXPECT_FALSE(OpenFileChannel(3, P("nowhere"), 1));
  EXPECT_EQ(g_errorState.code, 3);
  EXPECT_EQ(g_end.ends, 0);
}

TEST_F(FileChannelTest, LinesAndNumbers) {
  // "1", CR LF, an empty line, CR LF, then "abc" with no line end: eight bytes in all.
  WriteBytes(Path("lines"), Bytes({'1', 13, 10, 13, 10, 'a', 'b', 'c'}));
  ASSERT_TRUE(OpenFileChannel(0, P("lines"), 1));
  RtString t("old");
  ReadChannelLine(0, t);
  EXPECT_EQ(Str(t), "1");
  ReadChannelLine(0, t);
  EXPECT_EQ(Str(t), "");
  ReadChannelLine(0, t);
  EXPECT_EQ(Str(t), "abc");
  // Position 8 is the whole file, because the last line took its unterminated text.
  EXPECT_EQ(GetFileChannelPosition(0), 8);
  ExpectNoEnd();
  // No line is left, so the read fails with 3.
  ReadChannelLine(0, t);
  ExpectEnd(3);

  std::string long63(63, 'L');
  std::string long1500(1500, 'M');
  // The last piece is given an explicit length of 8, so the zero byte between z and y survives the
  // string literal.
  WriteBytes(Path("more"), long63 + "\r\n  3.5xyz\r\nabc\r\n" + long1500 + std::string("\r\nz\0y\r\n7", 8));
  ASSERT_TRUE(OpenFileChannel(0, P("more"), 1));
  ReadChannelLine(0, t);
  EXPECT_EQ(Str(t), long63);
  double d = 0;
  // "  3.5xyz" parses as 3.5: the leading blanks are skipped and the trailing letters ignored.
  ReadChannelLineNumber(0, d);
  EXPECT_EQ(d, 3.5);
  int32_t i = 9;
  // "abc" has no leading digits, so the integer comes back 0 and not the old 9.
  ReadChannelLineInt(0, i);
  EXPECT_EQ(i, 0);
  ReadChannelLine(0, t);  // a line past 1024 bytes comes in pieces
  EXPECT_EQ(Str(t), long1500.substr(0, 1024));
  // The rest of the 1500-character line: 476 characters.
  ReadChannelLine(0, t);
  EXPECT_EQ(Str(t), long1500.substr(1024));
  ReadChannelLine(0, t);
  EXPECT_EQ(Str(t), "z");  // a zero byte ends the text
  ReadChannelLineInt(0, i);
  EXPECT_EQ(i, 7);
  ExpectNoEnd();
}

TEST_F(FileChannelTest, ReadBytes) {
  UsePackedFile("abc", "abc");
  ASSERT_TRUE(OpenFileChannel(0, RtString("abc"), 1));
  RtString t;
  // Five bytes are asked of a three-byte entry: the block pads with zero bytes and reports no
  // error.
  ReadChannelBytes(0, t, 5);
  EXPECT_EQ(Str(t), std::string("abc\0\0", 5));
  ExpectNoEnd();
  ReadChannelBytes(0, t, 1);
  ExpectEnd(3);

  WriteBytes(Path("bin"), std::string("x\0y", 3));
  ASSERT_TRUE(OpenFileChannel(1, P("bin"), 1));
  ReadChannelBytes(1, t, 3);
  EXPECT_EQ(Str(t), std::string("x\0y", 3));
  // A count the file cannot hold fails before anything is allocated for it.
  ASSERT_TRUE(OpenFileChannel(1, P("bin"), 1));
  ReadChannelBytes(1, t, 0x7FFFFFFF);
  ExpectEnd(3);
  EXPECT_EQ(t.length, 0u);
  // Channel 5 is a valid number but not open, so the code is 3, not 7.
  ReadChannelBytes(5, t, 4);  // closed channel
  ExpectEnd(3);
}

TEST_F(FileChannelTest, WidthsAreByteExact) {
  ASSERT_TRUE(OpenFileChannel(0, P("w"), 0));
  // Each value keeps only the bytes of its width: -1 as FF, 0x1FE as FE, 0x12345 as 45 23, -2 as
  // FE FF, and -3 as FD FF FF FF.
  WriteChannelInt8(0, -1);
  WriteChannelUInt8(0, 0x1FE);
  WriteChannelInt16(0, 0x12345);
  WriteChannelUInt16(0, -2);
  WriteChannelInt32(0, 0x12345678);
  WriteChannelUInt32(0, -3);
  // The float is stored as the four bytes CD CC CC 3D, the double as eight bytes ending B9 3F.
  WriteChannelFloat(0, 0.1);
  WriteChannelDouble(0, 0.1);
  WriteChannelBytes(0, RtString::FromBytes("a\0b", 3));
  // Empty bytes write nothing, while an empty line still writes CR LF.
  WriteChannelBytes(0, RtString());
  WriteChannelLine(0, RtString());
  WriteChannelLine(0, RtString("end"));
  ExpectNoEnd();
  CloseFileChannel(0);
  const std::string expected = Bytes({0xFF, 0xFE, 0x45, 0x23, 0xFE, 0xFF, 0x78, 0x56, 0x34, 0x12, 0xFD, 0xFF,
                                      0xFF, 0xFF, 0xCD, 0xCC, 0xCC, 0x3D, 0x9A, 0x99, 0x99, 0x99, 0x99, 0x99,
                                      0xB9, 0x3F, 'a', 0, 'b', 13, 10, 'e', 'n', 'd', 13, 10});
  EXPECT_EQ(testsupport::ReadFile(Path("w")), expected);

  ASSERT_TRUE(OpenFileChannel(0, P("w"), 1));
  int32_t v = 0;
  double d = 0;
  ReadChannelInt8(0, v);
  EXPECT_EQ(v, -1);
  ReadChannelUInt8(0, v);
  EXPECT_EQ(v, 0xFE);
  ReadChannelInt16(0, v);
  EXPECT_EQ(v, 0x2345);
  ReadChannelInt16(0, v);
  // The same FE FF read as signed is -2.
  EXPECT_EQ(v, -2);
  // Origin 1 counts from the current position: after 1 + 1 + 2 + 2 bytes that is 6, and -4 goes
  // back to 2.
  SeekFileChannel(0, -4, 1);
  ReadChannelUInt16(0, v);
  EXPECT_EQ(v, 0x2345);
  ReadChannelUInt16(0, v);
  EXPECT_EQ(v, 0xFFFE);
  ReadChannelInt32(0, v);
  EXPECT_EQ(v, 0x12345678);
  ReadChannelUInt32(0, v);
  // FD FF FF FF read unsigned into an int32_t comes back as -3.
  EXPECT_EQ(v, -3);
  ReadChannelFloat(0, d);
  // The four-byte float is widened, so it matches 0.1f, not 0.1.
  EXPECT_EQ(d, double(0.1f));
  ReadChannelDouble(0, d);
  EXPECT_EQ(d, 0.1);
  ExpectNoEnd();
}

TEST_F(FileChannelTest, FailedWritesEndTheProgram) {
  WriteChannelInt8(0, 1);  // closed
  ExpectEnd(3);
  WriteChannelLine(0, RtString("x"));
  ExpectEnd(3);
  UsePackedFile("p", "p");
  ASSERT_TRUE(OpenFileChannel(0, RtString("p"), 1));
  WriteChannelInt32(0, 1);  // a block is read-only
  ExpectEnd(3);
  WriteBytes(Path("ro"), "r");
  ASSERT_TRUE(OpenFileChannel(1, P("ro"), 1));
  WriteChannelInt8(1, 1);  // opened for reading only
  ExpectEnd(3);

  // A memory name opens neither for writing (0) nor for appending (-1).
  EXPECT_FALSE(OpenFileChannel(2, RtString("mem://    1234.    4000"), 0));
  EXPECT_EQ(g_errorState.code, 3);
  EXPECT_FALSE(OpenFileChannel(2, RtString("mem://    1234.    4000"), -1));
  EXPECT_EQ(g_errorState.code, 3);
  // A missing parent directory fails with 3.
  EXPECT_FALSE(OpenFileChannel(2, P("no/such/dir/file"), 0));
  EXPECT_EQ(g_errorState.code, 3);
  EXPECT_EQ(g_end.ends, 0);
}

TEST_F(FileChannelTest, OpeningForWritingAndAppending) {
  mkdir(Path("was-a-dir").c_str(), 0700);
  // Opening for writing replaces the empty directory with a regular file.
  ASSERT_TRUE(OpenFileChannel(0, P("was-a-dir"), 0));
  WriteChannelLine(0, RtString("one"));
  CloseFileChannel(0);
  struct stat st;
  ASSERT_EQ(stat(Path("was-a-dir").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));

  // The appending channel starts at position 0 and already at its end, yet the line written lands
  // after the existing one.
  ASSERT_TRUE(OpenFileChannel(0, P("was-a-dir"), -1));
  EXPECT_TRUE(IsFileChannelAtEnd(0));
  EXPECT_EQ(GetFileChannelPosition(0), 0);
  WriteChannelLine(0, RtString("two"));
  CloseFileChannel(0);
  EXPECT_EQ(testsupport::ReadFile(Path("was-a-dir")), "one\r\ntwo\r\n");

  // Held by a reading channel: another open fails without an error code.
  ASSERT_TRUE(OpenFileChannel(0, P("was-a-dir"), 1));
  EXPECT_FALSE(OpenFileChannel(1, P("was-a-dir"), 1));
  EXPECT_EQ(g_errorState.code, 0);
  // Opening a held file for writing does set 3.
  EXPECT_FALSE(OpenFileChannel(1, P("was-a-dir"), 0));
  EXPECT_EQ(g_errorState.code, 3);
  // A failed open leaves the channel free.
  EXPECT_FALSE(OpenFileChannel(0, P("missing"), 1));
  EXPECT_EQ(FindFreeFileChannel(), 0);
  // Something that exists but is no file cannot be opened: error 3.
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  EXPECT_FALSE(OpenFileChannel(0, P("fifo"), 1));
  EXPECT_EQ(g_errorState.code, 3);
}

TEST_F(FileChannelTest, SeekOrigins) {
  WriteBytes(Path("100"), std::string(100, 'h'));
  ASSERT_TRUE(OpenFileChannel(0, P("100"), 1));
  // Origin -1 counts from the end (100 - 4 = 96), 0 counts from the start, and 1 from where the
  // channel stands.
  SeekFileChannel(0, -4, -1);
  EXPECT_EQ(GetFileChannelPosition(0), 96);
  SeekFileChannel(0, 10, 0);
  EXPECT_EQ(GetFileChannelPosition(0), 10);
  SeekFileChannel(0, 5, 1);
  EXPECT_EQ(GetFileChannelPosition(0), 15);
  SeekFileChannel(0, -20, 1);  // before the start: refused
  EXPECT_EQ(GetFileChannelPosition(0), 15);
  RtString t;
  // From 15, 85 bytes reach exactly 100, the end.
  ReadChannelBytes(0, t, 85);
  EXPECT_TRUE(IsFileChannelAtEnd(0));
  SeekFileChannel(0, 2, -1);  // past the end: reads fail there
  EXPECT_EQ(GetFileChannelPosition(0), 102);
  ExpectNoEnd();

  // Writing channels have size 0: seeks from the end count from 0.
  ASSERT_TRUE(OpenFileChannel(1, P("seekw"), 0));
  WriteChannelInt32(1, 0x11111111);
  // With size 0, one from the end is position 1, so 0x22 overwrites the second of the four bytes.
  SeekFileChannel(1, 1, -1);
  WriteChannelInt8(1, 0x22);
  CloseFileChannel(1);
  EXPECT_EQ(testsupport::ReadFile(Path("seekw")), Bytes({0x11, 0x22, 0x11, 0x11}));

  SeekFileChannel(2, 5, 0);  // a closed channel is left alone
  EXPECT_EQ(GetFileChannelPosition(2), 0);
  ExpectNoEnd();
}

TEST_F(FileChannelTest, FreeChannelsAndCloseAll) {
  EXPECT_EQ(FindFreeFileChannel(), 0);
  UsePackedFile("blk", "b");
  ASSERT_TRUE(OpenFileChannel(0, RtString("blk"), 1));
  EXPECT_EQ(FindFreeFileChannel(), 1);
  // Mode 0 creates f1 to f7, filling all eight channels.
  for (uint32_t c = 1; c < 8; ++c) ASSERT_TRUE(OpenFileChannel(c, P("f" + std::to_string(c)), 0));
  EXPECT_EQ(FindFreeFileChannel(), -1);
  CloseFileChannel(3);
  EXPECT_EQ(FindFreeFileChannel(), 3);

  g_hookCalls = 0;
  // The hook checks, at the moment it runs, that all eight channels are already closed.
  g_filesHooks.onProgramExit = [] {
    ++g_hookCalls;
    g_allClosedAtHook = FindFreeFileChannel() == 0;
    for (uint32_t c = 0; c < 8; ++c) g_allClosedAtHook = g_allClosedAtHook && !FileChannel(c).IsOpen();
  };
  CloseAllFileChannels();
  EXPECT_EQ(g_hookCalls, 1);
  EXPECT_TRUE(g_allClosedAtHook);
  g_filesHooks.onProgramExit = nullptr;
  CloseAllFileChannels();  // no hook: nothing more
  EXPECT_EQ(g_hookCalls, 1);
}

TEST_F(FileChannelTest, FileLengthAndTime) {
  WriteBytes(Path("len"), std::string(1234, 'l'));
  // A stale code 9 is cleared by a successful length query.
  g_errorState.code = 9;
  EXPECT_EQ(GetFileLength(P("len")), 1234);
  EXPECT_EQ(g_errorState.code, 0);
  EXPECT_EQ(GetFileLength(P("missing")), 0);
  EXPECT_EQ(g_errorState.code, 3);
  // An empty name fails like a missing file, returning 0 with 3.
  EXPECT_EQ(GetFileLength(RtString()), 0);
  EXPECT_EQ(g_errorState.code, 3);
  MemBlock block("twelve bytes");
  // A registered memory block reports its own size, 12.
  EXPECT_EQ(GetFileLength(RtString(block.name())), 12);

  // TZ is forced to UTC so that the formatted times match on any machine, and it is restored
  // afterwards.
  const char* oldTz = std::getenv("TZ");
  std::string savedTz = oldTz ? oldTz : "";
  setenv("TZ", "UTC", 1);
  tzset();
  struct Case {
    time_t when;
    const char* text;
  } cases[] = {
      {1700000000, "2023-11-14 22:13:20"},
      {4102444800LL, "2100-01-01 00:00:00"},  // beyond 32-bit seconds
      {1, "1970-01-01 00:00:01"},
      {0, ""},
  };
  // Code 4 is set to show that GetFileTimeText leaves the error code alone in these cases.
  g_errorState.code = 4;
  for (const Case& c : cases) {
    // Access and modification times are both set to c.when; a time of 0 yields empty text.
    struct timespec times[2] = {{c.when, 0}, {c.when, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, Path("len").c_str(), times, 0), 0);
    EXPECT_EQ(Str(GetFileTimeText(P("len"))), c.text);
  }
  EXPECT_EQ(g_errorState.code, 4);  // untouched
  if (oldTz) setenv("TZ", savedTz.c_str(), 1);
  else unsetenv("TZ");
  tzset();

  // A missing file and a memory block both give empty text.
  EXPECT_EQ(Str(GetFileTimeText(P("missing"))), "");
  EXPECT_EQ(Str(GetFileTimeText(RtString(block.name()))), "");
}
