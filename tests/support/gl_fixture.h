// A hidden 640x480 window with a compatibility GL context (24-bit depth, 8-bit stencil).
#pragma once
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>

namespace testsupport {

class GlFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // RGBA bytes of one pixel of the back buffer, (0,0) at the bottom left.
  uint32_t ReadPixel(int x, int y);

  SDL_Window* window_ = nullptr;
  SDL_GLContext context_ = nullptr;
};

}  // namespace testsupport
