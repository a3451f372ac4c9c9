#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "files/file_stream.h"
#include "files/memory_block.h"
#include "tests/files/files_test_util.h"

using filestest::Bytes;
using filestest::MemBlock;
using filestest::WriteBytes;

namespace {

class FileStreamTest : public filestest::TempDirTest {};

std::vector<std::string> ReadAllLines(FileStream& s, int max, std::vector<int64_t>* positions = nullptr) {
  std::vector<std::string> lines;
  std::vector<char> buf(size_t(max) + 8, '#');
  while (s.ReadLine(buf.data(), max)) {
    lines.emplace_back(buf.data());
    if (positions) positions->push_back(s.position);
  }
  return lines;
}

}  // namespace

TEST(MemoryName, FormatsSizeThenAddressBlankPadded) {
  char name[64];
  ASSERT_TRUE(FormatMemoryName(name, sizeof name, reinterpret_cast<void*>(uintptr_t(0x4000)), 0x1234));
  EXPECT_STREQ(name, "mem://    1234.    4000");
  EXPECT_EQ(std::strlen(name), 23u);
  uint64_t size = 0, address = 0;
  ASSERT_TRUE(ParseMemoryName(name, &size, &address));
  EXPECT_EQ(size, 0x1234u);
  EXPECT_EQ(address, 0x4000u);

  // Full 64-bit addresses: the size keeps its 8-character field, the address starts at byte 15.
  ASSERT_TRUE(FormatMemoryName(name, sizeof name, reinterpret_cast<void*>(uintptr_t(0x7f12345678abULL)), 5));
  EXPECT_STREQ(name, "mem://       5.7f12345678ab");
  ASSERT_TRUE(ParseMemoryName(name, &size, &address));
  EXPECT_EQ(address, 0x7f12345678abULL);

  EXPECT_FALSE(FormatMemoryName(name, 10, reinterpret_cast<void*>(uintptr_t(0x4000)), 1));
  EXPECT_FALSE(FormatMemoryName(name, sizeof name, name, uint64_t(1) << 32));
}

TEST(MemoryName, OnlyRegisteredBlocksOpen) {
  MemBlock block("0123456789");
  FileStream s;
  ASSERT_TRUE(s.Open(block.name()));
  EXPECT_EQ(s.memory, reinterpret_cast<const uint8_t*>(block.bytes().data()));
  EXPECT_EQ(s.size, 10);
  EXPECT_EQ(s.file, 0);
  s.Close();

  char name[64];
  int local = 0;
  std::string text = block.name();
  std::vector<std::string> forged = {
      "mem://",
      "mem://       a.",                        // too short to hold an address
      "mem://zzzzzzzz.zzzzzzzz",                 // no digits
      "mem://       a.12345678123456781",        // address of 17 digits
  };
  FormatMemoryName(name, sizeof name, &local, 4);  // never registered
  forged.push_back(name);
  FormatMemoryName(name, sizeof name, block.bytes().data() + 1, 4);  // inside the block
  forged.push_back(name);
  FormatMemoryName(name, sizeof name, block.bytes().data(), 11);  // larger than the block
  forged.push_back(name);
  for (const std::string& f : forged) {
    EXPECT_FALSE(s.Open(f.c_str())) << f;
    EXPECT_FALSE(s.IsOpen());
  }
  // A shorter view of a registered block is fine.
  FormatMemoryName(name, sizeof name, block.bytes().data(), 4);
  ASSERT_TRUE(s.Open(name));
  EXPECT_EQ(s.size, 4);
}

TEST_F(FileStreamTest, UpperCaseMemPrefixIsADiskPath) {
  char cwd[4096];
  ASSERT_TRUE(getcwd(cwd, sizeof cwd));
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  mkdir("MEM:", 0700);
  WriteBytes("MEM:/f", "disk");
  FileStream s;
  bool opened = s.Open("MEM://f");
  EXPECT_NE(s.file, 0);
  s.Close();
  ASSERT_EQ(chdir(cwd), 0);
  EXPECT_TRUE(opened);
}

TEST(MemoryName, StreamKeepsAReleasedBlockAlive) {
  char* owned = static_cast<char*>(std::malloc(6));
  std::memcpy(owned, "abcdef", 6);
  ASSERT_TRUE(RegisterMemoryBlock(owned, 6, std::free));
  char name[64];
  FormatMemoryName(name, sizeof name, owned, 6);
  FileStream a;
  ASSERT_TRUE(a.Open(name));
  ReleaseMemoryBlock(owned);  // the name no longer opens...
  FileStream b;
  EXPECT_FALSE(b.Open(name));
  char got[6];
  ASSERT_TRUE(a.Read(got, 6));  // ...but the attached stream still reads it
  EXPECT_EQ(std::string(got, 6), "abcdef");
  a.Close();  // the last one out frees it (LeakSanitizer checks)
  EXPECT_FALSE(IsMemoryBlockRegistered(owned));
}

TEST_F(FileStreamTest, BlockReadsShortDiskReadsFail) {
  const std::string data = "ABCDEFGHIJKLMN";  // 14 bytes
  MemBlock block(data);
  WriteBytes(Path("f.bin"), data);

  FileStream m;
  ASSERT_TRUE(m.Open(block.name()));
  ASSERT_TRUE(m.Seek(10));
  char dst[10];
  std::memset(dst, '.', sizeof dst);
  EXPECT_TRUE(m.Read(dst, 10));
  EXPECT_EQ(std::string(dst, 10), "KLMN......");
  EXPECT_EQ(m.position, 14);
  EXPECT_TRUE(m.AtEnd());
  EXPECT_TRUE(m.Read(dst, 0));  // nothing asked, nothing missing
  EXPECT_FALSE(m.Read(dst, 1));
  EXPECT_FALSE(m.Read(dst, -1));
  EXPECT_FALSE(m.Seek(-1));
  EXPECT_EQ(m.position, 14);
  EXPECT_FALSE(m.Write("x", 1));  // blocks are read-only

  FileStream d;
  ASSERT_TRUE(d.Open(Path("f.bin").c_str()));
  EXPECT_EQ(d.size, 14);
  ASSERT_TRUE(d.Seek(10));
  EXPECT_FALSE(d.Read(dst, 10));
  EXPECT_EQ(d.position, 10);  // a failed read leaves the position, and the file pointer with it
  EXPECT_FALSE(d.Read(dst, -4));
  EXPECT_TRUE(d.Read(dst, 4));
  EXPECT_EQ(std::string(dst, 4), "KLMN");
  ASSERT_TRUE(d.Seek(0));
  EXPECT_TRUE(d.Read(dst, 10));
  EXPECT_EQ(d.position, 10);
  EXPECT_EQ(std::string(dst, 10), "ABCDEFGHIJ");

  MemBlock one(Bytes({1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF}));
  FileStream i;
  ASSERT_TRUE(i.Open(one.name()));
  int32_t v = 0;
  ASSERT_TRUE(i.ReadInt32(&v));
  EXPECT_EQ(v, 1);
  ASSERT_TRUE(i.ReadInt32(&v));
  EXPECT_EQ(v, -2);
  EXPECT_FALSE(i.ReadInt32(&v));

  FileStream closed;
  EXPECT_FALSE(closed.Read(dst, 1));
  EXPECT_FALSE(closed.Seek(0));
  EXPECT_EQ(closed.QuerySize(), 0);
  EXPECT_TRUE(closed.AtEnd());
}

TEST_F(FileStreamTest, ReadLineAroundThe64BytePieces) {
  // Lines of 62 to 65 and 128 characters with CR LF, an empty line, a bare LF line, and a last
  // line without a line end.
  std::vector<std::string> lines;
  std::string data;
  for (int n : {62, 63, 64, 65, 128, 0, 1}) {
    std::string line;
    for (int k = 0; k < n; ++k) line += char('a' + (k * 7 + n) % 26);
    lines.push_back(line);
    data += line + "\r\n";
  }
  lines.push_back("bare");
  data += "bare\n";
  lines.push_back("last");
  data += "last";
  std::vector<int64_t> expectPos;
  for (size_t k = 0, at = 0; k < lines.size(); ++k) {
    size_t lf = data.find('\n', at);
    at = lf == std::string::npos ? data.size() : lf + 1;
    expectPos.push_back(int64_t(at));
  }

  WriteBytes(Path("lines.txt"), data);
  MemBlock block(data);
  for (const std::string& n : {Path("lines.txt"), std::string(block.name())}) {
    FileStream s;
    ASSERT_TRUE(s.Open(n.c_str())) << n;
    std::vector<int64_t> pos;
    EXPECT_EQ(ReadAllLines(s, 1024, &pos), lines) << n;
    EXPECT_EQ(pos, expectPos) << n;
    if (s.file) {
      // The file pointer stands just behind each line: a plain read continues from there.
      ASSERT_TRUE(s.Seek(0));
      char buf[1024];
      ASSERT_TRUE(s.ReadLine(buf, 1024));
      char next[3];
      ASSERT_TRUE(s.Read(next, 3));
      EXPECT_EQ(std::string(next, 3), lines[1].substr(0, 3));
    }
  }
}

TEST_F(FileStreamTest, ReadLineSmallCases) {
  struct Case {
    std::string data;
    int max;
    std::vector<std::string> lines;
  } cases[] = {
      {"a\r\n\nb", 1024, {"a", "", "b"}},
      {"x\r", 1024, {"x"}},                        // a CR last before the end of the data
      {"\n", 1024, {""}},
      {"a\rb\n", 1024, {"a\rb"}},                  // a CR inside a line stays
      {"abcdefg\r\nxy", 8, {"abcdefg", "xy"}},    // a line of exactly max - 1: no empty line after
      {"abcdefghij\nk", 8, {"abcdefg", "hij", "k"}},
      {"abcdefg\nz", 8, {"abcdefg", "z"}},
      {"abcdef\r\nz", 8, {"abcdef", "z"}},
      {"abcdef\r", 8, {"abcdef"}},                // the last line fills the limit with its CR
      {"abcdefg\r", 8, {"abcdefg"}},              // a CR just past the limit ends the data
  };
  for (const Case& c : cases) {
    WriteBytes(Path("t.txt"), c.data);
    MemBlock block(c.data);
    for (const std::string& name : {Path("t.txt"), std::string(block.name())}) {
      FileStream s;
      ASSERT_TRUE(s.Open(name.c_str()));
      EXPECT_EQ(ReadAllLines(s, c.max), c.lines) << "data '" << c.data << "' max " << c.max << " " << name;
      EXPECT_EQ(s.position, int64_t(c.data.size()));
    }
  }
  FileStream s;
  char buf[4];
  EXPECT_FALSE(s.ReadLine(buf, 4));
  MemBlock empty("");
  ASSERT_TRUE(s.Open(empty.name()));
  EXPECT_FALSE(s.ReadLine(buf, 4));
}

TEST_F(FileStreamTest, OpensAreExclusive) {
  const std::string p = Path("held.txt");
  WriteBytes(p, "data");
  FileStream a, b;
  ASSERT_TRUE(a.Open(p.c_str()));
  EXPECT_FALSE(b.Open(p.c_str()));
  EXPECT_FALSE(b.OpenShared(p.c_str()));
  EXPECT_FALSE(b.OpenAppend(p.c_str()));
  a.Close();
  ASSERT_TRUE(b.Open(p.c_str()));
  b.Close();

  // Shared holds admit each other and keep exclusive opens out.
  bool conflict = true;
  ASSERT_TRUE(a.OpenShared(p.c_str(), &conflict));
  EXPECT_FALSE(conflict);
  ASSERT_TRUE(b.OpenShared(p.c_str()));
  FileStream c;
  EXPECT_FALSE(c.Open(p.c_str()));
  a.Close();
  b.Close();
  ASSERT_TRUE(a.Open(p.c_str()));
  EXPECT_FALSE(b.OpenShared(p.c_str(), &conflict));
  EXPECT_TRUE(conflict);

  // Descriptors do not leak into child processes.
  int flags = fcntl(a.file - 1, F_GETFD);
  EXPECT_TRUE(flags >= 0 && (flags & FD_CLOEXEC));
}

TEST_F(FileStreamTest, OnlyRegularFilesOpenForReading) {
  mkdir(Path("dir").c_str(), 0700);
  mkfifo(Path("fifo").c_str(), 0600);
  FileStream s;
  EXPECT_FALSE(s.Open(Path("dir").c_str()));
  EXPECT_FALSE(s.Open(Path("fifo").c_str()));
  EXPECT_FALSE(s.Open(Path("missing").c_str()));
  EXPECT_FALSE(s.Open(""));
  EXPECT_FALSE(s.Open(nullptr));
  EXPECT_FALSE(s.OpenAppend(Path("fifo").c_str()));
  EXPECT_FALSE(s.OpenAppend(Path("dir").c_str()));
  std::string tooLong = dir_ + "/" + std::string(1100, 'x');
  EXPECT_FALSE(s.Open(tooLong.c_str()));
  EXPECT_FALSE(s.OpenWrite(tooLong.c_str()));
}

TEST_F(FileStreamTest, CreateAlways) {
  const std::string p = Path("out.txt");
  WriteBytes(p, "old contents");

  // Refused while another stream holds the file; the file stays as it was.
  FileStream holder, w;
  ASSERT_TRUE(holder.Open(p.c_str()));
  EXPECT_FALSE(w.OpenWrite(p.c_str()));
  holder.Close();
  EXPECT_EQ(testsupport::ReadFile(p), "old contents");

  ASSERT_TRUE(w.OpenWrite(p.c_str()));
  EXPECT_EQ(w.size, 0);
  EXPECT_EQ(w.position, 0);
  EXPECT_TRUE(w.AtEnd());
  EXPECT_EQ(testsupport::ReadFile(p), "");
  ASSERT_TRUE(w.Write("new", 3));
  EXPECT_EQ(w.position, 0);
  FileStream other;
  EXPECT_FALSE(other.Open(p.c_str()));  // held without sharing
  w.Close();
  EXPECT_EQ(testsupport::ReadFile(p), "new");

  // An empty directory is replaced by the file; one with contents is not.
  mkdir(Path("empty").c_str(), 0700);
  ASSERT_TRUE(w.OpenWrite(Path("empty").c_str()));
  w.Close();
  struct stat st;
  ASSERT_EQ(stat(Path("empty").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  mkdir(Path("full").c_str(), 0700);
  WriteBytes(Path("full/x"), "x");
  EXPECT_FALSE(w.OpenWrite(Path("full").c_str()));

  // A symbolic link is replaced, its target untouched.
  WriteBytes(Path("target"), "target");
  ASSERT_EQ(symlink(Path("target").c_str(), Path("link").c_str()), 0);
  ASSERT_TRUE(w.OpenWrite(Path("link").c_str()));
  w.Write("mine", 4);
  w.Close();
  EXPECT_EQ(testsupport::ReadFile(Path("target")), "target");
  ASSERT_EQ(lstat(Path("link").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));

  // Memory names are never written.
  MemBlock block("abc");
  EXPECT_FALSE(w.OpenWrite(block.name()));
  EXPECT_FALSE(w.OpenAppend(block.name()));
  EXPECT_FALSE(w.OpenWrite("mem://    1234.    4000"));

  ASSERT_TRUE(w.OpenWrite(Path("private").c_str(), true));
  w.Close();
  ASSERT_EQ(stat(Path("private").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(FileStreamTest, OpenAlwaysWritesAtTheFilePointer) {
  const std::string p = Path("log.txt");
  FileStream s;
  ASSERT_TRUE(s.OpenAppend(p.c_str()));  // created when missing
  EXPECT_TRUE(s.AtEnd());
  s.Write("one,", 4);
  s.Close();
  ASSERT_TRUE(s.OpenAppend(p.c_str()));
  EXPECT_EQ(s.size, 0);
  EXPECT_TRUE(s.AtEnd());
  s.Write("two", 3);
  ASSERT_TRUE(s.Seek(0));  // no O_APPEND: a seek moves where the next write lands
  s.Write("ONE", 3);
  EXPECT_EQ(s.QuerySize(), 7);
  s.Close();
  EXPECT_EQ(testsupport::ReadFile(p), "ONE,two");
}
