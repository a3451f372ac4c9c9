// The geometric tests behind collision and picking: lines, spheres, boxes and cones against
// triangles, and the mappings between world and window.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "gfx3d/collision_geometry.h"
#include "gfx3d/matrix.h"

namespace {

// Three vertices as x, y, z triples, the layout that every function here takes.
struct Tri {
  float v[9];
};

// kUnit and kBig are right triangles in the z = 0 plane with legs 1 and 10 from the origin; the
// points of kFlat lie on one line, so it has no area.
constexpr Tri kUnit{{0, 0, 0, 1, 0, 0, 0, 1, 0}};
constexpr Tri kBig{{0, 0, 0, 10, 0, 0, 0, 10, 0}};
constexpr Tri kFlat{{0, 0, 0, 10, 0, 0, 20, 0, 0}};  // three points on a line

// The perspective matrix of glFrustum.
void Frustum(float l, float r, float b, float t, float n, float f, float m[16]) {
  // Column-major as in OpenGL: m[8] and m[9] shift x and y by z, m[11] = -1 puts -z into w for the
  // divide, and m[14] maps depth.
  for (int i = 0; i < 16; ++i) m[i] = 0.0f;
  m[0] = 2 * n / (r - l);
  m[5] = 2 * n / (t - b);
  m[8] = (r + l) / (r - l);
  m[9] = (t + b) / (t - b);
  m[10] = -(f + n) / (f - n);
  m[11] = -1;
  m[14] = -2 * f * n / (f - n);
}

}  // namespace

// The result is the fraction of from to to at which the line meets the triangle's plane. From z =
// 1 toward z = 0 it hits at 1, toward z = 2 at -1, and from the origin toward (1, 1, 1) it meets
// the plane x + y + z = 1 at 1/3. Edges and vertices count as hits; misses, parallel or
// zero-length lines and degenerate triangles give 0.
TEST(CollisionGeometry, RayTriangleDistance) {
  struct Case {
    const char* what;
    Tri tri;
    float from[3], to[3];
    float expected;
  };
  const Tri slanted{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
  const std::vector<Case> cases = {
      {"hit ahead", kUnit, {0.25f, 0.25f, 1}, {0.25f, 0.25f, 0}, 1.0f},
      {"hit behind", kUnit, {0.25f, 0.25f, 1}, {0.25f, 0.25f, 2}, -1.0f},
      {"half way", kUnit, {0.2f, 0.2f, 1}, {0.2f, 0.2f, -1}, 0.5f},
      {"slanted plane", slanted, {0, 0, 0}, {1, 1, 1}, 1.0f / 3.0f},
      {"on an edge", kUnit, {0.5f, 0, 1}, {0.5f, 0, 0}, 1.0f},
      {"on the long edge", kUnit, {0.5f, 0.5f, 1}, {0.5f, 0.5f, 0}, 1.0f},
      {"on a vertex", kUnit, {1, 0, 1}, {1, 0, 0}, 1.0f},
      {"on the first vertex", kUnit, {0, 0, 2}, {0, 0, 0}, 1.0f},
      {"just past the long edge", kUnit, {0.5f, 0.501f, 1}, {0.5f, 0.501f, 0}, 0.0f},
      {"just past an edge", kUnit, {0.5f, -0.001f, 1}, {0.5f, -0.001f, 0}, 0.0f},
      {"outside", kUnit, {2, 2, 1}, {2, 2, 0}, 0.0f},
      {"parallel above", kUnit, {0.25f, 0.25f, 1}, {1.25f, 0.25f, 1}, 0.0f},
      {"parallel in the plane", kUnit, {-1, 0.25f, 0}, {0, 0.25f, 0}, 0.0f},
      {"origin on the triangle", kUnit, {0.25f, 0.25f, 0}, {0.25f, 0.25f, 1}, 0.0f},
      {"no direction", kUnit, {0.25f, 0.25f, 1}, {0.25f, 0.25f, 1}, 0.0f},
      {"zero area", kFlat, {5, 0, 1}, {5, 0, 0}, 0.0f},
      {"one point", {{1, 1, 1, 1, 1, 1, 1, 1, 1}}, {1, 1, 2}, {1, 1, 0}, 0.0f},
      {"needle", {{0, 0, 0, 1, 0, 0, 1, 1e-30f, 0}}, {0.9f, 0, 1}, {0.9f, 0, 0}, 0.0f},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(RayTriangleDistance(c.tri.v, c.from, c.to), c.expected, 1e-5) << c.what;
}

TEST(CollisionGeometry, PointInPolygonByAngleSum) {
  // This is an equilateral triangle of side 10 with its centre at (5, h / 3). Points a little
  // above a polygon's plane still pass the angle sum, up to a height between 0.63 and 0.65 here
  // and below 0.5 for kUnit.
  const float h = 10.0f * std::sqrt(3.0f) / 2.0f;
  const float equilateral[9] = {0, 0, 0, 10, 0, 0, 5, h, 0};
  const float cx = 5.0f, cy = h / 3.0f;
  struct Case {
    const float* poly;
    float p[3];
    bool inside;
  };
  const Case cases[] = {
      {kUnit.v, {1.0f / 3, 1.0f / 3, 0}, true},
      {kUnit.v, {1.0f / 3, 1.0f / 3, 0.05f}, true},
      {kUnit.v, {1.0f / 3, 1.0f / 3, 0.5f}, false},
      {kUnit.v, {1, 1, 0}, false},
      {kUnit.v, {-0.1f, 0.5f, 0}, false},
      {equilateral, {cx, cy, 0.63f}, true},
      {equilateral, {cx, cy, 0.65f}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PointInPolygon(c.p, c.poly, 3), c.inside) << c.p[0] << " " << c.p[1] << " " << c.p[2];
  const float square[12] = {0, 0, 0, 2, 0, 0, 2, 2, 0, 0, 2, 0};
  const float middle[3] = {1, 1, 0}, outside[3] = {3, 1, 0};
  EXPECT_TRUE(PointInPolygon(middle, square, 4));
  EXPECT_FALSE(PointInPolygon(outside, square, 4));
}

TEST(CollisionGeometry, LinePlaneAndSegmentCrossing) {
  const float up[3] = {0, 0, 1};
  float out[3];
  const float diagonal[6] = {0, 0, 0, 1, 1, 1};
  // The plane is normal · p + d = 0, here z = 2; the line through the segment is extended, so the
  // crossing at (2, 2, 2) lies past the segment's end.
  IntersectLinePlane(out, up, diagonal, -2.0f);  // z = 2, beyond the segment's end
  for (float v : out) EXPECT_NEAR(v, 2.0f, 1e-5);
  const float parallel[6] = {3, 4, 5, 4, 4, 5};
  // A line parallel to the plane leaves out as its first point.
  IntersectLinePlane(out, up, parallel, -2.0f);
  EXPECT_EQ(out[0], 3.0f);
  EXPECT_EQ(out[1], 4.0f);
  EXPECT_EQ(out[2], 5.0f);

  struct Case {
    float segment[6];
    bool crosses;
  };
  // The ends must lie strictly on opposite sides; an end on the plane, or a crossing outside the
  // polygon, does not count.
  const Case cases[] = {
      {{0.2f, 0.2f, -1, 0.2f, 0.2f, 1}, true},
      {{0.2f, 0.2f, 1, 0.3f, 0.1f, -3}, true},
      {{2, 2, -1, 2, 2, 1}, false},             // crosses the plane outside
      {{0.2f, 0.2f, 0, 0.2f, 0.2f, 1}, false},  // an end on the plane
      {{0.2f, 0.2f, 1, 0.2f, 0.2f, 2}, false},  // one side
  };
  for (const Case& c : cases) EXPECT_EQ(SegmentCrossesPolygon(kUnit.v, c.segment, 3), c.crosses);
  const float crossing[6] = {5, 0, -1, 5, 0, 1};
  // kFlat has no area, so even a segment through its edge at (5, 0, 0) does not cross it.
  EXPECT_FALSE(SegmentCrossesPolygon(kFlat.v, crossing, 3));
}

TEST(CollisionGeometry, SpherePlaneClassesAndEdges) {
  struct Case {
    float centre[3], radius;
    int cls;
    float distance;
  };
  const float up[3] = {0, 0, 1}, origin[3] = {0, 0, 0};
  // Class 0 is behind or touching, 1 is crossing and 2 is in front, found by comparing the signed
  // distance with the radius: a distance of 3 gives 0 for radius 3, 1 for 3.5 and 2 for 2.
  const Case cases[] = {
      {{1, 1, 3}, 3, 0, 3},  // touching from the front counts as behind
      {{1, 1, 3}, 3.5f, 1, 3}, {{1, 1, 3}, 2, 2, 3}, {{0, 0, -5}, 1, 0, -5}, {{0, 0, -0.5f}, 1, 1, -0.5f},
  };
  for (const Case& c : cases) {
    float d = 99;
    EXPECT_EQ(ClassifySpherePlane(c.centre, up, origin, c.radius, &d), c.cls);
    EXPECT_NEAR(d, c.distance, 1e-6);
  }
  const float twice[3] = {0, 0, 2};  // not normalised: the distance doubles
  float d = 0;
  // The distance is the dot product with the normal as given: length 2 turns 3 into 6, which is
  // past radius 3, so the class is 2.
  EXPECT_EQ(ClassifySpherePlane(cases[0].centre, twice, origin, 3, &d), 2);
  EXPECT_NEAR(d, 6.0f, 1e-6);

  const float square[12] = {0, 0, 0, 2, 0, 0, 2, 2, 0, 0, 2, 0};
  const float below[3] = {1, -0.5f, 0}, corner[3] = {-0.3f, -0.4f, 0}, middle[3] = {1, 1, 0};
  // The distance to some edge must be under the radius: below is 0.5 from the edge y = 0, corner
  // is 0.5 from vertex (0, 0), and middle is 1 from every edge.
  EXPECT_TRUE(SphereTouchesEdges(below, square, 4, 0.6f));
  EXPECT_FALSE(SphereTouchesEdges(below, square, 4, 0.5f));  // must come closer than r
  EXPECT_TRUE(SphereTouchesEdges(corner, square, 4, 0.51f));
  EXPECT_FALSE(SphereTouchesEdges(corner, square, 4, 0.49f));
  EXPECT_FALSE(SphereTouchesEdges(middle, square, 4, 0.99f));
  const float left[3] = {-0.5f, 1, 0};  // beside the edge from the last vertex to the first
  EXPECT_TRUE(SphereTouchesEdges(left, square, 4, 0.6f));
  const float doubled[9] = {0, 0, 0, 0, 0, 0, 4, 0, 0};  // an edge of length 0
  const float near[3] = {0, 0.5f, 0};
  // The zero-length first edge does not stop the check: near is 0.5 from the closing edge that
  // runs from (4, 0, 0) back to the origin.
  EXPECT_TRUE(SphereTouchesEdges(near, doubled, 3, 0.6f));
}

TEST(CollisionGeometry, SphereTouchesTriangle) {
  struct Case {
    const char* what;
    Tri tri;
    float centre[3], radius;
    bool touches;
  };
  // Touching exactly does not count: the sphere at height 1 with radius 1 misses, and the vertex
  // cases turn on √2 ≈ 1.414 lying between 1.4 and 1.5.
  const std::vector<Case> cases = {
      {"through an edge", kBig, {5, -1, 0}, 2, true},
      {"edge farther than r", kBig, {5, -1, 0}, 1, false},
      {"cuts the face", kBig, {2, 2, 1}, 1.5f, true},
      {"only touches the plane", kBig, {2, 2, 1}, 1, false},
      {"cuts from below", kBig, {2, 2, -0.5f}, 1, true},
      {"near a vertex", kBig, {-1, -1, 0}, 1.5f, true},
      {"short of a vertex", kBig, {-1, -1, 0}, 1.4f, false},
      {"over the face but above", kBig, {3, 3, 4}, 3.9f, false},
      {"far away", kBig, {20, 20, 0}, 5, false},
      {"zero area", kFlat, {5, 0, 0}, 1, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SphereTouchesTriangle(c.tri.v, c.centre, 3, c.radius), c.touches) << c.what;
}

TEST(CollisionGeometry, BoxOverlapsTriangle) {
  const float s = std::sqrt(0.5f);
  struct Case {
    const char* what;
    float centre[3], a0[3], a1[3], a2[3];
    Tri tri;
    bool overlaps;
  };
  // Each axis vector is a half extent, so the unit axes make a box from -1 to 1: a triangle in the
  // plane x = 1 touches it, and one at x = 1.001 does not. The triangle x + y + z = 3.2 misses the
  // corner's sum of 3, while 2.9 cuts it. The box turned 45° about z reaches s + s ≈ 1.414 along
  // x, which is past 1.3 and short of 1.5.
  const std::vector<Case> cases = {
      {"triangle at a corner", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, kUnit, true},
      {"triangle around the box", {0.5f, 0.5f, 0}, {0.1f, 0, 0}, {0, 0.1f, 0}, {0, 0, 0.1f},
       kBig, true},
      {"far away", {20, 20, 20}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, kUnit, false},
      {"touching a face", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1},
       {{1, -1, -1, 1, 1, -1, 1, 0, 1}}, true},
      {"just off a face", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1},
       {{1.001f, -1, -1, 1.001f, 1, -1, 1.001f, 0, 1}}, false},
      {"clear only along the face normal", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1},
       {{3.2f, 0, 0, 0, 3.2f, 0, 0, 0, 3.2f}}, false},
      {"the corner through the face", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1},
       {{2.9f, 0, 0, 0, 2.9f, 0, 0, 0, 2.9f}}, true},
      {"clear only along an edge axis", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1},
       {{-1.7f, -0.4f, 0, -1.6f, -1.6f, -1.7f, -0.2f, -1.3f, -2.9f}}, false},
      {"turned box reaches", {0, 0, 0}, {s, s, 0}, {-s, s, 0}, {0, 0, 1},
       {{1.3f, -1, -1, 1.3f, 1, -1, 1.3f, 0, 1}}, true},
      {"turned box falls short", {0, 0, 0}, {s, s, 0}, {-s, s, 0}, {0, 0, 1},
       {{1.5f, -1, -1, 1.5f, 1, -1, 1.5f, 0, 1}}, false},
      {"zero area", {5, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, kFlat, false},
  };
  for (const Case& c : cases) {
    const float* t = c.tri.v;
    EXPECT_EQ(BoxOverlapsTriangle(c.centre, c.a0, c.a1, c.a2, t, t + 3, t + 6), c.overlaps)
        << c.what;
  }
}

TEST(CollisionGeometry, ConeTouchesTriangle) {
  // The apex is at height 5, pointing down with a half-angle of 30°, so the cone's radius at z = 0
  // is 5 tan 30° ≈ 2.89: an edge at y = 1 enters it, and one at y = 4 passes by.
  const float apex[3] = {0, 0, 5}, axis[3] = {0, 0, -1};
  const float cos30 = std::cos(30.0f * 3.14159265f / 180.0f);
  struct Case {
    const char* what;
    Tri tri;
    bool touches;
  };
  const std::vector<Case> cases = {
      {"the face around the axis", {{-10, -10, 0, 10, -10, 0, 0, 10, 0}}, true},
      {"a vertex inside", {{0, 0, 0, 40, 0, 0, 0, 40, 0}}, true},
      {"an edge through the cone", {{-10, 1, 0, 10, 1, 0, 0, 20, 0}}, true},
      {"beside the cone", {{20, 20, 0, 40, 20, 0, 30, 40, 0}}, false},
      {"an edge that passes by", {{-10, 4, 0, 10, 4, 0, 0, 20, 0}}, false},
      {"behind the apex", {{0, 0, 10, 40, 0, 10, 0, 40, 10}}, false},
      {"zero area", {{-10, 0, 0, 0, 0, 0, 10, 0, 0}}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ConeTouchesTriangle(axis, apex, cos30, c.tri.v), c.touches) << c.what;
}

TEST(CollisionGeometry, SphereTouchesCentredBox) {
  struct Case {
    float centre[3], radiusSquared;
    bool touches;
  };
  // The box has half extents 1 around the origin, and the squared distance to its nearest point is
  // compared with radiusSquared, with equality counting: (2, 2, 0) is √2 from corner (1, 1), so 2
  // touches and 1.99 does not.
  const Case cases[] = {
      {{2, 0, 0}, 1, true},  {{2.0001f, 0, 0}, 1, false}, {{0, 0, 0}, 0, true},
      {{2, 2, 0}, 2, true},  {{2, 2, 0}, 1.99f, false},   {{0, -1.5f, 0.5f}, 0.25f, true},
      {{-3, 0, 0}, 3.9f, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SphereTouchesCentredBox(c.centre, c.radiusSquared, 1, 1, 1), c.touches)
        << c.centre[0] << " " << c.centre[1] << " " << c.radiusSquared;
}

TEST(CollisionGeometry, ProjectAndUnproject) {
  float projection[16], view[16];
  // The near plane is 1 with half width 1 and half height 0.75, and the camera is 10 away, so the
  // z = 0 plane shows x from -10 to 10 and y from -7.5 to 7.5.
  Frustum(-1, 1, -0.75f, 0.75f, 1, 100, projection);
  mat4::Identity(view);
  view[14] = -10;  // the camera 10 in front of the origin, looking down -z

  struct Case {
    int viewport[4];
    float point[3];
    float x, y;
  };
  // Window y counts down from the viewport's top: (10, 7.5) lands at (640, 0), and in the 320 x
  // 240 viewport at (100, 50) the centre lands at (260, 170).
  const Case cases[] = {
      {{0, 0, 640, 480}, {0, 0, 0}, 320, 240},
      {{0, 0, 640, 480}, {10, 7.5f, 0}, 640, 0},  // the top right corner
      {{100, 50, 320, 240}, {0, 0, 0}, 260, 170},
      {{100, 50, 320, 240}, {-10, 7.5f, 0}, 100, 50},
      {{100, 50, 320, 240}, {10, -7.5f, 0}, 420, 290},
  };
  for (const Case& c : cases) {
    float x = -1, y = -1, z = -1;
    ASSERT_TRUE(ProjectToWindow(c.point[0], c.point[1], c.point[2], &x, &y, &z, c.viewport,
                                projection, view));
    EXPECT_NEAR(x, c.x, 1e-3);
    EXPECT_NEAR(y, c.y, 1e-3);
    EXPECT_GT(z, 0.0f);
    EXPECT_LT(z, 1.0f);
    // Back with a y that counts upwards from the viewport's bottom edge, in the same window.
    const int h = 480;
    // For the 480-high window, the second viewport's bottom edge becomes 480 - 50 - 240 = 190.
    const int up[4] = {c.viewport[0], h - c.viewport[1] - c.viewport[3], c.viewport[2],
                       c.viewport[3]};
    float p[3] = {0, 0, 0};
    ASSERT_TRUE(UnprojectFromWindow(x, float(h) - y, z, &p[0], &p[1], &p[2], up, projection, view));
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(p[i], c.point[i], 2e-3) << i;
  }

  // A point in the eye's plane has no window position.
  float x = 7, y = 8, z = 9;
  const int full[4] = {0, 0, 640, 480};
  // z = 10 is the camera's own plane, so w is 0; the call fails and leaves x, y and z as they
  // were.
  EXPECT_FALSE(ProjectToWindow(3, 2, 10, &x, &y, &z, full, projection, view));
  EXPECT_EQ(x, 7.0f);
  EXPECT_EQ(y, 8.0f);
  EXPECT_EQ(z, 9.0f);

  // A singular projection is used as the identity.
  float zero[16] = {};
  // Window (320, 240) at depth 0.5 is the viewport centre, which normalises to (0, 0, 0), and the
  // identity leaves that at the origin.
  ASSERT_TRUE(UnprojectFromWindow(320, 240, 0.5f, &x, &y, &z, full, zero, view));
  EXPECT_EQ(x, 0.0f);
  EXPECT_EQ(y, 0.0f);
  EXPECT_EQ(z, 0.0f);
  // A w of 0, and a viewport without area, give nothing.
  float swap[16] = {}, identity[16];  // z and w change places: the centre comes out at w = 0
  swap[0] = swap[5] = swap[11] = swap[14] = 1;
  mat4::Identity(identity);
  x = y = z = 5;
  EXPECT_FALSE(UnprojectFromWindow(320, 240, 0.5f, &x, &y, &z, full, swap, identity));
  const int none[4] = {0, 0, 0, 480};
  // A viewport of width 0 fails the same way, and the outputs keep their value of 5.
  EXPECT_FALSE(UnprojectFromWindow(320, 240, 0.5f, &x, &y, &z, none, projection, view));
  EXPECT_EQ(x, 5.0f);
}
