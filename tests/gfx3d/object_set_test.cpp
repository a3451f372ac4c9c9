// Object sets: INI files that list images and meshes, loaded from disk, "mem://" and a pack
// made with kzpack.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "files/pack_resolver.h"
#include "gfx2d/png_jpeg_image.h"
#include "gfx3d/engine3d.h"
#include "gfx3d/mesh_file.h"
#include "shell/display_engine.h"
#include "tests/gfx2d/gl_readback.h"
#include "tests/gfx2d/image_fixtures.h"
#include "tests/gfx3d/mesh_fixtures.h"
#include "tests/gfx3d/render_fixture.h"
#include "tests/support/child_process.h"

using meshtest::Marker;
using meshtest::SetFrames;
using meshtest::Vertex;

namespace {

std::string ShipSet(const std::string& objects) {
  return ";KZW object set\r\n[textures]\r\ncount=2\r\n1=hull.png\r\n2=glass.png\r\n"
         "[objects]\r\n" + objects;
}

class GlObjectSets : public rendertest::GlRender {
 protected:
  void SetUp() override {
    GlRender::SetUp();
    CreatePackResolvers();
    ASSERT_EQ(mkdir(Path("Media").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(Path("Media/Sets").c_str(), 0700), 0);
    // hull.png 4 x 4 red, glass.png 2 x 2 blue, hull.kzd a triangle, quad.kzd a quad.
    std::vector<uint8_t> red(4 * 4 * 4, 0), blue(2 * 2 * 4, 0);
    for (size_t i = 0; i < red.size(); i += 4) red[i] = 255, red[i + 3] = 255;
    for (size_t i = 0; i < blue.size(); i += 4) blue[i + 2] = 255, blue[i + 3] = 255;
    ASSERT_TRUE(WritePngImage(Path("Media/Sets/hull.png").c_str(), red.data(), 4, 4));
    ASSERT_TRUE(WritePngImage(Path("Media/Sets/glass.png").c_str(), blue.data(), 2, 2));
    MeshObjectX mesh;
    SetFrames(mesh, {{Marker(kSeparateTriangles), Vertex(0, 0, 0), Vertex(1, 0, 0), Vertex(0, 1, 0)}});
    ASSERT_TRUE(SaveMeshFile(mesh, Path("Media/Sets/hull.kzd").c_str()));
    SetFrames(mesh, {{Marker(kTriangleFan), Vertex(0, 0, 0), Vertex(1, 0, 0), Vertex(1, 1, 0),
                      Vertex(0, 1, 0)}});
    ASSERT_TRUE(SaveMeshFile(mesh, Path("Media/Sets/quad.kzd").c_str()));
  }
  void WriteSet(const std::string& name, const std::string& text) {
    gfxtest::WriteBytes(Path(name), text);
  }
  const ObjectSlot& Slot(int n) { return *Engine3DPointer->Slot(n); }

  // The set's two textures were made: red 4 x 4 and blue 2 x 2 in 16 x 16 textures.
  void ExpectShipTextures(const ObjectSlot& slot) {
    ASSERT_EQ(slot.textureIds.count, 2);
    EXPECT_EQ(gfxtest::TexLevel(slot.textureIds[0], 0, GL_TEXTURE_WIDTH), 16);
    EXPECT_EQ(gfxtest::Texel(slot.textureIds[0], 0, 0), 0xFF0000FFu);
    EXPECT_EQ(gfxtest::Texel(slot.textureIds[1], 1, 1), 0xFFFF0000u);
  }
};

}  // namespace

TEST_F(GlObjectSets, SetLoadsItsTexturesAndMeshes) {
  WriteSet("Media/Sets/ship.set",
           ShipSet("count=2\r\n1=hull.kzd\r\n1ta=2\r\n1tb=0\r\n2=quad.kzd\r\n2ta=-1\r\nta2=1\r\n"));
  LoadObjectFile(RtString("Media/Sets/ship.set"), 4);
  const ObjectSlot& slot = Slot(4);
  EXPECT_EQ(slot.inUse, 1);
  EXPECT_EQ(slot.ownTextures, 1);
  ExpectShipTextures(slot);
  ASSERT_EQ(slot.meshes.count, 2);
  EXPECT_EQ(slot.meshes[0].textureA, 1);  // the second texture
  EXPECT_EQ(slot.meshes[0].textureB, 0);  // the first
  EXPECT_EQ(slot.meshes[1].textureA, -1);  // none
  EXPECT_EQ(slot.meshes[1].textureB, 0);   // "ta2" is not a key of mesh 2
  EXPECT_EQ(slot.meshes[0].frames[0].triangles.count, 3);
  EXPECT_EQ(slot.meshes[1].frames[0].triangles.count, 6);
  EXPECT_FLOAT_EQ(slot.meshes[1].frames[0].centre[0], 0.5f);
  EXPECT_EQ(CountObjectTriangles(4), 3);
  EXPECT_EQ(Engine3DPointer->FindFreeObjectSlot(), 0);
}

TEST_F(GlObjectSets, MissingPartsLoadNothingAndCountsAreChecked) {
  const struct {
    const char* name;
    std::string text;
    bool inUse;
    int textures, meshes;
  } cases[] = {
      // A texture that does not load gives name 0; a mesh that does not load stays empty.
      {"Media/Sets/a.set",
       ";KZW\n[textures]\ncount=3\n1=hull.png\n2=nothing.png\n3=hull.kzd\n[objects]\ncount=2\n"
       "1=missing.kzd\n2=quad.kzd\n2ta=7\n",
       true, 3, 2},
      {"Media/Sets/b.set", ";KZW\n[textures]\ncount=-5\n1=hull.png\n[objects]\ncount=-5\n1=quad.kzd\n",
       true, 0, 0},
      {"Media/Sets/c.set", ";KZW", true, 0, 0},
      // Counts beyond what the file can name are cut to its size in bytes (28 and 33 here);
      // what the sections name loads, and the rest are unnamed.
      {"Media/Sets/d.set", ";KZW\n[objects]\ncount=100000\n", true, 0, 28},
      {"Media/Sets/e.set", ";KZW\n[textures]\ncount=2000000000\n", true, 33, 0},
      {"Media/Sets/f.set",
       ";KZW\n[textures]\ncount=9\n1=hull.png\n[objects]\ncount=50\n1=hull.kzd\n2=quad.kzd\n"
       "2TA=1\n",
       true, 9, 50},
      // A set with gaps: mesh 5 is named after a gap and loads.
      {"Media/Sets/h.set", ";KZW\n[objects]\ncount=5\n1=hull.kzd\n5=quad.kzd\n", true, 0, 5},
  };
  for (const auto& c : cases) {
    WriteSet(c.name, c.text);
    LoadObjectFile(RtString(c.name), 6);
    const ObjectSlot& slot = Slot(6);
    EXPECT_EQ(slot.inUse, c.inUse ? 1 : 0) << c.name;
    EXPECT_EQ(slot.textureIds.count, c.textures) << c.name;
    EXPECT_EQ(slot.meshes.count, c.meshes) << c.name;
  }
  EXPECT_TRUE(Engine3DPointer->LoadObject(Path("Media/Sets/f.set").c_str(), 6));
  const ObjectSlot& f = Slot(6);
  EXPECT_NE(f.textureIds[0], 0u);
  EXPECT_EQ(f.meshes[0].frames[0].triangles.count, 3);
  EXPECT_EQ(f.meshes[1].frames[0].triangles.count, 6);
  EXPECT_EQ(f.meshes[1].textureA, 0);
  EXPECT_EQ(f.meshes[2].frames.count, 0);
  EXPECT_EQ(f.meshes[49].frames.count, 0);
  ASSERT_TRUE(Engine3DPointer->LoadObject(Path("Media/Sets/h.set").c_str(), 6));
  EXPECT_EQ(Slot(6).meshes[4].frames[0].triangles.count, 6);
  EXPECT_EQ(Slot(6).meshes[3].frames.count, 0);

  // Of two pairs or sections of one name the first counts, as for every INI look-up.
  WriteSet("Media/Sets/g.set",
           ";KZW\n[objects]\ncount=1\n1=hull.kzd\n1=quad.kzd\n1tb=-1\n[OBJECTS]\n1ta=-1\n");
  LoadObjectFile(RtString("Media/Sets/g.set"), 6);
  ASSERT_EQ(f.meshes.count, 1);
  EXPECT_EQ(f.meshes[0].frames[0].triangles.count, 3);
  EXPECT_EQ(f.meshes[0].textureA, 0);
  EXPECT_EQ(f.meshes[0].textureB, -1);

  LoadObjectFile(RtString("Media/Sets/a.set"), 6);
  const ObjectSlot& slot = Slot(6);
  EXPECT_NE(slot.textureIds[0], 0u);
  EXPECT_EQ(slot.textureIds[1], 0u);  // a failed image
  EXPECT_EQ(slot.textureIds[2], 0u);  // not an image
  EXPECT_EQ(slot.meshes[0].frames.count, 0);
  EXPECT_EQ(slot.meshes[1].frames[0].triangles.count, 6);
  // Texture number 6 lies beyond the three: the default texture.
  EXPECT_EQ(slot.meshes[1].textureA, 6);
  EXPECT_EQ(slot.TextureName(slot.meshes[1].textureA), 0u);
  EXPECT_EQ(slot.TextureName(0), slot.textureIds[0]);
}

TEST_F(GlObjectSets, SetWithoutFolderAndSetInMemory) {
  // Names are taken as written when the set's path has no folder.
  ASSERT_EQ(chdir(Path("Media/Sets").c_str()), 0);
  WriteSet("Media/Sets/ship.set", ShipSet("count=1\r\n1=hull.kzd\r\n"));
  LoadObjectFile(RtString("ship.set"), 1);
  ExpectShipTextures(Slot(1));
  EXPECT_EQ(Slot(1).meshes[0].frames[0].triangles.count, 3);

  // A set in a registered block finds nothing beside it: no folder holds "mem://" names.
  filestest::MemBlock block(ShipSet("count=1\r\n1=hull.kzd\r\n"));
  EXPECT_TRUE(Engine3DPointer->LoadObject(block.name(), 2));
  EXPECT_EQ(Slot(2).inUse, 1);
  EXPECT_EQ(Slot(2).textureIds.count, 2);
  EXPECT_EQ(Slot(2).textureIds[0], 0u);
  EXPECT_EQ(Slot(2).meshes[0].frames.count, 0);
  // A MeshFile in a block loads like one on disk, in either form.
  MeshObjectX mesh;
  ASSERT_TRUE(LoadMeshFile(mesh, "hull.kzd"));
  ASSERT_TRUE(SaveMeshText(mesh, Path("hull.txt").c_str()));
  for (const char* file : {"hull.kzd", "../../hull.txt"}) {
    filestest::MemBlock meshBlock(testsupport::ReadFile(file));
    EXPECT_TRUE(Engine3DPointer->LoadObject(meshBlock.name(), 3)) << file;
    EXPECT_EQ(CountObjectTriangles(3), 1) << file;
  }
}

TEST_F(GlObjectSets, SetAndItsFilesFromAPackMadeWithKzpack) {
  WriteSet("Media/Sets/ship.set",
           ShipSet("count=1\r\n1=hull.kzd\r\n1ta=2\r\n1tb=1\r\n"));
  gfxtest::WriteBytes(Path("base"), "base file");
  const std::string sets = Path("Media/Sets/");
  auto r = testsupport::RunChild(KZPACK, {"--base", Path("base"), "--out", Path("packed"),
                                          sets + "ship.set", sets + "hull.kzd", sets + "hull.png",
                                          sets + "glass.png"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  testsupport::RemoveTree(Path("Media"));  // only the pack holds them now
  SetPackFiles(RtString(Path("packed").c_str()), RtString(Path("packed").c_str()));

  LoadObjectFile(RtString("Media/Sets/ship.set"), 9);
  const ObjectSlot& slot = Slot(9);
  EXPECT_EQ(slot.inUse, 1);
  ExpectShipTextures(slot);
  ASSERT_EQ(slot.meshes.count, 1);
  EXPECT_EQ(slot.meshes[0].frames[0].triangles.count, 3);
  EXPECT_EQ(slot.meshes[0].textureA, 1);
  EXPECT_EQ(slot.meshes[0].textureB, 0);

  // A mesh from the pack on its own.
  LoadObjectFile(RtString("Media/hull.kzd"), 10);
  EXPECT_EQ(CountObjectTriangles(10), 1);
}
