// The effect light: edge tables, light facing and silhouettes; the stencil shadow of a cube on a
// floor; bump mapping with a normal map; cel shading with its ramp textures, bands and outline;
// the GL state the effect draws leave; and the paths without the extensions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "gfx2d/image_buffer.h"
#include "gfx2d/sprite_store.h"
#include "gfx3d/engine3d.h"
#include "gfx3d/render3d.h"
#include "platform/gl.h"
#include "shell/display_engine.h"
#include "tests/gfx3d/render_fixture.h"
#include "tools/media_meshes.h"

using meshtest::Marker;
using meshtest::Vertex;
using rendertest::At;
using rendertest::Channel;
using rendertest::Cube;
using rendertest::ExpectSameState;
using rendertest::GlRender;
using rendertest::GlSnapshot;
using rendertest::Quad;

namespace {

// A mesh of one frame, triangles built, outside any engine.
void Build(MeshObjectX& mesh, const std::vector<MeshVertex>& list) {
  meshtest::SetFrames(mesh, {list});
  mesh.BuildTriangles();
}

int Silhouettes(const MeshObjectX& mesh) {
  int n = 0;
  for (const EdgeNeighbour& e : mesh.edgeNeighbours) n += e.silhouette;
  return n;
}

}  // namespace

TEST(ShadowGeometry, EdgeNeighboursFacingAndSilhouettes) {
  // One triangle facing the light: no neighbours, all three edges silhouettes.
  MeshObjectX one;
  Build(one, {Marker(kSeparateTriangles), Vertex(0, 0, 0), Vertex(0, 1, 0), Vertex(1, 0, 0)});
  one.BuildEdgeNeighbours();
  ASSERT_EQ(one.edgeNeighbours.count, 3);
  const MeshVertex* t = one.frames[0].triangles.data;
  const float front[3] = {0, 0, 5}, back[3] = {0, 0, -5}, inPlane[3] = {3, 3, 0},
              nan[3] = {NAN, 0, 5};
  // Clockwise seen from +z: the light in front faces it, behind does not, in its plane does.
  struct Case {
    const float* light;
    int facing, silhouettes;
  };
  for (const Case& c : {Case{front, 1, 3}, Case{back, 0, 0}, Case{inPlane, 1, 3}, Case{nan, 0, 0}}) {
    one.ComputeLightFacing(t, 3, c.light);
    ASSERT_EQ(one.lightFacing.count, 1);
    EXPECT_EQ(one.lightFacing[0], c.facing);
    EXPECT_EQ(Silhouettes(one), c.silhouettes);
  }
  for (const EdgeNeighbour& e : one.edgeNeighbours) EXPECT_EQ(e.neighbour, -1);

  // A closed cube lit from +x: only the four outer edges of the +x face are silhouettes; every
  // edge has the triangle across it.
  MeshObjectX cube;
  Build(cube, Cube(1));
  cube.BuildEdgeNeighbours();
  ASSERT_EQ(cube.edgeNeighbours.count, 36);
  for (int k = 0; k < 36; ++k) {
    const int across = cube.edgeNeighbours[k].neighbour;
    ASSERT_GE(across, 0) << k;
    bool back = false;  // the triangle across names this one too
    for (int m = 0; m < 3; ++m) back |= cube.edgeNeighbours[3 * across + m].neighbour == k / 3;
    EXPECT_TRUE(back) << k;
  }
  const float side[3] = {10, 0, 0};
  cube.ComputeLightFacing(cube.frames[0].triangles.data, 36, side);
  int facing = 0;
  for (uint8_t f : cube.lightFacing) facing += f;
  EXPECT_EQ(facing, 2);
  EXPECT_EQ(Silhouettes(cube), 4);
  // A drawn frame shorter than frame 0: its missing triangles face nothing.
  cube.ComputeLightFacing(cube.frames[0].triangles.data, 5, side);
  EXPECT_EQ(cube.lightFacing.count, 12);
  for (int k = 1; k < 12; ++k) EXPECT_EQ(cube.lightFacing[k], 0) << k;

  // Corners closer than 0.00001 on every axis are one; farther apart they are not.
  for (float offset : {0.000005f, 0.00002f}) {
    MeshObjectX pair;
    Build(pair, {Marker(kSeparateTriangles), Vertex(0, 0, 0), Vertex(0, 1, 0), Vertex(1, 0, 0),
                 Vertex(1 + offset, 0, 0), Vertex(0, 1, 0), Vertex(1, 1, 0)});
    pair.BuildEdgeNeighbours();
    const bool welded = offset < 0.00001f;
    EXPECT_EQ(pair.edgeNeighbours[1].neighbour, welded ? 1 : -1) << offset;
    EXPECT_EQ(pair.edgeNeighbours[3].neighbour, welded ? 0 : -1) << offset;
    pair.edgeNeighbours.data[0].neighbour = 7;  // kept: the table is built once
    pair.BuildEdgeNeighbours();
    EXPECT_EQ(pair.edgeNeighbours[0].neighbour, 7);
  }
}

TEST(ShadowGeometry, InverseOfAPlacementAndOfASingularMatrix) {
  // Scale, rotation about an oblique axis, translation.
  const float c = std::cos(0.7f), s = std::sin(0.7f);
  const float m[16] = {2 * c, 2 * s, 0, 0, -3 * s, 3 * c, 0, 0, 0, 0, 0.5f, 0, 4, -5, 6, 1};
  float inverse[16], product[16];
  ASSERT_TRUE(mat4::InvertByElimination(m, inverse));
  mat4::Multiply(m, inverse, product);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(product[i], i % 5 == 0 ? 1 : 0, 1e-6) << i;
  // Rows exchanged on the way: a permutation.
  const float swap[16] = {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0};
  ASSERT_TRUE(mat4::InvertByElimination(swap, inverse));
  for (int i = 0; i < 16; ++i) EXPECT_EQ(inverse[i], swap[i]) << i;
  float zero[16] = {}, out[16] = {9};
  EXPECT_FALSE(mat4::InvertByElimination(zero, out));
  EXPECT_EQ(out[0], 9.0f);
}

namespace {

constexpr uint32_t kBackground = 0x00604020;

std::vector<std::string> g_messages;
void Collect(const char* text) { g_messages.push_back(text); }

// A floor of half side h at y = 0, facing up, clockwise seen from above.
std::vector<MeshVertex> Floor(float h) {
  return {Marker(kTriangleFan), At(-h, 0, -h, 0, 0, 0, 1, 0), At(h, 0, -h, 1, 0, 0, 1, 0),
          At(h, 0, h, 1, 1, 0, 1, 0), At(-h, 0, h, 0, 1, 0, 1, 0)};
}

// The list as it is, or with every triangle and fan turned the other way round.
std::vector<MeshVertex> Wound(std::vector<MeshVertex> list, bool clockwise) {
  if (clockwise) return list;
  size_t group = 0;  // the first vertex of the current group
  uint32_t kind = kSeparateTriangles;
  for (size_t i = 0; i <= list.size(); ++i) {
    if (i < list.size() && !IsGroupMarker(list[i].colour)) continue;
    if (kind == kTriangleFan && i > group + 1) {
      std::reverse(list.begin() + std::ptrdiff_t(group) + 1, list.begin() + std::ptrdiff_t(i));
    } else if (kind == kSeparateTriangles) {
      for (size_t t = group; t + 2 < i; t += 3) std::swap(list[t + 1], list[t + 2]);
    }
    if (i < list.size()) kind = list[i].colour;
    group = i + 1;
  }
  return list;
}

// Every pixel of the back buffer, from the top row, as 0x00BBGGRR.
std::vector<uint32_t> BackBuffer() {
  std::vector<uint8_t> p(640 * 480 * 4);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, 640, 480, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
  std::vector<uint32_t> out(640 * 480);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      const uint8_t* q = &p[(size_t(479 - y) * 640 + size_t(x)) * 4];
      out[size_t(y) * 640 + size_t(x)] = uint32_t(q[0]) | uint32_t(q[1]) << 8 | uint32_t(q[2]) << 16;
    }
  return out;
}

std::vector<uint8_t> StencilBuffer() {
  std::vector<uint8_t> s(640 * 480, 9);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, 640, 480, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, s.data());
  return s;
}

// The extension string without some names, loaded as a new window would load it.
class ExtensionsRemoved {
 public:
  explicit ExtensionsRemoved(std::initializer_list<std::string> names) {
    std::string kept;
    const std::string all = plat::GlExtensionString();
    size_t at = 0;
    while (at < all.size()) {
      size_t end = all.find(' ', at);
      if (end == std::string::npos) end = all.size();
      const std::string word = all.substr(at, end - at);
      if (!word.empty() && std::find(names.begin(), names.end(), word) == names.end())
        kept += (kept.empty() ? "" : " ") + word;
      at = end + 1;
    }
    plat::SetGlExtensionsOverride(kept.c_str());
    ClearGlExtensions();
    LoadGlExtensions(plat::GlExtensionString());
  }
  ~ExtensionsRemoved() { plat::SetGlExtensionsOverride(nullptr); }
};

class GlEffects : public GlRender {
 protected:
  void SetUp() override {
    GlRender::SetUp();
    ShadingRamp.Clear(true);  // the default ramp again
  }
  void TearDown() override {
    ShadingRamp.Clear(true);
    GlRender::TearDown();
  }

  MeshObjectX& PutSphere(int n) {
    MeshObjectX sphere;
    MakeSphereMesh(sphere);
    const GrowArray<MeshVertex>& list = sphere.frames[0].vertices;
    return PutMesh(n, {std::vector<MeshVertex>(list.begin(), list.end())});
  }
  void SolidSprite(int n, uint32_t colour) {
    MakeSprite(n, 16, 16, [colour](int, int) { return colour; });
  }
  // A normal map from a roof of heights: rising over the left half of the image, falling over
  // the right, so the left half faces left and the right half right.
  void RoofNormalMap(int n) {
    MakeSprite(
        n, 64, 64, [](int x, int) { return uint32_t(8 * std::min(x, 63 - x)) << 16; }, true);
  }
  // The shadow of cube 2 over floor 1 with the light at (0, 10, 0).
  void DrawShadowScene(int cull = 1) {
    Scene(60, 0, 12, 6);
    SetFaceCulling(cull);
    DrawObjectFrame(1, 0);
    DrawObjectFrame(2, 0);
  }
  // Floor 1 and cube 2 (red, over it from height 1 to 3), clockwise or counter-clockwise seen
  // from outside.
  void PutShadowScene(bool clockwise = true) {
    PutMesh(1, {Wound(Floor(40), clockwise)});
    std::vector<MeshVertex> cube = Cube(1, 0, 2, 0);
    for (MeshVertex& v : cube)
      if (!IsGroupMarker(v.colour)) v.SetColour(0x0000FF);
    PutMesh(2, {Wound(cube, clockwise)});
  }
  // The cel-shaded sphere of that slot, lit from the front right, on the background colour.
  void DrawCelSphere(int cull, int object = 1) {
    Scene(60, 0, 0, 60);
    gfxtest::ClearBack(kBackground);
    SetFaceCulling(cull);
    SetLightSource(-2, 0, 1000, 0, 1000, 0, 0, 0, 1);
    SetObjectTextures(-1, -1);
    DrawObjectFrame(object, 0);
  }
  // The first pixel that is not the background, walking from far out towards the screen's
  // centre along (dx, dy).
  static uint32_t FirstFromOutside(const std::vector<uint32_t>& image, int dx, int dy) {
    for (int r = 200; r > 0; --r) {
      const uint32_t p = image[size_t(240 + r * dy) * 640 + size_t(320 + r * dx)];
      if (p != kBackground) return p;
    }
    return kBackground;
  }
};

}  // namespace

TEST_F(GlEffects, ACubeOverAFloorCastsTheShadowTheLightProjects) {
  // Every cull mode that draws the meshes seen from outside, with meshes of either winding:
  // the volume counts alike.
  const struct {
    bool clockwise;
    int cull;
  } cases[] = {{true, 1}, {true, 0}, {false, -1}, {false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.clockwise ? "clockwise" : "counter-clockwise") + " meshes, cull " +
                 std::to_string(c.cull));
    PutShadowScene(c.clockwise);
    DrawShadowScene(c.cull);
    const std::vector<uint32_t> lit = BackBuffer();
    float clip[16], unproject[16];
    mat4::Multiply(e_->projection, e_->view, clip);
    ASSERT_TRUE(mat4::InvertByElimination(clip, unproject));
    SetLightSource(-3, 0x000000, 0, 10, 0, 0, 0, 0, 1);
    DrawObjectFrame(2, 0);
    End3DMode();
    const std::vector<uint32_t> shaded = BackBuffer();

    // Where the light's projection puts the shadow: the floor within 10 / 7 of the centre (the
    // top face's edges at height 3 seen from height 10), and the cube's sides; not its top.
    auto world = [&](float px, float py, float z, float out[3]) {
      const float n[4] = {px / 320 - 1, 1 - py / 240, z, 1};
      float w[4];
      for (int r = 0; r < 4; ++r)
        w[r] = unproject[r] * n[0] + unproject[4 + r] * n[1] + unproject[8 + r] * n[2] +
               unproject[12 + r] * n[3];
      for (int k = 0; k < 3; ++k) out[k] = w[k] / w[3];
    };
    std::vector<uint8_t> expected(640 * 480);
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) {
        float o[3], f[3], d[3];
        world(x + 0.5f, y + 0.5f, -1, o);
        world(x + 0.5f, y + 0.5f, 1, f);
        for (int k = 0; k < 3; ++k) d[k] = f[k] - o[k];
        const float lo[3] = {-1, 1, -1}, hi[3] = {1, 3, 1};
        float enter = 0, leave = 1e30f;
        int axis = -1;
        for (int k = 0; k < 3; ++k) {
          float a = (lo[k] - o[k]) / d[k], b = (hi[k] - o[k]) / d[k];
          if (a > b) std::swap(a, b);
          if (a > enter) enter = a, axis = k;
          leave = std::min(leave, b);
        }
        uint8_t shadow = 0;
        if (enter <= leave && axis >= 0) {
          shadow = !(axis == 1 && d[1] < 0);  // the top face is lit
        } else {
          const float t = -o[1] / d[1];
          const float px = o[0] + t * d[0], pz = o[2] + t * d[2];
          shadow = std::fabs(px) <= 10.0f / 7 && std::fabs(pz) <= 10.0f / 7;
        }
        expected[size_t(y) * 640 + size_t(x)] = shadow;
      }
    int shadowed = 0, wrong = 0;
    for (int y = 1; y < 479; ++y)
      for (int x = 1; x < 639; ++x) {
        const size_t i = size_t(y) * 640 + size_t(x);
        const bool darker = shaded[i] != lit[i];
        shadowed += darker;
        if (darker == (expected[i] != 0)) continue;
        bool edge = false;  // one pixel from the shadow's border
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx)
            edge |= expected[i + size_t(dy * 640 + dx)] != expected[i];
        if (!edge) ++wrong;
      }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(shadowed, 3000);
    // Half as bright under a black shadow colour.
    float px, py;
    Project(1.2f, 0, 1.2f, &px, &py);
    const size_t inside = size_t(py) * 640 + size_t(px);
    EXPECT_EQ(lit[inside], 0xFFFFFFu);
    EXPECT_NEAR(Channel(shaded[inside], 0), 128, 1);
    const std::vector<uint8_t> stencil = StencilBuffer();
    EXPECT_EQ(std::count(stencil.begin(), stencil.end(), 0), 640 * 480);
  }
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GlEffects, VolumesReachingPastTheFarPlaneShadeNoPixelWhereNoSurfaceWasDrawn) {
  // Seen from eye height, cube 3 casts its volume away from the camera, past the far plane,
  // over the empty background; cube 2 shades the floor behind it. The dark blue shadow colour
  // would show on black.
  const struct {
    bool clockwise;
    int cull;
    bool floorDrawn;
  } cases[] = {{true, 1, true},  {true, 0, true},   {false, -1, true},
               {false, 0, true}, {true, -1, false}, {false, 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.clockwise ? "clockwise" : "counter-clockwise") + " meshes, cull " +
                 std::to_string(c.cull));
    PutShadowScene(c.clockwise);
    PutMesh(3, {Wound(Cube(1, 0, 6, 0), c.clockwise)});
    gfxtest::ClearBack(0);
    Begin3DMode(1, 100, 60);
    SetCameraLookAt(0, 5, 30, 0, 5, 0);
    SetFaceCulling(c.cull);
    for (int object : {1, 2, 3}) DrawObjectFrame(object, 0);
    const std::vector<uint32_t> lit = BackBuffer();
    SetLightSource(-3, 0x400000, 0, 6, 10, 0, 0, 0, 1);
    DrawObjectFrame(2, 0);
    DrawObjectFrame(3, 0);
    End3DMode();
    const std::vector<uint32_t> shaded = BackBuffer();

    int empty = 0, shadedEmpty = 0;
    for (size_t i = 0; i < lit.size(); ++i) {
      if (lit[i] != 0) continue;
      ++empty;
      shadedEmpty += shaded[i] != 0;
    }
    EXPECT_GT(empty, 100000);
    EXPECT_EQ(shadedEmpty, 0);
    // The light's ray through cube 2's centre meets the floor at (0, 0, -5); the one to
    // (4, 0, -5) passes beside the cube.
    float px, py;
    Project(0, 0, -5, &px, &py);
    const size_t inside = size_t(py) * 640 + size_t(px);
    Project(4, 0, -5, &px, &py);
    const size_t outside = size_t(py) * 640 + size_t(px);
    if (c.floorDrawn) {
      EXPECT_EQ(lit[inside], 0xFFFFFFu);
      EXPECT_NEAR(Channel(shaded[inside], 0), 128, 1);
      EXPECT_NEAR(Channel(shaded[inside], 2), 160, 1);
      EXPECT_EQ(shaded[outside], 0xFFFFFFu);
    } else {
      EXPECT_EQ(lit[inside], 0u);
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }
}

TEST_F(GlEffects, ABumpMappedQuadIsBrighterWhereItsNormalMapFacesTheLight) {
  SolidSprite(3, 0xFFFFFF);
  RoofNormalMap(4);
  MeshObjectX& mesh = PutMesh(1, {Quad(-1, -1, 1, 1)});
  struct Case {
    float lightX;
    bool leftBrighter;
  };
  for (const Case& c : {Case{-100, true}, Case{100, false}}) {
    Scene(60, 0, 0, 3);
    SetObjectTextures(3, 4);
    SetLightSource(-1, 0xFFFFFF, c.lightX, 0, 0.5, 0, 0, 0, 1);
    DrawObjectFrame(1, 0);
    const int left = Channel(PixelAt(-0.5f, 0, 0), 0), right = Channel(PixelAt(0.5f, 0, 0), 0);
    EXPECT_GT(c.leftBrighter ? left - right : right - left, 40) << left << " " << right;
    EXPECT_GT(std::max(left, right), 50);
  }
  EXPECT_EQ(mesh.tangentsBuilt, 1);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GlEffects, EffectValuesOfTheComputedVertices) {
  // One quad at z = 0 facing +z; vertex 0 at (-1, -1, 0), so P - N = (-1, -1, -1).
  MeshObjectX& mesh = PutMesh(1, {Quad(-1, -1, 1, 1)});
  const float e = 1 / std::sqrt(3.0f);
  struct Case {
    int id;
    float light[3];
    float expect[3];  // cel: s, -; bump: lightR, lightG, lightB
  };
  const Case cases[] = {
      {-2, {-1 - 10 * e, -1 - 10 * e, -10 * e}, {0.95f}},  // along P - N
      {-2, {-1 + 10 * e, -1 + 10 * e, 10 * e}, {0.05f}},   // against it
      {-2, {-1, -1, 0}, {0.05f}},                          // at the vertex
      {-1, {-1, -1, 0}, {0.5f, 0.5f, 0.5f}},
      {-1, {-1, -1, 10}, {0.5f, 0.5f, 1.0f}},                          // along the normal
      {-1, {9, -1, 0}, {1.0f, 0.5f, 0.5f}},                            // along the tangent
  };
  for (const Case& c : cases) {
    Scene(60, 0, 0, 3);
    SetLightSource(c.id, 0, c.light[0], c.light[1], c.light[2], 0, 0, 0, 1);
    DrawObjectFrame(1, 0);
    const MeshVertex& v = mesh.drawVertices[0];
    ASSERT_EQ(v.x, -1.0f);
    if (c.id == -2) {
      EXPECT_NEAR(v.bx, c.expect[0], 1e-5) << c.light[2];
      EXPECT_FLOAT_EQ(v.by, (v.paletteIndex + 0.5f) * mesh.rampRowHeight);
    } else {
      EXPECT_NEAR(v.lightR, c.expect[0], 1e-5) << c.light[0];
      EXPECT_NEAR(v.lightG, c.expect[1], 1e-5) << c.light[0];
      EXPECT_NEAR(v.lightB, c.expect[2], 1e-5) << c.light[0];
    }
  }
  // Five palette colours give a ramp of eight rows: palette index 2 reads the middle of row 2.
  std::vector<MeshVertex> list = {Marker(kSeparateTriangles)};
  const uint32_t colours[4] = {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF};
  for (int k = 0; k < 6; ++k) {
    const float x = float(k % 3), y = float(k / 3);
    list.push_back(At(x, y + float(k % 3 == 1), 0, 0, 0, 0, 0, 1, colours[k % 4]));
  }
  MeshObjectX& coloured = PutMesh(2, {list});
  ASSERT_EQ(coloured.palette.count, 5);
  Scene(60, 0, 0, 5);
  SetLightSource(-2, 0, 0, 0, 5, 0, 0, 0, 1);
  DrawObjectFrame(2, 0);
  EXPECT_FLOAT_EQ(coloured.rampRowHeight, 0.125f);
  for (const MeshVertex& v : coloured.drawVertices)
    if (v.colour == colours[1]) {
      EXPECT_FLOAT_EQ(v.by, 0.3125f);
    }
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GlEffects, RampTexturesAndTheShadingRamp) {
  // Palette: the separate-triangles marker, red, green, blue, white.
  std::vector<MeshVertex> list = {Marker(kSeparateTriangles)};
  for (uint32_t c : {0x0000FFu, 0x00FF00u, 0xFF0000u, 0xFFFFFFu, 0x0000FFu, 0x0000FFu})
    list.push_back(Vertex(0, 0, 0, c));
  MeshObjectX& mesh = PutMesh(1, {list});
  ASSERT_EQ(mesh.palette.count, 5);
  auto texel = [&](int x, int y) { return gfxtest::Texel(mesh.rampTexture, x, y) & 0xFFFFFFu; };
  for (bool bgra : {false, true}) {
    glDeleteTextures(1, &mesh.rampTexture);
    mesh.rampTexture = 0;
    mesh.BuildRampTexture(bgra);
    ASSERT_NE(mesh.rampTexture, 0u);
    EXPECT_EQ(gfxtest::TexLevel(mesh.rampTexture, 0, GL_TEXTURE_WIDTH), 64);
    EXPECT_EQ(gfxtest::TexLevel(mesh.rampTexture, 0, GL_TEXTURE_HEIGHT), 8);
    EXPECT_FLOAT_EQ(mesh.rampRowHeight, 0.125f);
    // The default ramp: columns 0-3 at 100, 4-27 at 160, 28-31 at 207, 32-63 at 255.
    for (int x = 0; x < 64; ++x) {
      const uint32_t g = x < 4 ? 100 : x < 28 ? 160 : x < 32 ? 207 : 255;
      EXPECT_EQ(texel(x, 4), g | g << 8 | g << 16) << x;
    }
    EXPECT_EQ(texel(0, 1), 100u) << bgra;  // red, in either upload
    EXPECT_EQ(texel(40, 2), 0x00FF00u);
    EXPECT_EQ(texel(40, 3), 0xFF0000u);
    for (int y : {0, 5, 6, 7}) EXPECT_EQ(texel(30, y), 0xCFCFCFu) << y;  // the marker: grey
  }
  EXPECT_EQ(ShadingRamp.count, 16);

  // The command: values x 255 to bytes; every mesh's ramp texture goes, and the next build
  // takes the new ramp.
  const uint32_t old = mesh.rampTexture;
  RtArray<double> values;
  const double in[6] = {1.0, 0.5, 0.25, 0.0, 2.0, -0.1};
  values.FillFrom(6, in);
  SetShadingRamp(values);
  const uint8_t bytes[6] = {255, 127, 63, 0, 254, 231};
  ASSERT_EQ(ShadingRamp.count, 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(ShadingRamp[i], bytes[i]) << i;
  EXPECT_EQ(mesh.rampTexture, 0u);
  EXPECT_FALSE(glIsTexture(old));
  const double three[3] = {0.25, 0.5, 1.0};
  values.FillFrom(3, three);
  SetShadingRamp(values);
  mesh.BuildRampTexture(false);
  for (int x = 0; x < 64; ++x) {
    const uint32_t g = x < 22 ? 63 : x < 43 ? 127 : 255;
    EXPECT_EQ(texel(x, 4), g | g << 8 | g << 16) << x;
  }
  std::vector<double> many(200, 0.5);
  values.FillFrom(200, many.data());
  SetShadingRamp(values);
  mesh.BuildRampTexture(false);
  EXPECT_EQ(gfxtest::TexLevel(mesh.rampTexture, 0, GL_TEXTURE_WIDTH), 512);

  // An empty array: the out-of-bounds end, the ramp as it was.
  values.FillFrom(0, in);
  SetShadingRamp(values);
  EXPECT_EQ(Ends(), 1);
  EXPECT_EQ(g_errorState.code, 9);
  EXPECT_EQ(ShadingRamp.count, 200);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GlEffects, ACelShadedSphereShowsOneBandPerRampByteAndABlackOutline) {
  PutSphere(1);
  struct Case {
    std::vector<double> ramp;  // empty: the default
    std::set<uint32_t> bands;
  };
  const Case cases[] = {{{}, {100, 160, 207, 255}},
                        {{0.25, 0.5, 1.0}, {63, 127, 255}},
                        {{1.0, 0.5, 0.5, 1.0}, {127, 255}}};
  for (const Case& c : cases) {
    if (!c.ramp.empty()) {
      RtArray<double> values;
      values.FillFrom(int32_t(c.ramp.size()), c.ramp.data());
      SetShadingRamp(values);
    }
    DrawCelSphere(1);
    const std::vector<uint32_t> image = BackBuffer();
    std::map<uint32_t, int> colours;
    int sphere = 0;
    for (uint32_t p : image) {
      if (p == kBackground || p == 0) continue;
      ++sphere;
      ++colours[p];
    }
    // Colours of a band cover many pixels; the filtered band edges only a few each.
    std::set<uint32_t> bands;
    for (const auto& [colour, count] : colours)
      if (count * 200 >= sphere) {
        EXPECT_EQ(colour, (colour & 0xFF) * 0x010101u);  // grey: the white palette colour
        bands.insert(colour & 0xFF);
      }
    EXPECT_EQ(bands, c.bands) << c.ramp.size();
    for (int dx = -1; dx <= 1; ++dx)
      for (int dy = -1; dy <= 1; ++dy)
        if (dx || dy) {
          EXPECT_EQ(FirstFromOutside(image, dx, dy), 0u) << dx << " " << dy;
        }
  }
  // No outline while culling is off.
  DrawCelSphere(0);
  const std::vector<uint32_t> image = BackBuffer();
  for (int dx = -1; dx <= 1; ++dx)
    for (int dy = -1; dy <= 1; ++dy)
      if (dx || dy) {
        EXPECT_NE(FirstFromOutside(image, dx, dy), 0u) << dx << " " << dy;
      }
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GlEffects, OutlineWidthFollowsTheDistanceAndTheScale) {
  // The quad's vertex 0 moves along its normal (0, 0, 1) by the outline width.
  MeshObjectX& mesh = PutMesh(1, {Quad(-1, -1, 1, 1)});
  const float tan65 = std::tan(65 * 3.14159265f / 180);
  struct Case {
    int cull;
    float eye, scale;
    bool push;
    float width;  // 0: no outline
  };
  const Case cases[] = {
      {1, 5, 1, false, 5 * tan65 * 0.003f},
      {-1, 5, 1, false, 5 * tan65 * 0.003f},
      {0, 5, 1, false, 0},                                     // culling off
      {1, 400, 1, false, 0},                                   // wider than half the radius
      {1, 5, 2, false, 2.5f * tan65 * 0.003f / 4},             // the camera nearer in mesh space
      {1, 5, 2, true, 2.5f * tan65 * 0.003f / 16},             // divided once per level
      {1, 0, 1, false, 0.0000001f},                            // at the centre: the least width
  };
  for (const Case& c : cases) {
    Scene(60, 0, 0, 5, 1000);
    if (c.eye != 5) e_->cameraPosition[2] = c.eye;  // the view stays; the outline reads this
    SetFaceCulling(c.cull);
    SetScaling(c.scale, c.scale, c.scale);
    if (c.push) PushTransformLevel();
    SetLightSource(-2, 0, 0, 0, 5, 0, 0, 0, 1);
    DrawObjectFrame(1, 0);
    EXPECT_NEAR(mesh.drawVertices[0].z, c.width, c.width * 0.001f) << c.eye << " " << c.scale
                                                                   << c.push;
    EXPECT_NEAR(mesh.drawVertices[0].x, -1.0f, 1e-6);
  }
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GlEffects, EffectDrawsLeaveTheGlStateAsTheyFoundIt) {
  SolidSprite(3, 0xFFFFFF);
  RoofNormalMap(4);
  PutMesh(1, {Quad(-1, -1, 1, 1)});
  PutSphere(2);
  Scene(60, 0, 0, 60);
  SetFaceCulling(1);
  SetLightSource(0, 0xFFFFFF, 0, 0, 0, 0, 0, -1, 180);  // lighting on
  struct Case {
    const char* what;
    int light, object, a, b;
  };
  for (const Case& c : {Case{"bump", -1, 1, 3, 4}, Case{"cel with outline", -2, 2, 3, -1},
                        Case{"cel untextured", -2, 2, -1, -1}}) {
    SetObjectTextures(c.a, c.b);
    const GlSnapshot before = GlSnapshot::Take();
    SetLightSource(c.light, 0, 0, 0, 100, 0, 0, 0, 1);
    DrawObjectFrame(c.object, 0);
    SetLightSource(c.light, 0, 0, 0, 0, 0, 0, 0, 0);
    ExpectSameState(before, GlSnapshot::Take(), c.what);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << c.what;
  }
}

// The mesh drawing switches colour material itself around every mesh and the outline through
// the cache; afterwards the cache's entry must say what GL has, or the next switch through the
// cache is skipped.
TEST_F(GlEffects, TheColourMaterialEntrySaysWhatGlHasAfterEveryMeshDraw) {
  SolidSprite(3, 0xFFFFFF);
  RoofNormalMap(4);
  PutMesh(1, {Quad(-1, -1, 1, 1)});
  PutSphere(2);
  struct Case {
    const char* what;
    int light;  // the effect light, 0: none
    int object, a, b, cull;
  };
  const Case cases[] = {
      {"plain", 0, 1, 3, -1, 1},           {"bump", -1, 1, 3, 4, 1},
      {"cel with outline", -2, 2, 3, -1, 1}, {"cel untextured", -2, 2, -1, -1, -1},
      {"cel without outline", -2, 2, 3, -1, 0}, {"stencil shadows", -3, 1, -1, -1, 1},
      {"plain after the effects", 0, 2, -1, -1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene(60, 0, 0, 60);
    SetFaceCulling(c.cull);
    SetLightSource(0, 0xFFFFFF, 0, 0, 0, 0, 0, -1, 180);  // lighting on
    SetObjectTextures(c.a, c.b);
    if (c.light) SetLightSource(c.light, 0, 0, 0, 100, 0, 0, 0, 1);
    DrawObjectFrame(c.object, 0);
    EXPECT_EQ(GlStateCache[kCacheColourMaterial], glIsEnabled(GL_COLOR_MATERIAL) ? 1 : 0);
    if (c.light) SetLightSource(c.light, 0, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }
}

// After a cel-shaded sphere, a lit shape that switches colour material on through the cache
// (as the 2D binding and the debug shapes do) takes its colour from glColor.
TEST_F(GlEffects, ALitColourMaterialDrawAfterACelShadedMeshTakesItsColour) {
  PutSphere(2);
  DrawCelSphere(1, 2);
  SetLightSource(-2, 0, 0, 0, 0, 0, 0, 0, 0);       // the effect light off
  SetLightSource(0, 0xFFFFFF, 0, 0, 0, 0, 0, 0, 1);  // white, along the view
  SwitchGlState(kCacheColourMaterial, true);
  glColor3f(1.0f, 0.0f, 0.0f);
  glNormal3f(0.0f, 0.0f, 1.0f);
  glBegin(GL_QUADS);  // clockwise seen from the camera, in front of the sphere
  glVertex3f(-5.0f, -5.0f, 20.0f);
  glVertex3f(-5.0f, 5.0f, 20.0f);
  glVertex3f(5.0f, 5.0f, 20.0f);
  glVertex3f(5.0f, -5.0f, 20.0f);
  glEnd();
  const uint32_t p = PixelAt(0, 0, 20);
  EXPECT_GT(Channel(p, 0), 200) << std::hex << p;
  EXPECT_LT(Channel(p, 1), 40) << std::hex << p;
  EXPECT_LT(Channel(p, 2), 40) << std::hex << p;
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GlEffects, WithoutTheExtensionsTheEffectsDrawAsOrdinaryMeshes) {
  SolidSprite(3, 0x0000FF);
  RoofNormalMap(4);
  PutShadowScene();
  PutMesh(3, {Quad(-1, -1, 1, 1)});
  PutSphere(4);
  ExtensionsRemoved removed({"GL_ARB_multitexture", "GL_ARB_vertex_buffer_object",
                             "GL_ARB_fragment_program", "GL_ARB_fragment_program_shadow"});
  ASSERT_EQ(GlExtensions.glActiveTextureARB, nullptr);
  ASSERT_EQ(GlExtensions.glBindBufferARB, nullptr);
  ASSERT_EQ(GlExtensions.glCreateShaderObjectARB, nullptr);

  // Bump mapping: texture a as an ordinary draw.
  Scene(60, 0, 0, 3);
  SetObjectTextures(3, 4);
  SetLightSource(-1, 0xFFFFFF, -100, 0, 0.5, 0, 0, 0, 1);
  DrawObjectFrame(3, 0);
  EXPECT_EQ(PixelAt(-0.5f, 0, 0), 0x0000FFu);
  EXPECT_EQ(PixelAt(0.5f, 0, 0), 0x0000FFu);
  // Cel shading: a white sphere, the ramp texture made and the outline drawn all the same.
  DrawCelSphere(1, 4);
  EXPECT_EQ(PixelAt(0, 0, 0), 0xFFFFFFu);
  EXPECT_NE(e_->Slot(4)->meshes[0].rampTexture, 0u);
  const std::vector<uint32_t> image = BackBuffer();
  EXPECT_EQ(FirstFromOutside(image, 1, 0), 0u);
  // Shadows need no extension.
  DrawShadowScene();
  float px, py;
  Project(1.2f, 0, 1.2f, &px, &py);
  const uint32_t lit = gfxtest::BackPixel(int(px), int(py));
  SetLightSource(-3, 0x000000, 0, 10, 0, 0, 0, 0, 1);
  DrawObjectFrame(2, 0);
  End3DMode();
  EXPECT_EQ(lit, 0xFFFFFFu);
  EXPECT_NEAR(Channel(gfxtest::BackPixel(int(px), int(py)), 0), 128, 1);
  // Shaders, loaded only with "GL_ARB_fragment_program": one message, then nothing.
  g_messages.clear();
  ShaderSupportMessageOnce = 1;
  EXPECT_FALSE(e_->LoadShader(1, "a.vert", "a.frag", Collect));
  EXPECT_FALSE(e_->LoadShader(1, "a.vert", "a.frag", Collect));
  EXPECT_EQ(g_messages, std::vector<std::string>{"No OpenGL 2.0 Shader Support"});
  e_->UseShader(1);
  EXPECT_EQ(e_->currentShader, -1);
  e_->SetUniformFloat("level", 1, Collect);
  EXPECT_EQ(g_messages.size(), 1u);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
