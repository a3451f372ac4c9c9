// Render settings and debug shapes: face culling, the depth test, linear and exponential fog,
// directional and spot lights and the light parameters GL receives, the effect light and the
// end of a shadow pass, and the vertices of the debug shapes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "gfx2d/primitives.h"
#include "gfx3d/engine3d.h"
#include "gfx3d/render3d.h"
#include "shell/display_engine.h"
#include "tests/gfx3d/render_fixture.h"

using gfxtest::BackPixel;
using meshtest::Marker;
using rendertest::At;
using rendertest::Channel;
using rendertest::GlRender;
using rendertest::Quad;

namespace {

constexpr double kPi = 3.14159265358979;
// What GL's default ambient terms add to a lit white surface: 0.2 x 0.2.
constexpr double kAmbient = 0.04;

struct Vec {
  float x, y, z;
};

// Vertices that GL's feedback mode reports for what `draw` draws as lines, in the coordinates
// of an orthographic volume of -50..50 on every axis over a 100 x 100 viewport.
std::vector<Vec> LineVertices(const std::function<void()>& draw, int* lines = nullptr) {
  std::vector<GLfloat> buffer(1 << 16);
  glViewport(0, 0, 100, 100);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(-50, 50, -50, 50, -50, 50);
  glMatrixMode(GL_MODELVIEW);
  glFeedbackBuffer(GLsizei(buffer.size()), GL_3D, buffer.data());
  glRenderMode(GL_FEEDBACK);
  draw();
  const GLint n = glRenderMode(GL_RENDER);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  std::vector<Vec> out;
  int count = 0;
  for (GLint i = 0; i < n;) {
    const GLint token = GLint(buffer[size_t(i++)]);
    if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
      ++count;
      for (int k = 0; k < 2; ++k, i += 3)
        out.push_back({buffer[size_t(i)] - 50, buffer[size_t(i) + 1] - 50,
                       -(2 * buffer[size_t(i) + 2] - 1) * 50});
    } else if (token == GL_POINT_TOKEN) {
      i += 3;
    } else if (token == GL_PASS_THROUGH_TOKEN) {
      i += 1;
    } else if (token == GL_POLYGON_TOKEN) {
      i += 1 + 3 * GLint(buffer[size_t(i)]);
    } else {
      i += 3;
    }
  }
  if (lines) *lines = count;
  return out;
}

}  // namespace

TEST_F(GlRender, CullModesShowOrHideEachWinding) {
  // Left: clockwise seen from the camera; right: counter-clockwise.
  const std::vector<MeshVertex> both = {
      Marker(kSeparateTriangles), At(-2, -0.5f, 0), At(-1.5f, 0.5f, 0), At(-1, -0.5f, 0),
      At(1, -0.5f, 0),            At(2, -0.5f, 0),  At(1.5f, 0.5f, 0)};
  PutMesh(1, {both});
  struct Case {
    int mode, stored;
    bool clockwise, counter;
  };
  const Case cases[] = {{0, 0, true, true},  {1, 1, true, false}, {-1, -1, false, true},
                        {5, 1, true, false}, {-7, -1, false, true}};
  for (const Case& c : cases) {
    Scene(60, 0, 0, 5);
    SetFaceCulling(c.mode);
    EXPECT_EQ(FaceCullingMode, c.stored);
    EXPECT_EQ(e_->cullMode, c.stored);
    DrawObjectFrame(1, 0);
    EXPECT_EQ(PixelAt(-1.5f, -0.2f, 0) != 0, c.clockwise) << c.mode;
    EXPECT_EQ(PixelAt(1.5f, -0.2f, 0) != 0, c.counter) << c.mode;
  }
}

TEST_F(GlRender, DepthTestOnAndOff) {
  PutMesh(1, {Quad(-1, -1, 1, 1, 1, 1, 1, 0x0000FF)});
  PutMesh(2, {Quad(-1, -1, 1, 1, 0, 1, 1, 0x00FF00)});
  for (int on : {1, 0}) {
    Scene(60, 0, 0, 5);
    SetDepthTest(on);
    DrawObjectFrame(1, 0);  // the nearer, first
    DrawObjectFrame(2, 0);
    EXPECT_EQ(PixelAt(0, 0, 0), on ? 0x0000FFu : 0x00FF00u) << on;
    EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST), on ? GL_TRUE : GL_FALSE);
  }
}

TEST_F(GlRender, FogChangesAFarObjectByTheFogFormula) {
  // A white quad 50 units from the camera, black or red fog.
  PutMesh(1, {Quad(-20, -20, 20, 20, -45)});
  struct Case {
    double colour, mode, a, b;
    double f;  // the share of the object's own colour
  };
  const Case cases[] = {
      {0x000000, 0, 0, 100, 0.5},
      {0x000000, 0, 40, 60, 0.5},
      {0x000000, 0, 0, 0, (100.0 - 50.0) / (100.0 - 1.0)},  // near and far of the projection
      {0x000000, 1, 0.02, 0, std::exp(-1.0)},
      {0x0000FF, 2, 0.01, 0, std::exp(-0.5)},
      {0x0000FF, 0, 30, 130, 0.8},
  };
  for (const Case& c : cases) {
    Scene(60, 0, 0, 5);
    ConfigureFog(c.colour, c.mode, c.a, c.b);
    DrawObjectFrame(1, 0);
    const uint32_t p = PixelAt(0, 0, -45);
    const double fogRed = uint32_t(c.colour) & 0xFF;
    EXPECT_NEAR(Channel(p, 0), 255 * c.f + fogRed * (1 - c.f), 2) << c.a << " " << c.b;
    EXPECT_NEAR(Channel(p, 1), 255 * c.f, 2) << c.a << " " << c.b;
  }
  // Colour -1 switches fog off and keeps its parameters.
  ConfigureFog(-1, 0, 5, 6);
  EXPECT_FALSE(glIsEnabled(GL_FOG));
  GLfloat start = 0, end = 0, colour[4];
  glGetFloatv(GL_FOG_START, &start);
  glGetFloatv(GL_FOG_END, &end);
  glGetFloatv(GL_FOG_COLOR, colour);
  EXPECT_EQ(start, 30.0f);
  EXPECT_EQ(end, 130.0f);
  EXPECT_EQ(colour[0], 1.0f);
  EXPECT_EQ(colour[3], 0.0f);
}

TEST_F(GlRender, DirectionalLightFollowsTheAngleAndSpotLightsItsCone) {
  PutMesh(1, {Quad(-1, -1, 1, 1)});
  // A grey light shining at the angle from -z: N.L = cos(angle), none from behind.
  for (double angle : {0.0, 60.0, 90.0, 150.0}) {
    Scene(60, 0, 0, 5);
    const double a = angle * kPi / 180;
    SetLightSource(0, 0x808080, 0, 0, 0, -std::sin(a), 0, -std::cos(a), 180);
    DrawObjectFrame(1, 0);
    const double expected = 255 * (kAmbient + 128.0 / 255 * std::fmax(0.0, std::cos(a)));
    EXPECT_NEAR(Channel(PixelAt(0, 0, 0), 1), expected, 2) << angle;
  }
  // From the camera: straight on.
  Scene(60, 0, 0, 5);
  SetLightFromCamera(2, 0x808080);
  DrawObjectFrame(1, 0);
  EXPECT_NEAR(Channel(PixelAt(0, 0, 0), 0), 255 * kAmbient + 128, 2);

  // A spot over the left quad with a 20 degree cone: the right quad is outside it.
  PutMesh(2, {Quad(-2.2f, -0.2f, -1.8f, 0.2f)});
  PutMesh(3, {Quad(1.8f, -0.2f, 2.2f, 0.2f)});
  Scene(60, 0, 0, 8);
  SetLightSource(2, 0, 0, 0, 0, 0, 0, 0, 0);
  SetLightSource(0, 0x808080, -2, 0, 3, 0, 0, -5, 20);
  DrawObjectFrame(2, 0);
  DrawObjectFrame(3, 0);
  EXPECT_GT(Channel(PixelAt(-2, 0, 0), 1), 120);
  EXPECT_NEAR(Channel(PixelAt(2, 0, 0), 1), 255 * kAmbient, 2);
}

TEST_F(GlRender, LightParametersAndTheLightsMask) {
  Scene(60, 0, 0, 0.001f);
  glLoadIdentity();  // light coordinates as given
  auto light = [](GLenum l, GLenum what) {
    std::vector<GLfloat> v(4, -9);
    glGetLightfv(l, what, v.data());
    return v;
  };
  GLint depth = 0, depthAfter = 0;
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
  SetLightSource(9, 0x0000FF, 1, 2, 3, 0, 0, -2, 90);  // id 9 is light 1: a spot
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthAfter);
  EXPECT_EQ(depthAfter, depth);
  EXPECT_TRUE(glIsEnabled(GL_LIGHT1));
  EXPECT_EQ(e_->lightsMask, 2);
  EXPECT_EQ(light(GL_LIGHT1, GL_SPOT_CUTOFF)[0], 90.0f);
  EXPECT_EQ(light(GL_LIGHT1, GL_SPOT_DIRECTION), (std::vector<GLfloat>{0, 0, -1, -9}));
  EXPECT_EQ(light(GL_LIGHT1, GL_POSITION), (std::vector<GLfloat>{1, 2, 3, 1}));
  EXPECT_EQ(light(GL_LIGHT1, GL_SPECULAR), (std::vector<GLfloat>{1, 0, 0, 1}));

  SetLightSource(1, 0xFFFFFF, 1, 2, 3, 0, 0, -2, 90.5);  // a point light
  EXPECT_EQ(light(GL_LIGHT1, GL_SPOT_CUTOFF)[0], 180.0f);
  EXPECT_EQ(light(GL_LIGHT1, GL_POSITION), (std::vector<GLfloat>{1, 2, 3, 1}));
  SetLightSource(0, 0xFFFFFF, 1, 2, 3, 0, 0, -2, 180);  // directional along d
  EXPECT_EQ(light(GL_LIGHT0, GL_POSITION), (std::vector<GLfloat>{0, 0, 1, 0}));
  EXPECT_EQ(light(GL_LIGHT0, GL_SPECULAR), (std::vector<GLfloat>{0, 0, 0, 1}));
  SetLightSource(0, 0xFFFFFF, 0, 0, 0, 0, 0, 0, 45);  // along the view axis
  EXPECT_EQ(light(GL_LIGHT0, GL_POSITION), (std::vector<GLfloat>{0, 0, 1, 0}));
  EXPECT_EQ(light(GL_LIGHT0, GL_SPOT_CUTOFF)[0], 180.0f);
  EXPECT_EQ(e_->lightsMask, 3);

  // Off one of two: lighting stays; off the last: lighting goes.
  SetLightSource(0, 0, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_FALSE(glIsEnabled(GL_LIGHT0));
  EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
  SetLightSource(1, 0, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
  EXPECT_EQ(e_->lightsMask, 0);

  // Begin3DMode clears the mask but leaves GL's lights.
  SetLightSource(4, 0xFFFFFF, 0, 0, 0, 0, 0, -1, 180);
  Begin3DMode(1, 100, 60);
  EXPECT_EQ(e_->lightsMask, 0);
  EXPECT_TRUE(glIsEnabled(GL_LIGHT4));
  EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
}

TEST_F(GlRender, NegativeSpotCutOffsAndFogDensitiesReachGlInItsRange) {
  PutMesh(1, {Quad(-20, -20, 20, 20, -45)});
  while (glGetError() != GL_NO_ERROR) {
  }
  for (double below : {-0.5, -45.0, -1e300}) {
    Scene(60, 0, 0, 5);
    // A spot with no cone: lit only along its axis, and no error left for the program.
    SetLightSource(1, 0xFFFFFF, 1, 2, 3, 0, 0, -2, below);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << below;
    GLfloat cutoff = -9;
    glGetLightfv(GL_LIGHT1, GL_SPOT_CUTOFF, &cutoff);
    EXPECT_EQ(cutoff, 0.0f) << below;
    EXPECT_TRUE(glIsEnabled(GL_LIGHT1)) << below;
    SetLightSource(1, 0, 0, 0, 0, 0, 0, 0, 0);

    // Exponential fog of no density: the object keeps its own colour.
    ConfigureFog(0x000000, 1, below, 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << below;
    GLfloat density = -9;
    glGetFloatv(GL_FOG_DENSITY, &density);
    EXPECT_EQ(density, 0.0f) << below;
    DrawObjectFrame(1, 0);
    EXPECT_EQ(Channel(PixelAt(0, 0, -45), 1), 255) << below;
  }
}

TEST_F(GlRender, EffectLightAndTheEndOfAShadowPass) {
  Scene(60, 0, 0, 5);
  SetLightSource(-2, 0x123456, 1, 2, 3, 0, 0, 0, 1);
  EXPECT_EQ(e_->lightEffect, 1);
  EXPECT_EQ(e_->lightEffectMode, LightEffectMode::kCelShading);
  SetLightSource(-1, 0x654321, 7, 8, 9, 0, 0, 0, 0);  // off: colour and position stay
  EXPECT_EQ(e_->lightEffect, 0);
  EXPECT_EQ(e_->lightEffectMode, LightEffectMode::kBumpMapping);
  EXPECT_EQ(e_->shadowColour, 0x123456u);
  EXPECT_EQ(e_->effectLightPosition[0], 1.0f);
  SetLightFromCamera(-5, 0x111111);  // cut-off 180: on, at the camera
  EXPECT_EQ(e_->lightEffect, 1);
  EXPECT_EQ(e_->effectLightPosition[2], 5.0f);

  // Light -3 starts the pass at once; colour writes stop.
  gfxtest::ClearBack(0xFFFFFF);
  SetViewportRect(100, 50, 300, 200);
  Begin3DMode(1, 100, 60);
  SetFaceCulling(1);
  SetLightSource(-3, 0x000000, 0, 10, 0, 0, 0, 0, 1);
  EXPECT_EQ(e_->shadowPass, 1);
  GLboolean mask[4];
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  EXPECT_FALSE(mask[0]);
  EXPECT_TRUE(glIsEnabled(GL_STENCIL_TEST));
  SetLightSource(-3, 0, 0, 0, 0, 0, 0, 0, 1);  // already on: nothing
  EXPECT_EQ(e_->shadowPass, 1);

  // The end darkens every pixel whose stencil is set where a surface stands (nearer than the
  // cleared depth), and clears the stencil; the viewport, the 3D matrices and the culling are
  // as they were. Stencil set in two corners, a surface's depth in the first only.
  glEnable(GL_SCISSOR_TEST);
  glClearStencil(1);
  glScissor(10, 10, 50, 40);
  glClearDepth(0.5);
  glDepthMask(GL_TRUE);
  glClear(GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glClearDepth(1.0);
  glScissor(500, 10, 50, 40);
  glClear(GL_STENCIL_BUFFER_BIT);
  glClearStencil(0);
  glDisable(GL_SCISSOR_TEST);
  glDepthMask(GL_FALSE);
  GLint viewport[4], after[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  float projection[16], projectionAfter[16];
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  ClearDepthBuffer();
  EXPECT_EQ(e_->shadowPass, 0);
  glGetIntegerv(GL_VIEWPORT, after);
  glGetFloatv(GL_PROJECTION_MATRIX, projectionAfter);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(after[k], viewport[k]) << k;
  for (int k = 0; k < 16; ++k) EXPECT_EQ(projectionAfter[k], projection[k]) << k;
  const int32_t* rect = GetViewportRect(*engine_);
  EXPECT_EQ(rect[0], 100);
  EXPECT_EQ(rect[3], 200);
  EXPECT_NEAR(Channel(BackPixel(20, 479 - 20), 1), 128, 2);
  EXPECT_EQ(BackPixel(510, 479 - 20), 0xFFFFFFu);
  EXPECT_EQ(BackPixel(200, 200), 0xFFFFFFu);
  std::vector<uint8_t> stencil(640 * 480, 9);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, 640, 480, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, stencil.data());
  EXPECT_EQ(std::count(stencil.begin(), stencil.end(), 0), 640 * 480);
  EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
  GLint front = 0;
  glGetIntegerv(GL_FRONT_FACE, &front);
  EXPECT_EQ(front, GL_CW);
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  EXPECT_TRUE(mask[0]);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GlRender, DebugShapesDrawTheirVertices) {
  Begin3DMode(1, 100, 60);  // the camera at the origin: an identity view
  const float centre[3] = {1, 2, 3};
  int lines = 0;
  std::vector<Vec> v = LineVertices([&] { e_->DrawWireSphere(centre, 10, 0xFF, 1); }, &lines);
  EXPECT_EQ(lines, 80 * 3);
  for (const Vec& p : v)
    EXPECT_NEAR(std::sqrt((p.x - 1) * (p.x - 1) + (p.y - 2) * (p.y - 2) + (p.z - 3) * (p.z - 3)),
                10, 0.01);

  const float origin[3] = {0, 0, 0}, a1[3] = {1, 0, 0}, a2[3] = {0, 2, 0}, a3[3] = {0, 0, 3};
  v = LineVertices([&] { e_->DrawWireBox(origin, a1, a2, a3, 0xFF, 1); }, &lines);
  EXPECT_EQ(lines, 12);
  for (const Vec& p : v) {
    EXPECT_NEAR(std::fabs(p.x), 1, 0.01);
    EXPECT_NEAR(std::fabs(p.y), 2, 0.01);
    EXPECT_NEAR(std::fabs(p.z), 3, 0.01);
  }

  // The arrows stand in world coordinates whatever the modelview holds: shafts of 20 from the
  // point, heads of 5.
  glTranslatef(30, 0, 0);
  v = LineVertices([&] { e_->DrawAxisArrows(-5, 1, 2); }, &lines);
  EXPECT_EQ(lines, 21);
  ASSERT_FALSE(v.empty());
  EXPECT_NEAR(v[0].x, -5, 0.01);
  EXPECT_NEAR(v[0].y, 1, 0.01);
  EXPECT_NEAR(v[0].z, 2, 0.01);
  EXPECT_NEAR(v[1].x, 15, 0.01);
  EXPECT_NEAR(v[2].x, 15, 0.01);  // the next segment starts at the tip
  EXPECT_NEAR(v[3].x, 10, 0.01);
  EXPECT_NEAR(v[3].y, 6, 0.01);
  glLoadIdentity();

  // On screen: a line in its colour with its width (at least 1), a dot in its colour; after
  // them no texture and white again.
  Scene(60, 0, 0, 5);
  // The line lies inside a pixel row, a little above the centre of the screen.
  DrawLine3D(-1, 0.05, 0, 1, 0.05, 0, 0, 0x0000FF);
  DrawDot3D(0, 1, 0, 6, 0x00FF00);
  EXPECT_EQ(Channel(PixelAt(0.5f, 0.05f, 0), 0), 255);
  EXPECT_EQ(PixelAt(0, 1, 0), 0x00FF00u);
  auto rowsLit = [&](float x) {
    float px, py;
    Project(x, 0.05f, 0, &px, &py);
    int n = 0;
    for (int y = int(py) - 20; y < int(py) + 20; ++y) n += BackPixel(int(px), y) != 0;
    return n;
  };
  EXPECT_GE(rowsLit(0.5f), 1);
  EXPECT_LE(rowsLit(0.5f), 2);
  DrawLine3D(-1, 0.05, 0, 1, 0.05, 0, 9, 0x0000FF);
  EXPECT_GE(rowsLit(0.5f), 8);
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  GLfloat colour[4];
  glGetFloatv(GL_CURRENT_COLOR, colour);
  EXPECT_EQ(colour[0] + colour[1] + colour[2] + colour[3], 4.0f);
}
