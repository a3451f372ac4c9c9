// The 3D engine object: construction and registration, the object table and its slots, the
// GL objects freed with them, shader use, and loading objects by name.
#define GL_GLEXT_PROTOTYPES
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <string>

#include "files/pack_resolver.h"
#include "gfx2d/texture_upload.h"
#include "gfx3d/engine3d.h"
#include "gfx3d/mesh_file.h"
#include "shell/display_engine.h"
#include "shell/gl_state.h"
#include "shell/hooks.h"
#include "tests/gfx2d/image_fixtures.h"
#include "tests/gfx3d/mesh_fixtures.h"
#include "tests/gfx3d/render_fixture.h"

using meshtest::Marker;
using meshtest::SetFrames;
using meshtest::Vertex;

namespace {

void ExpectGrowsOneByOne(const ObjectSlot& slot) {
  EXPECT_EQ(slot.meshes.step, 1);
  EXPECT_EQ(slot.meshes.initial, 1);
  EXPECT_EQ(slot.textureIds.step, 1);
  EXPECT_EQ(slot.textureIds.initial, 1);
}

void GiveMesh(ObjectSlot& slot) {
  slot.meshes.Reserve(1);
  slot.meshes.count = 1;
  SetFrames(slot.meshes[0], {{Marker(kSeparateTriangles), Vertex(0, 0, 0), Vertex(1, 0, 0),
                              Vertex(0, 1, 0)}});
  slot.meshes[0].BuildTriangles();
  slot.inUse = 1;
}

class ObjectLoading : public filestest::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    CreatePackResolvers();
    Engine3DPointer = &engine_;
  }
  void TearDown() override {
    Engine3DPointer = nullptr;
    DestroyPackResolvers();
    TempDirTest::TearDown();
  }
  std::string Write(const std::string& name, const std::string& bytes) const {
    const std::string path = Path(name);
    filestest::WriteBytes(path, bytes);
    return path;
  }
  Vantrel3D engine_{nullptr};
};

}  // namespace

TEST(Engine3D, ConstructionRegistersAndEitherOrderOfTeardownWorks) {
  OpenGLVantrel* display = new OpenGLVantrel();
  DisplayEngine = display;
  Vantrel3D* engine = new Vantrel3D(display);
  EXPECT_EQ(display->engine3D, engine);
  EXPECT_EQ(engine->display, display);
  EXPECT_EQ(engine->objectTable.count, kObjectSlots);
  EXPECT_EQ(engine->objectTable.capacity, 4224);
  EXPECT_EQ(engine->FindFreeObjectSlot(), 0);
  EXPECT_EQ(engine->normalMode, 2);
  EXPECT_EQ(engine->currentShader, -1);
  EXPECT_EQ(engine->buildFrame, 0);
  EXPECT_EQ(engine->lightsMask, 0);
  EXPECT_EQ(engine->shadowPass, 0);
  for (const ShaderSlot& s : engine->shaders) {
    EXPECT_EQ(s.program, 0u);
    EXPECT_EQ(s.vertexShader | s.fragmentShader, 0u);
  }
  ExpectGrowsOneByOne(*engine->Slot(4095));
  EXPECT_EQ(engine->Slot(4096), nullptr);
  EXPECT_EQ(engine->Slot(-1), nullptr);

  // The engine first: the display forgets it.
  GiveMesh(*engine->Slot(1));
  delete engine;
  EXPECT_EQ(display->engine3D, nullptr);

  // The display first: the engine does not touch it.
  engine = new Vantrel3D(display);
  GiveMesh(*engine->Slot(2));
  delete display;
  DisplayEngine = nullptr;
  delete engine;
}

TEST(Engine3D, FreeSlotsAndReleasedSlots) {
  Vantrel3D engine(nullptr);
  for (int n = 0; n < 10; ++n) GiveMesh(*engine.Slot(n));
  EXPECT_EQ(engine.FindFreeObjectSlot(), 10);
  engine.Slot(4)->Release();
  EXPECT_EQ(engine.FindFreeObjectSlot(), 4);
  ExpectGrowsOneByOne(*engine.Slot(4));
  EXPECT_EQ(engine.Slot(4)->meshes.count, 0);
  EXPECT_EQ(engine.Slot(4)->meshes.capacity, 0);

  for (int n = 0; n < kObjectSlots; ++n) engine.Slot(n)->inUse = 1;
  EXPECT_EQ(engine.FindFreeObjectSlot(), -1);
  // Slots past 4095 exist in storage but are never offered.
  EXPECT_EQ(engine.objectTable[4100].inUse, 0);

  EXPECT_EQ(FindFreeObjectSlot(), -1);  // no engine
  Engine3DPointer = &engine;
  engine.Slot(4000)->inUse = 0;
  EXPECT_EQ(FindFreeObjectSlot(), 4000);
  Engine3DPointer = nullptr;

  // The texture number of an object set: outside its list, the default texture.
  ObjectSlot& slot = *engine.Slot(0);
  slot.textureIds.Append(11);
  slot.textureIds.Append(12);
  EXPECT_EQ(slot.TextureName(1), 12u);
  EXPECT_EQ(slot.TextureName(2), 0u);
  EXPECT_EQ(slot.TextureName(-1), 0u);
  slot.textureIds.Clear(true);  // not real textures
}

TEST_F(ObjectLoading, LoadObjectFileByName) {
  ObjectSlot& slot = *engine_.Slot(5);
  MeshObjectX mesh;
  SetFrames(mesh, {{Marker(kTriangleFan), Vertex(0, 0, 0), Vertex(1, 0, 0), Vertex(1, 1, 0),
                    Vertex(0, 1, 0)}});
  ASSERT_TRUE(SaveMeshFile(mesh, Path("quad.kzd").c_str()));
  LoadObjectFile(RtString(Path("quad.kzd").c_str()), 5);
  EXPECT_EQ(slot.inUse, 1);
  EXPECT_EQ(CountObjectTriangles(5), 2);

  // A name that resolves nowhere keeps the object; an empty name empties the slot.
  LoadObjectFile(RtString(Path("missing.kzd").c_str()), 5);
  EXPECT_EQ(slot.inUse, 1);
  LoadObjectFile(RtString(""), 5);
  EXPECT_EQ(slot.inUse, 0);
  EXPECT_EQ(slot.meshes.count, 0);

  // A broken mesh, three bytes of the set marker, a mesh without vertices: the slot ends empty.
  const std::string empty = meshtest::Header(2.0, 0, 0, 0);
  for (const std::string& bytes : {std::string("KZDA 7"), std::string(";KZ"), empty}) {
    LoadObjectFile(RtString(Path("quad.kzd").c_str()), 5);
    ASSERT_EQ(slot.inUse, 1);
    LoadObjectFile(RtString(Write("bad.kzd", bytes).c_str()), 5);
    EXPECT_EQ(slot.inUse, 0) << bytes;
    EXPECT_EQ(slot.meshes.count, 0) << bytes;
  }
  // The slot loader takes registered blocks as well.
  filestest::MemBlock block(testsupport::ReadFile(Path("quad.kzd")));
  EXPECT_TRUE(engine_.LoadObject(block.name(), 6));
  EXPECT_EQ(CountObjectTriangles(6), 2);

  // Objects outside the table change nothing.
  LoadObjectFile(RtString(Path("quad.kzd").c_str()), 4096);
  LoadObjectFile(RtString(""), -1);
  EXPECT_FALSE(engine_.LoadObject(Path("quad.kzd").c_str(), -1));
}

namespace {

class GlEngine3D : public rendertest::GlRender {
 protected:
  uint32_t MakeTexture() {
    ImageBuffer image;
    EXPECT_TRUE(image.Resize(2, 2));
    uint32_t name = 0;
    EXPECT_TRUE(UploadImageTexture(image, 0, 0, 0, 0, name, nullptr, false, false));
    return name;
  }
  Vantrel3D& engine3D() { return *Engine3DPointer; }
};

}  // namespace

TEST_F(GlEngine3D, SlotsDeleteTheirTexturesAndBuffers) {
  ObjectSlot& slot = *engine3D().Slot(3);
  for (int i = 0; i < 3; ++i) slot.textureIds.Append(MakeTexture());
  GiveMesh(slot);
  MeshObjectX& mesh = slot.meshes[0];
  ASSERT_TRUE(mesh.BindStaticBuffer());
  mesh.rampTexture = MakeTexture();
  const uint32_t buffer = mesh.staticBuffer, ramp = mesh.rampTexture;
  const uint32_t textures[3] = {slot.textureIds[0], slot.textureIds[1], slot.textureIds[2]};
  ASSERT_TRUE(GlExtensions.glBindBufferARB);
  EXPECT_TRUE(glIsBuffer(buffer));
  slot.Release();
  for (uint32_t t : textures) EXPECT_FALSE(glIsTexture(t));
  EXPECT_FALSE(glIsTexture(ramp));
  EXPECT_FALSE(glIsBuffer(buffer));
  EXPECT_EQ(slot.inUse, 0);
  ExpectGrowsOneByOne(slot);

  // Loading into a slot releases what it held first, even when nothing loads.
  slot.textureIds.Append(MakeTexture());
  const uint32_t held = slot.textureIds[0];
  LoadObjectFile(RtString("nothing-here.kzd"), 3);  // does not resolve: kept
  EXPECT_TRUE(glIsTexture(held));
  EXPECT_FALSE(engine3D().LoadObject(Path("no.kzd").c_str(), 3));
  EXPECT_FALSE(glIsTexture(held));
}

TEST_F(GlEngine3D, StaticBufferFollowsChangesOfFrameZero) {
  ObjectSlot& slot = *engine3D().Slot(0);
  GiveMesh(slot);
  MeshObjectX& mesh = slot.meshes[0];
  auto firstX = [&](int vertex) {
    GLint size = 0;
    GlExtensions.glGetBufferParameterivARB(GL_ARRAY_BUFFER_ARB, GL_BUFFER_SIZE_ARB, &size);
    EXPECT_EQ(size, GLint(3 * sizeof(MeshVertex)));
    auto* v = static_cast<const MeshVertex*>(GlExtensions.glMapBufferARB(GL_ARRAY_BUFFER_ARB, GL_READ_ONLY_ARB));
    const float x = v ? v[vertex].x : -1;
    GlExtensions.glUnmapBufferARB(GL_ARRAY_BUFFER_ARB);
    return x;
  };
  ASSERT_TRUE(mesh.BindStaticBuffer());
  const uint32_t buffer = mesh.staticBuffer;
  EXPECT_EQ(firstX(1), 1.0f);
  ScaleObject(0, 3, 1, 1);  // after the first draw
  ASSERT_TRUE(mesh.BindStaticBuffer());
  EXPECT_EQ(mesh.staticBuffer, buffer);
  EXPECT_EQ(firstX(1), 3.0f);
  mesh.ComputeNormals(true, false, false);  // rebuilds the triangle lists
  ASSERT_TRUE(mesh.BindStaticBuffer());
  EXPECT_EQ(firstX(1), 3.0f);
  GlExtensions.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);

  // Without vertex buffers the drawing reads client memory.
  GlExtensions.glBindBufferARB = nullptr;
  EXPECT_FALSE(mesh.BindStaticBuffer());
}

TEST_F(GlEngine3D, ShadersInUseAndFreedWithTheEngine) {
  const GlExtensionTable& gl = GlExtensions;
  ASSERT_TRUE(gl.glCreateProgramObjectARB && gl.glUseProgramObjectARB && gl.glDeleteObjectARB);
  Vantrel3D& e = engine3D();
  e.shaders[0].program = gl.glCreateProgramObjectARB();
  e.UseShader(0);
  EXPECT_EQ(e.currentShader, 0);
  for (int slot : {-1, 255, 300}) {
    e.UseShader(0);
    g_shellHooks.useShader(&e, slot);
    EXPECT_EQ(e.currentShader, -1) << slot;
    GLint current = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(current, 0);
  }

  // The engine deletes the shader objects it holds...
  const GLhandleARB program = e.shaders[0].program;
  EXPECT_TRUE(glIsProgram(program));
  g_shellHooks.deleteEngine3D(&e);
  EXPECT_FALSE(glIsProgram(program));

  // ...but not without the entry point; its slots go all the same.
  Engine3DPointer = g_shellHooks.createEngine3D(*engine_);
  Engine3DPointer->shaders[7].program = gl.glCreateProgramObjectARB();
  Engine3DPointer->Slot(1)->textureIds.Append(MakeTexture());
  const GLhandleARB kept = Engine3DPointer->shaders[7].program;
  const uint32_t texture = Engine3DPointer->Slot(1)->textureIds[0];
  auto deleteObject = GlExtensions.glDeleteObjectARB;
  GlExtensions.glDeleteObjectARB = nullptr;
  g_shellHooks.deleteEngine3D(Engine3DPointer);
  Engine3DPointer = nullptr;
  EXPECT_TRUE(glIsProgram(kept));
  EXPECT_FALSE(glIsTexture(texture));
  GlExtensions.glDeleteObjectARB = deleteObject;
  deleteObject(kept);

  // Without shader support UseShader does nothing.
  Engine3DPointer = g_shellHooks.createEngine3D(*engine_);
  Engine3DPointer->currentShader = 4;
  GlExtensions.glUseProgramObjectARB = nullptr;
  Engine3DPointer->UseShader(uint32_t(-1));
  EXPECT_EQ(Engine3DPointer->currentShader, 4);

  // The other hooks of the frame flip.
  MipmappedTexturesFlag = 1;
  g_shellHooks.selectMipmappedTextures(0);
  EXPECT_EQ(MipmappedTexturesFlag, 0);
}

namespace {
int g_bufferDeletions = 0;
void CountBufferDeletions(GLsizei n, const GLuint*) { g_bufferDeletions += n; }
}  // namespace

TEST_F(GlEngine3D, EngineDeletedAfterTheDisplayMakesNoGlCalls) {
  // Deleted while the context is there: the buffer goes.
  GiveMesh(*engine3D().Slot(8));
  ASSERT_TRUE(engine3D().Slot(8)->meshes[0].BindStaticBuffer());
  auto deleteBuffers = GlExtensions.glDeleteBuffersARB;
  GlExtensions.glDeleteBuffersARB = CountBufferDeletions;
  g_bufferDeletions = 0;
  g_shellHooks.deleteEngine3D(Engine3DPointer);
  EXPECT_EQ(g_bufferDeletions, 1);
  GlExtensions.glDeleteBuffersARB = deleteBuffers;

  // Deleted after the display and its context: nothing is asked of GL.
  Engine3DPointer = g_shellHooks.createEngine3D(*engine_);
  ObjectSlot& slot = *Engine3DPointer->Slot(8);
  GiveMesh(slot);
  slot.textureIds.Append(MakeTexture());
  ASSERT_TRUE(slot.meshes[0].BindStaticBuffer());
  GlExtensions.glDeleteBuffersARB = CountBufferDeletions;
  g_bufferDeletions = 0;
  DeleteDisplayEngine();  // the window and the context go
  engine_ = nullptr;
  EXPECT_EQ(plat::GetCurrentContext(), 0);
  g_shellHooks.deleteEngine3D(Engine3DPointer);
  Engine3DPointer = nullptr;
  EXPECT_EQ(g_bufferDeletions, 0);
}
