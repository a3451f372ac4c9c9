// The mesh model: triangle lists from groups, normals and tangents, the palette, bounds,
// scaling, clearing and copying, and the normal table.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gfx3d/engine3d.h"
#include "gfx3d/mesh_file.h"
#include "shell/display_engine.h"
#include "tests/gfx3d/mesh_fixtures.h"

using meshtest::Marker;
using meshtest::SetFrames;
using meshtest::Vertex;

namespace {

// Vertices V0, V1, ... whose x is their number.
std::vector<MeshVertex> Numbered(std::vector<MeshVertex> head, int n) {
  for (int i = 0; i < n; ++i) head.push_back(Vertex(float(i), 0, 0));
  return head;
}

std::vector<int> TriangleNumbers(const MeshFrame& f) {
  std::vector<int> out;
  for (const MeshVertex& v : f.triangles) out.push_back(int(v.x));
  return out;
}

struct Vec {
  float x, y, z;
};
Vec Cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
Vec Minus(const MeshVertex& a, const MeshVertex& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

void ExpectNormal(const MeshVertex& v, float x, float y, float z) {
  EXPECT_NEAR(v.nx, x, 1e-6f);
  EXPECT_NEAR(v.ny, y, 1e-6f);
  EXPECT_NEAR(v.nz, z, 1e-6f);
}

}  // namespace

TEST(TriangleLists, GroupsBecomeTriangles) {
  const struct {
    std::vector<MeshVertex> given;
    std::vector<int> triangles;
  } cases[] = {
      {Numbered({Marker(kTriangleStrip)}, 5), {0, 1, 2, 2, 1, 3, 2, 3, 4}},
      {Numbered({Marker(kTriangleStrip)}, 6), {0, 1, 2, 2, 1, 3, 2, 3, 4, 4, 3, 5}},
      {Numbered({Marker(kTriangleFan)}, 5), {0, 1, 2, 0, 2, 3, 0, 3, 4}},
      {Numbered({Marker(kSeparateTriangles)}, 7), {0, 1, 2, 3, 4, 5}},
      {Numbered({}, 7), {0, 1, 2, 3, 4, 5}},
      {{Marker(kSeparateTriangles), Marker(kTriangleStrip), Marker(kTriangleFan)}, {}},
      {Numbered({Marker(kTriangleStrip)}, 2), {}},
  };
  for (const auto& c : cases) {
    MeshObjectX mesh;
    std::vector<MeshVertex> given = c.given;
    SetFrames(mesh, {given});
    mesh.BuildTriangles();
    EXPECT_EQ(TriangleNumbers(mesh.frames[0]), c.triangles);
    EXPECT_EQ(mesh.drawVertices.count, int32_t(c.triangles.size()));
    EXPECT_EQ(mesh.frames[0].triangles.step, 8);
  }

  // Two groups in one list.
  MeshObjectX mesh;
  std::vector<MeshVertex> given = Numbered({Marker(kTriangleFan)}, 4);
  given.push_back(Marker(kSeparateTriangles));
  for (int i = 10; i < 13; ++i) given.push_back(Vertex(float(i), 0, 0));
  SetFrames(mesh, {given});
  mesh.BuildTriangles();
  EXPECT_EQ(TriangleNumbers(mesh.frames[0]), (std::vector<int>{0, 1, 2, 0, 2, 3, 10, 11, 12}));
}

TEST(TriangleLists, EmptyFrameKeepsItsListAndColoursAreTold) {
  MeshObjectX mesh;
  SetFrames(mesh, {Numbered({Marker(kTriangleFan)}, 3), Numbered({Marker(kTriangleFan)}, 3)});
  mesh.BuildTriangles();
  mesh.frames[1].vertices.count = 0;
  mesh.frames[1].triangles[0].x = 42;
  mesh.BuildTriangles();
  EXPECT_EQ(TriangleNumbers(mesh.frames[1]), (std::vector<int>{42, 1, 2}));

  // White, markers and "no colour" are not colours; anything else is.
  SetFrames(mesh, {{Marker(kTriangleStrip), Vertex(0, 0, 0), Vertex(1, 0, 0),
                    Vertex(2, 0, 0, kNoColour)}});
  mesh.BuildTriangles();
  EXPECT_EQ(mesh.usesColours, 0);
  EXPECT_EQ(mesh.frames[0].triangles.count, 3);  // the -4 vertex is a vertex
  EXPECT_EQ(mesh.frames[0].triangles[2].r, 1.0f);
  SetFrames(mesh, {{Marker(kTriangleStrip), Vertex(0, 0, 0), Vertex(1, 0, 0),
                    Vertex(2, 0, 0, 0x000000FF)}});
  mesh.BuildTriangles();
  EXPECT_EQ(mesh.usesColours, 1);
}

TEST(TriangleLists, MoreThan256ColoursStayInsideThePalette) {
  // 300 distinct colours in separate triangles, then a strip whose marker is the 301st colour.
  std::vector<MeshVertex> given;
  for (int i = 0; i < 300; ++i) given.push_back(Vertex(float(i), 0, 0, uint32_t(i)));
  given.push_back(Marker(kTriangleStrip));
  for (int i = 0; i < 4; ++i) given.push_back(Vertex(float(i), 1, 0, 0x00FFFFFF));
  MeshObjectX mesh;
  SetFrames(mesh, {given});
  EXPECT_EQ(mesh.palette.count, kMaxPaletteColours);
  for (const MeshVertex& v : mesh.frames[0].vertices) EXPECT_LT(v.paletteIndex, mesh.palette.count);
  EXPECT_EQ(mesh.frames[0].vertices[5].paletteIndex, 5);
  EXPECT_EQ(mesh.frames[0].vertices[299].paletteIndex, 255);
  mesh.BuildTriangles();
  EXPECT_EQ(mesh.frames[0].triangles.count, 3 * (100 + 2));  // the marker still starts a strip
}

TEST(Normals, FlatNormalsOfATriangleAndOfAStrip) {
  MeshObjectX mesh;
  SetFrames(mesh, {{Marker(kSeparateTriangles), Vertex(0, 0, 0), Vertex(1, 0, 0), Vertex(0, 1, 0)}});
  mesh.ComputeNormals(true, false, false);
  for (const MeshVertex& v : mesh.frames[0].triangles) ExpectNormal(v, 0, 0, -1);
  EXPECT_EQ(mesh.normalsBuilt, 1);
  EXPECT_EQ(mesh.tangentsBuilt, 0);

  // Every second strip triangle is negated, so a flat strip has one normal; a -4 vertex
  // inside the strip is one of its vertices.
  for (uint32_t third : {0x00FFFFFFu, kNoColour}) {
    SetFrames(mesh, {{Marker(kTriangleStrip), Vertex(0, 0, 0), Vertex(0, 1, 0),
                      Vertex(1, 0, 0, third), Vertex(1, 1, 0), Vertex(2, 0, 0)}});
    mesh.ComputeNormals(true, false, false);
    ASSERT_EQ(mesh.frames[0].triangles.count, 9);
    for (const MeshVertex& v : mesh.frames[0].vertices)
      if (!IsGroupMarker(v.colour)) ExpectNormal(v, 0, 0, 1);
    for (const MeshVertex& v : mesh.frames[0].triangles) ExpectNormal(v, 0, 0, 1);
  }

  // Built once: a second request changes nothing, not even the triangle lists.
  mesh.frames[0].vertices[1].nx = 5;
  mesh.frames[0].triangles.count = 1;
  mesh.ComputeNormals(true, true, false);
  EXPECT_EQ(mesh.frames[0].vertices[1].nx, 5);
  EXPECT_EQ(mesh.frames[0].triangles.count, 1);
}

TEST(Normals, SmoothNormalsOfACubeCorner) {
  // The corner (1, 1, 1) is in two triangles of the +y and +z faces and in one of the +x face.
  const std::vector<MeshVertex> given = meshtest::CubeList();
  MeshObjectX mesh;
  SetFrames(mesh, {given});
  mesh.ComputeNormals(true, true, false);

  // Expected: the sum of the face normals (P2 - P1) x (P1 - P0) of the triangles at the
  // corner, normalised.
  Vec sum{0, 0, 0};
  for (int t = 0; t < 12; ++t) {
    const MeshVertex* p = &given[size_t(1 + 3 * t)];
    if (!(meshtest::SamePosition(p[0], Vertex(1, 1, 1)) || meshtest::SamePosition(p[1], Vertex(1, 1, 1)) ||
          meshtest::SamePosition(p[2], Vertex(1, 1, 1))))
      continue;
    const Vec n = Cross(Minus(p[2], p[1]), Minus(p[1], p[0]));
    sum = {sum.x + n.x, sum.y + n.y, sum.z + n.z};
  }
  const float length = std::sqrt(sum.x * sum.x + sum.y * sum.y + sum.z * sum.z);
  int seen = 0;
  for (const MeshVertex& v : mesh.frames[0].triangles)
    if (meshtest::SamePosition(v, Vertex(1, 1, 1))) {
      ExpectNormal(v, sum.x / length, sum.y / length, sum.z / length);
      ++seen;
    }
  EXPECT_EQ(seen, 5);
  EXPECT_EQ(sum.x, 4);  // outwards, the +x face weighing half
  EXPECT_EQ(sum.y, 8);
  EXPECT_EQ(sum.z, 8);
}

TEST(Normals, SmoothGroupsArePositionsCutToAGridOfTheirOwnOnEachAxis) {
  // Two separate triangles; the first vertex of each is the one compared. x is cut to 1/256,
  // y to 1/65536 and z to 1/16777216, toward zero.
  const float z0 = 0.1f, z1 = std::nextafter(0.1f, 1.0f);  // 1677721.6 and .7 steps
  const struct {
    float a[3], b[3];
    bool shared;
  } cases[] = {
      {{1, 0, 0}, {1.001f, 0, 0}, true},   // within 1/256 in x
      {{256, 0, 0}, {0, 1, 0}, false},     // far apart, though x*256 + y*65536 agree
      {{0, 0, 1}, {0, 256, 0}, false},     // and y*65536 + z*16777216
      {{-0.5f, 2, 3}, {-0.5f, 2, 3}, true},
      {{0, 0, 0}, {0, 0.002f, 0}, false},  // the two faces of a thin slab
      {{0, 0.001f, 0}, {0, 0.0010001f, 0}, true},
      {{0, 0, 0}, {0, 0, 0.0001f}, false},
      {{0, 0, z0}, {0, 0, z1}, true},
      {{-0.001f, 0, 0}, {0.001f, 0, 0}, true},  // both cut to 0
  };
  for (const auto& c : cases) {
    MeshObjectX mesh;
    SetFrames(mesh, {{Marker(kSeparateTriangles), Vertex(c.a[0], c.a[1], c.a[2]),
                      Vertex(c.a[0] + 5, c.a[1], c.a[2]), Vertex(c.a[0], c.a[1] + 5, c.a[2]),
                      Vertex(c.b[0], c.b[1], c.b[2]), Vertex(c.b[0], c.b[1], c.b[2] + 5),
                      Vertex(c.b[0] + 5, c.b[1], c.b[2])}});
    mesh.ComputeNormals(true, true, false);
    const MeshVertex& a = mesh.frames[0].vertices[1];
    const MeshVertex& b = mesh.frames[0].vertices[4];
    const bool same = a.nx == b.nx && a.ny == b.ny && a.nz == b.nz;
    EXPECT_EQ(same, c.shared) << c.a[0] << " " << c.a[1] << " " << c.a[2] << " / " << c.b[0]
                              << " " << c.b[1] << " " << c.b[2];
  }
}

TEST(Normals, AThinSlabKeepsTheNormalsOfItsTwoFaces) {
  // A square 0.002 thick in y: its bottom faces down, its top up, corner over corner.
  const float t = 0.002f;
  MeshObjectX mesh;
  SetFrames(mesh, {{Marker(kSeparateTriangles), Vertex(0, 0, 0), Vertex(0, 0, 1),
                    Vertex(1, 0, 0), Vertex(0, t, 0), Vertex(1, t, 0), Vertex(0, t, 1)}});
  mesh.ComputeNormals(true, true, false);
  for (int i = 0; i < 6; ++i) ExpectNormal(mesh.frames[0].triangles[i], 0, i < 3 ? -1 : 1, 0);
}

TEST(Normals, TangentsFollowTheTextureCoordinates) {
  MeshObjectX mesh;
  std::vector<MeshVertex> given{Marker(kSeparateTriangles), Vertex(0, 0, 0), Vertex(2, 0, 0),
                                Vertex(0, 3, 0)};
  given[2].u = 1;
  given[3].v = 1;
  // A second triangle without texture coordinates of its own takes the first one's pair.
  for (int i = 0; i < 3; ++i) given.push_back(Vertex(10 + float(i), 0, 5));
  SetFrames(mesh, {given});
  mesh.ComputeNormals(false, false, true);
  EXPECT_EQ(mesh.tangentsBuilt, 1);
  EXPECT_EQ(mesh.normalsBuilt, 1);
  for (const MeshVertex& v : mesh.frames[0].triangles) {
    EXPECT_NEAR(v.tx, 1, 1e-6f);
    EXPECT_NEAR(v.by, 1, 1e-6f);
    EXPECT_NEAR(v.ty, 0, 1e-6f);
    EXPECT_NEAR(v.bx, 0, 1e-6f);
    EXPECT_EQ(v.nx, 0);  // normals not asked for
  }

  // A first triangle without a pair adds nothing.
  SetFrames(mesh, {{Marker(kSeparateTriangles), Vertex(0, 0, 0), Vertex(1, 0, 0), Vertex(0, 1, 0)}});
  mesh.ComputeNormals(true, false, true);
  for (const MeshVertex& v : mesh.frames[0].triangles) {
    EXPECT_EQ(v.tx, 0);
    EXPECT_EQ(v.by, 0);
    ExpectNormal(v, 0, 0, -1);
  }
}

TEST(MeshModel, BoundsAndScaling) {
  MeshObjectX mesh;
  SetFrames(mesh, {{Marker(kSeparateTriangles), Vertex(0, 0, 0), Vertex(4, 0, 0), Vertex(2, 3, 0)}});
  mesh.ComputeNormals(true, false, false);
  mesh.ComputeBounds();
  const MeshFrame& f = mesh.frames[0];
  EXPECT_FLOAT_EQ(f.centre[0], 2);
  EXPECT_FLOAT_EQ(f.centre[1], 1);
  EXPECT_FLOAT_EQ(f.radius, std::sqrt(5.0f));  // the two lower corners

  mesh.Scale(2, 2, 2);
  EXPECT_FLOAT_EQ(f.centre[0], 4);
  EXPECT_FLOAT_EQ(f.centre[1], 2);
  EXPECT_FLOAT_EQ(f.radius, 2 * std::sqrt(5.0f));
  EXPECT_FLOAT_EQ(f.triangles[2].y, 6);
  EXPECT_FLOAT_EQ(f.vertices[3].y, 6);
  EXPECT_FLOAT_EQ(f.triangles[0].nz, -2);                       // built normals: the factors
  EXPECT_FLOAT_EQ(f.vertices[1].nz, -1.0f / std::sqrt(3.0f));  // given normals: the direction

  mesh.Scale(0, 0, 0);
  EXPECT_EQ(f.radius, 0);
  EXPECT_EQ(f.triangles[1].x, 0);
  EXPECT_EQ(f.triangles[1].nz, 0);

  // Entries within 0.0003 of the centre give radius 0.
  SetFrames(mesh, {{Marker(kSeparateTriangles), Vertex(0, 0, 0), Vertex(0.0003f, 0, 0),
                    Vertex(0, 0.0003f, 0)}});
  mesh.BuildTriangles();
  mesh.ComputeBounds();
  EXPECT_EQ(mesh.frames[0].radius, 0);
}

TEST(MeshModel, ClearKeepsOrFreesStorageAndCopiesStartAt512) {
  MeshObjectX mesh;
  SetFrames(mesh, {Numbered({Marker(kTriangleFan)}, 4)});
  mesh.ComputeNormals(true, false, false);
  mesh.staticBuffer = 7;  // no GL context: the names are dropped without GL calls
  mesh.rampTexture = 9;
  const int32_t frameCapacity = mesh.frames.capacity;
  const int32_t givenCapacity = mesh.frames[0].vertices.capacity;
  mesh.Clear(false);
  EXPECT_EQ(mesh.frames.count, 0);
  EXPECT_EQ(mesh.frames.capacity, frameCapacity);
  EXPECT_EQ(mesh.frames[0].vertices.capacity, givenCapacity);
  EXPECT_EQ(mesh.frames[0].vertices.count, 0);
  EXPECT_EQ(mesh.normalsBuilt, 0);
  EXPECT_EQ(mesh.staticBuffer, 0u);
  EXPECT_EQ(mesh.rampTexture, 0u);
  EXPECT_EQ(mesh.edgeNeighbours.step, 64);
  EXPECT_EQ(mesh.lightFacing.initial, 64);
  mesh.Clear(true);
  EXPECT_EQ(mesh.frames.capacity, 0);

  MeshObjectX empty, copy;
  copy = empty;
  EXPECT_EQ(copy.frames.capacity, 512);
  EXPECT_EQ(copy.palette.capacity, 512);
  EXPECT_EQ(copy.edgeNeighbours.capacity, 512);

  SetFrames(mesh, {Numbered({Marker(kTriangleFan)}, 4), Numbered({Marker(kTriangleFan)}, 4)});
  mesh.BuildTriangles();
  mesh.textureA = 3;
  copy = mesh;
  ASSERT_EQ(copy.frames.count, 2);
  EXPECT_EQ(TriangleNumbers(copy.frames[1]), TriangleNumbers(mesh.frames[1]));
  EXPECT_EQ(copy.palette.count, mesh.palette.count);
  EXPECT_EQ(copy.textureA, 3);
}

TEST(MeshModel, ObjectCommandsCountAndScale) {
  Vantrel3D engine(nullptr);
  Engine3DPointer = &engine;
  ObjectSlot& slot = *engine.Slot(7);
  slot.meshes.Reserve(2);
  slot.meshes.count = 2;
  SetFrames(slot.meshes[0], {Numbered({Marker(kSeparateTriangles)}, 12)});
  SetFrames(slot.meshes[1], {Numbered({Marker(kSeparateTriangles)}, 6)});
  slot.meshes[0].BuildTriangles();
  slot.meshes[1].BuildTriangles();
  EXPECT_EQ(CountObjectTriangles(7), 6);
  slot.meshes[1].Clear(true);  // a mesh without frames counts nothing
  EXPECT_EQ(CountObjectTriangles(7), 4);
  EXPECT_EQ(CountObjectTriangles(8), 0);
  EXPECT_EQ(CountObjectTriangles(-1), 0);
  EXPECT_EQ(CountObjectTriangles(4096), 0);

  ScaleObject(7, 3, 1, 1);
  EXPECT_FLOAT_EQ(slot.meshes[0].frames[0].triangles[2].x, 6);
  ScaleObject(4096, 3, 1, 1);  // changes nothing

  const struct {
    int mode, stored;
  } modes[] = {{1, 1}, {2, 2}, {3, 0}, {4, 1}, {5, 2}, {-1, -1}, {-4, -1}, {-5, -2}};
  for (const auto& m : modes) {
    SetObjectNormalMode(m.mode);
    EXPECT_EQ(engine.normalMode, m.stored) << m.mode;
  }
  Engine3DPointer = nullptr;
}

TEST(NormalTable, MatchesItsTextAndFindsEachEntry) {
  std::ifstream in(MESH_NORMALS_TXT);
  ASSERT_TRUE(in);
  std::string line;
  int i = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    float x, y, z;
    ASSERT_TRUE(fields >> x >> y >> z);
    ASSERT_LT(i, kMeshNormalCount);
    EXPECT_EQ(MeshNormalTable[i][0], x) << i;
    EXPECT_EQ(MeshNormalTable[i][1], y) << i;
    EXPECT_EQ(MeshNormalTable[i][2], z) << i;
    ++i;
  }
  EXPECT_EQ(i, kMeshNormalCount);

  const struct {
    int index;
    float x, y, z;
  } pinned[] = {{0, -0.525731f, 0, 0.850651f}, {5, 0, 0, 1},  {32, 0, 1, 0},  {52, 1, 0, 0},
                {84, 0, 0, -1},                {104, 0, -1, 0}, {143, -1, 0, 0},
                {161, -0.688191f, -0.587785f, -0.425325f}};
  for (const auto& p : pinned) {
    EXPECT_EQ(MeshNormalTable[p.index][0], p.x);
    EXPECT_EQ(MeshNormalTable[p.index][1], p.y);
    EXPECT_EQ(MeshNormalTable[p.index][2], p.z);
  }

  for (int n = 0; n < kMeshNormalCount; ++n)
    EXPECT_EQ(NearestMeshNormal(MeshNormalTable[n][0], MeshNormalTable[n][1], MeshNormalTable[n][2]), n);
  EXPECT_EQ(NearestMeshNormal(0, 0, 0), 0);
  EXPECT_EQ(NearestMeshNormal(0, 0, 1), 5);
  EXPECT_EQ(NearestMeshNormal(0, 0, 2), 5);
  EXPECT_EQ(NearestMeshNormal(0.1f, 0.05f, -3), 84);
}
