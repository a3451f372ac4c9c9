// The GL state layer: the cached switches and the entry points loaded with every window.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <type_traits>

#include "platform/gl.h"
#include "shell/gl_state.h"
#include "tests/shell/shell_fixture.h"

namespace {
class GlState : public shelltest::ShellFixture {};

// A GL enum or a bare number given by mistake does not compile: only the cache's own indices do.
static_assert(!std::is_invocable_v<decltype(&SwitchGlState), GLenum, bool>);
static_assert(!std::is_invocable_v<decltype(&SwitchGlState), int, bool>);
static_assert(std::is_invocable_v<decltype(&SwitchGlState), GlCachedCap, bool>);
static_assert(!std::is_invocable_v<decltype(&SetGlStateDirectly), GLenum, bool>);
static_assert(std::is_invocable_v<decltype(&SetGlStateDirectly), GlCachedCap, bool>);
}  // namespace

// The 22 entries at the indices the 2D and 3D code rely on; 2-5 and 16 switch nothing.
TEST_F(GlState, CacheEntriesSitAtFixedIndices) {
  MakeEngine();
  ASSERT_EQ(sizeof GlStateCache / sizeof GlStateCache[0], 22u);
  const struct {
    int index;
    GLenum cap;
  } entries[] = {{0, GL_BLEND},          {1, GL_ALPHA_TEST},      {6, GL_COLOR_MATERIAL},
                 {7, GL_CULL_FACE},      {8, GL_LIGHTING},        {9, GL_STENCIL_TEST},
                 {10, GL_DEPTH_TEST},    {11, GL_FOG},            {12, GL_DITHER},
                 {13, GL_LINE_SMOOTH},   {14, GL_POINT_SMOOTH},   {15, GL_NORMALIZE},
                 {17, GL_POLYGON_SMOOTH}, {18, GL_POLYGON_OFFSET_POINT}, {19, GL_AUTO_NORMAL},
                 {20, GL_TEXTURE_GEN_S}, {21, GL_TEXTURE_GEN_T}};
  ForgetGlStateCache();
  for (const auto& e : entries) {
    SwitchGlState(GlCachedCap(e.index), true);
    EXPECT_EQ(glIsEnabled(e.cap), GL_TRUE) << e.index;
    EXPECT_EQ(GlStateCache[e.index], 1);
    SwitchGlState(GlCachedCap(e.index), false);
    EXPECT_EQ(glIsEnabled(e.cap), GL_FALSE) << e.index;
  }
  for (int unused : {2, 3, 4, 5, 16, -1, 22}) {
    SwitchGlState(GlCachedCap(unused), true);
    if (unused >= 0 && unused < 22) {
      EXPECT_EQ(GlStateCache[unused], kGlStateUnknown);
    }
  }
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A direct switch reaches GL whatever the entry says, and leaves the entry true to GL, so the
// next cached switch that differs reaches GL too.
TEST_F(GlState, DirectSwitchesReachGlAndKeepTheEntryTrue) {
  MakeEngine();
  for (const int32_t entry : {kGlStateUnknown, 0, 1}) {
    SCOPED_TRACE(entry);
    for (const bool on : {true, false}) {
      GlStateCache[kCacheColourMaterial] = entry;
      if (on) glDisable(GL_COLOR_MATERIAL);
      else glEnable(GL_COLOR_MATERIAL);
      SetGlStateDirectly(kCacheColourMaterial, on);
      EXPECT_EQ(glIsEnabled(GL_COLOR_MATERIAL), on ? GL_TRUE : GL_FALSE);
      EXPECT_EQ(GlStateCache[kCacheColourMaterial], on ? 1 : 0);
      SwitchGlState(kCacheColourMaterial, !on);
      EXPECT_EQ(glIsEnabled(GL_COLOR_MATERIAL), on ? GL_FALSE : GL_TRUE);
    }
  }
  // Unused entries and indices outside the table switch nothing.
  for (int unused : {2, 16, -1, 22}) SetGlStateDirectly(GlCachedCap(unused), true);
  EXPECT_EQ(GlStateCache[2], kGlStateUnknown);
  EXPECT_EQ(GlStateCache[16], kGlStateUnknown);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GlState, SecondUnitTexturingReachesGlOnlyWhenItDiffers) {
  MakeEngine();
  const auto activeTexture = GlExtensions.glActiveTextureARB;
  ASSERT_NE(activeTexture, nullptr);
  auto unit1 = [&] {
    activeTexture(GL_TEXTURE1_ARB);
    const GLboolean on = glIsEnabled(GL_TEXTURE_2D);
    activeTexture(GL_TEXTURE0_ARB);
    return on;
  };
  ForgetGlStateCache();
  SwitchSecondUnitTexturing(true);
  EXPECT_EQ(unit1(), GL_TRUE);
  GLint active = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  EXPECT_EQ(active, GL_TEXTURE0);
  SwitchSecondUnitTexturing(false);
  EXPECT_EQ(unit1(), GL_FALSE);

  // Changed around the cache: a switch to the cached state does not reach GL, until the cache
  // is told or forgets.
  activeTexture(GL_TEXTURE1_ARB);
  glEnable(GL_TEXTURE_2D);
  activeTexture(GL_TEXTURE0_ARB);
  SwitchSecondUnitTexturing(false);
  EXPECT_EQ(unit1(), GL_TRUE);
  MarkSecondUnitTexturing(true);
  SwitchSecondUnitTexturing(false);
  EXPECT_EQ(unit1(), GL_FALSE);
  activeTexture(GL_TEXTURE1_ARB);
  glEnable(GL_TEXTURE_2D);
  activeTexture(GL_TEXTURE0_ARB);
  ForgetGlStateCache();
  SwitchSecondUnitTexturing(false);
  EXPECT_EQ(unit1(), GL_FALSE);

  // Without multitexturing nothing is called.
  GlExtensions.glActiveTextureARB = nullptr;
  ForgetGlStateCache();
  SwitchSecondUnitTexturing(true);
  GlExtensions.glActiveTextureARB = activeTexture;
  EXPECT_EQ(unit1(), GL_FALSE);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GlState, EveryWindowLoadsTheFramebufferEntryPoints) {
  MakeEngine();
  EXPECT_EQ(FramebufferObjectsFlag, 1);
  EXPECT_NE(FramebufferEntryPoints.glBindFramebufferEXT, nullptr);
  EXPECT_NE(FramebufferEntryPoints.glGetFramebufferAttachmentParameterivEXT, nullptr);
  EXPECT_EQ(Log().find("can't use framebuffer object"), std::string::npos);

  // A driver without the extension: every entry point null, the flag 0, one log line.
  plat::SetGlExtensionsOverride("GL_ARB_multitexture");
  ClearLog();
  InitFramebufferObjects();
  EXPECT_EQ(FramebufferObjectsFlag, 0);
  EXPECT_EQ(FramebufferEntryPoints.glBindFramebufferEXT, nullptr);
  EXPECT_EQ(Log(), "can't use framebuffer object\n");
}
