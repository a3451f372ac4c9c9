// Objects built vertex by vertex: the entries and frames the commands make, the line printed
// per vertex, the checks at the end, normals by the normal mode, bad numbers, and a built
// object drawing the same pixels as the same object loaded from a file.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "gfx2d/image_buffer.h"
#include "gfx2d/render_state.h"
#include "gfx2d/sprite_store.h"
#include "gfx2d/texture_upload.h"
#include "gfx3d/engine3d.h"
#include "gfx3d/objects3d.h"
#include "gfx3d/render3d.h"
#include "platform/process.h"
#include "tests/gfx3d/mesh_fixtures.h"
#include "tests/gfx3d/render_fixture.h"

namespace {

std::string g_debugText;

class ObjectBuilding : public ::testing::Test {
 protected:
  void SetUp() override {
    Engine3DPointer = &engine_;
    ObjectBeingBuilt = -1;
  }
  void TearDown() override {
    Engine3DPointer = nullptr;
    ObjectBeingBuilt = -1;
  }
  // What the steps print on the standard output.
  static std::string Printed(const std::function<void()>& steps) {
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    steps();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
  }
  const MeshObjectX& Mesh(int n) { return engine_.Slot(n)->meshes[0]; }
  static void Vertices(int count, float z = 0) {
    for (int i = 0; i < count; ++i) AddObjectVertex(i % 2, i / 2, z, 0, 0, 0xFFFFFF);
  }

  Vantrel3D engine_{nullptr};
};

}  // namespace

TEST_F(ObjectBuilding, AStripOfThreeVerticesBecomesOneTriangle) {
  const std::string out = Printed([] {
    BeginObject(5);
    Vertices(3);
    EndObject();
  });
  EXPECT_EQ(out, "0 2\n0 3\n0 4\n");
  const ObjectSlot& slot = *engine_.Slot(5);
  EXPECT_EQ(slot.inUse, 1);
  EXPECT_EQ(slot.ownTextures, 0);
  ASSERT_EQ(slot.meshes.count, 1);
  const MeshObjectX& mesh = Mesh(5);
  ASSERT_EQ(mesh.frames.count, 1);
  const MeshFrame& f = mesh.frames[0];
  ASSERT_EQ(f.vertices.count, 4);
  EXPECT_EQ(f.vertices[0].colour, kTriangleStrip);
  EXPECT_EQ(f.triangles.count, 3);
  EXPECT_EQ(CountObjectTriangles(5), 1);
  EXPECT_GT(f.radius, 0.5f);  // the bounds drive the frustum test
  EXPECT_EQ(mesh.normalsBuilt, 1);
  EXPECT_FLOAT_EQ(std::fabs(f.triangles[0].nz), 1.0f);
  EXPECT_EQ(ObjectBeingBuilt, -1);
}

TEST_F(ObjectBuilding, FrameZeroNeedsMoreThanTwoEntries) {
  struct Case {
    int vertices;
    bool inUse;
    int frames, built;
  };
  for (const Case& c : {Case{2, true, 1, 0}, Case{1, false, 0, 0}, Case{0, false, 0, 0}}) {
    Printed([&] {
      BeginObject(5);
      Vertices(c.vertices);
    });
    EXPECT_EQ(ObjectBeingBuilt, 5);
    Printed(EndObject);
    SCOPED_TRACE(c.vertices);
    EXPECT_EQ(engine_.Slot(5)->inUse, c.inUse ? 1 : 0);
    ASSERT_EQ(Mesh(5).frames.count, c.frames);
    if (c.frames) {
      EXPECT_EQ(Mesh(5).frames[0].triangles.count, c.built);
    }
    EXPECT_EQ(ObjectBeingBuilt, -1);
  }
}

TEST_F(ObjectBuilding, FramesStartWithFrameZerosMarkerAndMustMatchIt) {
  const std::string out = Printed([] {
    BeginObject(7);
    Vertices(4);
    BeginObjectFrame(1);
    Vertices(4, 1);
    EndObject();
  });
  EXPECT_EQ(out, "0 2\n0 3\n0 4\n0 5\n1 2\n1 3\n1 4\n1 5\n");
  const MeshObjectX& mesh = Mesh(7);
  EXPECT_EQ(engine_.Slot(7)->inUse, 1);
  ASSERT_EQ(mesh.frames.count, 2);
  for (const MeshFrame& f : mesh.frames) {
    EXPECT_EQ(f.vertices.count, 5);
    EXPECT_EQ(f.vertices[0].colour, kTriangleStrip);
    EXPECT_EQ(f.triangles.count, 6);
  }
  EXPECT_EQ(mesh.frames[1].triangles[0].z, 1.0f);
  EXPECT_FLOAT_EQ(mesh.frames[1].centre[2], 1.0f);

  // A frame past the next one leaves the frames between it empty: the check fails and says so
  // to the debugger.
  plat::ForceDebugger(1);
  plat::SetDebugOutputHook([](const char* t) { g_debugText += t; });
  g_debugText.clear();
  const std::string gap = Printed([] {
    BeginObject(7);
    Vertices(3);
    BeginObjectFrame(2);
    Vertices(3);
    EndObject();
  });
  plat::SetDebugOutputHook(nullptr);
  plat::ForceDebugger(-1);
  EXPECT_EQ(gap, "0 2\n0 3\n0 4\n2 2\n2 3\n2 4\n");
  EXPECT_EQ(g_debugText, "TXFrame 1 has 0 nodes, but must have (like frame 0) 4 nodes\n");
  EXPECT_EQ(engine_.Slot(7)->inUse, 0);
  ASSERT_EQ(Mesh(7).frames.count, 3);
  EXPECT_EQ(Mesh(7).frames[1].vertices.count, 0);
  EXPECT_EQ(Mesh(7).frames[2].vertices.count, 4);
  EXPECT_EQ(Mesh(7).frames[0].triangles.count, 0);  // not built, not tested
  EXPECT_EQ(ObjectBeingBuilt, -1);

  // Going back to a frame that has entries appends after them.
  Printed([] {
    BeginObject(7);
    Vertices(3);
    BeginObjectFrame(1);
    Vertices(3);
    BeginObjectFrame(0);
    Vertices(1);
    EndObject();
  });
  EXPECT_EQ(Mesh(7).frames[0].vertices.count, 5);
  EXPECT_EQ(engine_.Slot(7)->inUse, 0);
}

TEST_F(ObjectBuilding, VertexEntriesAndColourMarkers) {
  Printed([] {
    BeginObject(3);
    AddObjectVertex(1, 2, 3, 0.5, 0.25, 0x0000FF00);
    AddObjectVertex(4, 5, 6, 0, 0, -1);
    AddObjectVertex(7, 8, 9, 0, 0, 0x0180FF40);
  });
  const GrowArray<MeshVertex>& given = Mesh(3).frames[0].vertices;
  ASSERT_EQ(given.count, 4);
  const MeshVertex& v = given[1];
  EXPECT_EQ(v.x, 1.0f);
  EXPECT_EQ(v.y, 2.0f);
  EXPECT_EQ(v.z, 3.0f);
  EXPECT_EQ(v.u, 0.5f);
  EXPECT_EQ(v.v, -0.25f);
  EXPECT_EQ(v.colour, 0x0000FF00u);
  EXPECT_EQ(v.r, 0.0f);
  EXPECT_EQ(v.g, 1.0f);
  EXPECT_EQ(v.b, 0.0f);
  EXPECT_EQ(v.a, 1.0f);
  EXPECT_EQ(v.nx, 0.0f);
  EXPECT_EQ(v.nz, 0.0f);
  EXPECT_EQ(given[2].colour, kSeparateTriangles);  // -1: white, and a marker
  EXPECT_EQ(given[2].r, 1.0f);
  EXPECT_EQ(given[2].b, 1.0f);
  EXPECT_FLOAT_EQ(given[3].r, 64.0f / 255.0f);  // the top byte is not used
  EXPECT_FLOAT_EQ(given[3].b, 128.0f / 255.0f);
  EXPECT_EQ(given[3].a, 1.0f);
  EXPECT_EQ(given[0].r, 1.0f);  // the strip marker
  EXPECT_EQ(given[0].x, 0.0f);

  // Colours -1, -2 and -3 start groups: separate triangles, a strip, a fan.
  struct Case {
    int marker, vertices, triangles;
  };
  for (const Case& c : {Case{-1, 6, 2}, Case{-2, 5, 3}, Case{-3, 5, 3}, Case{-4, 5, 4}}) {
    Printed([&] {
      BeginObject(3);
      AddObjectVertex(9, 9, 9, 0, 0, c.marker);
      Vertices(c.vertices);
      EndObject();
    });
    SCOPED_TRACE(c.marker);
    EXPECT_EQ(CountObjectTriangles(3), c.triangles);
    const GrowArray<MeshVertex>& built = Mesh(3).frames[0].triangles;
    if (c.marker == -3) {  // every triangle of a fan starts at its first vertex
      for (int k = 0; k < built.count; k += 3) EXPECT_TRUE(meshtest::SamePosition(built[k], built[0]));
    }
  }
  Printed([] {
    BeginObject(3);
    Vertices(3);
    StartTriangleStrip();
    Vertices(3);
    EndObject();
  });
  EXPECT_EQ(Mesh(3).frames[0].vertices.count, 8);
  EXPECT_EQ(CountObjectTriangles(3), 2);  // two strips, not one of six vertices
}

TEST_F(ObjectBuilding, NormalsFollowTheNormalMode) {
  // Two strips folded along the edge x = 0: the floor z = 0 and the wall x = 0.
  auto build = [&](int mode) -> const GrowArray<MeshVertex>& {
    engine_.normalMode = mode;
    Printed([] {
      BeginObject(2);
      AddObjectVertex(-1, 0, 0, 0, 0, 0xFFFFFF);
      AddObjectVertex(-1, 1, 0, 0, 0, 0xFFFFFF);
      AddObjectVertex(0, 0, 0, 0, 0, 0xFFFFFF);
      AddObjectVertex(0, 1, 0, 0, 0, 0xFFFFFF);
      StartTriangleStrip();
      AddObjectVertex(0, 0, 0, 0, 0, 0xFFFFFF);
      AddObjectVertex(0, 1, 0, 0, 0, 0xFFFFFF);
      AddObjectVertex(0, 0, -1, 0, 0, 0xFFFFFF);
      AddObjectVertex(0, 1, -1, 0, 0, 0xFFFFFF);
      EndObject();
    });
    return Mesh(2).frames[0].vertices;  // entries 3 and 6 lie at the origin
  };
  const GrowArray<MeshVertex>& smooth = build(2);
  EXPECT_FLOAT_EQ(smooth[3].nx, smooth[6].nx);
  EXPECT_FLOAT_EQ(smooth[3].nz, smooth[6].nz);
  EXPECT_GT(std::fabs(smooth[3].nx), 0.1f);  // between the floor's normal and the wall's
  EXPECT_GT(std::fabs(smooth[3].nz), 0.1f);
  const GrowArray<MeshVertex>& flat = build(1);
  EXPECT_FLOAT_EQ(std::fabs(flat[3].nz), 1.0f);
  EXPECT_FLOAT_EQ(std::fabs(flat[6].nx), 1.0f);
  EXPECT_EQ(flat[3].nx, 0.0f);
  const GrowArray<MeshVertex>& kept = build(0);
  EXPECT_EQ(kept[3].nx, 0.0f);
  EXPECT_EQ(kept[3].nz, 0.0f);
  EXPECT_EQ(Mesh(2).normalsBuilt, 0);
  EXPECT_EQ(CountObjectTriangles(2), 4);
}

TEST_F(ObjectBuilding, BeginningAgainStartsFromNothing) {
  // A slot holding an object of two meshes.
  ObjectSlot& slot = *engine_.Slot(4);
  slot.meshes.Reserve(2);
  slot.meshes.count = 2;
  meshtest::SetFrames(slot.meshes[0], {meshtest::CubeList()});
  meshtest::SetFrames(slot.meshes[1], {meshtest::CubeList()});
  slot.ownTextures = 1;
  slot.inUse = 1;
  BeginObject(4);
  EXPECT_EQ(slot.inUse, 0);
  EXPECT_EQ(slot.ownTextures, 0);
  EXPECT_EQ(slot.meshes.count, 1);
  EXPECT_EQ(slot.meshes.step, 1);
  EXPECT_EQ(slot.meshes.initial, 1);
  EXPECT_EQ(slot.textureIds.step, 1);
  ASSERT_EQ(Mesh(4).frames.count, 1);
  EXPECT_EQ(Mesh(4).frames[0].vertices.count, 1);
  EXPECT_EQ(Mesh(4).palette.count, 0);

  // Beginning another slot leaves this one as it was, not in use.
  Printed([] { Vertices(3); });
  BeginObject(6);
  Printed([] {
    Vertices(3);
    EndObject();
  });
  EXPECT_EQ(slot.inUse, 0);
  EXPECT_EQ(Mesh(4).frames[0].vertices.count, 4);
  EXPECT_EQ(engine_.Slot(6)->inUse, 1);

  // A slot emptied or filled while it is being built ends the build.
  BeginObject(8);
  LoadObjectFile(RtString(""), 8);
  EXPECT_EQ(Printed([] {
              Vertices(3);
              StartTriangleStrip();
              BeginObjectFrame(1);
              EndObject();
            }),
            "");
  EXPECT_EQ(engine_.Slot(8)->meshes.count, 0);
  EXPECT_EQ(ObjectBeingBuilt, -1);
  BeginObject(8);
  engine_.Slot(8)->inUse = 1;  // as a loader leaves it
  EXPECT_EQ(Printed([] { Vertices(1); }), "");
  EXPECT_EQ(Mesh(8).frames[0].vertices.count, 1);
}

TEST_F(ObjectBuilding, BadNumbersChangeNothing) {
  // Without a BeginObject nothing is built anywhere.
  EXPECT_EQ(Printed([] {
              Vertices(3);
              StartTriangleStrip();
              BeginObjectFrame(1);
              EndObject();
            }),
            "");
  for (int n = 0; n < kObjectSlots; ++n) ASSERT_EQ(engine_.Slot(n)->meshes.count, 0) << n;

  BeginObject(9);
  Printed([] { Vertices(3); });
  const std::vector<std::function<void()>> bad = {
      [] { BeginObject(-1); },
      [] { BeginObject(4096); },
      [] { BeginObject(INT_MIN); },
      [] { BeginObjectFrame(-1); },
      [] { BeginObjectFrame(kMaxBuildFrames); },
      [] { BeginObjectFrame(INT_MAX); },
  };
  for (const auto& step : bad) {
    step();
    EXPECT_EQ(ObjectBeingBuilt, 9);
    EXPECT_EQ(engine_.buildFrame, 0);
    EXPECT_EQ(Mesh(9).frames.count, 1);
    EXPECT_EQ(Mesh(9).frames[0].vertices.count, 4);
  }
  EXPECT_EQ(engine_.Slot(-1), nullptr);
  BeginObjectFrame(kMaxBuildFrames - 1);  // the last frame there may be
  EXPECT_EQ(Mesh(9).frames.count, kMaxBuildFrames);
  Printed(EndObject);
  EXPECT_EQ(engine_.Slot(9)->inUse, 0);

  // Without an engine the commands do nothing.
  Engine3DPointer = nullptr;
  EXPECT_EQ(Printed([] {
              BeginObject(1);
              Vertices(3);
              EndObject();
            }),
            "");
}

namespace {

using rendertest::GlRender;

struct Face {
  float n[3], right[3], up[3];
  uint32_t colour;
  uint8_t normalIndex;  // the entry of the mesh normal table
};
// The cube from -1 to 1, each face a strip seen from outside: bottom left, top left, bottom
// right, top right.
constexpr Face kFaces[6] = {
    {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, 0x40C0FF, 5},
    {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}, 0xFF8040, 84},
    {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}, 0x40FF80, 52},
    {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}, 0xFFFFFF, 143},
    {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}, 0x8080FF, 32},
    {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}, 0xC0C0C0, 104},
};
constexpr float kCorner[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};  // right, up

void CornerOf(const Face& f, int k, float out[3]) {
  for (int i = 0; i < 3; ++i) out[i] = f.n[i] + kCorner[k][0] * f.right[i] + kCorner[k][1] * f.up[i];
}

std::vector<uint8_t> Frame() {
  std::vector<uint8_t> p(640 * 480 * 4);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, 640, 480, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
  return p;
}

}  // namespace

TEST_F(GlRender, BuiltObjectDrawsLikeTheSameObjectFromAFile) {
  // A texture of four colours, so that every texture coordinate shows.
  MakeSprite(3, 16, 16, [](int x, int y) {
    return uint32_t(x < 8 ? 255 : 60) | uint32_t(y < 8 ? 255 : 90) << 8 |
           uint32_t((x + y) % 2 ? 200 : 120) << 16;
  });

  // The slot owned a texture, as an object set leaves it: beginning deletes it.
  GLuint owned = 0;
  glGenTextures(1, &owned);
  glBindTexture(GL_TEXTURE_2D, owned);
  glBindTexture(GL_TEXTURE_2D, 0);
  e_->Slot(1)->textureIds.Append(owned);
  ASSERT_TRUE(glIsTexture(owned));

  // Built with flat normals: those of the axis-aligned faces are exact table entries.
  e_->normalMode = 1;
  ObjectBeingBuilt = -1;
  std::fflush(stdout);
  testing::internal::CaptureStdout();
  BeginObject(1);
  EXPECT_FALSE(glIsTexture(owned));
  EXPECT_EQ(e_->Slot(1)->textureIds.count, 0);
  for (int f = 0; f < 6; ++f) {
    if (f > 0) StartTriangleStrip();
    for (int k = 0; k < 4; ++k) {
      float p[3];
      CornerOf(kFaces[f], k, p);
      // v is given negated: the stored v runs up the face.
      AddObjectVertex(p[0], p[1], p[2], (kCorner[k][0] + 1) / 2, -(kCorner[k][1] + 1) / 2,
                      int(kFaces[f].colour));
    }
  }
  EndObject();
  std::fflush(stdout);
  std::string lines;  // five entries a face: its marker and four vertices
  for (int f = 0; f < 6; ++f)
    for (int k = 0; k < 4; ++k) lines += "0 " + std::to_string(5 * f + k + 2) + "\n";
  EXPECT_EQ(testing::internal::GetCapturedStdout(), lines);
  ASSERT_EQ(e_->Slot(1)->inUse, 1);

  // The same mesh as a binary file: a strip marker before each face, the markers' colour first
  // in the palette.
  using namespace meshtest;
  std::string uvs, records;
  for (int f = 0; f < 6; ++f) {
    PutF32(uvs, 0), PutF32(uvs, 0);
    records += Record(0, 0, 0, 0, 0);
    for (int k = 0; k < 4; ++k) {
      float p[3];
      CornerOf(kFaces[f], k, p);
      PutF32(uvs, (kCorner[k][0] + 1) / 2), PutF32(uvs, (kCorner[k][1] + 1) / 2);
      records += Record(p[0], p[1], p[2], kFaces[f].normalIndex, uint8_t(f + 1));
    }
  }
  std::string file = Header(2.0, 1, 7, 30);
  Put32(file, kTriangleStrip);
  for (const Face& f : kFaces) Put32(file, f.colour);
  file += uvs;
  Put32(file, 30);
  file += records;
  const std::string path = Path("cube.kzd");
  std::ofstream(path, std::ios::binary) << file;
  ASSERT_TRUE(e_->LoadObject(path.c_str(), 2));

  auto draw = [&](int object) {
    Scene(60, 3, 2.5f, 4);
    SetFaceCulling(1);
    SetLightSource(0, 0xFFFFFF, 0, 0, 0, -0.3, -1, -0.6, 180);
    SetTranslation(0.2, -0.1, 0);
    AddRotation(20, 0, 1, 0);
    SetObjectTextures(3, -1);
    DrawObjectFrame(object, 0);
    return Frame();
  };
  const std::vector<uint8_t> built = draw(1), loaded = draw(2);
  int lit = 0, differ = 0;
  std::vector<uint32_t> colours;
  for (size_t i = 0; i < built.size(); i += 4) {
    uint32_t c = 0;
    for (int k = 0; k < 3; ++k) {
      differ += built[i + k] != loaded[i + k];
      c |= uint32_t(built[i + k]) << (8 * k);
    }
    if (c == 0) continue;
    ++lit;
    if (colours.size() < 8 && std::find(colours.begin(), colours.end(), c) == colours.end())
      colours.push_back(c);
  }
  EXPECT_EQ(differ, 0);
  EXPECT_GT(lit, 10000);
  EXPECT_GE(colours.size(), 8u);  // three faces, each with its four texture quadrants
}
