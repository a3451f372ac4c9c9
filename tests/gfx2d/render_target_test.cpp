#include <GL/gl.h>
#include <GL/glext.h>

#include <string>

#include "gfx2d/background_slots.h"
#include "gfx2d/primitives.h"
#include "gfx2d/render_state.h"
#include "gfx2d/render_targets.h"
#include "gfx2d/sprite_draw.h"
#include "gfx2d/sprite_readback.h"
#include "gfx2d/sprite_store.h"
#include "platform/gl.h"
#include "shell/gl_state.h"
#include "shell/hooks.h"
#include "tests/gfx2d/engine_fixture.h"
#include "tests/gfx2d/gl_readback.h"
#include "tests/gfx2d/image_fixtures.h"

using gfxtest::BackPixel;

namespace {

constexpr uint32_t kBack = 0x404040, kRed = 0x0000FF, kBlue = 0xFF0000;

std::vector<GLenum> g_storageCalls;
GLenum g_refuseUpTo = 0;  // depth formats from 24 bits up to this one are refused
PFNGLRENDERBUFFERSTORAGEEXTPROC g_realStorage = nullptr;

// Refuses a format as a driver does, with GL_INVALID_ENUM (an invalid format to the real call).
void APIENTRY RefusingStorage(GLenum target, GLenum format, GLsizei w, GLsizei h) {
  g_storageCalls.push_back(format);
  const bool refused = (format == GL_DEPTH_COMPONENT24 && g_refuseUpTo != 0) ||
                       (format == GL_DEPTH_COMPONENT32 && g_refuseUpTo == GL_DEPTH_COMPONENT32);
  g_realStorage(target, refused ? GL_TEXTURE_2D : format, w, h);
}

GLenum APIENTRY UnsupportedStatus(GLenum) { return GL_FRAMEBUFFER_UNSUPPORTED_EXT; }

class GlRenderTargets : public gfxtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    gfxtest::ClearBack(kBack);
    ClearLog();
  }
  void TearDown() override {
    EndRenderTarget(*engine_);
    EngineTest::TearDown();
  }
  static GLint Binding() {
    GLint b = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &b);
    return b;
  }
  // The engine without framebuffer objects, as a driver without the extension gives it.
  void DropFramebufferObjects() {
    std::string ext = plat::GlExtensionString();
    const std::string name = "GL_EXT_framebuffer_object";
    ext.erase(ext.find(name), name.size());
    plat::SetGlExtensionsOverride(ext.c_str());
    InitFramebufferObjects();
  }
  void MakeSprite(int n, int w, int h, uint32_t rgba) {
    ImageBuffer image;
    ASSERT_TRUE(image.Resize(w, h));
    gfxtest::FillImage(image, rgba);
    ASSERT_TRUE(CreateSpriteFromImage(*engine_, n, image, false));
  }
  uint32_t SpritePixel(int n, int x, int y) {
    ImageBuffer image;
    if (!ReadSpriteImage(*engine_, n, image)) return 0xDEADBEEF;
    return gfxtest::PixelAt(image, x, y);
  }
};

}  // namespace

TEST_F(GlRenderTargets, CreationSizesTheSpriteAndTheFramebuffer) {
  ASSERT_EQ(FramebufferObjectsFlag, 1);
  CreateRenderTarget(3, 100, 300, 200);
  const SpriteRecord& s = engine_->sprites[100];
  gfxtest::ExpectSpriteSizes(s, 300, 200, 512, 256, 0.5859375f, 0.78125f);
  EXPECT_EQ(gfxtest::TexLevel(s.texture, 0, GL_TEXTURE_WIDTH), 512);
  const RenderTarget& t = engine_->renderTargets[3];
  EXPECT_NE(t.framebuffer, 0);
  EXPECT_NE(t.depthRenderbuffer, 0);
  EXPECT_EQ(t.savedBinding, -1);
  EXPECT_EQ(t.width, 512);
  EXPECT_EQ(t.height, 256);
  EXPECT_EQ(t.sprite, 100);
  EXPECT_EQ(Binding(), 0);
  EXPECT_EQ(SpritePixel(100, 150, 100), 0u);  // transparent black to begin with

  EXPECT_TRUE(CreateRenderTarget(*engine_, 0, 5, 5, 5));
  EXPECT_EQ(engine_->sprites[5].textureWidth, 16);
  EXPECT_EQ(engine_->renderTargets[0].width, 16);
  EXPECT_EQ(engine_->renderTargets[0].height, 16);
  EXPECT_EQ(Log(), "");

  // Refused: target and sprite numbers outside their tables, sides a texture cannot hold.
  EXPECT_FALSE(CreateRenderTarget(*engine_, 32, 6, 8, 8));
  EXPECT_FALSE(CreateRenderTarget(*engine_, -1, 6, 8, 8));
  EXPECT_FALSE(CreateRenderTarget(*engine_, 1, -1, 8, 8));
  EXPECT_FALSE(CreateRenderTarget(*engine_, 1, kSpriteTableSize, 8, 8));
  EXPECT_FALSE(CreateRenderTarget(*engine_, 1, 6, 8, 100000));
  EXPECT_EQ(engine_->renderTargets[1].sprite, 0);  // untouched
}

// A side below 1 still makes a target, of the smallest texture side, whose sprite has an image
// of size 0 (a negative side counts as 0); made current, it takes the drawing and shows none.
TEST_F(GlRenderTargets, TargetsOfSizeZeroAreMadeAndTakeTheDrawing) {
  EXPECT_TRUE(CreateRenderTarget(*engine_, 1, 6, 0, 8));
  gfxtest::ExpectSpriteSizes(engine_->sprites[6], 0, 8, 16, 16, 0.0f, 0.5f);
  EXPECT_NE(engine_->renderTargets[1].framebuffer, 0);
  EXPECT_EQ(engine_->renderTargets[1].width, 16);
  EXPECT_EQ(engine_->renderTargets[1].sprite, 6);
  CreateRenderTarget(2, 7, -5, 0);
  gfxtest::ExpectSpriteSizes(engine_->sprites[7], 0, 0, 16, 16, 0.0f, 0.0f);
  EXPECT_EQ(engine_->renderTargets[2].sprite, 7);

  FillRect2D(0, 0, 640, 480, kBlue);
  UseRenderTarget(2);
  EXPECT_EQ(engine_->currentRenderTarget, 2);
  EXPECT_EQ(Binding(), engine_->renderTargets[2].framebuffer);
  FillRect2D(0, 0, 640, 480, kRed);
  UseRenderTarget(-1);
  EXPECT_EQ(Binding(), 0);
  EXPECT_EQ(BackPixel(0, 0), kBlue);  // the screen got nothing
  EXPECT_EQ(BackPixel(320, 240), kBlue);
  EXPECT_EQ(Log(), "");
}

TEST_F(GlRenderTargets, DrawingIntoATargetShowsInItsSpriteAndTheFlipEndsIt) {
  CreateRenderTarget(3, 100, 300, 200);
  UseRenderTarget(3);
  EXPECT_EQ(engine_->currentRenderTarget, 3);
  EXPECT_EQ(Binding(), engine_->renderTargets[3].framebuffer);
  int32_t w = 0, h = 0;
  QueryScreenSize(w, h);
  EXPECT_EQ(w, 300);
  EXPECT_EQ(h, 200);
  FillRect2D(10, 20, 30, 40, kRed);
  EXPECT_EQ(ReadScreenPixel(15, 25), int32_t(kRed));
  EXPECT_EQ(ReadScreenPixel(5, 5), 0);

  engine_->PresentFrame(nullptr);
  EXPECT_EQ(engine_->currentRenderTarget, -1);
  EXPECT_EQ(Binding(), 0);
  EXPECT_EQ(engine_->renderTargets[3].savedBinding, -1);
  EXPECT_EQ(SpritePixel(100, 15, 25), 0xFF000000u | kRed);
  EXPECT_EQ(SpritePixel(100, 39, 59), 0xFF000000u | kRed);
  EXPECT_EQ(SpritePixel(100, 40, 25), 0u);

  // The sprite shows the picture upright; what was not drawn stays transparent.
  gfxtest::ClearBack(kBack);
  DrawSpriteAt(100, 0, 0);
  EXPECT_EQ(BackPixel(15, 25), kRed);
  EXPECT_EQ(BackPixel(5, 5), kBack);

  // Beginning it again twice in a row ends and begins it, silently; the picture stays.
  UseRenderTarget(3);
  UseRenderTarget(3);
  EXPECT_EQ(engine_->currentRenderTarget, 3);
  EXPECT_EQ(ReadScreenPixel(15, 25), int32_t(kRed));
  UseRenderTarget(-1);
  EXPECT_EQ(Binding(), 0);
  EXPECT_EQ(engine_->viewportWidth, 640);
  UseRenderTarget(-1);  // nothing current: only the viewport
  EXPECT_EQ(engine_->currentRenderTarget, -1);
  EXPECT_EQ(Log(), "");
}

TEST_F(GlRenderTargets, BeginningFreesTheAlphaMaskAndRefusesTargetsWithoutASprite) {
  CreateRenderTarget(3, 100, 32, 32);
  engine_->alphaMasks[100].reset(new uint8_t[64]());
  UseRenderTarget(3);
  EXPECT_EQ(engine_->alphaMasks[100], nullptr);
  UseRenderTarget(-1);

  DestroyRenderTarget(engine_->renderTargets[3]);  // sprite -1 now
  UseRenderTarget(3);
  EXPECT_EQ(engine_->currentRenderTarget, -1);
  engine_->renderTargets[4].sprite = 70000;
  UseRenderTarget(4);
  EXPECT_EQ(engine_->currentRenderTarget, -1);
  UseRenderTarget(40);
  EXPECT_EQ(engine_->currentRenderTarget, -1);
  EXPECT_EQ(Binding(), 0);

  // A target never made is drawn in the window's corner and copied into its sprite 0; while
  // that sprite has no image it is refused, as the drawing would land on the screen itself.
  FillRect2D(0, 0, 640, 480, kBlue);
  UseRenderTarget(9);
  EXPECT_EQ(engine_->currentRenderTarget, -1);
  EXPECT_EQ(engine_->viewportWidth, 640);
  EXPECT_EQ(BackPixel(0, 0), kBlue);
}

TEST_F(GlRenderTargets, FailuresLogTheirLinesAndFreeTheSprite) {
  RenderTarget t{0, 0, -1, 0, 0, 0};
  EXPECT_FALSE(InitRenderTarget(t, 0, 10, 0, false));
  EXPECT_EQ(Log(), "can't create FBO for neg dims 0x10\n");
  EXPECT_EQ(t.sprite, -1);
  EXPECT_EQ(t.savedBinding, -1);

  ClearLog();
  MakeSprite(100, 8, 8, 0xFFFFFFFF);
  FramebufferEntryPoints.glCheckFramebufferStatusEXT = UnsupportedStatus;
  CreateRenderTarget(3, 100, 64, 64);
  EXPECT_EQ(Log(), "glBindRenderbufferExt failed 8cdd\n");
  EXPECT_EQ(engine_->sprites[100].imageWidth, 0);
  EXPECT_EQ(engine_->renderTargets[3].framebuffer, 0);
  EXPECT_EQ(engine_->renderTargets[3].sprite, -1);
  EXPECT_EQ(Binding(), 0);

  // A bound record is not bound again.
  InitFramebufferObjects();
  ClearLog();
  ASSERT_TRUE(CreateRenderTarget(*engine_, 3, 100, 64, 64));
  RenderTarget& r = engine_->renderTargets[3];
  EXPECT_TRUE(BindRenderTarget(r));
  EXPECT_FALSE(BindRenderTarget(r));
  EXPECT_EQ(Log(), "Trying to rebind the same FBO again. Need to end first\n");
  EXPECT_EQ(QueryColorAttachmentName(), int32_t(engine_->sprites[100].texture));
  EXPECT_TRUE(UnbindRenderTarget(r));
  EXPECT_FALSE(UnbindRenderTarget(r));
  EXPECT_EQ(QueryFramebufferBinding(), 0);
}

TEST_F(GlRenderTargets, RefusedDepthFormatsFallBack) {
  g_realStorage = FramebufferEntryPoints.glRenderbufferStorageEXT;
  FramebufferEntryPoints.glRenderbufferStorageEXT = RefusingStorage;
  const struct {
    GLenum refuseUpTo;
    const char* log;
    std::vector<GLenum> calls;
  } cases[] = {
      {0, "", {GL_DEPTH_COMPONENT24}},
      {GL_DEPTH_COMPONENT24, "depth 24 failed, try 32\n",
       {GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT32}},
      {GL_DEPTH_COMPONENT32, "depth 24 failed, try 32\ndepth 32 failed, try 16\n",
       {GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT32, GL_DEPTH_COMPONENT16}},
  };
  for (const auto& c : cases) {
    ClearLog();
    g_storageCalls.clear();
    g_refuseUpTo = c.refuseUpTo;
    EXPECT_TRUE(CreateRenderTarget(*engine_, 2, 50, 40, 40)) << c.log;
    EXPECT_EQ(Log(), c.log);
    EXPECT_EQ(g_storageCalls, c.calls) << c.log;
    EXPECT_NE(engine_->renderTargets[2].depthRenderbuffer, 0);
  }
}

TEST_F(GlRenderTargets, TheShellsHooksEndAndReleaseTargets) {
  ASSERT_NE(g_shellHooks.endRenderTarget, nullptr);
  ASSERT_NE(g_shellHooks.destroyRenderTarget, nullptr);
  CreateRenderTarget(3, 100, 32, 32);
  const GLuint fb = GLuint(engine_->renderTargets[3].framebuffer);
  UseRenderTarget(3);
  g_shellHooks.endRenderTarget(*engine_);
  EXPECT_EQ(engine_->currentRenderTarget, -1);
  UseRenderTarget(3);
  // Released while still current: the screen's binding comes back.
  g_shellHooks.destroyRenderTarget(*engine_, engine_->renderTargets[3]);
  EXPECT_EQ(Binding(), 0);
  EXPECT_EQ(engine_->renderTargets[3].framebuffer, 0);
  EXPECT_EQ(engine_->renderTargets[3].sprite, -1);
  auto isFramebuffer =
      reinterpret_cast<PFNGLISFRAMEBUFFEREXTPROC>(plat::GetProcAddress("glIsFramebufferEXT"));
  ASSERT_NE(isFramebuffer, nullptr);
  EXPECT_FALSE(isFramebuffer(fb));
  engine_->currentRenderTarget = -1;
}

TEST_F(GlRenderTargets, WithoutFramebufferObjectsTargetsAreCopiedThroughTheWindow) {
  DropFramebufferObjects();
  EXPECT_EQ(FramebufferObjectsFlag, 0);
  EXPECT_EQ(FramebufferEntryPoints.glBindFramebufferEXT, nullptr);
  EXPECT_EQ(Log(), "can't use framebuffer object\n");

  // Creation fails and the command frees the sprite.
  MakeSprite(100, 8, 8, 0xFFFFFFFF);
  CreateRenderTarget(3, 100, 64, 64);
  EXPECT_EQ(engine_->sprites[100].imageWidth, 0);
  EXPECT_EQ(engine_->renderTargets[3].sprite, -1);
  UseRenderTarget(3);
  EXPECT_EQ(engine_->currentRenderTarget, -1);

  // A target never made names sprite 0: it is drawn in the window's corner and copied.
  ImageBuffer image;
  ASSERT_TRUE(image.Resize(64, 32));
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x) gfxtest::SetPixel(image, x, y, x < 8 ? 0xFF000000u | kBlue : 0);
  ASSERT_TRUE(CreateSpriteFromImage(*engine_, 0, image, false));
  FillRect2D(0, 0, 640, 480, 0x00FF00);
  FillRect2D(30, 10, 2, 2, 0xFFFFFF);
  SetOrientation(2);
  SetBlendAlpha(-0.5);  // the copy itself is drawn opaque
  UseRenderTarget(7);
  EXPECT_EQ(engine_->currentRenderTarget, 7);
  EXPECT_EQ(engine_->orientation, 0);
  EXPECT_EQ(BackPixel(4, 4), kBlue);        // the sprite's picture as the start
  EXPECT_EQ(BackPixel(30, 10), 0x8000FFu);  // the rest in the colour key
  SetBlendAlpha(0);
  FillRect2D(20, 5, 10, 10, kRed);
  EXPECT_EQ(ReadScreenPixel(25, 8), int32_t(kRed));  // read where it is drawn
  UseRenderTarget(-1);
  EXPECT_EQ(engine_->currentRenderTarget, -1);
  EXPECT_EQ(engine_->orientation, 2);
  SetOrientation(0);
  // The screen area is back, and the sprite holds the picture with the key transparent.
  EXPECT_EQ(BackPixel(30, 10), 0xFFFFFFu);
  EXPECT_EQ(BackPixel(50, 20), 0x00FF00u);
  EXPECT_EQ(SpritePixel(0, 4, 4), 0xFF000000u | kBlue);
  EXPECT_EQ(SpritePixel(0, 25, 8), 0xFF000000u | kRed);
  EXPECT_EQ(SpritePixel(0, 50, 20) >> 24, 0u);
  EXPECT_EQ(engine_->sprites[0].imageWidth, 64);
  EXPECT_EQ(engine_->sprites[kTargetBackupSprite].imageWidth, 64);
  EXPECT_EQ(Log(), "can't use framebuffer object\n");
}
