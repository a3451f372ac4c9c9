// 3D mode, projection, camera and the transform stack: the composed level matrices, the limits
// of the stack, the projection and frustum planes that Begin3DMode makes, the viewport in each
// orientation, and where a cube lands on screen.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "gfx2d/primitives.h"
#include "gfx2d/render_targets.h"
#include "gfx3d/engine3d.h"
#include "gfx3d/render3d.h"
#include "shell/display_engine.h"
#include "tests/gfx3d/render_fixture.h"

using rendertest::Cube;
using rendertest::GlRender;

namespace {

struct P3 {
  float x, y, z;
};

// Transforms a point by a 4 by 4 matrix whose translation sits in elements 12 to 14, as the shift
// matrices below show.
P3 Place(const float* m, P3 p) {
  float in[3] = {p.x, p.y, p.z}, out[3];
  mat4::TransformPoint(m, in, out);
  return {out[0], out[1], out[2]};
}

void ExpectNear(P3 a, P3 b, const char* what) {
  EXPECT_NEAR(a.x, b.x, 1e-5) << what;
  EXPECT_NEAR(a.y, b.y, 1e-5) << what;
  EXPECT_NEAR(a.z, b.z, 1e-5) << what;
}

// Builds a one-dimensional array of the given values.
RtArray<double> Values(std::vector<double> v) {
  RtArray<double> a;
  a.FillFrom(int32_t(v.size()), v.data());
  return a;
}

// Points the global Engine3DPointer at this fixture's engine, so the free functions
// (SetTranslation, AddRotation, PushTransformLevel, ...) act on engine_. TearDown clears the
// pointer again.
class TransformStack : public ::testing::Test {
 protected:
  void SetUp() override {
    Engine3DPointer = &engine_;
    engine_.ResetTransformStack();
  }
  void TearDown() override { Engine3DPointer = nullptr; }
  // Composes first, so the commands issued since the last compose are included in the matrix it
  // reads.
  P3 Placed(P3 p) {
    engine_.ComposeLevelMatrix();
    return Place(engine_.LevelMatrix(), p);
  }
  Vantrel3D engine_{nullptr};
};

}  // namespace

TEST_F(TransformStack, LevelMatrixScalesRotatesInOrderThenTranslates) {
  struct Case {
    const char* what;
    std::function<void()> commands;
    P3 point, placed;
  };
  // Trace of "scale first": (1,0,0) is scaled by 2 to (2,0,0), turned 90 degrees about z to
  // (0,2,0), then moved by (1,2,3) to (1,4,3). In "the first rotation added turns first", (0,1,0)
  // goes to (0,0,1) about x and then to (1,0,0) about y.
  const Case cases[] = {
      {"rotation, then translation",
       [] { SetTranslation(10, 0, 0), AddRotation(90, 0, 0, 1); }, {1, 0, 0}, {10, 1, 0}},
      {"the first rotation added turns first",
       [] { AddRotation(90, 1, 0, 0), AddRotation(90, 0, 1, 0); }, {0, 1, 0}, {1, 0, 0}},
      {"an axis of two zeros is a unit axis", [] { AddRotation(90, 0, 0, 1e-6); }, {1, 0, 0},
       {0, 1, 0}},
      {"with the sign of its third component", [] { AddRotation(90, 0, 0, -2); }, {1, 0, 0},
       {0, -1, 0}},
      {"a short axis skips the rotation", [] { AddRotation(45, 0, 0.00005, 0.00005); },
       {1, 0, 0}, {1, 0, 0}},
      {"no axis skips the rotation", [] { AddRotation(45, 0, 0, 0); }, {1, 0, 0}, {1, 0, 0}},
      {"scale first",
       [] { SetTranslation(1, 2, 3), SetScaling(2, 2, 2), AddRotation(90, 0, 0, 1); },
       {1, 0, 0}, {1, 4, 3}},
      {"a translation drops the rotations",
       [] { AddRotation(90, 0, 0, 1), SetTranslation(0, 0, 1); },
       {1, 0, 0}, {1, 0, 1}},
      {"appended matrices before the translation",
       [] {
         SetTranslation(1, 0, 0);
         // The sixteen values put a scale of 2 on the diagonal and 5 in element 14. The origin is
         // first moved to (1,0,0), then scaled to (2,0,0), then shifted to (2,0,5), so the matrix
         // acts after the translation.
         AppendTransformMatrix(Values({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 5, 1}));
       },
       {0, 0, 0}, {2, 0, 5}},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh stack.
    engine_.ResetTransformStack();
    c.commands();
    ExpectNear(Placed(c.point), c.placed, c.what);
  }
}

TEST_F(TransformStack, LimitsOfLevelsRotationsAndMatrices) {
  // The seventeenth rotation is dropped; 0.0174532924f is the float factor from degrees to
  // radians.
  for (int i = 0; i < 17; ++i) AddRotation(1, 0, 0, 1);
  EXPECT_EQ(engine_.levels[0].rotationCount, 16);
  ExpectNear(Placed({1, 0, 0}), {std::cos(16 * 0.0174532924f), std::sin(16 * 0.0174532924f), 0},
             "sixteen degrees");

  // Composing twice with a change between equals composing once after both changes.
  engine_.ResetTransformStack();
  AddRotation(30, 0, 0, 1);
  // The 30-degree rotation is composed once here. If a second compose built on this result instead
  // of on the commands, the 30 degrees would count twice and the point would land at 120 degrees.
  Placed({0, 0, 0});
  AddRotation(60, 0, 0, 1);
  ExpectNear(Placed({1, 0, 0}), {0, 1, 0}, "recomposed from the base");

  // Twenty pushes stop at level 15; each level adds its translation to the one below.
  engine_.ResetTransformStack();
  SetTranslation(1, 0, 0);
  // Level 0 plus 15 pushes each translate by 1, giving 16. Pushes past level 15 do not raise the
  // level, and the translations set after them replace the top level's translation rather than
  // adding to it.
  for (int i = 0; i < 20; ++i) {
    PushTransformLevel();
    SetTranslation(1, 0, 0);
  }
  EXPECT_EQ(engine_.currentLevel, 15);
  ExpectNear(Placed({0, 0, 0}), {16, 0, 0}, "sixteen levels");
  // A pop keeps the composed level below; twenty pops end at level 0 reset to the identity.
  PopTransformLevel();
  EXPECT_EQ(engine_.currentLevel, 14);
  ExpectNear(Placed({0, 0, 0}), {15, 0, 0}, "level 14");
  // The translation of 1 set at level 0 before the pushes is gone as well.
  for (int i = 0; i < 20; ++i) PopTransformLevel();
  EXPECT_EQ(engine_.currentLevel, 0);
  ExpectNear(Placed({3, 4, 5}), {3, 4, 5}, "identity");

  // Matrices: only one-dimensional arrays of 16, at most 16 of them.
  const RtArray<double> shift = Values({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1});
  RtArray<double> square;
  square.Allocate(4, 4, 0, 0);
  // A three-element array and a two-dimensional 4 by 4 array are both refused, so the count stays
  // 0.
  AppendTransformMatrix(Values({1, 2, 3}));
  AppendTransformMatrix(square);
  EXPECT_EQ(engine_.levels[0].matrixCount, 0);
  // Only 16 of the 17 shifts are kept; each moves x by 1.
  for (int i = 0; i < 17; ++i) AppendTransformMatrix(shift);
  EXPECT_EQ(engine_.levels[0].matrixCount, 16);
  ExpectNear(Placed({0, 0, 0}), {16, 0, 0}, "sixteen matrices");

  // The model matrix as a one-dimensional array of 16, whatever the array was.
  RtArray<double> out;
  out.Allocate(3, 3, 0, 0);
  // The 3 by 3 array is replaced by a one-dimensional array of 16; element 12 holds the x
  // translation of 16.
  QueryModelMatrix(out);
  ASSERT_EQ(out.ndims, 1);
  ASSERT_EQ(out.dim1, 16);
  EXPECT_EQ(out.At(12), 16.0);
  EXPECT_EQ(out.At(0), 1.0);
}

TEST_F(GlRender, Begin3DModeProjectionPlanesAndState) {
  struct Case {
    double nearDistance, farDistance, fov;
    int w, h;
    float m0, m5, fovTangent;
  };
  // m0 and m5 are projection elements 0 and 5. In the first case m0 is m5 times 480/640, which is
  // 0.75. A zero m0 skips the element check for that case; the fov 40 projection is checked below
  // instead.
  const Case cases[] = {
      {1, 100, 90, 640, 480, 0.75f, 1.0f, std::tan(89 * 0.0174532924f)},
      {1, 100, 40, 640, 480, 0.0f, 0.0f, 1.0f},
      {2, 100, 180, 480, 480, 1.0f / 10.6179f, 1.0f / 10.6179f, std::tan(89 * 0.0174532924f)},
      {1, 100, -90, 400, 400, 0.01f, 0.01f, std::tan(89 * 0.0174532924f)},
  };
  for (const Case& c : cases) {
    SetViewportRect(0, 0, c.w, c.h);
    Begin3DMode(c.nearDistance, c.farDistance, c.fov);
    EXPECT_NEAR(e_->fovTangent, c.fovTangent, 1e-4) << c.fov;
    if (c.m0 != 0.0f) {
      EXPECT_NEAR(e_->projection[0], c.m0, 2e-5) << c.fov;
      EXPECT_NEAR(e_->projection[5], c.m5, 2e-5) << c.fov;
    }
  }
  // fov 40: a perspective of half-height tan(20 degrees) at the near plane.
  SetViewportRect(0, 0, 640, 480);
  Begin3DMode(1, 100, 40);
  // 1/tan(20 degrees) is about 2.747; element 11 of -1 makes w equal to -z.
  EXPECT_NEAR(e_->projection[5], 1.0 / std::tan(20 * M_PI / 180), 1e-4);
  EXPECT_FLOAT_EQ(e_->projection[11], -1.0f);

  // The planes of a square view from the origin down -z.
  SetViewportRect(0, 0, 400, 400);
  Begin3DMode(1, 500, 90);
  // The near plane keeps z <= -1 and the far plane keeps z >= -500.
  const float nearPlane[4] = {0, 0, -1, -1}, farPlane[4] = {0, 0, 1, 500};
  for (int k = 0; k < 4; ++k) {
    EXPECT_NEAR(e_->frustumPlanes[5][k], nearPlane[k], 1e-4) << k;
    EXPECT_NEAR(e_->frustumPlanes[4][k], farPlane[k], 0.01) << k;
  }
  EXPECT_TRUE(e_->SphereInFrustum(0, 0, -250, 1));
  // At z = -502 the centre lies 2 beyond the far plane, so radius 1 falls outside and radius 3
  // reaches inside.
  EXPECT_FALSE(e_->SphereInFrustum(0, 0, -502, 1));
  EXPECT_TRUE(e_->SphereInFrustum(0, 0, -502, 3));
  // With a 90-degree square view, the right plane at z = -100 passes x = 100, and this sphere lies
  // 200 beyond it.
  EXPECT_FALSE(e_->SphereInFrustum(300, 0, -100, 10));  // beyond the right plane

  RtArray<double> m;
  QueryViewMatrix(m);
  // i % 5 == 0 selects elements 0, 5, 10 and 15, the diagonal, so both matrices are the identity
  // right after Begin3DMode.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(m.At(i), i % 5 == 0 ? 1.0 : 0.0) << i;
  QueryModelMatrix(m);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(m.At(i), i % 5 == 0 ? 1.0 : 0.0) << i;

  // GL state of 3D mode.
  EXPECT_EQ(engine_->clearDepthNextFrame, 1);
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_TRUE(glIsEnabled(GL_DITHER));
  for (GLenum cap : {GL_CULL_FACE, GL_FOG, GL_LIGHTING, GL_STENCIL_TEST, GL_NORMALIZE,
                     GL_LINE_SMOOTH, GL_POINT_SMOOTH, GL_TEXTURE_2D})
    EXPECT_FALSE(glIsEnabled(cap)) << cap;
  GLint v = 0;
  glGetIntegerv(GL_DEPTH_FUNC, &v);
  EXPECT_EQ(v, GL_LESS);
  glGetIntegerv(GL_FRONT_FACE, &v);
  EXPECT_EQ(v, GL_CCW);
  glGetIntegerv(GL_SHADE_MODEL, &v);
  EXPECT_EQ(v, GL_SMOOTH);
  glGetIntegerv(GL_PERSPECTIVE_CORRECTION_HINT, &v);
  EXPECT_EQ(v, GL_NICEST);
  glGetIntegerv(GL_MATRIX_MODE, &v);
  EXPECT_EQ(v, GL_MODELVIEW);
  EXPECT_EQ(CurrentTexturePair.a, -1);
  EXPECT_EQ(FaceCullingMode, 0);

  // A camera straight above the target with the default up vector has no x and y rows.
  SetCameraLookAt(0, 10, 0, 0, 0, 0);
  // The view direction (0,-1,0) is parallel to the up vector, so the side vector is zero, and
  // elements 0 and 1 of every column stay 0.
  QueryViewMatrix(m);
  for (int col = 0; col < 4; ++col) {
    EXPECT_EQ(m.At(4 * col), 0.0) << col;
    EXPECT_EQ(m.At(4 * col + 1), 0.0) << col;
  }
  // None of the calls above left a GL error.
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GlRender, ViewportFollowsTheOrientationAndTheRenderTarget) {
  struct Case {
    int orientation, x, y, w, h;
  };
  // The zero-size rectangles check that Begin3DMode keeps an empty viewport as it is.
  const Case cases[] = {{0, 0, 0, 0, 0},     {0, 10, 20, 100, 50}, {1, 10, 20, 100, 50},
                        {2, 10, 20, 100, 50}, {3, 10, 20, 100, 50}, {1, 0, 0, 0, 0}};
  for (const Case& c : cases) {
    SetOrientation(c.orientation);
    SetViewportRect(c.x, c.y, c.w, c.h);
    GLint flat[4], deep[4];
    glGetIntegerv(GL_VIEWPORT, flat);
    Begin3DMode(1, 100, 60);
    glGetIntegerv(GL_VIEWPORT, deep);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(deep[k], flat[k]) << c.orientation << " " << k;
    // The projection is the turn times the frustum: the turn's signs on the frustum's diagonal.
    float p[16];
    glGetFloatv(GL_PROJECTION_MATRIX, p);
    const bool turned = c.orientation == 1 || c.orientation == 3;
    // A quarter turn moves the x scale off the diagonal, so element 0 is zero only for
    // orientations 1 and 3.
    EXPECT_EQ(p[0] == 0.0f, turned) << c.orientation;
    // Leaves 3D mode before the next case, so each Begin3DMode starts from the same state.
    End3DMode();
  }
  // Later steps and tests expect the unturned orientation.
  SetOrientation(0);

  // In a framebuffer target the viewport counts from the bottom of the target's image.
  if (!FramebufferObjectsFlag) GTEST_SKIP() << "no framebuffer objects";
  ASSERT_TRUE(CreateRenderTarget(*engine_, 0, 7, 100, 60));
  BeginRenderTarget(*engine_, 0);
  SetViewportRect(10, 5, 40, 20);
  Begin3DMode(1, 100, 60);
  GLint vp[4];
  glGetIntegerv(GL_VIEWPORT, vp);
  EXPECT_EQ(vp[0], 10);
  // GL counts y from the bottom, so a rectangle 20 high starting 5 from the top of a 60-high
  // target begins at 60 - 20 - 5 = 35.
  EXPECT_EQ(vp[1], 60 - 20 - 5);
  EXPECT_EQ(vp[2], 40);
  EXPECT_EQ(vp[3], 20);
  EndRenderTarget(*engine_);
}

TEST_F(GlRender, UnitCubeCoversTheProjectedRectangle) {
  PutMesh(1, {Cube(0.5f)});
  struct Case {
    float fov, distance;
  };
  for (const Case c : {Case{60, 3}, Case{90, 4}, Case{30, 6}}) {
    Scene(c.fov, 0, 0, c.distance);
    DrawObjectFrame(1, 0);
    // The front face at eye depth distance - 0.5 is the silhouette.
    const double ymax = std::tan(c.fov * M_PI / 360), xmax = ymax * 640.0 / 480.0;
    const double depth = c.distance - 0.5;
    const double halfW = 320.0 * 0.5 / (xmax * depth), halfH = 240.0 * 0.5 / (ymax * depth);
    const auto box = LitBox();
    SCOPED_TRACE(c.fov);
    // The 1-pixel tolerance allows for rasterization at the silhouette's edges.
    EXPECT_NEAR(box.left, 320.0 - halfW, 1.0);
    EXPECT_NEAR(box.right, 320.0 + halfW, 1.0);
    EXPECT_NEAR(box.top, 240.0 - halfH, 1.0);
    EXPECT_NEAR(box.bottom, 240.0 + halfH, 1.0);
  }
}

TEST_F(GlRender, RotationsTurnInTheOrderTheyWereAdded) {
  struct Rotation {
    double angle, x, y, z;
  };
  struct Case {
    P3 marker;
    std::vector<Rotation> rotations;
    P3 expected, reversed;
  };
  // expected is where the marker lands with the rotations in the listed order, and reversed is
  // where it lands in the opposite order. For x then z, (2,0,0) stays put and then turns to
  // (0,2,0); z then x gives (0,2,0) and then (0,0,2).
  const Case cases[] = {
      {{2, 0, 0}, {{90, 0, 0, 1}}, {0, 2, 0}, {0, 2, 0}},
      {{2, 0, 0}, {{90, 0, 1, 0}}, {0, 0, -2}, {0, 0, -2}},
      {{0, 2, 0}, {{90, 1, 0, 0}}, {0, 0, 2}, {0, 0, 2}},
      {{2, 0, 0}, {{90, 1, 0, 0}, {90, 0, 0, 1}}, {0, 2, 0}, {0, 0, 2}},
      {{2, 0, 0}, {{90, 0, 1, 0}, {90, 1, 0, 0}}, {0, 2, 0}, {0, 0, -2}},
      {{2, 0, 0}, {{90, 0, 0, 1}, {90, 0, 1, 0}}, {0, 2, 0}, {0, 0, -2}},
  };
  for (const Case& c : cases) {
    // Each case replaces mesh 2 with a small cube at the marker.
    PutMesh(2, {Cube(0.25f, c.marker.x, c.marker.y, c.marker.z)});
    Scene(60, 3, 4, 8);
    for (const Rotation& r : c.rotations) AddRotation(r.angle, r.x, r.y, r.z);
    DrawObjectFrame(2, 0);
    EXPECT_EQ(PixelAt(c.expected.x, c.expected.y, c.expected.z), 0xFFFFFFu)
        << c.expected.x << " " << c.expected.y << " " << c.expected.z;
    const bool sameSpot = c.expected.x == c.reversed.x && c.expected.y == c.reversed.y &&
                          c.expected.z == c.reversed.z;
    // The reversed spot is checked only when it differs, and it must stay black, which shows the
    // order was not swapped.
    if (!sameSpot) {
      EXPECT_EQ(PixelAt(c.reversed.x, c.reversed.y, c.reversed.z), 0u);
    }
  }
}
