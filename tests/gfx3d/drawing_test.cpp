// Object drawing: textures on both units and their offset, the frames a draw blends, the
// frustum test, the vertex buffers and the paths without them, object sets, bad numbers, the
// GL state after every drawing command, and text and sprites in the scene.
#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "gfx2d/fonts.h"
#include "gfx2d/render_state.h"
#include "gfx2d/sprite_store.h"
#include "gfx2d/texture_upload.h"
#include "gfx3d/engine3d.h"
#include "gfx3d/render3d.h"
#include "shell/display_engine.h"
#include "tests/gfx3d/render_fixture.h"

using rendertest::Channel;
using rendertest::Cube;
using rendertest::ExpectSameState;
using rendertest::GlRender;
using rendertest::GlSnapshot;
using rendertest::Quad;

namespace {

constexpr uint32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kYellow = 0x00FFFF;

class GlDrawing : public GlRender {
 protected:
  // Four quadrants: red top-left, green top-right, blue bottom-left, yellow bottom-right.
  void MakeQuadrantSprite(int n) {
    MakeSprite(n, 16, 16, [](int x, int y) {
      return y < 8 ? (x < 8 ? kRed : kGreen) : (x < 8 ? kBlue : kYellow);
    });
  }
  uint32_t MakeTexture(uint32_t colour) {
    ImageBuffer image;  // as large as the smallest texture, so that it fills it
    EXPECT_TRUE(image.Resize(16, 16));
    gfxtest::FillImage(image, 0xFF000000u | colour);
    uint32_t name = 0;
    EXPECT_TRUE(UploadImageTexture(image, 0, 0, 0, 0, name, nullptr, false, false));
    return name;
  }
  GLint BoundOnUnit(int unit) {
    GlExtensions.glActiveTextureARB(GLenum(GL_TEXTURE0 + unit));
    GLint name = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
    GlExtensions.glActiveTextureARB(GL_TEXTURE0);
    return name;
  }
  // Triangles that reach the rasteriser's clipping stage while `draw` runs.
  GLuint PrimitivesOf(const std::function<void()>& draw) {
    using Begin = void (*)(GLenum, GLuint);
    using End = void (*)(GLenum);
    using Gen = void (*)(GLsizei, GLuint*);
    using Get = void (*)(GLuint, GLenum, GLuint*);
    auto gen = reinterpret_cast<Gen>(SDL_GL_GetProcAddress("glGenQueries"));
    auto begin = reinterpret_cast<Begin>(SDL_GL_GetProcAddress("glBeginQuery"));
    auto end = reinterpret_cast<End>(SDL_GL_GetProcAddress("glEndQuery"));
    auto get = reinterpret_cast<Get>(SDL_GL_GetProcAddress("glGetQueryObjectuiv"));
    auto remove = reinterpret_cast<Gen>(SDL_GL_GetProcAddress("glDeleteQueries"));
    if (!gen || !begin || !end || !get || !remove) return ~0u;
    GLuint query = 0, count = ~0u;
    gen(1, &query);
    begin(GL_PRIMITIVES_GENERATED, query);
    draw();
    end(GL_PRIMITIVES_GENERATED);
    get(query, GL_QUERY_RESULT, &count);
    remove(1, reinterpret_cast<GLuint*>(&query));
    return count;
  }
};

}  // namespace

TEST_F(GlDrawing, TexturesLandWhereTheirCoordinatesPutThem) {
  MakeQuadrantSprite(3);
  MakeSprite(4, 16, 16, [](int, int) { return 0x808080u; });
  MeshObjectX& mesh = PutMesh(1, {Quad(-1, -1, 1, 1)});
  Scene(60, 0, 0, 3);
  SetTextureSmoothing(0);
  SetObjectTextures(3, -1);
  DrawObjectFrame(1, 0);
  // u, v (0, 0) is the image's bottom-left corner.
  EXPECT_EQ(PixelAt(-0.5f, -0.5f, 0), kBlue);
  EXPECT_EQ(PixelAt(0.5f, -0.5f, 0), kYellow);
  EXPECT_EQ(PixelAt(-0.5f, 0.5f, 0), kRed);
  EXPECT_EQ(PixelAt(0.5f, 0.5f, 0), kGreen);
  EXPECT_NE(mesh.staticBuffer, 0u);
  EXPECT_EQ(mesh.streamBuffer, 0u);

  // An offset of half the texture moves u by exactly 0.5 at every draw; it never adds up.
  SetTextureOffset3D(0.5, 0);
  DrawObjectFrame(1, 0);
  ClearDepthBuffer();
  DrawObjectFrame(1, 0);
  EXPECT_EQ(PixelAt(-0.5f, -0.5f, 0), kYellow);
  EXPECT_EQ(PixelAt(0.5f, 0.5f, 0), kRed);
  EXPECT_NE(mesh.streamBuffer, 0u);
  for (int k = 0; k < mesh.drawVertices.count; ++k)
    EXPECT_FLOAT_EQ(mesh.drawVertices[k].u, mesh.frames[0].triangles[k].u + 0.5f) << k;
  SetTextureOffset3D(0, 0);

  // Two sprites: a on unit 0, b on unit 1, modulated.
  SetObjectTextures(3, 4);
  ClearDepthBuffer();
  DrawObjectFrame(1, 0);
  const uint32_t c = PixelAt(-0.5f, -0.5f, 0);
  EXPECT_EQ(Channel(c, 0), 0);
  EXPECT_NEAR(Channel(c, 2), 128, 2);
  EXPECT_EQ(BoundOnUnit(0), GLint(engine_->sprites[3].texture));
  EXPECT_EQ(BoundOnUnit(1), GLint(engine_->sprites[4].texture));

  // No sprite a: untextured white, whatever b is.
  SetObjectTextures(-1, 4);
  ClearDepthBuffer();
  DrawObjectFrame(1, 0);
  EXPECT_EQ(PixelAt(-0.5f, -0.5f, 0), 0xFFFFFFu);

  // Sphere mapping generates unit 0's coordinates for the draw only.
  SetObjectTextures(3, -1);
  SetEnvironmentMapping(1);
  DrawObjectFrame(1, 0);
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
  GLint mode = 0;
  glGetTexGeniv(GL_S, GL_TEXTURE_GEN_MODE, &mode);
  EXPECT_EQ(mode, GL_SPHERE_MAP);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GlDrawing, PathsWithoutVertexBuffersOrMultitexture) {
  MakeQuadrantSprite(3);
  MakeSprite(4, 16, 16, [](int, int) { return 0x808080u; });
  MeshObjectX& mesh = PutMesh(1, {Quad(-1, -1, 1, 1)});
  Scene(60, 0, 0, 3);
  GlExtensions.glBindBufferARB = nullptr;
  SetObjectTextures(3, -1);
  DrawObjectFrame(1, 0);
  EXPECT_EQ(PixelAt(-0.5f, -0.5f, 0), kBlue);
  SetTextureOffset3D(0.5, 0);
  ClearDepthBuffer();
  DrawObjectFrame(1, 0);
  EXPECT_EQ(PixelAt(-0.5f, -0.5f, 0), kYellow);
  EXPECT_EQ(mesh.staticBuffer | mesh.streamBuffer, 0u);
  GlExtensions = saved_;

  // Only sprite a without multitexture.
  Scene(60, 0, 0, 3);
  GlExtensions.glActiveTextureARB = nullptr;
  GlExtensions.glClientActiveTextureARB = nullptr;
  SetObjectTextures(3, 4);
  DrawObjectFrame(1, 0);
  EXPECT_EQ(PixelAt(-0.5f, -0.5f, 0), kBlue);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GlDrawing, FramesAndWeightsPickWhatIsDrawn) {
  // Frame k: a small quad at x = k - 2.
  std::vector<MeshVertex> frames[5];
  for (int k = 0; k < 5; ++k) frames[k] = Quad(k - 2.2f, -0.2f, k - 1.8f, 0.2f);
  PutMesh(1, {frames[0], frames[1], frames[2], frames[3], frames[4]});
  struct Case {
    const char* what;
    std::function<void()> draw;
    float x;
  };
  const Case cases[] = {
      {"frame -1 is frame 0", [] { DrawObjectFrame(1, -1); }, -2},
      {"a frame past the last is the last", [] { DrawObjectFrame(1, 99); }, 2},
      {"0 to 4 at 0.5", [] { DrawObjectInterpolated(1, 0, 4, 0.5, 1); }, 0},
      {"4 to 0 at 0.5", [] { DrawObjectInterpolated(1, 4, 0, 0.5, 1); }, 0},
      {"0 to 4 at 0.6", [] { DrawObjectInterpolated(1, 0, 4, 0.6, 1); }, 0.4f},
      {"wrapped 1.25", [] { DrawObjectInterpolated(1, 0, 4, 1.25, 1); }, -1},
      {"wrapped -0.25", [] { DrawObjectInterpolated(1, 0, 4, -0.25, 1); }, -1},
      {"weight 0 shows frame a", [] { DrawObjectInterpolated(1, 1, 3, 0, 0); }, -1},
      {"weight 1 shows frame b", [] { DrawObjectInterpolated(1, 1, 3, 1, 0); }, 1},
      {"weight 2 extrapolates", [] { DrawObjectInterpolated(1, 1, 2, 2, 0); }, 1},
  };
  for (const Case& c : cases) {
    Scene(60, 0, 0, 6);
    c.draw();
    EXPECT_EQ(PixelAt(c.x, 0, 0), 0xFFFFFFu) << c.what;
    EXPECT_EQ(PixelAt(c.x - 0.6f, 0, 0), 0u) << c.what;
    EXPECT_EQ(PixelAt(c.x + 0.6f, 0, 0), 0u) << c.what;
  }
}

TEST_F(GlDrawing, ObjectsOutsideTheFrustumReachNoDrawCall) {
  PutMesh(1, {Cube(0.5f)});
  struct Case {
    const char* what;
    double x, z, scale;
    GLuint primitives;
  };
  // Camera at z = 5, fov 60: the right plane passes x = 3.85 at z = 0.
  const Case cases[] = {
      {"at the origin", 0, 0, 1, 12},
      {"beyond the far plane", 0, -200, 1, 0},
      {"right of the view", 6, 0, 1, 0},
      {"right of the view, but scaled into it", 6, 0, 3, 12},
      {"behind the camera", 0, 10, 1, 0},
  };
  for (const Case& c : cases) {
    Scene(60, 0, 0, 5);
    const GLuint n = PrimitivesOf([&] {
      SetTranslation(c.x, 0, c.z);
      SetScaling(c.scale, c.scale, c.scale);
      DrawObjectFrame(1, 0);
    });
    EXPECT_EQ(n, c.primitives) << c.what;
  }

  // A bar along (-1, 1, 0), stretched threefold along world y by a scale between two levels
  // turned against each other, reaches down into the view from above its top plane, which
  // passes y = 2.89 at z = 0. Its bounding sphere grown by the longest column (sqrt 5) would
  // lie wholly above that plane.
  const float h = float(std::sqrt(0.5));
  auto at = [h](float along, float across) {
    return rendertest::At(-h * along + h * across, h * along + h * across, 0);
  };
  PutMesh(2, {{meshtest::Marker(kTriangleFan), at(-0.5f, -0.05f), at(0.5f, -0.05f), at(0.5f, 0.05f),
               at(-0.5f, 0.05f)}});
  Scene(60, 0, 0, 5);
  const GLuint n = PrimitivesOf([] {
    SetTranslation(0, 4.273, 0);
    PushTransformLevel();
    SetScaling(1, 3, 1);
    PushTransformLevel();
    AddRotation(-45, 0, 0, 1);
    DrawObjectFrame(2, 0);
  });
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(gfxtest::BackPixel(320, 2), 0xFFFFFFu);  // its lower end at the top of the view
  EXPECT_EQ(gfxtest::BackPixel(340, 2), 0u);
}

TEST_F(GlDrawing, ObjectSetsDrawEachMeshWithItsOwnTextures) {
  ObjectSlot& slot = *e_->Slot(9);
  slot.meshes.Reserve(2);
  slot.meshes.count = 2;
  meshtest::SetFrames(slot.meshes[0], {Quad(-2, -0.5f, -1, 0.5f)});
  meshtest::SetFrames(slot.meshes[1], {Quad(1, -0.5f, 2, 0.5f)});
  for (MeshObjectX& mesh : slot.meshes) mesh.BuildTriangles(), mesh.ComputeBounds();
  slot.inUse = 1;
  slot.ownTextures = 1;

  // No textures at all: untextured.
  Scene(60, 0, 0, 5);
  DrawObjectFrame(9, 0);
  EXPECT_EQ(PixelAt(-1.5f, 0, 0), 0xFFFFFFu);
  EXPECT_EQ(PixelAt(1.5f, 0, 0), 0xFFFFFFu);

  slot.textureIds.Append(MakeTexture(kRed));
  slot.textureIds.Append(MakeTexture(kGreen));
  struct Case {
    int a0, b0, a1, b1;
    uint32_t left, right;
  };
  const Case cases[] = {
      {1, -1, 0, -1, kGreen, kRed},
      {0, 1, -1, 0, 0x000000u, 0xFFFFFFu},  // red x green; no texture a
      {5, -1, 0, -1, 0xFFFFFFu, kRed},      // past the list: the default texture
  };
  for (const Case& c : cases) {
    slot.meshes[0].textureA = c.a0, slot.meshes[0].textureB = c.b0;
    slot.meshes[1].textureA = c.a1, slot.meshes[1].textureB = c.b1;
    Scene(60, 0, 0, 5);
    SetObjectTextures(-1, -1);
    DrawObjectFrame(9, 0);
    EXPECT_EQ(PixelAt(-1.5f, 0, 0), c.left) << c.a0;
    EXPECT_EQ(PixelAt(1.5f, 0, 0), c.right) << c.a0;
  }
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GlDrawing, BadNumbersAndEmptySlotsDrawNothing) {
  PutMesh(1, {Quad(-1, -1, 1, 1)});
  e_->Slot(2)->meshes.Reserve(1);
  e_->Slot(2)->meshes.count = 1;  // meshes, but not in use
  meshtest::SetFrames(e_->Slot(2)->meshes[0], {Quad(-1, -1, 1, 1)});
  e_->Slot(2)->meshes[0].BuildTriangles();
  Scene(60, 0, 0, 5);
  for (int object : {-1, 4096, 2, 3, INT32_MIN}) DrawObjectFrame(object, 0);
  DrawObjectInterpolated(1, 0, 0, 0.5, 1);  // frame 0 only: a draw
  EXPECT_FALSE(LitBox().Empty());
  Scene(60, 0, 0, 5);
  for (int object : {-1, 4096, 2, 3}) DrawObjectInterpolated(object, INT32_MIN, INT32_MAX, 0.5, 1);
  EXPECT_TRUE(LitBox().Empty());
  // Sprites outside the table bind the default texture; billboards of them draw nothing.
  SetObjectTextures(70000, 65537);
  DrawObjectFrame(1, INT32_MAX);
  EXPECT_EQ(PixelAt(0, 0, 0), 0xFFFFFFu);
  Scene(60, 0, 0, 5);
  for (int sprite : {-1, 65537, 70000, 5}) DrawBillboard(sprite, 0, 0, 0, 1);
  EXPECT_TRUE(LitBox().Empty());
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GlDrawing, EveryDrawingCommandLeavesTheGlStateAsItFoundIt) {
  MakeQuadrantSprite(3);
  MakeSprite(4, 16, 16, [](int, int) { return 0x808080u; });
  MakeSprite(5, 64, 64, [](int, int) { return 0xFFFFFFu; });
  InstallBuiltinFont(*engine_, 0);
  MeshObjectX& mesh = PutMesh(1, {Quad(-1, -1, 1, 1, 0, 1, 1, kRed), Quad(-1, -1, 2, 1)});
  ASSERT_EQ(mesh.usesColours, 1);
  Scene(60, 0, 0, 5);
  SetLightSource(0, 0xFFFFFF, 0, 0, 0, 0, 0, -1, 180);
  const float centre[3] = {0, 0, 0}, a1[3] = {1, 0, 0}, a2[3] = {0, 1, 0}, a3[3] = {0, 0, 1};
  struct Case {
    const char* what;
    std::function<void()> run;
  };
  const Case cases[] = {
      {"frame with two textures", [] { SetObjectTextures(3, 4), DrawObjectFrame(1, 0); }},
      {"frame with one texture", [] { SetObjectTextures(3, -1), DrawObjectFrame(1, 1); }},
      {"interpolated", [] { DrawObjectInterpolated(1, 0, 1, 0.3, 0); }},
      {"sphere mapped",
       [] { SetEnvironmentMapping(1), DrawObjectFrame(1, 0), SetEnvironmentMapping(0); }},
      {"offset",
       [] { SetTextureOffset3D(0.1, 0), DrawObjectFrame(1, 0), SetTextureOffset3D(0, 0); }},
      {"without vertex buffers",
       [&] {
         GlExtensions.glBindBufferARB = nullptr;
         DrawObjectInterpolated(1, 0, 1, 0.5, 1);
         GlExtensions = saved_;
       }},
      {"light", [] { SetLightSource(0, 0xFFFFFF, 0, 0, 0, 0, 0, -1, 180); }},
      {"cel-shading light",
       [] {
         SetLightSource(-2, 0xFFFFFF, 0, 5, 5, 0, 0, 0, 1);
         DrawObjectFrame(1, 0);
         SetLightSource(-2, 0, 0, 0, 0, 0, 0, 0, 0);
       }},
      {"line", [] { DrawLine3D(-1, 0, 0, 1, 1, 0, 4, 0xFF); }},
      {"dot", [] { DrawDot3D(0, 0, 0, 8, 0xFF00); }},
      {"arrows", [] { DrawAxisArrows(0, 0, 0); }},
      {"wire sphere", [&] { e_->DrawWireSphere(centre, 1, 0xFF, 2); }},
      {"wire box", [&] { e_->DrawWireBox(centre, a1, a2, a3, 0xFF, 2); }},
      {"text over the scene", [] { DrawText3D(RtString("Marnovi"), 0, 0, 0, 0, 1); }},
      {"text in the scene", [] { DrawText3D(RtString("Marnovi"), 0, 0, 0, 0.1, 0); }},
      {"billboard", [] { DrawBillboard(5, 0, 0, 0, 0.02); }},
  };
  for (const Case& c : cases) {
    const GlSnapshot before = GlSnapshot::Take();
    c.run();
    ExpectSameState(before, GlSnapshot::Take(), c.what);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << c.what;
  }
}

TEST_F(GlDrawing, BillboardsAndTextLandAtTheProjectedPositions) {
  MakeSprite(5, 64, 64, [](int, int) { return 0xFFFFFFu; });
  InstallBuiltinFont(*engine_, 0);
  auto projected = [&](float x, float y, float z) {
    float px, py;
    Project(x, y, z, &px, &py);
    return std::pair<float, float>(px, py);
  };

  // A 64 x 64 sprite at scale 1: 32 x 32 world units above its anchor.
  Scene(60, 0, 0, 80);
  DrawBillboard(5, 1, -10, 0, 1);
  auto box = LitBox();
  auto [l, b] = projected(1 - 16, -10, 0);
  auto [r, t] = projected(1 + 16, 22, 0);
  EXPECT_NEAR(box.left, l, 1);
  EXPECT_NEAR(box.right, r, 1);
  EXPECT_NEAR(box.top, t, 1);
  EXPECT_NEAR(box.bottom, b, 1);
  EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));  // back to the program's mode

  // Size 0: 2D text over the projected point, centred on it as cells of 8 pixels, one cell
  // above it.
  Scene(60, 0, 0, 10);
  DrawText3D(RtString("MM"), 2, 1, 0, 0, 0);
  box = LitBox();
  auto [sx, sy] = projected(2, 1, 0);
  EXPECT_FALSE(box.Empty());
  EXPECT_GE(box.left, int(std::ceil(sx - 8)));
  EXPECT_LE(box.right, int(std::ceil(sx - 8)) + 16);
  EXPECT_GE(box.top, int(std::ceil(sy - 8)));
  EXPECT_LE(box.bottom, int(std::ceil(sy - 8)) + 8);
  EXPECT_GT(box.right - box.left, 10);

  // Behind the camera: nothing, with culling and lighting as they were.
  Scene(60, 0, 0, 10);
  SetFaceCulling(1);
  SetLightSource(0, 0xFFFFFF, 0, 0, 0, 0, 0, -1, 180);
  DrawText3D(RtString("MM"), 0, 0, 20, 0, 0);
  DrawText3D(RtString("MM"), 0, 0, 10, 0, 0);  // in the camera's plane
  EXPECT_TRUE(LitBox().Empty());
  EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
  EXPECT_TRUE(glIsEnabled(GL_LIGHTING));

  // In the scene: glyphs of side 8 x size, the text centred on the point, standing on it.
  Scene(60, 0, 0, 40);
  DrawText3D(RtString("MM"), 0, 0, 0, 1, 0);
  box = LitBox();
  std::tie(l, b) = projected(-8, 0, 0);
  std::tie(r, t) = projected(8, 8, 0);
  EXPECT_GE(box.left, l - 1);
  EXPECT_LE(box.right, r + 1);
  EXPECT_GE(box.top, t - 1);
  EXPECT_LE(box.bottom, b + 1);
  EXPECT_GT(box.right - box.left, (r - l) * 0.75f);
  // Proportional: the first glyph starts one cell to the right.
  Scene(60, 0, 0, 40);
  DrawText3D(RtString("MM"), 0, 0, 0, 1, 1);
  box = LitBox();
  EXPECT_FALSE(box.Empty());
  EXPECT_GE(box.left, projected(0, 0, 0).first - 1);
}

TEST_F(GlDrawing, ScalingAfterTheFirstDrawReachesLaterDraws) {
  PutMesh(1, {Quad(-1, -1, 1, 1)});
  Scene(60, 0, 0, 10);
  DrawObjectFrame(1, 0);
  const auto small = LitBox();
  ScaleObject(1, 2, 2, 2);
  Scene(60, 0, 0, 10);
  DrawObjectFrame(1, 0);
  const auto large = LitBox();
  EXPECT_NEAR(large.right - large.left, 2 * (small.right - small.left), 2);
  EXPECT_NEAR(large.bottom - large.top, 2 * (small.bottom - small.top), 2);
}

namespace {

std::vector<std::string> g_messages;
void Collect(const char* text) { g_messages.push_back(text); }

}  // namespace

TEST_F(GlDrawing, ShaderSamplersFollowTheTexturePair) {
  const GlExtensionTable& gl = GlExtensions;
  using GetUniform = void (*)(GLuint, GLint, GLint*);
  auto getUniform = reinterpret_cast<GetUniform>(SDL_GL_GetProcAddress("glGetUniformivARB"));
  if (!gl.glCreateShaderObjectARB || !gl.glLinkProgramARB || !getUniform)
    GTEST_SKIP() << "no shader objects";
  const char* source =
      "uniform sampler2D TextureID1; uniform sampler2D TextureID2;\n"
      "void main() { gl_FragColor = texture2D(TextureID1, vec2(0.5)) *"
      " texture2D(TextureID2, vec2(0.5)); }\n";
  ShaderSlot& slot = e_->shaders[3];
  slot.fragmentShader = gl.glCreateShaderObjectARB(GL_FRAGMENT_SHADER_ARB);
  gl.glShaderSourceARB(slot.fragmentShader, 1, &source, nullptr);
  gl.glCompileShaderARB(slot.fragmentShader);
  slot.program = gl.glCreateProgramObjectARB();
  gl.glAttachObjectARB(slot.program, slot.fragmentShader);
  gl.glLinkProgramARB(slot.program);
  e_->UseShader(3);
  const GLint one = gl.glGetUniformLocationARB(slot.program, "TextureID1");
  const GLint two = gl.glGetUniformLocationARB(slot.program, "TextureID2");
  ASSERT_NE(one, -1);
  ASSERT_NE(two, -1);
  auto samplers = [&] {
    GLint a = -1, b = -1;
    getUniform(slot.program, one, &a);
    getUniform(slot.program, two, &b);
    return std::pair<GLint, GLint>(a, b);
  };
  gl.glUniform1iARB(one, 5);
  gl.glUniform1iARB(two, 6);
  SetObjectTextures(-1, -1);
  EXPECT_EQ(samplers(), (std::pair<GLint, GLint>(0, 1)));
  gl.glUniform1iARB(one, 5);
  Begin3DMode(1, 100, 60);
  EXPECT_EQ(samplers(), (std::pair<GLint, GLint>(0, 1)));

  // A name the program lacks: two messages, nothing set.
  g_messages.clear();
  e_->SetUniformInt("speed", 3, Collect);
  EXPECT_EQ(g_messages, (std::vector<std::string>{"undefined uniform:", "speed"}));
  e_->UseShader(uint32_t(-1));
  e_->SetUniformInt("speed", 3, Collect);  // no current program: nothing at all
  EXPECT_EQ(g_messages.size(), 2u);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
