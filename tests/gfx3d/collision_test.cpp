// Collision, picking and face queries on objects: rays, spheres and boxes against the meshes
// of an object placed by the transform stack, the face hit last, the vertex data of a face,
// project and unproject, and picking on drawn objects.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/rt_array.h"
#include "gfx2d/primitives.h"
#include "gfx3d/engine3d.h"
#include "gfx3d/matrix.h"
#include "gfx3d/objects3d.h"
#include "gfx3d/render3d.h"
#include "shell/display_engine.h"
#include "shell/settings.h"
#include "tests/gfx3d/mesh_fixtures.h"
#include "tests/gfx3d/render_fixture.h"

using meshtest::Marker;
using meshtest::Vertex;
using rendertest::Cube;
using rendertest::Quad;

namespace {

// The cube from -h to h with its six faces in colours of their own: face f is made of the
// triangles 2f and 2f + 1 (-z, +z, -y, +y, -x, +x).
std::vector<MeshVertex> ColouredCube(float h, const uint32_t colours[6]) {
  std::vector<MeshVertex> list{Marker(kSeparateTriangles)};
  for (int t = 0; t < 12; ++t)
    for (int k : meshtest::kCubeTriangles[t]) {
      const float* c = meshtest::kCubeCorners[k];
      list.push_back(Vertex(h * c[0], h * c[1], h * c[2], colours[t / 2]));
    }
  return list;
}

// All three vertices of the triangle at built-list entry k lie on the plane x = value (axis 0),
// y = value (1) or z = value (2).
bool TriangleOnPlane(const MeshObjectX& mesh, int k, int axis, float value) {
  if (k < 0 || k + 2 >= mesh.frames[0].triangles.count) return false;
  for (int i = 0; i < 3; ++i) {
    const MeshVertex& v = mesh.frames[0].triangles[k + i];
    if ((axis == 0 ? v.x : axis == 1 ? v.y : v.z) != value) return false;
  }
  return true;
}

class ObjectCollision : public ::testing::Test {
 protected:
  void SetUp() override {
    Engine3DPointer = &engine_;
    engine_.ResetTransformStack();
    LastHitVertex = -1;
  }
  void TearDown() override {
    Engine3DPointer = nullptr;
    LastHitVertex = -1;
  }
  // Adds a mesh with these frames to slot n, built and in use.
  void Put(int n, std::initializer_list<std::vector<MeshVertex>> frames) {
    ObjectSlot& slot = *engine_.Slot(n);
    ASSERT_TRUE(slot.meshes.Reserve(slot.meshes.count + 1));
    MeshObjectX& mesh = slot.meshes[slot.meshes.count++];
    meshtest::SetFrames(mesh, frames);
    mesh.BuildTriangles();
    mesh.ComputeBounds();
    slot.inUse = 1;
  }
  const MeshObjectX& Mesh(int n, int m = 0) { return engine_.Slot(n)->meshes[m]; }
  void Level(std::function<void()> place) {
    engine_.ResetTransformStack();
    place();
  }

  Vantrel3D engine_{nullptr};
};

std::vector<MeshVertex> Triangle(float z = 0, float x = 0) {
  return {Marker(kSeparateTriangles), Vertex(x - 1, -1, z), Vertex(x + 1, -1, z),
          Vertex(x, 1, z)};
}

}  // namespace

TEST_F(ObjectCollision, RaysAnswerTheNearestDistanceAndRememberTheFace) {
  Put(1, {Triangle()});
  // The direction is normalised first: the answer counts in world units.
  EXPECT_DOUBLE_EQ(CollideRayWithObject(1, 0, 0, 0, 10, 0, 0, -5), 10.0);
  EXPECT_EQ(LastHitVertex, 0);
  EXPECT_DOUBLE_EQ(CollideRayWithObject(1, 0, 0, 0, -10, 0, 0, -5), -10.0);
  EXPECT_EQ(CollideRayWithObject(1, 0, 0, 0, 0, 0, 0, -1), 0.0);  // the origin on the triangle
  EXPECT_EQ(LastHitVertex, -1);
  EXPECT_EQ(CollideRayWithObject(1, 0, 0, 0, 10, 0, 0, 0), 0.0);  // no direction
  EXPECT_EQ(CollideRayWithObject(1, 0, 5, 0, 10, 0, 0, -1), 0.0);
  EXPECT_EQ(QueryLastHitFace(), 0);  // none reads as face 0

  // Three quads at z = 0, -1, -2, two triangles each (entries 0, 3 | 6, 9 | 12, 15); the point
  // (0.5, 0.2) lies in the second triangle of each.
  std::vector<MeshVertex> stack;
  for (float z : {0.0f, -1.0f, -2.0f}) {
    const std::vector<MeshVertex> q = Quad(-1, -1, 1, 1, z);
    stack.insert(stack.end(), q.begin(), q.end());
  }
  Put(2, {stack});
  struct Case {
    float z, distance;
    int face;
  };
  for (const Case& c : {Case{10, 10, 1}, Case{-0.5f, 0.5f, 3}, Case{-1.5f, 0.5f, 5},
                        Case{-10, -8, 5}, Case{-2.5f, -0.5f, 5}}) {
    EXPECT_NEAR(CollideRayWithObject(2, 0, 0.5, 0.2, c.z, 0, 0, -1), c.distance, 1e-5) << c.z;
    EXPECT_EQ(QueryLastHitFace(), c.face) << c.z;
  }
  EXPECT_NEAR(CollideRayWithObject(2, 0, -0.5, 0.5, 10, 0, 0, -1), 10, 1e-5);
  EXPECT_EQ(LastHitVertex, 0);

  // Of two meshes the nearer answer wins, while the face is what the last mesh left.
  Put(3, {Triangle()});
  Put(3, {Triangle(0, 100)});
  EXPECT_DOUBLE_EQ(CollideRayWithObject(3, 0, 0, 0, 10, 0, 0, -1), 10.0);
  EXPECT_EQ(LastHitVertex, -1);
  EXPECT_DOUBLE_EQ(CollideRayWithObject(3, 0, 100, 0, -4, 0, 0, 1), 4.0);
  EXPECT_EQ(LastHitVertex, 0);

  // A frame that does not exist is never hit and leaves the face alone.
  LastHitVertex = 6;
  EXPECT_EQ(CollideRayWithObject(1, 1, 0, 0, 10, 0, 0, -1), 0.0);
  EXPECT_EQ(CollideRayWithObject(1, -1, 0, 0, 10, 0, 0, -1), 0.0);
  EXPECT_EQ(LastHitVertex, 6);
}

TEST_F(ObjectCollision, SpheresAndBoxesTouchTheSurface) {
  Put(1, {Cube(1)});
  const MeshObjectX& cube = Mesh(1);
  struct Case {
    float x, y, z, size;
    bool hit;
    int axis;  // the face hit: x = 1 (0), none (-1)
  };
  const Case cases[] = {
      {1.4f, 0, 0, 0.5f, true, 0},
      {1.6f, 0, 0, 0.5f, false, -1},
      {0, 0, 0, 0.5f, false, -1},  // wholly inside: no triangle is touched
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    LastHitVertex = 7;
    EXPECT_EQ(CollideSphereWithObject(1, 0, c.size, c.x, c.y, c.z), c.hit ? 1 : 0);
    if (c.axis == 0) {
      EXPECT_TRUE(TriangleOnPlane(cube, LastHitVertex, 0, 1.0f)) << LastHitVertex;
    } else {
      EXPECT_EQ(LastHitVertex, -1);
    }
    LastHitVertex = 7;
    EXPECT_EQ(CollideBoxWithObject(1, 0, c.x, c.y, c.z, 2 * c.size, 2 * c.size, 2 * c.size),
              c.hit ? 1 : 0);
    if (c.axis == 0) {
      EXPECT_TRUE(TriangleOnPlane(cube, LastHitVertex, 0, 1.0f)) << LastHitVertex;
    } else {
      EXPECT_EQ(LastHitVertex, -1);
    }
  }
  EXPECT_EQ(CollideSphereWithObject(1, 0, 1, 0.3, 0, 0), 1);  // the face x = 1 from inside
  EXPECT_TRUE(TriangleOnPlane(cube, LastHitVertex, 0, 1.0f)) << LastHitVertex;
  // A sphere around the first built vertex hits before any triangle is tested.
  EXPECT_EQ(CollideSphereWithObject(1, 0, 0.5, -1.2, -1.2, -1.2), 1);
  EXPECT_EQ(LastHitVertex, -1);
  // A box whose corner reaches into the cube's corner, farther from the centre than the two
  // radii's squares allow but within their sum: tested, and hit.
  EXPECT_EQ(CollideBoxWithObject(1, 0, 1.9, 1.9, 1.9, 2, 2, 2), 1);
  EXPECT_EQ(CollideBoxWithObject(1, 0, 2.1, 2.1, 2.1, 2, 2, 2), 0);
  // The box's height and depth go where they belong.
  EXPECT_EQ(CollideBoxWithObject(1, 0, 0, 1.4, 0, 0.2, 1, 0.2), 1);
  EXPECT_EQ(CollideBoxWithObject(1, 0, 0, 1.4, 0, 0.2, 0.2, 1), 0);
  EXPECT_EQ(CollideBoxWithObject(1, 0, 0, 0, 1.4, 0.2, 0.2, 1), 1);
  // Past the last frame: nothing, and no face.
  LastHitVertex = 3;
  EXPECT_EQ(CollideSphereWithObject(1, 1, 0.5, 1.4, 0, 0), 0);
  EXPECT_EQ(LastHitVertex, -1);
  LastHitVertex = 3;
  EXPECT_EQ(CollideBoxWithObject(1, 1, 1.4, 0, 0, 1, 1, 1), 0);
  EXPECT_EQ(LastHitVertex, -1);
}

TEST_F(ObjectCollision, ScaledAndTurnedLevelsAreUndoneByTheirInverse) {
  Put(1, {Cube(1)});
  const MeshObjectX& cube = Mesh(1);
  // Scaled by 2 the cube reaches from -2 to 2, where it is drawn.
  Level([] { SetScaling(2, 2, 2); });
  EXPECT_EQ(CollideSphereWithObject(1, 0, 1.5, 3, 0, 0), 1);
  EXPECT_EQ(CollideSphereWithObject(1, 0, 0.9, 3, 0, 0), 0);
  EXPECT_NEAR(CollideRayWithObject(1, 0, 10, 0, 0, -1, 0, 0), 8.0, 1e-5);
  EXPECT_TRUE(TriangleOnPlane(cube, LastHitVertex, 0, 1.0f));
  EXPECT_EQ(CollideBoxWithObject(1, 0, 2.4, 0, 0, 1, 1, 1), 1);
  EXPECT_EQ(CollideBoxWithObject(1, 0, 2.6, 0, 0, 1, 1, 1), 0);
  EXPECT_EQ(CollideSphereWithBox(2.9, 0, 0, 1, 2, 2, 2), 1);
  EXPECT_EQ(CollideSphereWithBox(3.1, 0, 0, 1, 2, 2, 2), 0);

  // Different scales along the axes: distances stay in world units.
  Level([] { SetScaling(2, 1, 1); });
  EXPECT_NEAR(CollideRayWithObject(1, 0, 10, 0, 0, -1, 0, 0), 8.0, 1e-5);
  EXPECT_NEAR(CollideRayWithObject(1, 0, 0, 10, 0, 0, -2, 0), 9.0, 1e-5);
  EXPECT_NEAR(CollideRayWithObject(1, 0, 10, 0.5, 0.5, -1, 0, 0), 8.0, 1e-5);
  EXPECT_EQ(CollideSphereWithObject(1, 0, 0.5, 2.4, 0, 0), 1);
  EXPECT_EQ(CollideSphereWithObject(1, 0, 0.5, 0, 1.4, 0), 1);
  EXPECT_EQ(CollideSphereWithObject(1, 0, 0.5, 0, 1.6, 0), 0);

  // Moved and turned a quarter about z: the object's face x = 1 looks along +y.
  Level([] {
    SetTranslation(5, 0, 0);
    AddRotation(90, 0, 0, 1);
  });
  EXPECT_NEAR(CollideRayWithObject(1, 0, 5, 10, 0, 0, -1, 0), 9.0, 1e-5);
  EXPECT_TRUE(TriangleOnPlane(cube, LastHitVertex, 0, 1.0f)) << LastHitVertex;
  EXPECT_EQ(CollideSphereWithObject(1, 0, 0.5, 5, -1.4, 0), 1);
  EXPECT_TRUE(TriangleOnPlane(cube, LastHitVertex, 0, -1.0f)) << LastHitVertex;
  EXPECT_EQ(CollideSphereWithBox(7, 0, 0, 1, 2, 2, 2), 1);
  EXPECT_EQ(CollideSphereWithBox(2, 0, 0, 1, 2, 2, 2), 0);

  // A level that squeezes space flat places nothing that could be hit.
  Level([] { SetScaling(0, 0, 0); });
  EXPECT_EQ(CollideRayWithObject(1, 0, 10, 0, 0, -1, 0, 0), 0.0);
  EXPECT_EQ(LastHitVertex, -1);
  EXPECT_EQ(CollideSphereWithObject(1, 0, 100, 0, 0, 0), 0);
  EXPECT_EQ(CollideBoxWithObject(1, 0, 0, 0, 0, 100, 100, 100), 0);
  EXPECT_EQ(CollideSphereWithBox(0, 0, 0, 100, 1, 1, 1), 0);
  EXPECT_EQ(engine_.ConeHitsObject(1, 0, 0, 0, 10, 0, 0, -1, 30), 0.0f);

  Level([] {});
  EXPECT_EQ(CollideSphereWithBox(2, 0, 0, 1, 2, 2, 2), 1);  // touches the face x = 1
  EXPECT_EQ(CollideSphereWithBox(2.0001, 0, 0, 1, 2, 2, 2), 0);
}

TEST_F(ObjectCollision, ScalesNestedInsideTurnsGrowTheRadiusByTheMostTheInverseStretches) {
  // Turned 45 degrees about z, scaled (1, 3, 3), turned back: the placement keeps lengths
  // along (1, 1, 0) and triples them across. A triangle across (1, 1, 0) at 0.9 from the
  // origin stays where it is; the sphere of radius 1 at the origin reaches it as the ray does.
  const float n[3] = {float(std::sqrt(0.5)), float(std::sqrt(0.5)), 0};
  const float across[3] = {-n[1], n[0], 0};
  auto corner = [&](float a, float b) {
    return Vertex(0.9f * n[0] + a * across[0], 0.9f * n[1] + a * across[1], b);
  };
  Put(1, {{Marker(kSeparateTriangles), corner(-1, -1), corner(1, -1), corner(0, 1)}});
  auto place = [] {
    AddRotation(45, 0, 0, 1);
    PushTransformLevel();
    SetScaling(1, 3, 3);
    PushTransformLevel();
    AddRotation(-45, 0, 0, 1);
  };
  Level(place);
  EXPECT_NEAR(CollideRayWithObject(1, 0, 0, 0, 0, 1, 1, 0), 0.9, 1e-5);
  EXPECT_EQ(CollideSphereWithObject(1, 0, 1, 0, 0, 0), 1);
  Level(place);
  EXPECT_EQ(CollideSphereWithObject(1, 0, 0.85, 0, 0, 0), 0);
  // The same for a box of the level: its corner (1, 1, 0) lies 0.9 from the sphere's centre.
  Level(place);
  const double c = 1 + 0.9 * std::sqrt(0.5);
  EXPECT_EQ(CollideSphereWithBox(c, c, 0, 1, 2, 2, 2), 1);
  Level(place);
  EXPECT_EQ(CollideSphereWithBox(c, c, 0, 0.85, 2, 2, 2), 0);
}

TEST(LargestStretch, IsTheLargestSingularValueOfTheLinearPart) {
  const float half = float(std::sqrt(0.5));
  struct Case {
    float m[16];
    double expected;
  };
  const Case cases[] = {
      {{2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 7, 8, 9, 1}, 2},     // translation left out
      {{0, 0, -5, 0, 0, 2, 0, 0, 3, 0, 0, 0, 0, 0, 0, 1}, 5},    // a turn with scales
      {{2, -1, 0, 0, -1, 2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1}, 3},   // (1, 3) across 45 degrees
      {{half, half, 0, 0, -half, half, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 1},
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 0},
      {{1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 0, 0, 0, 0, 1}, 3},     // rank one
  };
  for (const Case& c : cases) {
    const float s = mat4::LargestStretch(c.m);
    EXPECT_GE(double(s), c.expected);
    EXPECT_NEAR(s, c.expected, 1e-5 * (1 + c.expected));
  }
  // Never below what any vector is stretched by, for matrices of every kind.
  uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return float(int32_t(seed >> 8) % 2001 - 1000) / 100.0f;
  };
  for (int k = 0; k < 200; ++k) {
    float m[16] = {};
    for (int c = 0; c < 3; ++c)
      for (int r = 0; r < 3; ++r) m[4 * c + r] = next();
    m[15] = 1;
    const double s = mat4::LargestStretch(m);
    double most = 0;
    for (int i = 0; i < 2000; ++i) {
      double v[3] = {next(), next(), next()};
      const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
      if (l == 0) continue;
      double w[3];
      for (int r = 0; r < 3; ++r) w[r] = (m[r] * v[0] + m[4 + r] * v[1] + m[8 + r] * v[2]) / l;
      most = std::fmax(most, std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]));
    }
    EXPECT_GE(s, most) << k;
    EXPECT_LT(s, most * 1.05 + 1e-6) << k;
  }
}

TEST_F(ObjectCollision, ObjectsMovedTowardsEachOtherCollideFromTheFirstOverlap) {
  // A, a cube turned 45 degrees about y and scaled by 1.5, reaches 1.5 * sqrt(2) along x; B, a
  // cube of side 1 along the world axes (the shape the box test takes), meets that edge first
  // with its face x = -0.5.
  Put(1, {Cube(1)});
  const double reach = 1.5 * std::sqrt(2.0);
  int first = -1;
  for (int k = 0; k < 80 && first < 0; ++k)
    if ((3.0 - 0.05 * k - 0.5) - (-3.0 + 0.05 * k + reach) <= 0.0) first = k;
  ASSERT_GT(first, 0);
  for (int k = 0; k < first + 6; ++k) {
    const double xa = -3.0 + 0.05 * k, xb = 3.0 - 0.05 * k;
    Level([&] {
      SetTranslation(xa, 0, 0);
      SetScaling(1.5, 1.5, 1.5);
      AddRotation(45, 0, 1, 0);
    });
    EXPECT_EQ(CollideBoxWithObject(1, 0, xb, 0, 0, 1, 1, 1), k >= first ? 1 : 0) << k;
  }

  // Corner to corner along the diagonal: the box reaches the cube when its centre passes
  // (2, 2, 2).
  Level([] {});
  for (int k = 60; k < 75; ++k) {
    const double t = 4.0 - 0.03 * k;
    EXPECT_EQ(CollideBoxWithObject(1, 0, t, t, t, 2, 2, 2), t <= 2.0 ? 1 : 0) << k;
  }
}

TEST_F(ObjectCollision, FaceDataOfEveryMeshInTurn) {
  std::vector<MeshVertex> ten{Marker(kSeparateTriangles)};
  for (int t = 0; t < 10; ++t)
    for (int i = 0; i < 3; ++i) {
      MeshVertex v = Vertex(float(t), float(i), 0.5f, t == 2 ? 0xFFu : 0x00102030u);
      v.u = 0.25f * float(i), v.v = -0.5f, v.nx = 0, v.ny = 0.6f, v.nz = 0.8f;
      ten.push_back(v);
    }
  Put(1, {ten});
  RtArray<double> out;
  for (int face = 0; face < 10; ++face) {
    QueryFaceData(1, 0, face, out);
    ASSERT_EQ(out.dim1, 3);
    ASSERT_EQ(out.dim2, 9);
    for (int i = 0; i < 3; ++i) {  // element [i][j] at i + 3 j
      const double* e = out.data;
      EXPECT_EQ(e[i], double(face));
      EXPECT_EQ(e[i + 3], double(i));
      EXPECT_EQ(e[i + 6], 0.5);
      EXPECT_EQ(e[i + 9], 0.25 * i);
      EXPECT_EQ(e[i + 12], -0.5);
      EXPECT_EQ(e[i + 15], face == 2 ? 255.0 : double(0x00102030));
      EXPECT_FLOAT_EQ(float(e[i + 21]), 0.6f);
      EXPECT_FLOAT_EQ(float(e[i + 24]), 0.8f);
    }
  }
  auto zeros = [&] {
    if (out.dim1 != 3 || out.dim2 != 9) return false;
    for (int i = 0; i < 27; ++i)
      if (out.data[i] != 0.0) return false;
    return true;
  };
  struct Case {
    int object, frame, face;
  };
  for (const Case& c : {Case{1, 0, 10}, Case{1, 0, -1}, Case{1, 1, 0}, Case{1, -1, 0},
                        Case{-1, 0, 0}, Case{4096, 0, 0}, Case{7, 0, 0}, Case{1, 0, INT_MAX}}) {
    QueryFaceData(1, 0, 3, out);
    QueryFaceData(c.object, c.frame, c.face, out);
    EXPECT_TRUE(zeros()) << c.object << " " << c.frame << " " << c.face;
  }

  // Faces are numbered on through the meshes; a mesh without frames adds none.
  Put(2, {Triangle(0, 10), Triangle(0, 10)});
  engine_.Slot(2)->meshes.Reserve(3);
  engine_.Slot(2)->meshes.count = 2;  // the second mesh without frames
  Put(2, {Triangle(0, 20), Triangle(0, 30)});
  std::vector<MeshVertex> two = Triangle(0, 40);
  const std::vector<MeshVertex> more = Triangle(0, 50);
  two.insert(two.end(), more.begin(), more.end());
  Put(2, {two});
  const double expected[] = {10, 20, 40, 50};
  for (int face = 0; face < 4; ++face) {
    QueryFaceData(2, 0, face, out);
    EXPECT_EQ(out.data[2], expected[face]) << face;  // the x of the third vertex
  }
  QueryFaceData(2, 1, 1, out);  // frame 1 exists in the first and third mesh only
  EXPECT_EQ(out.data[2], 30.0);
  QueryFaceData(2, 0, 4, out);
  EXPECT_TRUE(zeros());
}

TEST_F(ObjectCollision, BadNumbersChangeNothing) {
  Put(1, {Cube(1)});
  const int built = Mesh(1).frames[0].triangles.count;
  std::vector<MeshVertex> before(Mesh(1).frames[0].triangles.begin(),
                                 Mesh(1).frames[0].triangles.end());
  const float centre[3] = {0, 0, 0}, axis[3] = {1, 0, 0};
  struct Case {
    const char* what;
    std::function<double()> call;
  };
  const std::vector<Case> cases = {
      {"sphere, object -1", [] { return CollideSphereWithObject(-1, 0, 5, 0, 0, 0); }},
      {"sphere, object 4096", [] { return CollideSphereWithObject(4096, 0, 5, 0, 0, 0); }},
      {"sphere, frame past the last", [] { return CollideSphereWithObject(1, 1, 5, 0, 0, 0); }},
      {"sphere, frame -1", [] { return CollideSphereWithObject(1, -1, 5, 0, 0, 0); }},
      {"box, object -1", [] { return CollideBoxWithObject(-1, 0, 0, 0, 0, 3, 3, 3); }},
      {"box, object 4096", [] { return CollideBoxWithObject(4096, 0, 0, 0, 0, 3, 3, 3); }},
      {"box, frame INT_MAX", [] { return CollideBoxWithObject(1, INT_MAX, 0, 0, 0, 3, 3, 3); }},
      {"ray, object -1", [] { return CollideRayWithObject(-1, 0, 0, 0, 9, 0, 0, -1); }},
      {"ray, object INT_MIN", [] { return CollideRayWithObject(INT_MIN, 0, 0, 0, 9, 0, 0, -1); }},
      {"ray, frame past the last", [] { return CollideRayWithObject(1, 1, 0, 0, 9, 0, 0, -1); }},
      {"cone, object 4096",
       [&] { return double(engine_.ConeHitsObject(4096, 0, 0, 0, 9, 0, 0, -1, 30)); }},
      {"cone, frame past the last",
       [&] { return double(engine_.ConeHitsObject(1, 1, 0, 0, 9, 0, 0, -1, 30)); }},
      {"box of the engine, object -1",
       [&] { return double(engine_.BoxHitsObject(-1, 0, centre, axis, axis, axis)); }},
      {"free slot", [] { return CollideRayWithObject(2, 0, 0, 0, 9, 0, 0, -1); }},
  };
  for (const Case& c : cases) EXPECT_EQ(c.call(), 0.0) << c.what;
  ASSERT_EQ(Mesh(1).frames[0].triangles.count, built);
  EXPECT_EQ(std::memcmp(before.data(), Mesh(1).frames[0].triangles.data,
                        before.size() * sizeof(MeshVertex)),
            0);
  for (int n = 2; n < kObjectSlots; ++n) ASSERT_EQ(engine_.Slot(n)->meshes.count, 0) << n;
  // A bad object leaves the last face as it was.
  LastHitVertex = 9;
  CollideSphereWithObject(-1, 0, 5, 0, 0, 0);
  CollideRayWithObject(4096, 0, 0, 0, 9, 0, 0, -1);
  EXPECT_EQ(QueryLastHitFace(), 3);

  // The cone test, which no command uses, on the same object.
  EXPECT_EQ(engine_.ConeHitsObject(1, 0, 0, 0, 5, 0, 0, -1, 30), 1.0f);
  EXPECT_EQ(engine_.ConeHitsObject(1, 0, 0, 0, 5, 0, 0, 1, 30), 0.0f);
  EXPECT_EQ(engine_.ConeHitsObject(1, 0, 5, 5, 5, 1, 1, 1, 30), 0.0f);

  // Without an engine every command answers nothing.
  Engine3DPointer = nullptr;
  EXPECT_EQ(CollideSphereWithObject(1, 0, 5, 0, 0, 0), 0);
  EXPECT_EQ(CollideRayWithObject(1, 0, 0, 0, 9, 0, 0, -1), 0.0);
  EXPECT_EQ(CollideSphereWithBox(0, 0, 0, 1, 1, 1, 1), 0);
  EXPECT_EQ(QueryLastHitFace(), 0);
}

TEST(ObjectCollisionBeforeAnyScene, ObjectsAreTestedWhereTheyStand) {
  // Game logic may test before the first Begin3DMode: the placement is then the identity.
  Vantrel3D engine(nullptr);
  Engine3DPointer = &engine;
  ObjectSlot& slot = *engine.Slot(1);
  ASSERT_TRUE(slot.meshes.Reserve(1));
  slot.meshes.count = 1;
  meshtest::SetFrames(slot.meshes[0], {Cube(1)});
  slot.meshes[0].BuildTriangles();
  slot.meshes[0].ComputeBounds();
  slot.inUse = 1;
  EXPECT_NEAR(CollideRayWithObject(1, 0, 10, 0, 0, -1, 0, 0), 9.0, 1e-5);
  EXPECT_EQ(CollideSphereWithObject(1, 0, 0.5, 1.2, 0, 0), 1);
  EXPECT_EQ(CollideBoxWithObject(1, 0, 1.4, 0, 0, 1, 1, 1), 1);
  EXPECT_EQ(CollideSphereWithBox(1.5, 0, 0, 1, 2, 2, 2), 1);
  RtArray<double> model;
  QueryModelMatrix(model);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(model.At(i), i % 5 == 0 ? 1.0 : 0.0) << i;
  Engine3DPointer = nullptr;
  LastHitVertex = -1;
}

TEST(ProjectAndUnproject, ViewportsAnywhereOnTheScreen) {
  auto display = std::make_unique<OpenGLVantrel>();
  display->screenWidth = 640;
  display->screenHeight = 480;
  Vantrel3D engine(display.get());
  Engine3DPointer = &engine;
  // glFrustum(-1, 1, -0.75, 0.75, 1, 100), the camera 10 in front of the origin.
  float* p = engine.projection;
  std::memset(p, 0, sizeof engine.projection);
  p[0] = 1, p[5] = 1 / 0.75f, p[10] = -101.0f / 99.0f, p[11] = -1, p[14] = -200.0f / 99.0f;
  mat4::Identity(engine.view);
  engine.view[14] = -10;

  struct Case {
    int x, y, w, h;
  };
  for (const Case& v : {Case{0, 0, 640, 480}, Case{100, 50, 320, 240}, Case{0, 200, 640, 280},
                        Case{320, 0, 320, 240}}) {
    SCOPED_TRACE(std::to_string(v.x) + " " + std::to_string(v.y));
    display->viewportX = v.x, display->viewportY = v.y;
    display->viewportWidth = v.w, display->viewportHeight = v.h;
    double x = 0, y = 0, z = 0;
    ProjectPoint(0, 0, 0, x, y, z);
    EXPECT_NEAR(x, v.x + v.w / 2.0, 1e-3);
    EXPECT_NEAR(y, v.y + v.h / 2.0, 1e-3);
    ProjectPoint(-10, 7.5, 0, x, y, z);  // the frustum's top left corner at the origin's depth
    EXPECT_NEAR(x, v.x, 1e-3);
    EXPECT_NEAR(y, v.y, 1e-3);
    // Back and projected again: one pixel lower, as the unproject y counts.
    ProjectPoint(2, -1, 3, x, y, z);
    double wx = 0, wy = 0, wz = 0, px = 0, py = 0, pz = 0;
    UnprojectPoint(x, y, z, wx, wy, wz);
    ProjectPoint(wx, wy, wz, px, py, pz);
    EXPECT_NEAR(px, x, 1e-3);
    EXPECT_NEAR(py, y + 1, 1e-3);
    EXPECT_NEAR(pz, z, 1e-4);
  }
  // A point in the eye's plane leaves the outputs as they were.
  double x = 1, y = 2, z = 3;
  ProjectPoint(4, 4, 10, x, y, z);
  EXPECT_EQ(x, 1.0);
  EXPECT_EQ(y, 2.0);
  EXPECT_EQ(z, 3.0);
  Engine3DPointer = nullptr;
}

namespace {

using rendertest::GlRender;

constexpr uint32_t kFirst[6] = {0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFF00FF, 0xFFFF00};
constexpr uint32_t kSecond[6] = {0x000080, 0x008000, 0x800000, 0x008080, 0x800080, 0x808000};

bool Near(uint32_t a, uint32_t b) {
  for (int i = 0; i < 3; ++i)
    if (std::abs(rendertest::Channel(a, i) - rendertest::Channel(b, i)) > 2) return false;
  return true;
}

int PixelsLike(uint32_t colour) {
  std::vector<uint8_t> p(640 * 480 * 4);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, 640, 480, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
  int n = 0;
  for (size_t i = 0; i < p.size(); i += 4)
    n += Near(uint32_t(p[i]) | uint32_t(p[i + 1]) << 8 | uint32_t(p[i + 2]) << 16, colour);
  return n;
}

}  // namespace

TEST_F(GlRender, PickingReturnsTheDrawnObjectAndTheFaceUnderThePixel) {
  PutMesh(1, {ColouredCube(1, kFirst)});
  PutMesh(2, {ColouredCube(0.6f, kSecond)});
  // Each object as the program places it, for drawing and for testing alike.
  auto place = [](int object) {
    PopTransformLevel();
    if (object == 1) {
      SetTranslation(-0.8, 0.2, 0);
      SetScaling(1.3, 0.8, 1.1);
      AddRotation(30, 0, 1, 0);
      AddRotation(20, 1, 0, 0);
    } else {
      SetTranslation(1.6, -0.4, 1);
      SetScaling(0.7, 1.4, 0.7);
      AddRotation(-35, 0, 1, 0);
    }
  };
  // A viewport away from the screen's top and left edges.
  SetViewportRect(40, 60, 400, 300);
  Scene(60, 1, 2, 7);
  for (int object : {1, 2}) {
    place(object);
    DrawObjectFrame(object, 0);
  }

  // The centre of each face that shows in its own colour: the ray through that pixel meets the
  // object there first.
  int shown[3] = {0, 0, 0};
  for (int object : {1, 2})
    for (int face = 0; face < 6; ++face) {
      place(object);
      e_->ComposeLevelMatrix();
      const float h = object == 1 ? 1.0f : 0.6f;
      const float local[6][3] = {{0, 0, -h}, {0, 0, h}, {0, -h, 0}, {0, h, 0}, {-h, 0, 0}, {h, 0, 0}};
      float world[3];
      mat4::TransformPoint(e_->LevelMatrix(), local[face], world);
      double px = 0, py = 0, pz = 0;
      ProjectPoint(world[0], world[1], world[2], px, py, pz);
      const uint32_t colour = (object == 1 ? kFirst : kSecond)[face];
      if (!Near(gfxtest::BackPixel(int(px), int(py)), colour)) continue;
      ++shown[object];
      SCOPED_TRACE(std::to_string(object) + " face " + std::to_string(face));
      double nx = 0, ny = 0, nz = 0, fx = 0, fy = 0, fz = 0;
      UnprojectPoint(px, py, 0, nx, ny, nz);
      UnprojectPoint(px, py, 1, fx, fy, fz);
      int best = 0;
      double nearest = 0;
      for (int n : {1, 2}) {
        place(n);
        const double t = CollideRayWithObject(n, 0, nx, ny, nz, fx - nx, fy - ny, fz - nz);
        if (t > 0 && (nearest == 0 || t < nearest)) nearest = t, best = n;
      }
      ASSERT_EQ(best, object);
      place(best);
      CollideRayWithObject(best, 0, nx, ny, nz, fx - nx, fy - ny, fz - nz);
      EXPECT_EQ(QueryLastHitFace() / 2, face);
    }
  EXPECT_GE(shown[1], 2);
  EXPECT_GE(shown[2], 2);

  // A pixel where nothing was drawn picks nothing.
  const int empty[2] = {60, 80};
  ASSERT_EQ(gfxtest::BackPixel(empty[0], empty[1]), 0u);
  double nx = 0, ny = 0, nz = 0, fx = 0, fy = 0, fz = 0;
  UnprojectPoint(empty[0], empty[1], 0, nx, ny, nz);
  UnprojectPoint(empty[0], empty[1], 1, fx, fy, fz);
  for (int n : {1, 2}) {
    place(n);
    EXPECT_EQ(CollideRayWithObject(n, 0, nx, ny, nz, fx - nx, fy - ny, fz - nz), 0.0) << n;
  }
}

TEST_F(GlRender, DebugBuildsDrawTheTestShapesAndLeaveTheState) {
  PutMesh(1, {Cube(1)});
  struct Case {
    const char* what;
    std::function<void()> test;
    uint32_t colour;
  };
  const std::vector<Case> cases = {
      {"sphere hit", [] { EXPECT_EQ(CollideSphereWithObject(1, 0, 0.5, 1.4, 0, 0), 1); }, 0xFF},
      {"sphere miss", [] { EXPECT_EQ(CollideSphereWithObject(1, 0, 0.5, 2, 1, 0), 0); }, 0xFF00},
      {"box hit", [] { EXPECT_EQ(CollideBoxWithObject(1, 0, 1.4, 0, 0, 1, 1, 1), 1); }, 0xFF},
      {"box miss", [] { EXPECT_EQ(CollideBoxWithObject(1, 0, 2, 1, 0, 1, 1, 1), 0); }, 0xFF00},
      {"ray ahead", [] { EXPECT_GT(CollideRayWithObject(1, 0, 3, 0.5, 0, -1, 0, 0), 0); }, 0xFF00},
      {"ray behind", [] { EXPECT_LT(CollideRayWithObject(1, 0, 3, 0.5, 0, 1, 0, 0), 0); }, 0xFFFF},
      {"ray miss", [] { EXPECT_EQ(CollideRayWithObject(1, 0, 3, 2, 0, 0, 1, 0), 0); }, 0xFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProjectSettings.debugBuild = 0;
    Scene(60, 0, 0, 8);
    c.test();
    EXPECT_EQ(PixelsLike(c.colour), 0);
    ProjectSettings.debugBuild = 1;
    const rendertest::GlSnapshot before = rendertest::GlSnapshot::Take();
    c.test();
    rendertest::ExpectSameState(before, rendertest::GlSnapshot::Take(), c.what);
    EXPECT_GT(PixelsLike(c.colour), 20);
  }
  ProjectSettings.debugBuild = 0;
}
