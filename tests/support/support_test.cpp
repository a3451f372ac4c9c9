/*
 * Smoke tests of the test support. A GL fixture clears its surface and reads the colour back at
 * two opposite corners, then checks for at least 24 depth and 8 stencil bits. A child run of the
 * program must not time out, must exit with 0 and must print only its exit line.
 */
#include <GL/gl.h>
#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/gl_fixture.h"

using testsupport::GlFixture;

class GlSupport : public GlFixture {};

TEST_F(GlSupport, ClearedColourReadsBack) {
  glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  EXPECT_EQ(ReadPixel(0, 0), 0xFF0000FFu);
  glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  EXPECT_EQ(ReadPixel(639, 479), 0xFFFF0000u);
  GLint depth = 0, stencil = 0;
  glGetIntegerv(GL_DEPTH_BITS, &depth);
  glGetIntegerv(GL_STENCIL_BITS, &stencil);
  EXPECT_GE(depth, 24);
  EXPECT_GE(stencil, 8);
}

TEST(E2eSupport, ChildExitCodeAndStdout) {
  testsupport::ChildOptions o;
  // Runs the child with SDL's offscreen video driver and with AddressSanitizer's leak check turned
  // off.
  o.env = {"SDL_VIDEODRIVER=offscreen", "ASAN_OPTIONS=detect_leaks=0"};
  o.signalWhenLogHas = "Init Finalized\n";
  auto r = testsupport::RunChild(MARNOVI_EXE, {}, o);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "exit\n");
}
