// The start-up's font and clear steps in a whole process: the built-in font, the default font
// file beside the program, the first cleared frame.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "gfx2d/png_jpeg_image.h"
#include "tests/support/child_process.h"

namespace {

testsupport::ChildResult RunProgram(const std::string& exe) {
  testsupport::ChildOptions o;
  o.env = {"SDL_VIDEODRIVER=offscreen", "ASAN_OPTIONS=detect_leaks=0"};
  o.timeoutSeconds = 30;
  return testsupport::RunChild(exe, {}, o);
}

// What the log holds after the folder line: the font and clear steps add no lines.
std::string Tail(const std::string& log) {
  const size_t p = log.find("exepath=curdir= ");
  if (p == std::string::npos) return log;
  return log.substr(log.find('\n', p) + 1);
}

const char kTail[] = "Init Finalized\nShut down QVN\nqvn is shut down\n";

}  // namespace

TEST(E2eGfx2dStart, BuiltinFontSelectedAndFramesCleared) {
  auto r = RunProgram(GFX2D_CHILD);
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out,
            "font=0 picture=128x64 cell=8x8 advance(A)=8 clear=1\n"
            "drawn=00ff00 after flip=000000\n"
            "exit\n");
  EXPECT_EQ(Tail(r.errorLog), kTail);
}

TEST(E2eGfx2dStart, DefaultFontFileBesideTheProgramIsLoaded) {
  const std::string dir = testsupport::MakeTempDir();
  const std::string exe = dir + "/gfx2d_child";
  {
    std::ifstream in(GFX2D_CHILD, std::ios::binary);
    std::ofstream out(exe, std::ios::binary);
    out << in.rdbuf();
  }
  ASSERT_EQ(chmod(exe.c_str(), 0700), 0);
  ASSERT_EQ(mkdir((dir + "/Media").c_str(), 0700), 0);
  // 256 x 128: 128 codes in cells of 16 x 16; 'A' has three ink columns.
  std::string pixels(size_t(256) * 128 * 4, '\0');
  for (int x = 16 + 4; x < 16 + 7; ++x) pixels[(size_t(4 * 16 + 8) * 256 + size_t(x)) * 4 + 3] = char(255);
  ASSERT_TRUE(WritePngImage((dir + "/Media/smalfont.png").c_str(),
                            reinterpret_cast<const uint8_t*>(pixels.data()), 256, 128));
  auto r = RunProgram(exe);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')),
            "font=0 picture=256x128 cell=16x16 advance(A)=4 clear=1");
  EXPECT_EQ(Tail(r.errorLog), kTail);
  testsupport::RemoveTree(dir);
}
