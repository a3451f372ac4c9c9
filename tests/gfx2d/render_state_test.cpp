/*
 * Tests the shared render-state commands: binding sprite textures to texture units, blend alpha,
 * the alpha test, texture filtering, and the quad and text-vertex draw helpers. Small helpers read
 * GL directly, so the checks see the driver's state rather than the engine's GL state cache. Unit
 * reads one unit's enable flag and binding, Int reads an integer query, and ScreenPixel reads a
 * raw RGBA pixel. The last test runs this executable again as a child with the multitexture
 * extension removed through an environment variable. The child test skips itself unless it sees
 * that variable.
 */
#include <GL/gl.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gfx2d/render_state.h"
#include "gfx2d/sprite_store.h"
#include "platform/gl.h"
#include "platform/process.h"
#include "shell/gl_state.h"
#include "tests/gfx2d/engine_fixture.h"
#include "tests/gfx2d/gl_readback.h"
#include "tests/gfx2d/image_fixtures.h"
#include "tests/support/child_process.h"

namespace {

// One texture unit's enable flag and 2D binding, compared as a pair so a failure prints both.
struct UnitState {
  bool enabled;
  GLint texture;
  bool operator==(const UnitState& o) const { return enabled == o.enabled && texture == o.texture; }
};

// Lets gtest print a UnitState in failure messages.
std::ostream& operator<<(std::ostream& os, const UnitState& s) {
  return os << (s.enabled ? "on " : "off ") << s.texture;
}

UnitState Unit(int unit) {
  // Unit 0 is made active again below, so probing does not change which unit later GL calls
  // affect.
  glActiveTexture(GLenum(GL_TEXTURE0 + unit));
  UnitState s{glIsEnabled(GL_TEXTURE_2D) == GL_TRUE, 0};
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &s.texture);
  glActiveTexture(GL_TEXTURE0);
  return s;
}

GLint Int(GLenum what) {
  GLint v = 0;
  glGetIntegerv(what, &v);
  return v;
}

float CurrentAlpha() {
  GLfloat c[4];
  glGetFloatv(GL_CURRENT_COLOR, c);
  return c[3];
}

// RGBA of the back buffer at a logical point of the 640 x 480 screen.
uint32_t ScreenPixel(int x, int y) {
  uint8_t p[4] = {};
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, 479 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

class GlRenderState : public gfxtest::EngineTest {
 protected:
  // Sprite n: a 2 x 2 image of one colour.
  GLuint MakeSprite(int n, uint32_t rgba) {
    ImageBuffer image;
    EXPECT_TRUE(image.Resize(2, 2));
    gfxtest::FillImage(image, rgba);
    EXPECT_TRUE(CreateSpriteFromImage(*engine_, n, image, false));
    return engine_->sprites[n].texture;
  }
};

}  // namespace

TEST_F(GlRenderState, BindingPutsSpritesOnTheirUnits) {
  ASSERT_NE(GlExtensions.glActiveTextureARB, nullptr);
  const GLint t3 = GLint(MakeSprite(3, 0xFF0000FF)), t4 = GLint(MakeSprite(4, 0xFF00FF00));
  const GLint m3 = GLint(engine_->sprites[3].mipmappedTexture);

  // With two sprites the second goes on unit 0 and the first on unit 1, and unit 0 is left active.
  BindSpriteTextures(*engine_, 3, 4, false, nullptr);
  EXPECT_EQ(Unit(0), (UnitState{true, t4}));
  EXPECT_EQ(Unit(1), (UnitState{true, t3}));
  EXPECT_EQ(Int(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
  EXPECT_EQ(gfxtest::TexParam(GLuint(t3), GL_TEXTURE_WRAP_S), GL_REPEAT);

  BindSpriteTextures(*engine_, 3, -1, false, nullptr);
  // Without a second sprite, unit 1 is switched off and LastBoundSprite names the first sprite.
  EXPECT_EQ(Unit(0), (UnitState{true, t3}));
  EXPECT_FALSE(Unit(1).enabled);
  EXPECT_EQ(LastBoundSprite, 3);

  // A first sprite of -1 leaves both units off even with a second one named, yet the pair and the
  // mipmap flag are still recorded.
  BindSpriteTextures(*engine_, -1, 5, true, nullptr);
  EXPECT_FALSE(Unit(0).enabled);
  EXPECT_FALSE(Unit(1).enabled);
  EXPECT_EQ(LastBoundSprite, -1);
  EXPECT_EQ(engine_->lastSpriteA, -1);
  EXPECT_EQ(engine_->lastSpriteB, 5);
  EXPECT_EQ(engine_->lastMipmapped, 1);

  BindSpriteTextures(*engine_, 3, -1, true, nullptr);
  // The mipmap flag picks the sprite's mipmapped texture.
  EXPECT_EQ(Unit(0), (UnitState{true, m3}));
  // Sprite 7 has no image and 70000 is past the table; both bind texture 0 on an enabled unit.
  BindSpriteTextures(*engine_, 7, -1, false, nullptr);  // a free sprite: the default texture
  EXPECT_EQ(Unit(0), (UnitState{true, 0}));
  BindSpriteTextures(*engine_, 70000, -1, false, nullptr);
  EXPECT_EQ(Unit(0), (UnitState{true, 0}));

  const uint32_t table[2] = {uint32_t(t4), uint32_t(t3)};
  // With a table, the sprite numbers index it: unit 0 gets table[1] = t3 and unit 1 gets table[0]
  // = t4.
  BindSpriteTextures(*engine_, 0, 1, false, table);
  EXPECT_EQ(Unit(0), (UnitState{true, t3}));
  EXPECT_EQ(Unit(1), (UnitState{true, t4}));

  // The 2D reset binds nothing through the shell's hook.
  engine_->Reset2DState();
  EXPECT_FALSE(Unit(0).enabled);
  EXPECT_FALSE(Unit(1).enabled);
  EXPECT_EQ(engine_->lastSpriteA, -1);
  EXPECT_EQ(engine_->lastSpriteB, -1);
  EXPECT_EQ(engine_->lastMipmapped, 0);
}

TEST_F(GlRenderState, BlendAlphaModesGoThroughTheCache) {
  // A positive alpha blends additively and is clamped to 1.
  SetBlendAlpha(2.5);
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  EXPECT_EQ(Int(GL_BLEND_SRC), GL_SRC_ALPHA);
  EXPECT_EQ(Int(GL_BLEND_DST), GL_ONE);
  EXPECT_FLOAT_EQ(engine_->drawAlpha, 1.0f);
  EXPECT_FLOAT_EQ(CurrentAlpha(), 1.0f);

  // A negative alpha blends normally, with its magnitude as the draw alpha.
  SetBlendAlpha(-0.5);
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  EXPECT_EQ(Int(GL_BLEND_DST), GL_ONE_MINUS_SRC_ALPHA);
  EXPECT_FLOAT_EQ(engine_->drawAlpha, 0.5f);
  EXPECT_FLOAT_EQ(CurrentAlpha(), 0.5f);

  // Zero switches blending off and sets alpha 1.
  SetBlendAlpha(0);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  EXPECT_FLOAT_EQ(engine_->drawAlpha, 1.0f);
  EXPECT_FLOAT_EQ(CurrentAlpha(), 1.0f);

  SetBlendAlpha(0.25);
  EXPECT_FLOAT_EQ(engine_->drawAlpha, 0.25f);
  // Off as well: 1e-50 becomes 0 as a float, and NaN below also switches blending off.
  SetBlendAlpha(1e-50);  // too small for float32: 0
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  // A huge negative value is clamped to alpha 1.
  SetBlendAlpha(-1e300);
  EXPECT_FLOAT_EQ(engine_->drawAlpha, 1.0f);
  SetBlendAlpha(std::nan(""));
  EXPECT_FALSE(glIsEnabled(GL_BLEND));

  // The cache believes blending is on, so switching it on again makes no GL call.
  SetBlendAlpha(0.5);
  // GL state changed behind the cache goes unnoticed until ForgetGlStateCache drops what the cache
  // believes.
  glDisable(GL_BLEND);
  SetBlendAlpha(0.7);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  ForgetGlStateCache();
  SetBlendAlpha(0.7);
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
}

TEST_F(GlRenderState, AlphaTestThresholdAndTextureFilter) {
  SetAlphaTestThreshold(0.3);
  EXPECT_TRUE(glIsEnabled(GL_ALPHA_TEST));
  GLfloat ref = -1;
  glGetFloatv(GL_ALPHA_TEST_REF, &ref);
  EXPECT_NEAR(ref, 0.3f, 1e-6);
  // A threshold of 1.0 switches the test off but keeps the stored threshold, which SetAlphaTest
  // puts back.
  SetAlphaTestThreshold(1.0);
  EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
  EXPECT_FLOAT_EQ(engine_->alphaTestThreshold, 0.3f);
  SetAlphaTest(*engine_, engine_->alphaTestThreshold);  // how drawers restore it
  EXPECT_TRUE(glIsEnabled(GL_ALPHA_TEST));
  glGetFloatv(GL_ALPHA_TEST_REF, &ref);
  EXPECT_NEAR(ref, 0.3f, 1e-6);
  // A threshold of 0 keeps the test on with GL_GREATER, so only pixels of alpha 0 are dropped.
  SetAlphaTestThreshold(0);
  EXPECT_TRUE(glIsEnabled(GL_ALPHA_TEST));
  glGetFloatv(GL_ALPHA_TEST_REF, &ref);
  EXPECT_EQ(ref, 0.0f);
  EXPECT_EQ(Int(GL_ALPHA_TEST_FUNC), GL_GREATER);

  const GLuint tex = MakeSprite(1, 0xFFFFFFFF);
  BindSpriteTextures(*engine_, 1, -1, false, nullptr);
  // Only the flag changes; the bound texture's filters follow when ApplyTextureFilter runs.
  SetTextureSmoothing(0);
  EXPECT_EQ(engine_->linearFilter, 0);
  EXPECT_EQ(gfxtest::TexParam(tex, GL_TEXTURE_MAG_FILTER), GL_LINEAR);  // nothing until bound
  ApplyTextureFilter(*engine_);
  EXPECT_EQ(gfxtest::TexParam(tex, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
  EXPECT_EQ(gfxtest::TexParam(tex, GL_TEXTURE_MIN_FILTER), GL_NEAREST);
  // Any non-zero value is stored as 1.
  SetTextureSmoothing(5);
  EXPECT_EQ(engine_->linearFilter, 1);
}

TEST_F(GlRenderState, QuadsAndTextVerticesDraw) {
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  const GLuint red = MakeSprite(2, 0xFF0000FF);
  const SpriteRecord& r = engine_->sprites[2];
  BindSpriteTextures(*engine_, 2, -1, false, nullptr);
  // uMax and vMax are the texture positions of the image's far edges, so the quad shows the whole
  // 2 x 2 image over 10 to 30.
  const QuadVertex quad[4] = {{10, 30, 0, 0}, {30, 30, r.uMax, 0}, {30, 10, r.uMax, r.vMax},
                              {10, 10, 0, r.vMax}};
  DrawTexturedQuad(quad);
  EXPECT_EQ(ScreenPixel(20, 20), 0xFF0000FFu);
  // Outside the quad the cleared opaque black stays.
  EXPECT_EQ(ScreenPixel(40, 20), 0xFF000000u);
  EXPECT_EQ(gfxtest::TexParam(red, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);

  // Untextured: the current colour alone, and no texture coordinates are fed.
  BindSpriteTextures(*engine_, -1, -1, false, nullptr);
  glColor4f(0, 1, 0, 1);
  // The texture positions of 9 are ignored, as no texture is bound.
  const QuadVertex green[4] = {{50, 30, 9, 9}, {70, 30, 9, 9}, {70, 10, 9, 9}, {50, 10, 9, 9}};
  DrawTexturedQuad(green);
  EXPECT_EQ(ScreenPixel(60, 20), 0xFF00FF00u);
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));

  glColor4f(0, 0, 1, 1);
  DrawTextVertices(*engine_, GL_TRIANGLES);  // an empty list draws nothing
  engine_->textVertices.Append(TextVertex{100, 100, 0, 0, 0});
  engine_->textVertices.Append(TextVertex{200, 100, 0, 0, 0});
  engine_->textVertices.Append(TextVertex{100, 200, 0, 0, 0});
  DrawTextVertices(*engine_, GL_TRIANGLES);
  // (120, 120) lies inside the triangle; (190, 190) has x + y = 380, beyond the edge x + y = 300,
  // and stays black.
  EXPECT_EQ(ScreenPixel(120, 120), 0xFFFF0000u);
  EXPECT_EQ(ScreenPixel(190, 190), 0xFF000000u);
  EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
  engine_->textVertices.Clear(false);
}

// Run in a child whose driver offers no GL_ARB_multitexture (see GlNoMultitexture below).
TEST_F(GlRenderState, ChildWithoutMultitextureBindsOnlyTheFirstSprite) {
  const char* override = std::getenv("MESA_EXTENSION_OVERRIDE");
  // Skips unless started by GlNoMultitexture with the extension removed.
  if (!override || !std::strstr(override, "-GL_ARB_multitexture"))
    GTEST_SKIP() << "runs as a child of GlNoMultitexture";
  ASSERT_EQ(plat::GetProcAddress("glActiveTextureARB"), nullptr);
  ASSERT_EQ(GlExtensions.glActiveTextureARB, nullptr);
  const GLint t3 = GLint(MakeSprite(3, 0xFF0000FF));
  MakeSprite(4, 0xFF00FF00);
  // Something on unit 1 that the binding must leave alone.
  GLuint other = 0;
  glGenTextures(1, &other);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, other);
  glEnable(GL_TEXTURE_2D);
  glActiveTexture(GL_TEXTURE0);

  // Without the extension only the first sprite is bound, on unit 0; unit 1 keeps the texture set
  // up above.
  BindSpriteTextures(*engine_, 3, 4, false, nullptr);
  EXPECT_EQ(Unit(0), (UnitState{true, t3}));
  EXPECT_EQ(Unit(1), (UnitState{true, GLint(other)}));

  // The cache is told colour material is off; binding with no first sprite turns it on again
  // through the cache.
  SwitchGlState(kCacheColourMaterial, false);
  BindSpriteTextures(*engine_, -1, 4, false, nullptr);
  EXPECT_FALSE(Unit(0).enabled);
  EXPECT_TRUE(glIsEnabled(GL_COLOR_MATERIAL));
  EXPECT_EQ(GlStateCache[kCacheColourMaterial], 1);
  glDeleteTextures(1, &other);
}

TEST(GlNoMultitexture, BindingWorksWithTheExtensionRemoved) {
  testsupport::ChildOptions options;
  // The child is this same executable, run on SDL's offscreen video driver with the multitexture
  // extension removed from the driver's list.
  options.env = {"MESA_EXTENSION_OVERRIDE=-GL_ARB_multitexture", "SDL_VIDEODRIVER=offscreen"};
  const testsupport::ChildResult r = testsupport::RunChild(
      plat::ExecutablePath(),
      {"--gtest_filter=GlRenderState.ChildWithoutMultitextureBindsOnlyTheFirstSprite"}, options);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
  // The child must have passed its one test and not skipped it; otherwise the exit code above
  // would prove nothing.
  EXPECT_EQ(r.out.find("SKIPPED"), std::string::npos) << r.out;
}
