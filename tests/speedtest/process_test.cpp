// marnovi as a child process: run from its build folder beside its generated Media/, and
// from a folder whose meshes are broken, the close request taken by its frame loop.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace {

std::string Folder(const std::string& path) { return path.substr(0, path.rfind('/')); }

// Ended by SIGTERM (a close request) once the start-up is done; the frame loop takes it.
testsupport::ChildResult RunUntilClosed(const std::string& exe) {
  testsupport::ChildOptions o;
  o.env = {"SDL_VIDEODRIVER=offscreen", "ASAN_OPTIONS=detect_leaks=0", "SDL_AUDIODRIVER=dummy"};
  o.signalWhenLogHas = "Init Finalized\n";
  return testsupport::RunChild(exe, {}, o);
}

// The texture size differs between drivers: the number is taken out.
std::string WithoutTextureSize(std::string log) {
  const std::string key = "Texture size limit: ";
  const size_t p = log.find(key);
  if (p != std::string::npos) log.erase(p + key.size(), log.find('\n', p) - p - key.size());
  return log;
}

std::string StartLines(const std::string& exe) {
  return "Start new log...\ntimer\nvtrl\nvtrl init\nWIN32 init video\n"
         "*** OpenGL Software Emulation - update driver!\n"
         "get accurate timer - 1st call\nflip - 1st call\nBGRA ext supported\n"
         "Texture size limit: \ninit fbo\n2D VP\nOGVT init [OK]\nCptn\nNetwork\nInput\n"
         "Window mode\nCreate DXin\nreptr\ngetexe\ncd\nexepath=curdir= " +
         Folder(exe) + "\nInit Finalized\n";
}

const char kShutdownLines[] = "Shut down QVN\nqvn is shut down\n";

}  // namespace

TEST(E2eMarnovi, WholeLogFromItsBuildFolder) {
  const testsupport::ChildResult r = RunUntilClosed(MARNOVI_EXE);
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "exit\n");
  // Every medium loaded: no line between the start-up and the shutdown.
  EXPECT_EQ(WithoutTextureSize(r.errorLog), StartLines(MARNOVI_EXE) + kShutdownLines);
}

TEST(E2eMarnovi, BrokenMeshesAreLoggedInTheOrderOfTheSetUp) {
  const std::string dir = testsupport::MakeTempDir();
  ASSERT_FALSE(dir.empty());
  const std::string exe = dir + "/marnovi";
  std::ofstream(exe, std::ios::binary) << testsupport::ReadFile(MARNOVI_EXE);
  ASSERT_EQ(chmod(exe.c_str(), 0700), 0);
  ASSERT_EQ(mkdir((dir + "/Media").c_str(), 0700), 0);
  const std::string media = Folder(MARNOVI_EXE) + "/Media/";
  for (const char* name : {"smalfont.png", "icon-128x128.png", "1.png"})
    std::ofstream(dir + "/Media/" + name, std::ios::binary) << testsupport::ReadFile(media + name);
  for (const char* name : {"Floor.kzd", "Skybox.kzd", "100Surfaces.kzd"})
    std::ofstream(dir + "/Media/" + name, std::ios::binary) << "KZDA 9";

  const testsupport::ChildResult r = RunUntilClosed(exe);
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(WithoutTextureSize(r.errorLog),
            StartLines(exe) +
                "# read error\nMedia/Floor.kzd\n# read error\nMedia/Skybox.kzd\n"
                "# read error\nMedia/100Surfaces.kzd\n" +
                kShutdownLines);
  testsupport::RemoveTree(dir);
}
