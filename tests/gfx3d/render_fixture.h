// The 3D drawing tests: a display engine and a 3D engine made the way the start-up makes them,
// meshes built in code, world points projected to window pixels, pixels of the back buffer,
// and snapshots of the GL state that the drawing must leave as it found it.
#pragma once
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "gfx2d/sprite_store.h"
#include "gfx3d/engine3d.h"
#include "gfx3d/gfx3d.h"
#include "gfx3d/matrix.h"
#include "gfx3d/render3d.h"
#include "shell/gl_state.h"
#include "shell/hooks.h"
#include "tests/gfx2d/engine_fixture.h"
#include "tests/gfx2d/gl_readback.h"
#include "tests/gfx2d/image_fixtures.h"
#include "tests/gfx3d/mesh_fixtures.h"

namespace rendertest {

using meshtest::Marker;
using meshtest::Vertex;

// A vertex with its normal and texture coordinates.
inline MeshVertex At(float x, float y, float z, float u = 0, float v = 0, float nx = 0,
                     float ny = 0, float nz = 1, uint32_t colour = 0x00FFFFFF) {
  MeshVertex m = Vertex(x, y, z, colour);
  m.u = u, m.v = v;
  m.nx = nx, m.ny = ny, m.nz = nz;
  return m;
}

// A quad in the plane z facing +z, clockwise seen from +z, texture coordinates 0..su, 0..sv
// from its bottom-left corner.
inline std::vector<MeshVertex> Quad(float x0, float y0, float x1, float y1, float z = 0,
                                    float su = 1, float sv = 1, uint32_t colour = 0x00FFFFFF) {
  return {Marker(kTriangleFan), At(x0, y0, z, 0, 0, 0, 0, 1, colour),
          At(x0, y1, z, 0, sv, 0, 0, 1, colour), At(x1, y1, z, su, sv, 0, 0, 1, colour),
          At(x1, y0, z, su, 0, 0, 0, 1, colour)};
}

// A cube of half side h around (cx, cy, cz), clockwise seen from outside.
inline std::vector<MeshVertex> Cube(float h, float cx = 0, float cy = 0, float cz = 0) {
  std::vector<MeshVertex> list = meshtest::CubeList();
  for (MeshVertex& v : list)
    if (!IsGroupMarker(v.colour)) v.x = cx + h * v.x, v.y = cy + h * v.y, v.z = cz + h * v.z;
  return list;
}

class GlRender : public gfxtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    RegisterGfx3D();
    Engine3DPointer = g_shellHooks.createEngine3D(*engine_);
    ASSERT_NE(Engine3DPointer, nullptr);
    e_ = Engine3DPointer;
    saved_ = GlExtensions;
  }
  void TearDown() override {
    GlExtensions = saved_;
    if (Engine3DPointer) g_shellHooks.deleteEngine3D(Engine3DPointer);
    Engine3DPointer = nullptr;
    EngineTest::TearDown();
  }

  // Slot n holds one mesh with these frames, built and in use.
  MeshObjectX& PutMesh(int n, std::initializer_list<std::vector<MeshVertex>> frames) {
    ObjectSlot& slot = *e_->Slot(n);
    slot.Release();
    slot.meshes.Reserve(1);
    slot.meshes.count = 1;
    MeshObjectX& mesh = slot.meshes[0];
    meshtest::SetFrames(mesh, frames);
    mesh.normalsBuilt = 1;
    mesh.BuildTriangles();
    mesh.ComputeBounds();
    slot.inUse = 1;
    return mesh;
  }

  // Sprite n: a w x h opaque image, colour(x, y) (0x00BBGGRR) counted from the image's top-left
  // corner; a normal map made of its heights when asked.
  void MakeSprite(int n, int w, int h, const std::function<uint32_t(int, int)>& colour,
                  bool normalMap = false) {
    ImageBuffer image;
    ASSERT_TRUE(image.Resize(w, h));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) gfxtest::SetPixel(image, x, y, 0xFF000000u | colour(x, y));
    ASSERT_TRUE(CreateSpriteFromImage(*engine_, n, image, normalMap));
  }

  // 3D mode on a black screen, the camera at `eye` looking at the origin.
  void Scene(float fov = 60, float ex = 0, float ey = 0, float ez = 5, double farDistance = 100) {
    gfxtest::ClearBack(0);
    Begin3DMode(1, farDistance, fov);
    SetCameraLookAt(ex, ey, ez, 0, 0, 0);
  }

  // Window pixel (from the top) of a world point through the projection, the view and the
  // viewport.
  void Project(float x, float y, float z, float* px, float* py) const {
    float clip[16];
    mat4::Multiply(e_->projection, e_->view, clip);
    const float* c = clip;
    const float cx = c[0] * x + c[4] * y + c[8] * z + c[12];
    const float cy = c[1] * x + c[5] * y + c[9] * z + c[13];
    const float cw = c[3] * x + c[7] * y + c[11] * z + c[15];
    const OpenGLVantrel& d = *engine_;
    *px = float(d.viewportX) + float(d.viewportWidth) * (cx / cw + 1.0f) * 0.5f;
    *py = float(d.viewportY) + float(d.viewportHeight) * (1.0f - (cy / cw + 1.0f) * 0.5f);
  }
  uint32_t PixelAt(float x, float y, float z) const {
    float px, py;
    Project(x, y, z, &px, &py);
    return gfxtest::BackPixel(int(px), int(py));
  }

  // The rectangle of pixels that differ from `background` (right and bottom exclusive); empty
  // when none does.
  struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool Empty() const { return right <= left; }
  };
  static Box LitBox(uint32_t background = 0) {
    std::vector<uint8_t> p(640 * 480 * 4);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 640, 480, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
    Box box{640, 480, 0, 0};
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) {
        const uint8_t* q = &p[(size_t(479 - y) * 640 + size_t(x)) * 4];
        const uint32_t c = uint32_t(q[0]) | uint32_t(q[1]) << 8 | uint32_t(q[2]) << 16;
        if (c == background) continue;
        if (x < box.left) box.left = x;
        if (y < box.top) box.top = y;
        if (x + 1 > box.right) box.right = x + 1;
        if (y + 1 > box.bottom) box.bottom = y + 1;
      }
    if (box.right == 0) return Box{};
    return box;
  }

  Vantrel3D* e_ = nullptr;
  GlExtensionTable saved_{};
};

// Red, green or blue of 0x00BBGGRR.
inline int Channel(uint32_t c, int i) { return int((c >> (8 * i)) & 0xFF); }

// What a drawing command must leave as it found it.
struct GlSnapshot {
  float modelview[16], projection[16], colour[4];
  GLint modelviewDepth, projectionDepth, matrixMode, viewport[4];
  GLint activeUnit, clientUnit, arrayBuffer, envMode[2];
  GLboolean arrays[2][4];  // per unit: vertex, normal, colour, texture coordinates
  GLboolean caps[12];
  GLint depthFunc, frontFace;
  float lineWidth, pointSize;

  static GlSnapshot Take() {
    GlSnapshot s{};
    glGetFloatv(GL_MODELVIEW_MATRIX, s.modelview);
    glGetFloatv(GL_PROJECTION_MATRIX, s.projection);
    glGetFloatv(GL_CURRENT_COLOR, s.colour);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &s.modelviewDepth);
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &s.projectionDepth);
    glGetIntegerv(GL_MATRIX_MODE, &s.matrixMode);
    glGetIntegerv(GL_VIEWPORT, s.viewport);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &s.activeUnit);
    glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE, &s.clientUnit);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &s.arrayBuffer);
    const auto& gl = GlExtensions;
    for (int unit = 0; unit < 2; ++unit) {
      gl.glActiveTextureARB(GLenum(GL_TEXTURE0 + unit));
      gl.glClientActiveTextureARB(GLenum(GL_TEXTURE0 + unit));
      glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &s.envMode[unit]);
      s.arrays[unit][0] = glIsEnabled(GL_VERTEX_ARRAY);
      s.arrays[unit][1] = glIsEnabled(GL_NORMAL_ARRAY);
      s.arrays[unit][2] = glIsEnabled(GL_COLOR_ARRAY);
      s.arrays[unit][3] = glIsEnabled(GL_TEXTURE_COORD_ARRAY);
    }
    gl.glActiveTextureARB(GLenum(s.activeUnit));
    gl.glClientActiveTextureARB(GLenum(s.clientUnit));
    const GLenum caps[12] = {GL_COLOR_MATERIAL, GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T,
                             GL_CULL_FACE,      GL_LIGHTING,      GL_DEPTH_TEST,
                             GL_BLEND,          GL_LINE_SMOOTH,   GL_POINT_SMOOTH,
                             GL_FOG,            GL_STENCIL_TEST,  GL_ALPHA_TEST};
    for (int i = 0; i < 12; ++i) s.caps[i] = glIsEnabled(caps[i]);
    glGetIntegerv(GL_DEPTH_FUNC, &s.depthFunc);
    glGetIntegerv(GL_FRONT_FACE, &s.frontFace);
    glGetFloatv(GL_LINE_WIDTH, &s.lineWidth);
    glGetFloatv(GL_POINT_SIZE, &s.pointSize);
    return s;
  }
};

inline void ExpectSameState(const GlSnapshot& a, const GlSnapshot& b, const std::string& what) {
  SCOPED_TRACE(what);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(a.modelview[i], b.modelview[i]) << "modelview " << i;
    EXPECT_EQ(a.projection[i], b.projection[i]) << "projection " << i;
  }
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(a.colour[i], b.colour[i]) << "colour " << i;
    EXPECT_EQ(a.viewport[i], b.viewport[i]) << "viewport " << i;
  }
  EXPECT_EQ(a.modelviewDepth, b.modelviewDepth);
  EXPECT_EQ(a.projectionDepth, b.projectionDepth);
  EXPECT_EQ(a.matrixMode, b.matrixMode);
  EXPECT_EQ(a.activeUnit, b.activeUnit);
  EXPECT_EQ(a.clientUnit, b.clientUnit);
  EXPECT_EQ(a.arrayBuffer, b.arrayBuffer);
  for (int unit = 0; unit < 2; ++unit) {
    EXPECT_EQ(a.envMode[unit], b.envMode[unit]) << "unit " << unit;
    for (int k = 0; k < 4; ++k) EXPECT_EQ(a.arrays[unit][k], b.arrays[unit][k]) << unit << k;
  }
  for (int i = 0; i < 12; ++i) EXPECT_EQ(a.caps[i], b.caps[i]) << "capability " << i;
  EXPECT_EQ(a.depthFunc, b.depthFunc);
  EXPECT_EQ(a.frontFace, b.frontFace);
  EXPECT_EQ(a.lineWidth, b.lineWidth);
  EXPECT_EQ(a.pointSize, b.pointSize);
}

}  // namespace rendertest
