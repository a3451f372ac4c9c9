/*
 * Runs the packed child programs in an empty temporary folder, checks their output against what
 * Found predicts, and drives the kzpack tool's command line. Fnv repeats the child's hash of the
 * bytes it read, so a predicted line matches only when size and contents agree with the fixture
 * file. The program paths and the fixture folder come from the macros PACKED_CHILD,
 * PACKED_CHILD_POSITIVE, UNPACKED_CHILD, KZPACK and PACK_FIXTURES.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/support/child_process.h"

namespace {

// FNV-1a over the bytes, the same loop the child uses, so the printed fnv field can be predicted
// here.
uint32_t Fnv(const std::string& s) {
  uint32_t h = 2166136261u;
  for (char c : s) h = (h ^ uint8_t(c)) * 16777619u;
  return h;
}

// The line the packed program prints for a name it found.
std::string Found(const std::string& name, const char* where, const std::string& data) {
  char line[512];
  std::snprintf(line, sizeof line, "%s: %s %zu bytes fnv %08x, temp same\n", name.c_str(), where, data.size(),
                Fnv(data));
  return line;
}

class E2ePackedExecutable : public ::testing::Test {
 protected:
  // The fixtures must be readable and LEVEL.DAT must hold more than 1000 bytes; otherwise the test
  // stops here instead of at an output mismatch.
  void SetUp() override {
    empty_ = testsupport::MakeTempDir();
    greeting_ = testsupport::ReadFile(std::string(PACK_FIXTURES) + "/Greeting.txt");
    level_ = testsupport::ReadFile(std::string(PACK_FIXTURES) + "/LEVEL.DAT");
    ASSERT_FALSE(greeting_.empty());
    ASSERT_GT(level_.size(), 1000u);
  }
  void TearDown() override { testsupport::RemoveTree(empty_); }
  testsupport::ChildResult Run(const char* exe, std::vector<std::string> args) {
    testsupport::ChildOptions o;
    // In an empty working folder, no file on disk can shadow a pack entry unless a test writes
    // one.
    o.cwd = empty_;
    return testsupport::RunChild(exe, args, o);
  }
  std::string empty_, greeting_, level_;
};

}  // namespace

TEST_F(E2ePackedExecutable, FindsItsEntriesInAnEmptyFolder) {
  for (const char* exe : {PACKED_CHILD, PACKED_CHILD_POSITIVE}) {
    // Greeting is asked for in another case and with a Media/ folder part; only the file part is
    // matched, ignoring case.
    auto r = Run(exe, {"Media/greeting.TXT", "level.dat"});
    EXPECT_EQ(r.exitCode, 0) << exe << r.err;
    EXPECT_EQ(r.out, Found("Media/greeting.TXT", "memory", greeting_) + Found("level.dat", "memory", level_) +
                         "temporary file removed\n")
        << exe;
  }
}

TEST_F(E2ePackedExecutable, DiskFilesWinAndMissingNamesFail) {
  testsupport::ChildOptions o;
  o.cwd = empty_;
  FILE* f = std::fopen((empty_ + "/level.dat").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("disk", f);
  std::fclose(f);
  auto r = Run(PACKED_CHILD, {"level.dat", "nothing.bin", "Greeting.txt"});
  // The child exits with 3 when any name is missing.
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_EQ(r.out, Found("level.dat", "disk", "disk") + "nothing.bin: missing\n" +
                       Found("Greeting.txt", "memory", greeting_) + "temporary file removed\n");

  // The same program without a pack finds nothing beyond the disk.
  r = Run(UNPACKED_CHILD, {"Greeting.txt"});
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_EQ(r.out, "Greeting.txt: missing\n");
}

TEST_F(E2ePackedExecutable, KzpackStoresNamesAsTheRuntimeSpellsThem) {
  // "K\xE4se.txt" as the desktop names it, packed and found by the runtime's name.
  const std::string input = empty_ + "/K\xC3\xA4se.txt";
  FILE* f = std::fopen(input.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("cheese", f);
  std::fclose(f);
  const std::string packed = empty_ + "/packed";
  // kzpack appends the input to a copy of the unpacked child and stores its name in the runtime's
  // bytes, so the UTF-8 spelling misses.
  auto r = testsupport::RunChild(KZPACK, {"--base", UNPACKED_CHILD, "--out", packed, input});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // With the input gone, the packed copy can only come from the pack.
  ASSERT_EQ(std::remove(input.c_str()), 0);
  r = Run(packed.c_str(), {"k\xE4se.txt", "K\xC3\xA4se.txt"});
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_EQ(r.out, Found("k\xE4se.txt", "memory", "cheese") + "K\xC3\xA4se.txt: missing\n" +
                       "temporary file removed\n");
}

TEST_F(E2ePackedExecutable, KzpackRefusesBadInput) {
  auto r = testsupport::RunChild(KZPACK, {"--base", UNPACKED_CHILD});
  // Exit code 2 is a usage error; the cases below, a file given twice and one that cannot be read,
  // give 1.
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("usage: kzpack"), std::string::npos);
  std::string out = empty_ + "/out";
  std::string g = std::string(PACK_FIXTURES) + "/Greeting.txt";
  r = testsupport::RunChild(KZPACK, {"--base", UNPACKED_CHILD, "--out", out, g, g});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("given twice"), std::string::npos);
  r = testsupport::RunChild(KZPACK, {"--base", UNPACKED_CHILD, "--out", out, empty_ + "/none"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("cannot read"), std::string::npos);
}
