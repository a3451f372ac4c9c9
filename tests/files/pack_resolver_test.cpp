#include <sys/stat.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "files/file_stream.h"
#include "files/memory_block.h"
#include "files/pack_resolver.h"
#include "files/pack_writer.h"
#include "files/packer.h"
#include "platform/cp1252.h"
#include "platform/process.h"
#include "tests/files/files_test_util.h"

using filestest::MemBlock;
using filestest::WriteBytes;

namespace {

// Keeps the low 32 bits after a cast through int32_t, so negative offsets come out in two's
// complement, low byte first: -1000 gives the bytes 18 FC FF FF.
std::string Le32(int64_t v) {
  uint32_t u = uint32_t(int32_t(v));
  std::string s;
  for (int i = 0; i < 4; ++i) s += char(uint8_t(u >> (8 * i)));
  return s;
}

// Packs the data with packer mode 1 and returns the packer's output bytes, which is the form an
// entry's data takes in the hand-built packs.
std::string Stored(const std::string& data) {
  auto p = PackerState::Create(1);
  p->Pack(reinterpret_cast<const uint8_t*>(data.data()), int32_t(data.size()));
  return std::string(reinterpret_cast<const char*>(p->output), size_t(p->outputLength));
}

// One directory record: a single length byte (a name over 255 bytes wraps), the name, then data
// offset and stored size as Le32; a zero length byte ends the directory, which is why callers
// append '\0' after the last record.
std::string Record(const std::string& name, int64_t offset, int64_t size) {
  return char(uint8_t(name.size())) + name + Le32(offset) + Le32(size);
}

// The 7-byte trailer that ends a pack: the mark and the directory offset, which may be negative to
// count back from the end of the file.
std::string Trailer(int64_t directory) { return "sbX" + Le32(directory); }

// Appends a pack of the inputs through the writer, passing positive straight to AppendPack, and
// fails the test with the writer's message if it refuses.
std::string PackFile(const std::string& base, std::vector<PackInput> inputs, bool positive = false) {
  std::string file = base;
  std::string error;
  EXPECT_TRUE(AppendPack(file, inputs, positive, &error)) << error;
  return file;
}

// Opens a resolved name and reads it whole.
std::string Contents(const char* name) {
  FileStream s;
  // Marker strings instead of a failure let the caller's EXPECT_EQ show which step broke; an empty
  // file skips Read and comes back empty.
  if (!s.Open(name)) return "<cannot open>";
  std::string data(size_t(s.size), '\0');
  if (s.size > 0 && !s.Read(&data[0], int32_t(s.size))) return "<cannot read>";
  return data;
}

// Fixture with one resolver and one kMaxPath output buffer shared by each test; UsePack writes the
// bytes to pack.bin in the temp folder and sets that path again, which also switches a disabled
// resolver back on, as EnabledFlag shows.
class PackResolverTest : public filestest::TempDirTest {
 protected:
  void UsePack(const std::string& bytes) {
    WriteBytes(Path("pack.bin"), bytes);
    r.SetPackPath(Path("pack.bin").c_str());
  }
  PackResolver r;
  char out[kMaxPath];
};

}  // namespace

TEST_F(PackResolverTest, DiskWinsDirectoriesDoNot) {
  UsePack(PackFile("EXECUTABLE", {{"a.txt", "packed a"}, {"d", "packed d"}, {"FLOOR.KZD", "floor"}}));
  WriteBytes(Path("a.txt"), "disk a");
  // A folder named like an entry is not a file on disk, so d still comes from the pack.
  mkdir(Path("d").c_str(), 0700);

  ASSERT_TRUE(r.Resolve(Path("a.txt").c_str(), out, true));
  EXPECT_EQ(std::string(out), Path("a.txt"));
  EXPECT_EQ(Contents(out), "disk a");

  ASSERT_TRUE(r.Resolve(Path("d").c_str(), out, true));
  EXPECT_EQ(std::string(out, 6), "mem://");
  EXPECT_EQ(Contents(out), "packed d");

  // The file part is looked up without regard to case.
  ASSERT_TRUE(r.Resolve("Media/Floor.kzd", out, true));
  EXPECT_EQ(Contents(out), "floor");
  ASSERT_TRUE(r.Resolve("C:\\game\\floor.KZD", out, true));
  EXPECT_EQ(Contents(out), "floor");
  // Only a whole file-part match counts; on a miss with a working pack, out is cleared to an empty
  // string.
  EXPECT_FALSE(r.Resolve("Media/Floor.kz", out, true));
  EXPECT_STREQ(out, "");
}

TEST_F(PackResolverTest, StoredFolderNamesNeverMatch) {
  std::string file = "BASE";
  std::string stored = Stored("x");
  file += stored;
  const int64_t dir = int64_t(file.size());
  // Both records point at the same stored data at offset 4, just after "BASE"; the first stored
  // name carries a folder and so never equals a request's file part.
  file += Record("Media/x.txt", 4, int64_t(stored.size())) + Record("x.txt", 4, int64_t(stored.size())) + '\0';
  file += Trailer(dir);
  UsePack(file);
  ASSERT_TRUE(r.Resolve("Media/x.txt", out, true));  // finds the second entry by its file part
  EXPECT_EQ(Contents(out), "x");
  // A trailing separator leaves an empty file part, which matches no entry.
  EXPECT_FALSE(r.Resolve("Media\\x.txt\\", out, true));
}

TEST_F(PackResolverTest, EnabledFlag) {
  std::string good = PackFile("BASE", {{"e.txt", "entry"}});
  std::string bad = good;
  bad[bad.size() - 5] = 'Y';  // "sYX"
  UsePack(bad);
  EXPECT_TRUE(r.enabled);
  // The damaged trailer switches the resolver off on first use; once off, Resolve copies the
  // request into out unchanged and returns false.
  EXPECT_FALSE(r.Resolve("e.txt", out, true));
  EXPECT_FALSE(r.enabled);
  EXPECT_STREQ(out, "e.txt");

  // Off for good: even a repaired pack is not looked at again...
  WriteBytes(Path("pack.bin"), good);
  EXPECT_FALSE(r.Resolve("e.txt", out, true));
  // ...until the pack files are set again.
  r.SetPackPath(Path("pack.bin").c_str());
  EXPECT_TRUE(r.enabled);
  ASSERT_TRUE(r.Resolve("e.txt", out, true));
  EXPECT_EQ(Contents(out), "entry");

  // No pack path, or a pack that cannot be opened, switch it off too.
  PackResolver none;
  EXPECT_FALSE(none.Resolve("e.txt", out, true));
  EXPECT_FALSE(none.enabled);
  PackResolver missing;
  missing.SetPackPath(Path("no-such-pack").c_str());
  EXPECT_FALSE(missing.Resolve("e.txt", out, true));
  EXPECT_FALSE(missing.enabled);
  EXPECT_STREQ(out, "e.txt");
}

TEST_F(PackResolverTest, HeldPackStaysEnabled) {
  UsePack(PackFile("BASE", {{"e.txt", "entry"}}));
  FileStream holder;
  ASSERT_TRUE(holder.Open(Path("pack.bin").c_str()));
  // While another stream holds the pack through Open, Resolve cannot read it and fails, yet
  // enabled stays set, so the next call tries the pack again.
  EXPECT_FALSE(r.Resolve("e.txt", out, true));
  EXPECT_TRUE(r.enabled);
  holder.Close();
  // Shared readers of the pack do not disturb each other.
  ASSERT_TRUE(holder.OpenShared(Path("pack.bin").c_str()));
  ASSERT_TRUE(r.Resolve("e.txt", out, true));
  EXPECT_EQ(Contents(out), "entry");
}

TEST_F(PackResolverTest, NegativeOffsetsCountFromTheEnd) {
  // A 50,000-byte file: directory offset -1000 (byte 49,000), data offset -30,000 (byte 20,000).
  const std::string stored = Stored("far away");
  std::string file(50000, '.');
  file.replace(20000, stored.size(), stored);
  std::string dir = Record("far.txt", -30000, int64_t(stored.size())) + '\0';
  file.replace(49000, dir.size(), dir);
  // The trailer overwrites the last 7 filler bytes, so the file stays 50000 bytes long and -1000
  // still lands on byte 49,000.
  file.replace(file.size() - 7, 7, Trailer(-1000));
  ASSERT_EQ(file.size(), 50000u);
  UsePack(file);
  ASSERT_TRUE(r.Resolve("far.txt", out, true));
  EXPECT_EQ(Contents(out), "far away");

  // The writer's own negative packs work behind any prefix.
  UsePack(PackFile(std::string(777, 'p'), {{"one", "1"}, {"two", std::string(5000, '2')}}));
  ASSERT_TRUE(r.Resolve("two", out, true));
  EXPECT_EQ(Contents(out), std::string(5000, '2'));
  // With positive set, the writer uses its other offset form; both forms must resolve behind the
  // same 777-byte prefix.
  UsePack(PackFile(std::string(777, 'p'), {{"one", "1"}, {"two", "2"}}, true));
  ASSERT_TRUE(r.Resolve("one", out, true));
  EXPECT_EQ(Contents(out), "1");
}

TEST_F(PackResolverTest, TemporaryFilesAndTheirNames) {
  // An entry with data offset 0x1234 and stored size 0x100 goes to sbxAA + its stored name.
  std::mt19937 rng(5);
  std::string data, stored;
  // Random inputs of 230 to 269 bytes are tried until one stores to exactly 0x100 bytes, so that
  // the hand-made record's size matches its data; the fixed seed makes the chosen length
  // repeatable.
  for (int m = 230; m < 270 && stored.size() != 0x100; ++m) {
    data.clear();
    for (int k = 0; k < m; ++k) data += char(rng());
    stored = Stored(data);
  }
  ASSERT_EQ(stored.size(), 0x100u);
  std::string file(0x1234, 'b');
  file += stored;
  const int64_t dir = int64_t(file.size());
  file += Record("Data.BIN", 0x1234, 0x100) + '\0' + Trailer(dir);
  UsePack(file);

  // With false the entry is unpacked into a file in the temp folder, and its path goes both to out
  // and to tempPath.
  ASSERT_TRUE(r.Resolve("data.bin", out, false));
  const std::string temp = plat::TempFolder() + "sbxAAData.BIN";
  EXPECT_EQ(std::string(out), temp);
  EXPECT_EQ(std::string(r.tempPath), temp);
  EXPECT_EQ(testsupport::ReadFile(temp), data);
  struct stat st;
  ASSERT_EQ(lstat(temp.c_str(), &st), 0);
  // The temporary file is readable and writable by its owner only.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // The next call deletes it, whatever it resolves.
  EXPECT_FALSE(r.Resolve("", out, false));
  EXPECT_NE(lstat(temp.c_str(), &st), 0);
  EXPECT_STREQ(r.tempPath, "");

  // A link planted under the temporary name is replaced, never written through.
  WriteBytes(Path("victim"), "keep");
  ASSERT_EQ(symlink(Path("victim").c_str(), temp.c_str()), 0);
  ASSERT_TRUE(r.Resolve("data.bin", out, false));
  EXPECT_EQ(testsupport::ReadFile(Path("victim")), "keep");
  EXPECT_EQ(testsupport::ReadFile(temp), data);
  // Reset deletes the current temporary file as well.
  r.Reset();
  EXPECT_NE(lstat(temp.c_str(), &st), 0);
}

TEST_F(PackResolverTest, NamesAreTheRuntimesBytesAndReachTheDiskInUtf8) {
  // The pack "p\xE4ck.bin" as the system names it, with the entry "K\xE4se.txt".
  WriteBytes(Path("p\xC3\xA4" "ck.bin"), PackFile("BASE", {{"K\xE4se.txt", "packed"}}));
  // The pack path is given in the runtime's bytes and reaches the disk in UTF-8, so the file
  // written under the UTF-8 name is the one opened.
  r.SetPackPath(Path("p\xE4" "ck.bin").c_str());
  // Entry names compare in the runtime's bytes, ignoring case, so k\xE4se.txt finds K\xE4se.txt.
  ASSERT_TRUE(r.Resolve("Media/k\xE4se.txt", out, true));
  EXPECT_EQ(Contents(out), "packed");
  EXPECT_FALSE(r.Resolve("Media/K\xC3\xA4se.txt", out, true));  // the system's bytes: no entry

  // A temporary copy is named by the runtime's bytes, on disk in UTF-8.
  ASSERT_TRUE(r.Resolve("k\xE4se.txt", out, false));
  const std::string temp = out;
  ASSERT_EQ(temp.rfind(plat::TempFolder() + "sbx", 0), 0u) << temp;
  // The last 8 bytes are the entry's stored name, not the spelling of the request.
  EXPECT_EQ(temp.substr(temp.size() - 8), "K\xE4se.txt");
  EXPECT_EQ(testsupport::ReadFile(plat::Cp1252ToUtf8(temp)), "packed");
  EXPECT_EQ(Contents(out), "packed");

  // A file on disk under the UTF-8 name wins over the entry when asked for by the runtime's.
  WriteBytes(Path("K\xC3\xA4se.txt"), "disk");
  // The disk check converts the request to UTF-8, so the UTF-8 file shadows the entry while out
  // keeps the runtime's spelling.
  ASSERT_TRUE(r.Resolve(Path("K\xE4se.txt").c_str(), out, true));
  EXPECT_EQ(std::string(out), Path("K\xE4se.txt"));
  EXPECT_EQ(Contents(out), "disk");
  struct stat st;
  EXPECT_NE(lstat(plat::Cp1252ToUtf8(temp).c_str(), &st), 0);  // the copy went with the next call
}

TEST_F(PackResolverTest, HandedOutBlocksLiveUntilTheNextCall) {
  UsePack(PackFile("BASE", {{"a", "first"}, {"b", "second"}}));
  ASSERT_TRUE(r.Resolve("a", out, true));
  const std::string first = out;
  const uint8_t* block = r.block;
  ASSERT_NE(block, nullptr);
  FileStream reader;
  ASSERT_TRUE(reader.Open(first.c_str()));

  // This call unregisters and frees the previous block before handing out the next one.
  ASSERT_TRUE(r.Resolve("b", out, true));
  EXPECT_FALSE(IsMemoryBlockRegistered(block));
  FileStream late;
  EXPECT_FALSE(late.Open(first.c_str()));  // the old name is gone
  char got[5];
  ASSERT_TRUE(reader.Read(got, 5));  // but the stream that had it keeps reading
  EXPECT_EQ(std::string(got, 5), "first");
  reader.Close();
  EXPECT_EQ(Contents(out), "second");
}

TEST_F(PackResolverTest, EmptyAndMissing) {
  UsePack(PackFile("BASE", {{"a", "x"}}));
  // out is pre-filled so the checks below show that a miss really clears it.
  strcpy(out, "junk");
  EXPECT_FALSE(r.Resolve("", out, true));
  EXPECT_STREQ(out, "");
  EXPECT_FALSE(r.Resolve(nullptr, out, true));
  EXPECT_FALSE(r.Resolve("missing", out, true));
  EXPECT_STREQ(out, "");
  EXPECT_TRUE(r.enabled);
  // Turning the public flag off by hand gives the disabled behaviour: a miss copies the request to
  // out.
  r.enabled = false;
  EXPECT_FALSE(r.Resolve("missing", out, true));
  EXPECT_STREQ(out, "missing");
  // kMaxPath characters plus the terminator cannot fit in out, so the request is refused and out
  // cleared, even while disabled.
  std::string tooLong(kMaxPath, 'n');
  EXPECT_FALSE(r.Resolve(tooLong.c_str(), out, true));
  EXPECT_STREQ(out, "");

  // Without a resolver only files on disk resolve.
  WriteBytes(Path("disk"), "d");
  EXPECT_TRUE(ResolveFileName(nullptr, Path("disk").c_str(), out, true));
  EXPECT_FALSE(ResolveFileName(nullptr, "a", out, true));
}

TEST_F(PackResolverTest, MalformedPacks) {
  const std::string entry = Stored("payload");
  const int64_t es = int64_t(entry.size());
  // Each built pack is "BASE", the stored entry at offset 4, a directory and a trailer; d is where
  // the directory starts, so goodDir with offset d is the well-formed pack.
  auto pack = [&](const std::string& dir, int64_t dirOffset) { return "BASE" + entry + dir + Trailer(dirOffset); };
  const std::string goodDir = Record("e.txt", 4, es) + '\0';
  const int64_t d = 4 + es;  // where the directory starts
  std::string damaged = entry;
  damaged[4] = char(0xFF);  // a literal run longer than the stream

  struct Case {
    const char* what;
    std::string file;
    bool found;
    std::string contents;  // when found
  } cases[] = {
      {"well formed", pack(goodDir, d), true, "payload"},
      {"shorter than the trailer", "sbX", false, ""},
      {"six bytes", "XsbX\1\0", false, ""},
      {"directory past the end", pack(goodDir, 100000), false, ""},
      {"directory before the start", pack(goodDir, -100000), false, ""},
      {"directory at the trailer", pack(goodDir, d + int64_t(goodDir.size())), false, ""},
      {"name running past the end", pack(std::string(1, char(200)) + "e.txt", d), false, ""},
      {"record cut by the trailer", pack(std::string(1, char(5)) + "e.txt", d), false, ""},
      {"data past the end", pack(Record("e.txt", 100000, es) + '\0', d), false, ""},
      {"data before the start", pack(Record("e.txt", -5, es) + '\0', d), false, ""},
      {"negative size", pack(Record("e.txt", 4, -1) + '\0', d), false, ""},
      {"huge size", pack(Record("e.txt", 4, 0x7FFFFFFF) + '\0', d), false, ""},
      {"size past the end", pack(Record("e.txt", 4, es + 100) + '\0', d), false, ""},
      {"no terminator", pack(Record("x", 4, es), d), false, ""},
      {"damaged stream", "BASE" + damaged + goodDir + Trailer(d), true, ""},
      {"huge unpacked length", "BASE" + std::string("\xFF\xFF\xFF\xFF", 4) + entry.substr(4) + goodDir + Trailer(d), true, ""},
      {"size too small for a length word", pack(Record("e.txt", 4, 2) + '\0', d), true, ""},
  };
  // Each case runs twice, once from a file on disk and once from a registered memory block whose
  // name is set as the pack path, so both reading paths must reject the same damage.
  for (const Case& c : cases) {
    for (bool inMemory : {false, true}) {
      PackResolver res;
      MemBlock block(c.file);
      if (inMemory) {
        res.SetPackPath(block.name());
      } else {
        WriteBytes(Path("bad.bin"), c.file);
        res.SetPackPath(Path("bad.bin").c_str());
      }
      bool found = res.Resolve("e.txt", out, true);
      EXPECT_EQ(found, c.found) << c.what << (inMemory ? " (block)" : " (file)");
      // Cases marked found with empty contents do resolve, but their data unpacks to nothing.
      if (found) EXPECT_EQ(Contents(out), c.contents) << c.what;
      else EXPECT_STREQ(out, "") << c.what;
      // No damage in this table switches the resolver off; it only answers not found.
      EXPECT_TRUE(res.enabled) << c.what;
    }
  }
}

TEST_F(PackResolverTest, SetPackFilesAndLifecycle) {
  WriteBytes(Path("game"), PackFile("GAME", {{"song.ogg", "music"}, {"level.dat", "level"}}));
  // Creates the two global resolvers; SetPackFiles points both at the same file here.
  CreatePackResolvers();
  ASSERT_NE(DataResolver, nullptr);
  ASSERT_NE(MediaResolver, nullptr);
  SetPackFiles(RtString(Path("game").c_str()), RtString(Path("game").c_str()));
  char a[kMaxPath], b[kMaxPath];
  ASSERT_TRUE(DataResolver->Resolve("Media/level.dat", a, true));
  ASSERT_TRUE(MediaResolver->Resolve("Media/song.ogg", b, false));
  EXPECT_EQ(Contents(a), "level");
  EXPECT_EQ(testsupport::ReadFile(b), "music");
  // The name to open may be written over the request itself.
  std::strcpy(b, "Media/SONG.ogg");
  ASSERT_TRUE(MediaResolver->Resolve(b, b, false));
  EXPECT_EQ(testsupport::ReadFile(b), "music");
  const std::string temp = b;
  DestroyPackResolvers();  // frees the block and deletes the temporary file
  EXPECT_EQ(DataResolver, nullptr);
  EXPECT_EQ(MediaResolver, nullptr);
  struct stat st;
  EXPECT_NE(stat(temp.c_str(), &st), 0);
  FileStream s;
  EXPECT_FALSE(s.Open(a));
}

TEST(PackWriter, RefusesBadNames) {
  std::string file = "x";
  std::string error;
  // Each of these is refused: an empty name, a name too long for the length byte, a name with a
  // folder, and two names equal apart from case; a refused call leaves file untouched.
  EXPECT_FALSE(AppendPack(file, {{"", "a"}}, false, &error));
  EXPECT_FALSE(AppendPack(file, {{std::string(256, 'n'), "a"}}, false, &error));
  EXPECT_FALSE(AppendPack(file, {{"dir/a", "a"}}, false, &error));
  EXPECT_FALSE(AppendPack(file, {{"A.txt", "a"}, {"a.TXT", "b"}}, false, &error));
  EXPECT_EQ(file, "x");
  EXPECT_TRUE(AppendPack(file, {}, false, &error));
  // An empty pack is the terminating zero byte plus a trailer: in the 9-byte file, -8 counts back
  // to byte 1, the zero byte.
  EXPECT_EQ(file, "x" + std::string(1, '\0') + Trailer(-8));
}
