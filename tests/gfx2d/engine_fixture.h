// A display engine made the way the start-up makes it, with the 2D library joined to it,
// in a fresh temporary folder that is also the current one.
#pragma once
#include <string>

#include "core/error_state.h"
#include "gfx2d/gfx2d.h"
#include "shell/display_engine.h"
#include "tests/shell/shell_fixture.h"

namespace gfxtest {

class EngineTest : public shelltest::ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    RegisterGfx2D();
    engine_ = MakeEngine();
    ASSERT_NE(engine_, nullptr);
    g_errorState.code = 0;
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  OpenGLVantrel* engine_ = nullptr;
};

// The image and texture sides of a sprite record and its texture coordinate limits.
inline void ExpectSpriteSizes(const SpriteRecord& r, int imageWidth, int imageHeight,
                              int textureWidth, int textureHeight, float uMax, float vMax) {
  EXPECT_EQ(r.imageWidth, imageWidth);
  EXPECT_EQ(r.imageHeight, imageHeight);
  EXPECT_EQ(r.textureWidth, textureWidth);
  EXPECT_EQ(r.textureHeight, textureHeight);
  EXPECT_FLOAT_EQ(r.uMax, uMax);
  EXPECT_FLOAT_EQ(r.vMax, vMax);
}

}  // namespace gfxtest
