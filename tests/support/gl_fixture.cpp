/*
 * Gives each test a hidden 640x480 SDL window with an OpenGL compatibility context, destroys it
 * afterwards, and reads single pixels from its back buffer.
 */
#include "tests/support/gl_fixture.h"

#include <GL/gl.h>

#include <cstdlib>

namespace testsupport {

void GlFixture::SetUp() {
  // The 0 keeps any SDL_VIDEODRIVER already set in the environment.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  // These attributes take effect only if they are set before the window and context are created.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  window_ = SDL_CreateWindow("test", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 640, 480,
                             SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  ASSERT_NE(window_, nullptr) << SDL_GetError();
  context_ = SDL_GL_CreateContext(window_);
  ASSERT_NE(context_, nullptr) << SDL_GetError();
  ASSERT_EQ(SDL_GL_MakeCurrent(window_, context_), 0) << SDL_GetError();
  glViewport(0, 0, 640, 480);
}

// TearDown also runs after a failed ASSERT in SetUp, so it checks each member for null.
void GlFixture::TearDown() {
  if (context_) SDL_GL_DeleteContext(context_);
  if (window_) SDL_DestroyWindow(window_);
  context_ = nullptr;
  window_ = nullptr;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

uint32_t GlFixture::ReadPixel(int x, int y) {
  unsigned char p[4] = {0, 0, 0, 0};
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
  // Red goes in the low byte, so opaque pure red reads as 0xFF0000FF.
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace testsupport
