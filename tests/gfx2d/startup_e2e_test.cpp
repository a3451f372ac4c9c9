// Whole processes: the start-up's font and clear steps (the built-in font, the default font
// file beside the program, the first cleared frame), screen grabs and render targets.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "gfx2d/png_jpeg_image.h"
#include "tests/support/child_process.h"

namespace {

testsupport::ChildResult RunProgram(const std::string& exe,
                                    const std::vector<std::string>& args = {},
                                    const std::vector<std::string>& env = {}) {
  testsupport::ChildOptions o;
  o.env = {"SDL_VIDEODRIVER=offscreen", "ASAN_OPTIONS=detect_leaks=0"};
  o.env.insert(o.env.end(), env.begin(), env.end());
  return testsupport::RunChild(exe, args, o);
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

// Grabs into sprites: each process asks the framebuffer for its alpha bits once.
TEST(E2eGfx2dGrab, WithAndWithoutFramebufferAlphaBits) {
  const struct {
    const char* mode;
    const char* out;
  } cases[] = {
      // Copied inside GL: the key colour stays opaque.
      {"grab-alpha", "bits=8 key=ff8000ff green=ff00ff00\n"},
      // Read back: the framebuffer has no alpha, so the key colour becomes transparent.
      {"grab", "bits=0 key=008000ff green=ff00ff00\n"},
  };
  for (const auto& c : cases) {
    auto r = RunProgram(GFX2D_CHILD, {c.mode});
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, std::string(c.out) + "exit\n") << c.mode;
  }
}

// Standard output without the driver's warnings about the extension override.
std::string WithoutDriverWarnings(const std::string& out) {
  std::string kept;
  size_t start = 0;
  while (start < out.size()) {
    const size_t end = out.find('\n', start);
    const std::string line = out.substr(start, end == std::string::npos ? end : end - start + 1);
    if (line.compare(0, 19, "Warning: extension ") != 0) kept += line;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return kept;
}

// A target never made is drawn in the window's corner and copied into its sprite 0 at the
// frame flip, with or without framebuffer objects; what was not drawn keeps the colour key,
// transparent.
TEST(E2eGfx2dTargets, FramebufferObjectsOrTheCopyThroughTheWindow) {
  auto r = RunProgram(GFX2D_CHILD, {"targets"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out,
            "fbo=1 sprite100=300x200\n"
            "drawn=00ff00 current=-1 sprite0=ff00ff00,008000ff\n"
            "exit\n");
  EXPECT_NE(r.errorLog.find("Texture size limit: "), std::string::npos);
  EXPECT_NE(r.errorLog.find("\ninit fbo\n2D VP\n"), std::string::npos) << r.errorLog;

  // The driver without the extension: the entry points are not found and creation frees the
  // sprite.
  r = RunProgram(GFX2D_CHILD, {"targets"}, {"MESA_EXTENSION_OVERRIDE=-GL_EXT_framebuffer_object"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(WithoutDriverWarnings(r.out),
            "fbo=0 sprite100=0x0\n"
            "drawn=00ff00 current=-1 sprite0=ff00ff00,008000ff\n"
            "exit\n");
  EXPECT_NE(r.errorLog.find("\ninit fbo\ncan't use framebuffer object\n2D VP\n"),
            std::string::npos)
      << r.errorLog;
}
