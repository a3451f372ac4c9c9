// Whole processes: the start-up makes and registers the 3D engine, objects load from the
// program's folder and from the pack appended to it, and broken meshes leave their lines in
// the log between the start-up and the shutdown.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "gfx2d/png_jpeg_image.h"
#include "gfx3d/mesh_file.h"
#include "tests/gfx3d/mesh_fixtures.h"
#include "tests/support/child_process.h"

namespace {

class E2eGfx3d : public ::testing::Test {
 protected:
  // Each test gets a fresh temporary folder whose "files" subfolder holds the inputs built here;
  // the tests copy or pack these beside a child program.
  void SetUp() override {
    dir_ = testsupport::MakeTempDir();
    ASSERT_FALSE(dir_.empty());
    ASSERT_EQ(mkdir((dir_ + "/files").c_str(), 0700), 0);
    MeshObjectX mesh;
    meshtest::SetFrames(mesh, {meshtest::CubeList()});
    // cube.kzd holds the cube list, which the child later reports as one mesh of 12 triangles.
    ASSERT_TRUE(SaveMeshFile(mesh, File("cube.kzd").c_str()));
    // A single separate triangle, so the set that uses hull.kzd reports triangles=1.
    meshtest::SetFrames(mesh, {{meshtest::Marker(kSeparateTriangles), meshtest::Vertex(0, 0, 0),
                                meshtest::Vertex(1, 0, 0), meshtest::Vertex(0, 1, 0)}});
    ASSERT_TRUE(SaveMeshFile(mesh, File("hull.kzd").c_str()));
    // A header of version 1.0 with zero counts; the child rejects it and logs "Wrong .kzd version:
    // 1.00".
    std::string old = meshtest::Header(1.0, 0, 0, 0);
    Write(File("old.kzd"), old);
    // A few bytes that do not make a complete mesh file, so loading it logs only "# read error"
    // and its path.
    Write(File("broken.kzd"), "KZDA 9");
    // The set names one texture and one object; both are packed next to it in the second test.
    Write(File("ship.set"), ";KZW\n[textures]\ncount=1\n1=hull.png\n[objects]\ncount=1\n1=hull.kzd\n");
    // Four bytes per pixel for the 4 by 4 image written below, all 255.
    const std::vector<uint8_t> pixels(4 * 4 * 4, 255);
    ASSERT_TRUE(WritePngImage(File("hull.png").c_str(), pixels.data(), 4, 4));
  }
  void TearDown() override { testsupport::RemoveTree(dir_); }

  std::string File(const std::string& name) const { return dir_ + "/files/" + name; }
  static void Write(const std::string& path, const std::string& bytes) {
    // The temporary stream closes at the end of the statement, so the file is complete before
    // anything reads it.
    std::ofstream(path, std::ios::binary) << bytes;
  }
  testsupport::ChildResult Run(const std::string& exe, const std::vector<std::string>& args) {
    testsupport::ChildOptions o;
    // The offscreen video driver lets the child start its window without a display, and disabling
    // leak detection keeps sanitizer leak reports out of the child's result.
    o.env = {"SDL_VIDEODRIVER=offscreen", "ASAN_OPTIONS=detect_leaks=0"};
    return testsupport::RunChild(exe, args, o);
  }
  // What the log holds from the folder line on.
  static std::string FromFolderLine(const std::string& log) {
    // When the marker is missing, the whole log is returned, so a failed comparison prints all of
    // it.
    const size_t p = log.find("exepath=curdir= ");
    return p == std::string::npos ? log : log.substr(p);
  }

  std::string dir_;
};

// Formats the stdout line that the child prints for each argument.
std::string Line(const std::string& name, int used, int meshes, int triangles, int textures) {
  return name + ": used=" + std::to_string(used) + " meshes=" + std::to_string(meshes) +
         " triangles=" + std::to_string(triangles) + " textures=" + std::to_string(textures) + "\n";
}

}  // namespace

TEST_F(E2eGfx3d, EngineMadeAtStartAndMeshFailuresLogged) {
  // The program beside its Media folder.
  const std::string exe = dir_ + "/gfx3d_child";
  // The child is copied into the temporary folder, so the exepath line reports dir_ and the
  // relative Media paths resolve there.
  Write(exe, testsupport::ReadFile(GFX3D_CHILD));
  ASSERT_EQ(chmod(exe.c_str(), 0700), 0);
  ASSERT_EQ(mkdir((dir_ + "/Media").c_str(), 0700), 0);
  // none.kzd is never written, which tests a path that does not exist.
  for (const char* name : {"cube.kzd", "old.kzd", "broken.kzd"})
    Write(dir_ + "/Media/" + name, testsupport::ReadFile(File(name)));

  auto r = Run(exe, {"Media/cube.kzd", "Media/old.kzd", "Media/broken.kzd", "Media/none.kzd"});
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // One line per argument, in order, between the engine line and "exit"; the old, broken and
  // missing files each report zeros.
  EXPECT_EQ(r.out, "engine=1 registered=1 free=0\n" + Line("Media/cube.kzd", 1, 1, 12, 0) +
                       Line("Media/old.kzd", 0, 0, 0, 0) + Line("Media/broken.kzd", 0, 0, 0, 0) +
                       Line("Media/none.kzd", 0, 0, 0, 0) + "exit\n");
  // The engine is made between the network and the input phases and adds no line of its own.
  EXPECT_NE(r.errorLog.find("OGVT init [OK]\nCptn\nInput\nWindow mode\n"), std::string::npos)
      << r.errorLog;
  // A missing file adds nothing to the log, while each rejected file logs its reason and then its
  // path.
  EXPECT_EQ(FromFolderLine(r.errorLog),
            "exepath=curdir= " + dir_ +
                "\nInit Finalized\n"
                "Wrong .kzd version: 1.00. Can use 1.02-2.00\n# read error\nMedia/old.kzd\n"
                "# read error\nMedia/broken.kzd\n"
                "Shut down QVN\nqvn is shut down\n");
}

TEST_F(E2eGfx3d, ObjectsFromThePackAppendedToTheProgram) {
  const std::string exe = dir_ + "/packed_child";
  // KZPACK appends the four files to a copy of the child, and the child reaches them as
  // Media/cube.kzd and Media/Sets/ship.set.
  auto k = testsupport::RunChild(KZPACK, {"--base", GFX3D_CHILD, "--out", exe, File("cube.kzd"),
                                          File("ship.set"), File("hull.kzd"), File("hull.png")});
  ASSERT_EQ(k.exitCode, 0) << k.err;
  auto r = Run(exe, {"Media/cube.kzd", "Media/Sets/ship.set", "Media/none.set"});
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // ship.set loads hull.kzd with its one triangle and hull.png as its one texture.
  EXPECT_EQ(r.out, "engine=1 registered=1 free=0\n" + Line("Media/cube.kzd", 1, 1, 12, 0) +
                       Line("Media/Sets/ship.set", 1, 1, 1, 1) + Line("Media/none.set", 0, 0, 0, 0) +
                       "exit\n");
  // Nothing is logged between start-up and shutdown, so the packed files load cleanly and the
  // missing set is silent.
  EXPECT_EQ(FromFolderLine(r.errorLog),
            "exepath=curdir= " + dir_ + "\nInit Finalized\nShut down QVN\nqvn is shut down\n");
}
