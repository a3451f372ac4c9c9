// MeshFile in both forms: files built byte by byte, round trips, the old quantised frames,
// broken files and failed writes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/error_state.h"
#include "gfx3d/engine3d.h"
#include "gfx3d/mesh_file.h"
#include "shell/display_engine.h"
#include "tests/gfx2d/image_fixtures.h"
#include "tests/gfx3d/mesh_fixtures.h"

using namespace meshtest;

namespace {

class MeshFileTest : public filestest::TempDirTest {
 protected:
  std::string Write(const std::string& name, const std::string& bytes) const {
    const std::string path = Path(name);
    filestest::WriteBytes(path, bytes);
    return path;
  }
  std::string Log() const { return testsupport::ReadFile(Path("ErrorLog.txt")); }
  void ClearLog() const { ::unlink(Path("ErrorLog.txt").c_str()); }
  std::string ReadError(const std::string& path) const { return "# read error\n" + path + "\n"; }
};

// Palette white, red and the strip marker; four texture coordinates; two frames of a strip
// marker and three vertices.
std::string GoodFile() {
  std::string s = Header(2.0, 2, 3, 4);
  Put32(s, 0x00FFFFFF);
  Put32(s, 0x000000FF);
  Put32(s, 0xFFFFFFFE);
  const float uv[4][2] = {{0, 0}, {0.5f, 0.25f}, {1, 0}, {0.75f, 1}};
  for (const auto& p : uv) PutF32(s, p[0]), PutF32(s, p[1]);
  for (int f = 0; f < 2; ++f) {
    Put32(s, 4);
    s += Record(0, 0, 0, 0, 2);
    s += Record(1, 2, 3 + float(f), 5, 0);
    s += Record(4, 5, 6, 52, 1);
    s += Record(-1, -2, -3, 161, 0);
  }
  return s;
}

void ExpectTableNormal(const MeshVertex& v, int index) {
  EXPECT_EQ(v.nx, MeshNormalTable[index][0]);
  EXPECT_EQ(v.ny, MeshNormalTable[index][1]);
  EXPECT_EQ(v.nz, MeshNormalTable[index][2]);
}

void ExpectSameEntries(const MeshObject& a, const MeshObject& b) {
  ASSERT_EQ(a.frames.count, b.frames.count);
  for (int32_t f = 0; f < a.frames.count; ++f) {
    ASSERT_EQ(a.frames[f].vertices.count, b.frames[f].vertices.count) << f;
    for (int32_t i = 0; i < a.frames[f].vertices.count; ++i) {
      const MeshVertex& x = a.frames[f].vertices[i];
      const MeshVertex& y = b.frames[f].vertices[i];
      EXPECT_TRUE(SamePosition(x, y)) << f << " " << i;
      EXPECT_EQ(x.nx, y.nx);
      EXPECT_EQ(x.ny, y.ny);
      EXPECT_EQ(x.nz, y.nz);
      EXPECT_EQ(x.u, y.u) << f << " " << i;
      EXPECT_EQ(x.v, y.v) << f << " " << i;
      EXPECT_EQ(x.colour, y.colour);
      EXPECT_EQ(x.paletteIndex, y.paletteIndex);
      EXPECT_EQ(x.r, y.r);
      EXPECT_EQ(x.a, y.a);
    }
  }
  ASSERT_EQ(a.palette.count, b.palette.count);
  for (int32_t i = 0; i < a.palette.count; ++i) EXPECT_EQ(a.palette[i], b.palette[i]);
}

// The normal table entry that entry e of frame f of MakeMesh gets.
int NormalOf(int e, int f) { return (e * 37 + f) % kMeshNormalCount; }

// Two frames of two fans (four red corners, three orange ones), with texture coordinates and
// normals from the normal table.
void MakeMesh(MeshObjectX& mesh) {
  std::vector<MeshVertex> frames[2];
  for (int f = 0; f < 2; ++f) {
    std::vector<MeshVertex>& l = frames[f];
    for (int i = 0; i < 7; ++i) {
      if (i == 0 || i == 4) l.push_back(Marker(kTriangleFan));
      MeshVertex v = Vertex(float(i) + 0.25f, float(i * i), float(f) * 10 - 1.5f,
                            i < 4 ? 0x000000FF : 0x00FF8000);
      v.u = 0.125f * float(i);
      v.v = 1.0f - 0.25f * float(i);
      const int normal = NormalOf(int(l.size()), f);
      v.nx = MeshNormalTable[normal][0];
      v.ny = MeshNormalTable[normal][1];
      v.nz = MeshNormalTable[normal][2];
      l.push_back(v);
    }
  }
  SetFrames(mesh, {frames[0], frames[1]});
}

}  // namespace

TEST_F(MeshFileTest, BinaryFileBuiltByteByByteLoads) {
  const std::string path = Write("good.kzd", GoodFile());
  MeshObjectX mesh;
  ASSERT_TRUE(LoadMeshFile(mesh, path.c_str()));
  EXPECT_EQ(mesh.normalsBuilt, 1);
  ASSERT_EQ(mesh.palette.count, 3);
  EXPECT_EQ(mesh.palette[1], 0x000000FFu);
  ASSERT_EQ(mesh.frames.count, 2);
  for (int f = 0; f < 2; ++f) {
    const GrowArray<MeshVertex>& l = mesh.frames[f].vertices;
    ASSERT_EQ(l.count, 4);
    EXPECT_EQ(l[0].colour, kTriangleStrip);
    EXPECT_EQ(l[0].r, 1.0f);  // colours from -4 up: every float 1
    EXPECT_EQ(l[0].a, 1.0f);
    EXPECT_EQ(l[1].x, 1);
    EXPECT_EQ(l[1].z, 3 + float(f));
    EXPECT_EQ(l[1].u, 0.5f);  // every frame takes the same pairs, v as stored
    EXPECT_EQ(l[1].v, 0.25f);
    ExpectTableNormal(l[1], 5);
    ExpectTableNormal(l[2], 52);
    ExpectTableNormal(l[3], 161);
    EXPECT_EQ(l[1].colour, 0x00FFFFFFu);
    EXPECT_EQ(l[1].g, 1.0f);
    EXPECT_EQ(l[2].paletteIndex, 1);
    EXPECT_EQ(l[2].colour, 0x000000FFu);
    EXPECT_EQ(l[2].r, 1.0f);
    EXPECT_EQ(l[2].g, 0.0f);
    EXPECT_EQ(l[2].b, 0.0f);
    EXPECT_EQ(l[2].a, 1.0f);
  }
  EXPECT_EQ(Log(), "");

  // As an object: one mesh, one strip triangle, bounds.
  Vantrel3D engine(nullptr);
  ASSERT_TRUE(engine.LoadObject(path.c_str(), 3));
  const ObjectSlot& slot = *engine.Slot(3);
  EXPECT_EQ(slot.inUse, 1);
  EXPECT_EQ(slot.ownTextures, 0);
  ASSERT_EQ(slot.meshes.count, 1);
  EXPECT_EQ(slot.meshes[0].frames[0].triangles.count, 3);
  EXPECT_EQ(slot.meshes[0].drawVertices.count, 3);
  EXPECT_FLOAT_EQ(slot.meshes[0].frames[0].centre[0], 4.0f / 3);
  EXPECT_EQ(engine.FindFreeObjectSlot(), 0);
}

TEST_F(MeshFileTest, WriterWritesTheBinaryFormExactlyAndItReadsBack) {
  MeshObjectX mesh;
  MakeMesh(mesh);
  MeshVertex& longNormal = mesh.frames[0].vertices[2];
  longNormal.nx = longNormal.ny = 0;
  longNormal.nz = 2;  // normalised first: entry 5
  MeshVertex& zeroNormal = mesh.frames[1].vertices[3];
  zeroNormal.nx = zeroNormal.ny = zeroNormal.nz = 0;  // entry 0, like the markers'
  const std::string path = Path("out.kzd");
  ASSERT_TRUE(SaveMeshFile(mesh, path.c_str()));

  std::string expected = Header(2.0, 2, uint32_t(mesh.palette.count), 9);
  for (uint32_t c : mesh.palette) Put32(expected, c);
  for (const MeshVertex& v : mesh.frames[0].vertices) PutF32(expected, v.u), PutF32(expected, v.v);
  for (int f = 0; f < 2; ++f) {
    Put32(expected, 9);
    for (int e = 0; e < 9; ++e) {
      const MeshVertex& v = mesh.frames[f].vertices[e];
      int normal = IsGroupMarker(v.colour) ? 0 : NormalOf(e, f);
      if (&v == &longNormal) normal = 5;
      if (&v == &zeroNormal) normal = 0;
      expected += Record(v.x, v.y, v.z, uint8_t(normal), v.paletteIndex);
    }
  }
  EXPECT_EQ(testsupport::ReadFile(path), expected);

  // Read back: the same entries, with the normals of the table entries written.
  MeshObjectX back;
  ASSERT_TRUE(LoadMeshFile(back, path.c_str()));
  for (MeshFrame& f : mesh.frames)
    for (MeshVertex& v : f.vertices) {
      const int n = NearestMeshNormal(v.nx, v.ny, v.nz);
      v.nx = MeshNormalTable[n][0], v.ny = MeshNormalTable[n][1], v.nz = MeshNormalTable[n][2];
    }
  ExpectSameEntries(back, mesh);
}

TEST_F(MeshFileTest, QuantisedFramesOfOldVersions) {
  // One frame: translation (0, 1, -2), scale (0.5, 2, 1), texture pair (0.5, 0.25).
  auto file = [](double version, uint8_t x) {
    std::string s = Header(version, 1, 1, 1);
    Put32(s, 0x0000FF00);
    PutF32(s, 0.5f), PutF32(s, 0.25f);
    Put32(s, 1);
    for (float t : {0.0f, 1.0f, -2.0f}) PutF32(s, t);
    for (float k : {0.5f, 2.0f, 1.0f}) PutF32(s, k);
    s += char(x), s += char(3), s += char(7), s += char(32), s += char(0);
    return s;
  };
  MeshObjectX mesh;
  ASSERT_TRUE(LoadMeshFile(mesh, Write("old.kzd", file(1.5, 255)).c_str()));
  const MeshVertex& v = mesh.frames[0].vertices[0];
  EXPECT_EQ(v.x, 127.5f);
  EXPECT_EQ(v.y, (3.0f - 1.0f) * 2.0f);
  EXPECT_EQ(v.z, 9.0f);
  EXPECT_EQ(v.u, 0.5f);
  EXPECT_EQ(v.v, -0.25f);  // negated below version 2.0
  ExpectTableNormal(v, 32);
  EXPECT_EQ(v.tx, MeshNormalTable[0][0]);
  EXPECT_EQ(v.bz, MeshNormalTable[0][2]);
  EXPECT_EQ(v.colour, 0x0000FF00u);

  const struct {
    double version;
    const char* logged;  // null: accepted
  } versions[] = {
      {1.02, nullptr},
      {1.0199999, "Wrong .kzd version: 1.02. Can use 1.02-2.00\n"},
      {1.01, "Wrong .kzd version: 1.01. Can use 1.02-2.00\n"},
      {1.0, "Wrong .kzd version: 1.00. Can use 1.02-2.00\n"},
      {2.01, "Wrong .kzd version: 2.01. Can use 1.02-2.00\n"},
      {std::numeric_limits<double>::quiet_NaN(), "Wrong .kzd version: nan. Can use 1.02-2.00\n"},
  };
  for (const auto& c : versions) {
    ClearLog();
    const std::string path = Write("v.kzd", file(c.version, 10));
    EXPECT_EQ(LoadMeshFile(mesh, path.c_str()), c.logged == nullptr) << c.version;
    EXPECT_EQ(Log(), c.logged ? std::string(c.logged) + ReadError(path) : "") << c.version;
  }
  // Exactly 2.0 is the unquantised form.
  std::string s = Header(2.0, 1, 1, 0);
  Put32(s, 0);
  Put32(s, 1);
  s += Record(1, 2, 3, 0, 0);
  ASSERT_TRUE(LoadMeshFile(mesh, Write("v2.kzd", s).c_str()));
  EXPECT_EQ(mesh.frames[0].vertices[0].z, 3);
}

TEST_F(MeshFileTest, BrokenBinaryFilesFailCleanly) {
  const std::string good = GoodFile();
  std::vector<std::pair<std::string, std::string>> bad;  // what, bytes
  // Every shorter file: cut inside the header, after the palette (36), after the texture
  // coordinates (68), after a frame's count, inside a vertex record, before the last frame.
  for (size_t n = 0; n < good.size(); ++n) bad.push_back({"cut at " + std::to_string(n), good.substr(0, n)});
  auto with = [&](size_t at, uint32_t value) {
    std::string s = good;
    for (int i = 0; i < 4; ++i) s[at + size_t(i)] = char(uint8_t(value >> (8 * i)));
    return s;
  };
  const size_t firstFrame = 24 + 12 + 32;
  bad.push_back({"frames 3", with(12, 3)});
  for (uint32_t v : {1000000000u, 0x7FFFFFFFu, 0xFFFFFFFFu, 0x80000000u}) {
    const std::string n = std::to_string(int32_t(v));
    bad.push_back({"frames " + n, with(12, v)});
    bad.push_back({"palette " + n, with(16, v)});
    bad.push_back({"texture coordinates " + n, with(20, v)});
    bad.push_back({"vertices " + n, with(firstFrame, v)});
  }
  std::string s = good;
  s[0] = 'K';
  bad.push_back({"magic", s});
  s = good;
  s[firstFrame + 4 + 12] = char(162);
  bad.push_back({"normal 162", s});
  s[firstFrame + 4 + 12] = char(255);
  bad.push_back({"normal 255", s});
  s = good;
  s[firstFrame + 4 + 14 + 13] = char(3);
  bad.push_back({"palette index 3 of 3", s});
  s = Header(2.0, 1, 0, 0);
  Put32(s, 1);
  s += Record(0, 0, 0, 0, 0);
  bad.push_back({"no palette", s});

  Vantrel3D engine(nullptr);
  for (const auto& b : bad) {
    ClearLog();
    const std::string path = Write("bad.kzd", b.second);
    MeshObjectX mesh;
    EXPECT_FALSE(LoadMeshFile(mesh, path.c_str())) << b.first;
    EXPECT_EQ(mesh.frames.count, 0) << b.first;
    EXPECT_EQ(mesh.palette.count, 0) << b.first;
    EXPECT_EQ(Log(), ReadError(path)) << b.first;
    EXPECT_FALSE(engine.LoadObject(path.c_str(), 9)) << b.first;
    EXPECT_EQ(engine.Slot(9)->inUse, 0);
    EXPECT_EQ(engine.Slot(9)->meshes.count, 0);
  }
  // A file that is not there fails without a line.
  ClearLog();
  MeshObjectX mesh;
  EXPECT_FALSE(LoadMeshFile(mesh, Path("missing.kzd").c_str()));
  EXPECT_FALSE(LoadMeshFile(mesh, ""));
  EXPECT_EQ(Log(), "");
}

TEST_F(MeshFileTest, TextFormWrittenAndReadBack) {
  MeshObjectX mesh;
  MakeMesh(mesh);
  const std::string path = Path("mesh.txt");
  ASSERT_TRUE(SaveMeshText(mesh, path.c_str()));
  MeshObjectX back;
  ASSERT_TRUE(LoadMeshFile(back, path.c_str()));
  EXPECT_EQ(back.normalsBuilt, 1);
  ExpectSameEntries(back, mesh);

  // The exact text of one triangle; a strip and separate triangles become one face each.
  SetFrames(mesh, {{Marker(kTriangleStrip), Vertex(0, 0, 0, 0x000000FF), Vertex(1.5f, 0, 0),
                    Vertex(0, -2, 0.25f, kNoColour), Vertex(1, 1, 1)}});
  mesh.frames[0].vertices[1].u = 0.5f;
  mesh.frames[0].vertices[1].v = 0.25f;
  mesh.frames[0].vertices[1].nz = 1;
  ASSERT_TRUE(SaveMeshText(mesh, path.c_str()));
  EXPECT_EQ(testsupport::ReadFile(path),
            "KZDA 1.1\n# texture coordinates\n4\n0.5 -0.25\n0 0\n0 0\n0 0\n"
            "# faces: red green blue corners, then vertex and texture coordinate per corner\n2\n"
            "255 0 0 3 0 0 1 1 2 2\n255 255 255 3 2 2 1 1 3 3\n"
            "# frames: vertices with position and normal\n1\n4\n"
            "0 0 0 0 0 1\n1.5 0 0 0 0 0\n0 -2 0.25 0 0 0\n1 1 1 0 0 0\n");
  ASSERT_TRUE(LoadMeshFile(back, path.c_str()));
  back.BuildTriangles();
  mesh.BuildTriangles();
  ASSERT_EQ(back.frames[0].triangles.count, 6);
  for (int i = 0; i < 6; ++i)
    EXPECT_TRUE(SamePosition(back.frames[0].triangles[i], mesh.frames[0].triangles[i])) << i;

  // Infinities and NaN have no text the reader takes back: such a mesh is not written, and
  // the file keeps what it held.
  const std::string before = testsupport::ReadFile(path);
  const float inf = std::numeric_limits<float>::infinity();
  for (float MeshVertex::*field : {&MeshVertex::x, &MeshVertex::z, &MeshVertex::ny,
                                   &MeshVertex::u, &MeshVertex::v})
    for (float bad : {inf, -inf, std::numeric_limits<float>::quiet_NaN()}) {
      MeshObjectX odd;
      SetFrames(odd, {{Marker(kTriangleFan), Vertex(0, 0, 0), Vertex(1, 0, 0), Vertex(0, 1, 0)}});
      odd.frames[0].vertices[2].*field = bad;
      EXPECT_FALSE(SaveMeshText(odd, path.c_str())) << bad;
    }
  EXPECT_EQ(testsupport::ReadFile(path), before);
  MeshObjectX large;
  SetFrames(large, {{Marker(kTriangleFan), Vertex(0, 0, 0), Vertex(3.4e38f, 0, 0),
                     Vertex(0, -1e-38f, 0)}});
  ASSERT_TRUE(SaveMeshText(large, path.c_str()));
  ASSERT_TRUE(LoadMeshFile(back, path.c_str()));
  EXPECT_EQ(back.frames[0].vertices[2].x, 3.4e38f);
  EXPECT_EQ(back.frames[0].vertices[3].y, -1e-38f);
}

TEST_F(MeshFileTest, TextFormTokensCountsAndIndices) {
  const std::string longToken = "1." + std::string(1021, '0');  // 1023 characters
  const std::string longComment = "#" + std::string(512, 'a');
  const struct {
    std::string text;
    bool ok;
    int coords, faces, frames;  // what the mesh got: frame 0's given entries, frame count
  } cases[] = {
      {"KZDA 1.1 0 0 0", true, 0, 0, 0},
      {"  # comment\n\t\r\nKZDA 1.1 0 0 0", true, 0, 0, 0},
      {"kzda 1.1 0 0 0", false, 0, 0, 0},
      {"KZDAX 1.1 0 0 0", false, 0, 0, 0},
      {"KZDA 1.2 0 0 0", false, 0, 0, 0},
      {"KZDA 1.1#c\n0 0 0", true, 0, 0, 0},
      {"KZDA " + longToken + " 0 0 0", true, 0, 0, 0},
      {"KZDA " + longToken + "0 0 0 0", false, 0, 0, 0},
      // A quadrilateral: one marker and four corners; frames of 1.0 have no normals.
      {"KZDA 1.0 0 1 255 0 0 4 0 0 1 0 2 0 3 0 1 4 0 0 0 1 0 0 1 1 0 0 1 0", true, 0, 5, 1},
      {"KZDA 1.1 0 2.9 0 0 0 0 0 0 0 0 0", true, 0, 2, 0},
      {"KZDA 1.1 0 -0.5 0", true, 0, 0, 0},
      {"KZDA 1.1 word 0 0", true, 0, 0, 0},
      // A text that ends early: what it lacks reads as zeros, every count after it as 0.
      {"KZDA 1.1 1 0.5", true, 1, 0, 0},
      {"KZDA 1.1 1000000 0 0", true, 0, 0, 0},
      {"KZDA 1.1 0 3 0 0 0 0", true, 0, 0, 0},
      {"KZDA 1.1 0 2 255 0 0 3 0 0 1", true, 0, 0, 0},
      {"KZDA 1.1 0 0 1 1000", true, 0, 0, 1},
      {"KZDA 1.1 0 0 3", true, 0, 0, 3},
      {"KZDA 1.1 0 1 9 9 9 3 0 0 1 0 2 0 1 3 1 2", true, 0, 4, 1},
      {"KZDA 1.1 0 1 9 9 9 3 0 0 1 0 2 0 1 1000000 1 2", true, 0, 4, 1},
      // ... but a frame it does not reach has no vertex for the faces, and more frames than
      // the text could make room for are not made.
      {"KZDA 1.1 0 1 9 9 9 3 0 0 1 0 2 0 2 3 1", false, 0, 0, 0},
      {"KZDA 1.1 0 0 100000", false, 0, 0, 0},
      {"KZDA 1.1 0 0 3000000000", false, 0, 0, 0},
      // Indices outside their lists: the vertex of frame 0, a texture coordinate, negative.
      {"KZDA 1.1 0 1 0 0 0 3 0 0 1 0 2 0 1 2 0 0 0 0 0 0 1 1 1 0 0 0", false, 0, 0, 0},
      {"KZDA 1.1 1 0 0 1 0 0 0 3 0 0 0 1 0 0 1 3 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0", false, 0, 0, 0},
      {"KZDA 1.1 0 1 0 0 0 3 0 0 -1 0 0 0 1 3 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0", false, 0, 0, 0},
      // Without texture coordinates the coordinate indices are not used.
      {"KZDA 1.1 0 1 0 0 0 3 0 9 1 9 2 9 1 3 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0", true, 0, 4, 1},
      // A comment skips at most 512 characters; what follows is read.
      {"KZDA 1.1 " + longComment + "1 0.5 0.25 0 0", true, 1, 0, 0},
  };
  for (const auto& c : cases) {
    ClearLog();
    const std::string path = Write("t.kzd", c.text);
    MeshObjectX mesh;
    ASSERT_EQ(LoadMeshFile(mesh, path.c_str()), c.ok) << c.text.substr(0, 60);
    EXPECT_EQ(Log(), c.ok ? "" : ReadError(path)) << c.text.substr(0, 60);
    EXPECT_EQ(mesh.frames.count, c.frames) << c.text.substr(0, 60);
    if (c.frames > 0) {
      EXPECT_EQ(mesh.frames[0].vertices.count, c.faces) << c.text.substr(0, 60);
    }
  }

  // A frame cut short: the vertex it holds half of and the two it lacks read as zeros.
  MeshObjectX cut;
  ASSERT_TRUE(LoadMeshFile(cut, Write("c.kzd", "KZDA 1.1 0 1 9 9 9 3 2 0 1 0 0 0 1 3 1 2").c_str()));
  ASSERT_EQ(cut.frames.count, 1);
  const GrowArray<MeshVertex>& c = cut.frames[0].vertices;
  ASSERT_EQ(c.count, 4);
  EXPECT_EQ(c[3].x, 1.0f);
  EXPECT_EQ(c[3].y, 2.0f);
  for (int i : {1, 2})
    EXPECT_TRUE(c[i].x == 0 && c[i].y == 0 && c[i].z == 0 && c[i].nz == 0) << i;
  EXPECT_EQ(c[3].z, 0.0f);
  EXPECT_EQ(c[1].colour, 0x090909u);

  // A quadrilateral with a face colour and texture coordinates: the marker, the corners with
  // their colour and v negated, two triangles.
  MeshObjectX mesh;
  ASSERT_TRUE(LoadMeshFile(mesh, Write("q.kzd",
                                       "KZDA 1.1\n2 0.5 0.25 1 1\n1\n255 256 0 4 0 0 1 1 2 0 3 1\n"
                                       "1\n4 0 0 0 0 0 1 1 0 0 0 0 1 1 1 0 0 0 1 0 1 0 0 0 1\n")
                                     .c_str()));
  const GrowArray<MeshVertex>& l = mesh.frames[0].vertices;
  ASSERT_EQ(l.count, 5);
  EXPECT_EQ(l[0].colour, kTriangleFan);
  EXPECT_EQ(l[0].r, 1.0f);
  EXPECT_EQ(l[1].colour, 0x0000FFu);  // 256 counts as 0
  EXPECT_EQ(l[1].r, 1.0f);
  EXPECT_EQ(l[1].g, 0.0f);
  EXPECT_EQ(l[1].u, 0.5f);
  EXPECT_EQ(l[1].v, -0.25f);
  EXPECT_EQ(l[2].u, 1.0f);
  EXPECT_EQ(l[2].nz, 1.0f);
  EXPECT_EQ(mesh.palette.count, 2);
  EXPECT_EQ(l[1].paletteIndex, 1);
  mesh.BuildTriangles();
  EXPECT_EQ(mesh.frames[0].triangles.count, 6);
}

TEST_F(MeshFileTest, WritesThatFailReportFailure) {
  MeshObjectX mesh;
  MakeMesh(mesh);
  EXPECT_FALSE(SaveMeshFile(mesh, "mem://       8.       1"));
  EXPECT_FALSE(SaveMeshText(mesh, "mem://       8.       1"));
  EXPECT_FALSE(SaveMeshFile(mesh, Path("no/such/folder/m.kzd").c_str()));
  {
    gfxtest::FileSizeLimit limit(40);  // the disk is full after 40 bytes
    EXPECT_FALSE(SaveMeshFile(mesh, Path("full.kzd").c_str()));
    EXPECT_FALSE(SaveMeshText(mesh, Path("full.txt").c_str()));
  }
  MeshObjectX empty;
  EXPECT_FALSE(SaveMeshFile(empty, Path("empty.kzd").c_str()));
  EXPECT_FALSE(SaveMeshText(empty, Path("empty.txt").c_str()));
  struct stat st;
  EXPECT_NE(stat(Path("empty.kzd").c_str(), &st), 0);  // nothing made
  mesh.frames[1].vertices[2].paletteIndex = uint8_t(mesh.palette.count);
  EXPECT_FALSE(SaveMeshFile(mesh, Path("index.kzd").c_str()));
  EXPECT_NE(stat(Path("index.kzd").c_str(), &st), 0);

  // The command: 1 when written; 0 with error 3 when not.
  Vantrel3D engine(nullptr);
  Engine3DPointer = &engine;
  ObjectSlot& slot = *engine.Slot(2);
  slot.meshes.Reserve(1);
  slot.meshes.count = 1;
  MakeMesh(slot.meshes[0]);
  g_errorState.code = 0;
  EXPECT_EQ(SaveObjectFile(RtString(Path("ok.kzd").c_str()), 2), 1);
  EXPECT_EQ(g_errorState.code, 0);
  EXPECT_EQ(SaveObjectFile(RtString(Path("no/such/folder/m.kzd").c_str()), 2), 0);
  EXPECT_EQ(g_errorState.code, 3);
  for (int object : {-1, 3, 4096}) {
    g_errorState.code = 0;
    EXPECT_EQ(SaveObjectFile(RtString(Path("x.kzd").c_str()), object), 0);
    EXPECT_EQ(g_errorState.code, 3);
  }
  Engine3DPointer = nullptr;
}
