// The display engine: window and context creation, display modes, viewport, 2D state reset.
#include <GL/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/error_state.h"
#include "files/platform_info.h"
#include "platform/gl.h"
#include "platform/messages.h"
#include "platform/msgbox.h"
#include "shell/display_engine.h"
#include "shell/gl_state.h"
#include "shell/hooks.h"
#include "shell/runtime.h"
#include "shell/settings.h"
#include "shell/window_proc.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/sdl_events.h"

namespace {
// Counts the places where `what` starts in `text`, restarting one character after each match, so
// matches may overlap: CountOf("aaa", "aa") is 2. With an empty `what`, every position from 0 to
// text.size() matches, so the count is text.size() + 1.
int CountOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

// Builds the log expected from the first engine creation. It asks the current context for its
// texture size limit, so it must be called after the engine's context is made current. The
// expected log includes the software-emulation line, so the fixture's default renderer counts as
// software; see the ForceSoftwareRenderer(0) case below.
std::string FirstCreationLog() {
  GLint maxTexture = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
  return "WIN32 init video\n"
         "*** OpenGL Software Emulation - update driver!\n"
         "get accurate timer - 1st call\n"
         "flip - 1st call\n"
         "BGRA ext supported\n"
         "Texture size limit: " +
         std::to_string(maxTexture) +
         "\n"
         "init fbo\n"
         "2D VP\n"
         "OGVT init [OK]\n";
}

// Creates a 1×1 RGBA texture in the current context and leaves it bound. Tests use it to check
// that a context survives window and mode changes, because glIsTexture stays true only while that
// context lives.
GLuint MakeTexture() {
  GLuint tex = 0;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  unsigned char px[4] = {10, 20, 30, 255};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
  return tex;
}

class GlDisplay : public shelltest::ShellFixture {};
}  // namespace

TEST_F(GlDisplay, FirstCreationLogsItsStepsAndLeavesTheWindowHidden) {
  // Default creation gives a 640×480 window at 60 frames per second. The expected framePeriod is
  // milliseconds per frame, 1000/60 ≈ 16.67.
  OpenGLVantrel* e = MakeEngine();
  ASSERT_NE(e->window, 0);
  EXPECT_EQ(Log(), FirstCreationLog());
  EXPECT_FALSE(plat::IsWindowVisible(e->window));
  EXPECT_EQ(plat::GetCurrentContext(), e->context);
  EXPECT_EQ(e->screenWidth, 640);
  EXPECT_EQ(e->screenHeight, 480);
  EXPECT_EQ(e->colourBits, plat::GetDesktopColourBits());
  EXPECT_EQ(e->fullScreenActive, 0);
  EXPECT_EQ(e->multisampleSamples, 0);
  EXPECT_DOUBLE_EQ(e->framePeriod, 1000.0 / 60);
  EXPECT_EQ(e->bgraSupported, 1);
  EXPECT_EQ(ProjectSettings.desktopWidth, plat::GetSystemMetrics(plat::SM_CXSCREEN));
  EXPECT_EQ(ProjectSettings.desktopHeight, plat::GetSystemMetrics(plat::SM_CYSCREEN));
  EXPECT_NE(GlExtensions.glActiveTextureARB, nullptr);
  EXPECT_NE(GlExtensions.wglSwapIntervalEXT, nullptr);
  EXPECT_NE(GlExtensions.glGenBuffersARB, nullptr);
  EXPECT_NE(GlExtensions.glCreateProgramObjectARB, nullptr);
  EXPECT_NE(GlExtensions.glVertexAttrib1fARB, nullptr);
  // The 2D state was reset: the viewport covers the window.
  EXPECT_EQ(e->viewportWidth, 640);
  EXPECT_EQ(e->viewportHeight, 480);
  // The 2D reset at the end of creation enables alpha testing.
  EXPECT_EQ(glIsEnabled(GL_ALPHA_TEST), GL_TRUE);
  char title[32];
  plat::GetWindowText(e->window, title, sizeof title);
  EXPECT_STREQ(title, "Quenvar");
  EXPECT_TRUE(Boxes().empty());  // no "opengldriver.txt" here
}

TEST_F(GlDisplay, NoContextFailsTheCreation) {
  // The failure switch is turned off right after the call, so later tests get a working context
  // even if an expectation here fails.
  plat::FailContextCreation(true);
  bool made = MakeDisplayEngine().CreateWindowAndContext(1, 640, 480, 0, 60, 0, false);
  plat::FailContextCreation(false);
  EXPECT_FALSE(made);
  EXPECT_EQ(DisplayEngine->context, 0);
  std::string log = Log();
  EXPECT_NE(log.find("WIN32 init video\n"), std::string::npos);
  EXPECT_NE(log.find("can't create OpenGL context\n"), std::string::npos);
  // Creation stops before the first flip, so none of the later steps are logged.
  EXPECT_EQ(log.find("flip - 1st call"), std::string::npos);
}

TEST_F(GlDisplay, SecondWindowKeepsTheContextAndItsTextures) {
  OpenGLVantrel* e = MakeEngine();
  plat::Hglrc context = e->context;
  plat::Hwnd first = e->window;
  GLuint tex = MakeTexture();
  // A second creation at 320×200 and 30 Hz makes a new window but keeps the existing context,
  // which is why the texture made in the first context still exists.
  ASSERT_TRUE(e->CreateWindowAndContext(1, 320, 200, 0, 30, 0, false));
  EXPECT_NE(e->window, first);
  EXPECT_EQ(e->context, context);
  EXPECT_EQ(plat::GetCurrentContext(), context);
  EXPECT_EQ(glIsTexture(tex), GL_TRUE);
  EXPECT_EQ(e->screenWidth, 320);
  EXPECT_DOUBLE_EQ(e->framePeriod, 1000.0 / 30);
  // One class, one software warning per process.
  EXPECT_EQ(CountOf(Log(), "WIN32 init video\n"), 2);
  EXPECT_EQ(CountOf(Log(), "*** OpenGL Software Emulation"), 1);
  // The second creation leaves the first window alive, so the test destroys it itself.
  plat::DestroyWindow(first);
}

TEST_F(GlDisplay, DriverTextFileGivesTheWarningBox) {
  std::string bigText;
  // 3000 characters cycling a…z, used to show that the box text is cut to its first 2047 bytes.
  for (int i = 0; i < 3000; ++i) bigText += char('a' + i % 26);
  struct Case {
    const char* name;
    bool write;
    std::string content;
    bool box;
    std::string text;
  } cases[] = {
      {"missing", false, "", false, ""},
      {"empty", true, "",  true,
       "Please update your GFX adapter's driver\nso it can render OpenGL by HARDWARE\n\n\n"
       "Bitte aktualisieren Sie Ihren\nGrafkkartentreiber, damit er OpenGL\nper HARDWARE "
       "unterst\xFCtzt!"},
      {"short", true, "Treiber!", true, "Treiber!"},
      {"3000 bytes", true, bigText, true, bigText.substr(0, 2047)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Shell state is reset for each case so that the once-per-process software warning is logged
    // again, and each case counts exactly one line.
    ResetShellState();
    Boxes().clear();
    // Removing the file first gives the "missing" case and stops files left by earlier cases from
    // leaking in.
    unlink("opengldriver.txt");
    // The temporary stream is destroyed at the end of this statement, so the file is flushed and
    // closed before MakeEngine reads it.
    if (c.write) std::ofstream("opengldriver.txt", std::ios::binary) << c.content;
    MakeEngine();
    EXPECT_EQ(CountOf(Log(), "*** OpenGL Software Emulation - update driver!\n"), 1);
    ASSERT_EQ(Boxes().size(), c.box ? 1u : 0u);
    if (c.box) {
      EXPECT_EQ(Boxes()[0].text, c.text);
      EXPECT_EQ(Boxes()[0].caption, "No OpenGL Hardware Drivers");
      EXPECT_EQ(Boxes()[0].type, plat::MB_ICONWARNING);
      EXPECT_EQ(Boxes()[0].owner, 0);
    }
    // Clearing the log keeps the next case's count at one.
    ClearLog();
  }
  // A hardware renderer gets neither the line nor the box.
  ResetShellState();
  Boxes().clear();
  // With a hardware renderer reported, neither the log line nor the box appears.
  plat::ForceSoftwareRenderer(0);
  MakeEngine();
  EXPECT_EQ(CountOf(Log(), "Software Emulation"), 0);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(GlDisplay, ExtensionGroupsAndTheBgraTest) {
  // A longer name holding "GL_ARB_multitexture" still loads the first group; without
  // "GL_ARB_fragment_program" the shader group stays null.
  std::string ext = "GL_ARB_multitexturex GL_ARB_vertex_buffer_object";
  // 400 padding names make the extension string long; the next expectation checks that the whole
  // string is still written to the log after the BGRA line.
  for (int i = 0; i < 400; ++i) ext += " GL_X_padding_" + std::to_string(i);
  plat::SetGlExtensionsOverride(ext.c_str());
  OpenGLVantrel* e = MakeEngine();
  // The string names no BGRA extension, so BGRA support is off.
  EXPECT_EQ(e->bgraSupported, 0);
  EXPECT_NE(Log().find("BGRA ext NOT supported\n" + ext + "\n"), std::string::npos);
  // The lookup itself answers only what the string offers.
  EXPECT_EQ(GlExtensions.glActiveTextureARB, nullptr);
  EXPECT_NE(GlExtensions.glGenBuffersARB, nullptr);
  EXPECT_NE(GlExtensions.wglSwapIntervalEXT, nullptr);
  EXPECT_EQ(GlExtensions.glCreateProgramObjectARB, nullptr);

  // After the table is cleared, loading with only GL_ARB_fragment_program does not fill the buffer
  // group. A null string is accepted without a crash.
  ClearGlExtensions();
  LoadGlExtensions("GL_ARB_fragment_program");
  EXPECT_EQ(GlExtensions.glGenBuffersARB, nullptr);
  LoadGlExtensions(nullptr);
  plat::SetGlExtensionsOverride("GL_ARB_multitexture GL_APPLE_texture_format_BGRA8888");
  // A new CreateWindowAndContext re-reads the overridden string. The APPLE BGRA8888 name counts as
  // BGRA support, and the exact multitexture name loads its group.
  ASSERT_TRUE(e->CreateWindowAndContext(1, 64, 64, 0, 60, 0, false));
  EXPECT_EQ(e->bgraSupported, 1);
  EXPECT_NE(GlExtensions.glActiveTextureARB, nullptr);
}

// The platform information's GLEXT key answers every name the context's version or extension
// string covers.
TEST_F(GlDisplay, GlextKeyAnswersWhatTheContextOffers) {
  EXPECT_EQ(GetPlatformInfo(RtString("GLEXT:glUniform1fv")).str(), "0");  // no context yet
  MakeEngine();
  // The key prefix is matched without regard to case ("glext:"), but the function name is matched
  // exactly: "glbegin" below answers 0.
  for (const char* name : {"glUniform1fv", "glGetStringi", "glProgramStringARB",
                           "glDrawRangeElements", "glGenFramebuffersEXT", "glBegin"})
    EXPECT_EQ(GetPlatformInfo(RtString("glext:") + name).str(), "1") << name;
  // An empty name answers 0, and so does a name the default context does not offer.
  for (const char* name : {"glPolygonOffsetEXT", "glNoSuchFunction", "glbegin", ""})
    EXPECT_EQ(GetPlatformInfo(RtString("GLEXT:") + name).str(), "0") << name;
  // The override is consulted when the key is asked, with no new engine. Once the string lacks the
  // ARB program extension, glProgramStringARB answers 0.
  plat::SetGlExtensionsOverride("GL_EXT_polygon_offset");
  EXPECT_EQ(GetPlatformInfo(RtString("GLEXT:glPolygonOffsetEXT")).str(), "1");
  EXPECT_EQ(GetPlatformInfo(RtString("GLEXT:glProgramStringARB")).str(), "0");
}

TEST_F(GlDisplay, MultisampledStartKeepsItsTexturesInFullScreen) {
  int w = plat::GetSystemMetrics(plat::SM_CXSCREEN), h = plat::GetSystemMetrics(plat::SM_CYSCREEN);
  // Requests 4 samples at the desktop size. multisampleSamples still reads 0, so the test checks
  // the real sample count through the context's pixel format and GL_SAMPLES.
  OpenGLVantrel* e = MakeEngine(w, h, 4);
  EXPECT_EQ(e->multisampleSamples, 0);
  if (plat::SamplesOfPixelFormat(plat::GetContextPixelFormat(e->context)) == 0)
    GTEST_SKIP() << "no multisampled formats on this driver";
  GLint samples = 0;
  glGetIntegerv(GL_SAMPLES, &samples);
  EXPECT_GE(samples, 4);
  plat::Hglrc context = e->context;
  GLuint tex = MakeTexture();
  // Switching to full screen and back keeps the multisampled context and its texture.
  ASSERT_TRUE(e->EnterFullscreen());
  EXPECT_EQ(e->fullScreenActive, 1);
  EXPECT_EQ(e->context, context);
  EXPECT_EQ(plat::GetCurrentContext(), context);
  EXPECT_EQ(glIsTexture(tex), GL_TRUE);
  EXPECT_TRUE(e->EnterWindowedMode());
  EXPECT_EQ(glIsTexture(tex), GL_TRUE);
}

TEST_F(GlDisplay, ViewportFollowsTheOrientation) {
  OpenGLVantrel* e = MakeEngine();
  struct Case {
    int orientation;
    int vx, vy, vw, vh;  // glViewport for the logical rectangle (10, 20, 100, 50)
    int fullW, fullH;    // logical size of the whole screen
  } cases[] = {
      {0, 10, 480 - 50 - 20, 100, 50, 640, 480},
      {1, 640 - 20 - 50, 480 - 100 - 10, 50, 100, 480, 640},
      {2, 640 - 10 - 100, 20, 100, 50, 640, 480},
      {3, 20, 10, 50, 100, 480, 640},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.orientation);
    e->orientation = c.orientation;
    // The GL viewport puts the logical rectangle into window pixels with a bottom-left origin. For
    // orientation 1 on a 640×480 window, (10, 20, 100, 50) becomes x = 640−20−50 = 570, y =
    // 480−100−10 = 370, and the size is swapped to 50×100. For orientation 0 only y flips:
    // 480−50−20 = 410.
    e->SetViewport(10, 20, 100, 50);
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[0], c.vx);
    EXPECT_EQ(vp[1], c.vy);
    EXPECT_EQ(vp[2], c.vw);
    EXPECT_EQ(vp[3], c.vh);
    // The stored viewport stays in logical coordinates whatever the orientation.
    EXPECT_EQ(e->viewportX, 10);
    EXPECT_EQ(e->viewportY, 20);
    EXPECT_EQ(e->viewportWidth, 100);
    EXPECT_EQ(e->viewportHeight, 50);

    // A zero width, or a zero height, means the whole screen.
    for (auto [w, h] : {std::pair{0, 0}, std::pair{0, 10}, std::pair{10, -1}}) {
      // A zero or negative width or height selects the whole screen. The GL viewport is then the
      // full 640×480 window, while the stored logical size swaps to 480×640 for orientations 1 and
      // 3.
      e->SetViewport(5, 5, w, h);
      glGetIntegerv(GL_VIEWPORT, vp);
      EXPECT_EQ(vp[0], 0);
      EXPECT_EQ(vp[1], 0);
      EXPECT_EQ(vp[2], 640);
      EXPECT_EQ(vp[3], 480);
      EXPECT_EQ(e->viewportX, 0);
      EXPECT_EQ(e->viewportWidth, c.fullW);
      EXPECT_EQ(e->viewportHeight, c.fullH);
    }

    // A point drawn at a logical pixel lands on the window pixel of the mapping.
    glClearColor(0, 0, 0, 1);
    // The points are drawn after the last full-screen SetViewport, at logical pixel centres (0.5,
    // 0.5) and (7.5, 3.5).
    glClear(GL_COLOR_BUFFER_BIT);
    glColor4f(1, 0, 0, 1);
    glBegin(GL_POINTS);
    glVertex2f(0.5f, 0.5f);
    glVertex2f(7.5f, 3.5f);
    glEnd();
    for (auto [lx, ly] : {std::pair{0, 0}, std::pair{7, 3}}) {
      int wx, wy;
      e->LogicalToWindow(lx, ly, &wx, &wy);
      unsigned char px[4] = {};
      // LogicalToWindow gives top-left-origin window pixels, but glReadPixels counts rows from the
      // bottom. Row wy is therefore read at 480 − 1 − wy.
      glReadPixels(wx, 480 - 1 - wy, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
      EXPECT_EQ(px[0], 255) << lx << "," << ly << " -> " << wx << "," << wy;
    }
  }

  // Inside a render target the viewport is flipped within the target's sprite.
  e->orientation = 1;
  // A 128×64 render target whose sprite 70 has an image height of 60.
  e->renderTargets[3] = RenderTarget{0, 0, -1, 128, 64, 70};
  e->sprites[70].imageHeight = 60;
  e->currentRenderTarget = 3;
  // Inside the target, y is flipped within the sprite's image height: 60 − 30 − 5 = 25. x and the
  // size are not rotated even with orientation 1.
  e->SetViewport(10, 5, 20, 30);
  GLint vp[4];
  glGetIntegerv(GL_VIEWPORT, vp);
  EXPECT_EQ(vp[0], 10);
  EXPECT_EQ(vp[1], 60 - 30 - 5);
  EXPECT_EQ(vp[2], 20);
  EXPECT_EQ(vp[3], 30);
  // The whole-screen case inside a target takes the target's 128×64 size.
  e->SetViewport(0, 0, 0, 0);
  EXPECT_EQ(e->viewportWidth, 128);
  EXPECT_EQ(e->viewportHeight, 64);
  // Restored so that later code sees no render target and no rotation.
  e->currentRenderTarget = -1;
  e->orientation = 0;
}

TEST_F(GlDisplay, Reset2DStateSwitchesThroughTheCache) {
  // The hook lambda captures nothing, so it records its arguments into this static, four values
  // per call.
  static std::vector<int> binds;
  binds.clear();
  g_shellHooks.bindSpriteTextures = [](OpenGLVantrel&, int a, int b, bool mip, const uint32_t* t) {
    binds.push_back(a);
    binds.push_back(b);
    binds.push_back(mip ? 1 : 0);
    binds.push_back(t ? 1 : 0);
  };
  OpenGLVantrel* e = MakeEngine();
  const GLenum offCaps[] = {GL_DEPTH_TEST, GL_CULL_FACE, GL_FOG, GL_LINE_SMOOTH, GL_POINT_SMOOTH,
                            GL_STENCIL_TEST, GL_NORMALIZE, GL_LIGHTING, GL_COLOR_MATERIAL,
                            GL_DITHER, GL_POLYGON_SMOOTH, GL_POLYGON_OFFSET_POINT,
                            GL_AUTO_NORMAL, GL_BLEND};
  // Everything switched the other way behind the cache's back.
  for (GLenum cap : offCaps) glEnable(cap);
  glDisable(GL_ALPHA_TEST);
  // Every cache entry claims "off" while GL has the capabilities on and alpha test off, and the
  // cache claims alpha test is on. The reset still reaches GL for each one, and kCacheTextureGenS
  // ends as kGlStateUnknown rather than 0. So the reset forgets the cache before switching,
  // instead of trusting it.
  for (int32_t& entry : GlStateCache) entry = 0;
  GlStateCache[kCacheAlphaTest] = 1;
  glFrontFace(GL_CW);
  glShadeModel(GL_SMOOTH);
  glAlphaFunc(GL_LESS, 0.5f);
  glColor4f(0.5f, 0.5f, 0.5f, 0.5f);
  e->drawAlpha = 0.25f;
  e->linearFilter = 0;
  // Orientation 2 does not swap width and height, so the reset's viewport stays 640 wide.
  e->orientation = 2;
  binds.clear();

  e->Reset2DState();
  for (GLenum cap : offCaps) EXPECT_EQ(glIsEnabled(cap), GL_FALSE) << cap;
  EXPECT_EQ(glIsEnabled(GL_ALPHA_TEST), GL_TRUE);
  GLint v = 0;
  glGetIntegerv(GL_FRONT_FACE, &v);
  EXPECT_EQ(v, GL_CCW);
  glGetIntegerv(GL_SHADE_MODEL, &v);
  EXPECT_EQ(v, GL_FLAT);
  glGetIntegerv(GL_ALPHA_TEST_FUNC, &v);
  EXPECT_EQ(v, GL_GREATER);
  GLfloat ref = 0;
  glGetFloatv(GL_ALPHA_TEST_REF, &ref);
  // The reset sets the alpha test to GL_GREATER with a reference of 0.05, the same value as
  // alphaTestThreshold.
  EXPECT_NEAR(ref, 0.05f, 1e-6);
  glGetIntegerv(GL_PERSPECTIVE_CORRECTION_HINT, &v);
  EXPECT_EQ(v, GL_FASTEST);
  glGetIntegerv(GL_POLYGON_SMOOTH_HINT, &v);
  EXPECT_EQ(v, GL_FASTEST);
  GLfloat colour[4];
  glGetFloatv(GL_CURRENT_COLOR, colour);
  for (float c : colour) EXPECT_FLOAT_EQ(c, 1.0f);
  EXPECT_FLOAT_EQ(e->drawAlpha, 1.0f);
  EXPECT_FLOAT_EQ(e->alphaTestThreshold, 0.05f);
  EXPECT_EQ(e->linearFilter, 1);
  // The reset unbinds sprite textures through the hook exactly once, with (-1, -1, no mipmaps, no
  // texture data).
  EXPECT_EQ(binds, (std::vector<int>{-1, -1, 0, 0}));
  EXPECT_EQ(GlStateCache[kCacheAlphaTest], 1);
  EXPECT_EQ(GlStateCache[kCacheBlend], 0);
  EXPECT_EQ(GlStateCache[kCacheTextureGenS], kGlStateUnknown);  // not switched by the reset
  EXPECT_EQ(e->viewportWidth, 640);  // orientation 2 keeps the logical size
  GLint vp[4];
  glGetIntegerv(GL_VIEWPORT, vp);
  EXPECT_EQ(vp[2], 640);

  // Through the cache, a switch to the cached state makes no GL call.
  glEnable(GL_FOG);
  // The cache already records fog as off, so no GL call is made and fog stays on in GL. After
  // ForgetGlStateCache the same switch reaches GL.
  SwitchGlState(kCacheFog, false);
  EXPECT_EQ(glIsEnabled(GL_FOG), GL_TRUE);
  ForgetGlStateCache();
  SwitchGlState(kCacheFog, false);
  EXPECT_EQ(glIsEnabled(GL_FOG), GL_FALSE);
}

TEST_F(GlDisplay, DestroyDisplayFreesImagesAndTheWindowButKeepsTheContext) {
  // The images go through the 2D library's hook, once, while the window and the context are
  // still there (the 2D tests check what that hook frees).
  static int freed;
  // Statics let the capture-free hook report the call count, the engine, and whether the window
  // and context still existed when it ran.
  static OpenGLVantrel* freedEngine;
  static bool windowThen, contextThen;
  freed = 0;
  freedEngine = nullptr;
  windowThen = contextThen = false;
  g_shellHooks.freeAllImages = [](OpenGLVantrel& engine) {
    ++freed;
    freedEngine = &engine;
    windowThen = plat::IsWindow(engine.window);
    contextThen = plat::GetCurrentContext() == engine.context && engine.context != 0;
  };
  OpenGLVantrel* e = MakeEngine();
  plat::Hwnd w = e->window;
  plat::Hglrc c = e->context;
  // DestroyDisplay returns 0, removes the window, and clears the screen size. It releases the
  // current context but keeps e->context, so the next CreateWindowAndContext reuses the same
  // context.
  EXPECT_EQ(e->DestroyDisplay(), 0);
  EXPECT_EQ(freed, 1);
  EXPECT_EQ(freedEngine, e);
  EXPECT_TRUE(windowThen);
  EXPECT_TRUE(contextThen);
  EXPECT_FALSE(plat::IsWindow(w));
  EXPECT_EQ(e->window, 0);
  EXPECT_EQ(e->screenWidth, 0);
  EXPECT_EQ(e->screenHeight, 0);
  EXPECT_EQ(plat::GetCurrentContext(), 0);
  EXPECT_EQ(e->context, c);
  ASSERT_TRUE(e->CreateWindowAndContext(1, 64, 64, 0, 60, 0, false));
  EXPECT_EQ(e->context, c);
}

TEST_F(GlDisplay, DestructorCallsTheRenderTargetsAndDeletesTheContext) {
  static int ended, destroyed;
  ended = destroyed = 0;
  g_shellHooks.endRenderTarget = [](OpenGLVantrel&) { ++ended; };
  g_shellHooks.destroyRenderTarget = [](OpenGLVantrel&, RenderTarget& t) {
    ++destroyed;
    // The hook puts each target back to the same values that a fresh engine shows: savedBinding
    // −1.
    t = RenderTarget{0, 0, -1, 0, 0, -1};
  };
  {
    // No window, no context: the destructor reads nothing that was not set.
    auto never = std::make_unique<OpenGLVantrel>();
    EXPECT_EQ(never->window, 0);
    EXPECT_EQ(never->context, 0);
    EXPECT_EQ(never->sprites[65536].imageWidth, 0);
    EXPECT_EQ(never->renderTargets[31].savedBinding, -1);
    EXPECT_EQ(never->currentRenderTarget, -1);
    EXPECT_EQ(never->spriteColourKey, 0x8000FF);
    EXPECT_EQ(never->alphaMasks[65536], nullptr);
  }
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(destroyed, 32);
  OpenGLVantrel* e = MakeEngine();
  ended = 0;  // the first frame ends a render target too
  plat::Hglrc c = e->context;
  DeleteDisplayEngine();
  EXPECT_EQ(ended, 1);
  // A deleted context no longer has a pixel format, so 0 shows that DeleteDisplayEngine deleted
  // it.
  EXPECT_EQ(plat::GetContextPixelFormat(c), 0);  // deleted
}

TEST_F(GlDisplay, FullScreenWithoutThatModeStaysWindowed) {
  OpenGLVantrel* e = MakeEngine(640, 480);
  ClearLog();
  // The test relies on the desktop width differing from 640.
  ASSERT_NE(plat::GetSystemMetrics(plat::SM_CXSCREEN), 640);
  plat::Hwnd w = e->window;
  // The failed full-screen request logs one line, keeps the same window visible, and leaves no
  // display mode changed.
  EXPECT_FALSE(e->SetDisplayMode(0, 0, 0, true));
  EXPECT_EQ(Log(), "No Fullscreen Mode available\n");
  EXPECT_EQ(e->window, w);
  EXPECT_EQ(e->fullScreenActive, 0);
  EXPECT_TRUE(plat::IsWindowVisible(w));
  EXPECT_FALSE(plat::GetChangedDisplayMode(nullptr));

  // Windowed: caption, system menu and minimise box, centred in the work area.
  EXPECT_TRUE(e->SetDisplayMode(0, 0, 0, false));
  EXPECT_EQ(e->screenWidth, 640);
  EXPECT_EQ(plat::GetWindowLong(w, plat::GWL_STYLE),
            plat::WS_CAPTION | plat::WS_SYSMENU | plat::WS_MINIMIZEBOX | plat::WS_VISIBLE);
  plat::Rect work, r;
  plat::GetWorkArea(&work);
  plat::GetWindowRect(w, &r);
  // The window is centred in the work area. With a 1920×1040 work area, left = (1920−640)/2 = 640
  // and top = (1040−480)/2 = 280.
  EXPECT_EQ(r.left, (work.right - work.left - 640) / 2);
  EXPECT_EQ(r.top, (work.bottom - work.top - 480) / 2);
  EXPECT_EQ(r.right - r.left, 640);

  // The program's command records what was reached.
  ProjectSettings.fullScreen = 0;
  // Asking for full screen at 320×240 records fullScreen 0 because full screen was not reached,
  // and it records the window size. MainWindowHandle follows the engine's window.
  SetScreenMode(320, 240, 1);
  EXPECT_EQ(ProjectSettings.fullScreen, 0);
  EXPECT_EQ(ProjectSettings.windowWidth, 320);
  EXPECT_EQ(ProjectSettings.windowHeight, 240);
  EXPECT_EQ(MainWindowHandle, e->window);
  // Zeros leave the recorded window size and the 60 Hz frame period unchanged.
  SetScreenMode(0, 0, 0);
  EXPECT_EQ(ProjectSettings.windowWidth, 320);
  EXPECT_DOUBLE_EQ(e->framePeriod, 1000.0 / 60);

  e->SetScreenSize(200, 100);
  EXPECT_EQ(e->viewportWidth, 200);
  // Hiding strips the visible and caption styles, leaving only the clip flags.
  EXPECT_TRUE(e->HideWindow());
  EXPECT_FALSE(plat::IsWindowVisible(w));
  EXPECT_EQ(plat::GetWindowLong(w, plat::GWL_STYLE),
            plat::WS_CLIPSIBLINGS | plat::WS_CLIPCHILDREN);
}

TEST_F(GlDisplay, CloseBoxEndsTheProgramThroughTheWindowProcedure) {
  OpenGLVantrel* e = MakeEngine();
  plat::Hwnd w = e->window;
  // The erase-background message answers 1. The screensaver and monitor-power system commands
  // answer 0, and none of the three ends the program.
  EXPECT_EQ(plat::SendMessage(w, plat::WM_ERASEBKGND, 0, 0), 1);
  EXPECT_EQ(plat::SendMessage(w, plat::WM_SYSCOMMAND, plat::SC_SCREENSAVE, 0), 0);
  EXPECT_EQ(plat::SendMessage(w, plat::WM_SYSCOMMAND, plat::SC_MONITORPOWER | 2, 0), 0);
  EXPECT_EQ(Ends(), 0);

  // An SDL close event for the window is queued, and PumpMessages turns it into the close
  // handling.
  ASSERT_TRUE(testsupport::PushWindowEvent(w, SDL_WINDOWEVENT_CLOSE));
  e->PumpMessages(nullptr);
  // The end handler returned (as when the end is already under way): the window goes and
  // a quit is posted, which the window's pump never takes.
  EXPECT_EQ(Ends(), 1);
  EXPECT_EQ(LastEnd(), EndKind::Normal);
  EXPECT_FALSE(plat::IsWindow(w));
  plat::Msg m;
  ASSERT_TRUE(plat::PeekMessage(&m, 0, plat::PM_REMOVE));
  EXPECT_EQ(m.message, plat::WM_QUIT);
  // The window is already destroyed, so the field is cleared before the fixture's teardown uses
  // it.
  e->window = 0;
}

TEST(ShellDisplay, OrientationMappings) {
  auto engine = std::make_unique<OpenGLVantrel>();
  OpenGLVantrel& e = *engine;
  // The mappings need only the screen size, so no window or context is made. With 640×480 and
  // orientation 1, window (10, 20) maps to logical (20, 640−1−10 = 629). Orientation 2 gives (629,
  // 459) and orientation 3 gives (459, 10). The unknown orientation 7 maps like 0.
  e.screenWidth = 640;
  e.screenHeight = 480;
  struct Case {
    int orientation;
    int lx, ly;  // window (10, 20) in logical coordinates
    int dx, dy;  // the direction (3, 4) in window terms
  } cases[] = {{0, 10, 20, 3, 4},
               {1, 20, 629, -4, 3},
               {2, 629, 459, -3, -4},
               {3, 459, 10, 4, -3},
               {7, 10, 20, 3, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.orientation);
    e.orientation = c.orientation;
    int x, y;
    e.WindowToLogical(10, 20, &x, &y);
    EXPECT_EQ(x, c.lx);
    EXPECT_EQ(y, c.ly);
    // Mapping back must return the starting point (10, 20) for every orientation.
    e.LogicalToWindow(x, y, &x, &y);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20);
    // Deltas only rotate, with no offset or −1: under orientation 1, (3, 4) becomes (−4, 3).
    e.LogicalToWindowDelta(3, 4, &x, &y);
    EXPECT_EQ(x, c.dx);
    EXPECT_EQ(y, c.dy);
  }
  // A rate of zero or below gives a 2 ms period. A rate of 50 gives 1000/50 = 20 ms.
  e.SetFrameRate(0);
  EXPECT_DOUBLE_EQ(e.framePeriod, 2.0);
  e.SetFrameRate(-5);
  EXPECT_DOUBLE_EQ(e.framePeriod, 2.0);
  e.SetFrameRate(50);
  EXPECT_DOUBLE_EQ(e.framePeriod, 20.0);
}

namespace {
// The sample counts FakeChooser was asked for, in order.
std::vector<int> g_asked;
// The highest sample count FakeChooser accepts.
int g_acceptUpTo = 0;
// When set, FakeChooser reports failure for counts above g_acceptUpTo instead of returning no
// formats.
bool g_chooserFails = false;
const char* g_fakeWglExtensions = "WGL_ARB_pixel_format WGL_ARB_multisample";

const char* FakeExtensions(plat::Hdc) { return g_fakeWglExtensions; }
// Reads attribute pairs up to a zero key, records the WGL_SAMPLES_ARB value (−999 if absent), and
// returns one format numbered 40 + samples when the count is acceptable. For example, 2 samples
// gives format 42.
int FakeChooser(plat::Hdc, const int* attrs, const float*, unsigned max, int* formats,
                unsigned* count) {
  int samples = -999;
  for (const int* a = attrs; a[0]; a += 2)
    if (a[0] == plat::WGL_SAMPLES_ARB) samples = a[1];
  g_asked.push_back(samples);
  *count = 0;
  if (g_chooserFails && samples > g_acceptUpTo) return 0;
  if (max >= 1 && samples <= g_acceptUpTo) {
    formats[0] = 40 + samples;
    *count = 1;
  }
  return 1;
}
}  // namespace

TEST(ShellMultisample, SearchHalvesTheSampleCount) {
  // Only the two WGL entry points resolve; every other name gets null.
  plat::SetProcAddressOverride([](const char* name) -> void* {
    if (std::strcmp(name, "wglGetExtensionsStringARB") == 0)
      return reinterpret_cast<void*>(&FakeExtensions);
    if (std::strcmp(name, "wglChoosePixelFormatARB") == 0)
      return reinterpret_cast<void*>(&FakeChooser);
    return nullptr;
  });
  struct Case {
    int request, acceptUpTo;
    bool fails;
    const char* extensions;
    std::vector<int> asked;
    int result;
  } cases[] = {
      {8, 2, false, "WGL_ARB_multisample", {8, 4, 2}, 42},
      {8, 2, true, "A WGL_ARB_multisample", {8, 4, 2}, 42},
      {8, 0, false, "WGL_ARB_multisample", {8, 4, 2, 1}, 0},
      {3, 1, false, "WGL_ARB_multisample B", {3, 1}, 41},
      {1, 0, false, "WGL_ARB_multisample", {1}, 0},
      {16, 16, false, "WGL_ARB_multisample", {16}, 56},
      {8, 8, false, "WGL_ARB_multisamplex WGL_EXT_swap_control", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    g_asked.clear();
    g_acceptUpTo = c.acceptUpTo;
    g_chooserFails = c.fails;
    g_fakeWglExtensions = c.extensions;
    plat::PixelFormatDescriptor pfd;
    // The search starts at the requested count and halves it down to 1, stopping at the first
    // accepted count. Request 8 with acceptance up to 2 asks 8, 4, 2 and returns 42. Request 3
    // asks 3 then 1 (3/2). With nothing accepted it returns 0 after asking 1. A chooser failure
    // counts like "no format". Without an exact WGL_ARB_multisample name, nothing is asked.
    EXPECT_EQ(FindMultisamplePixelFormat(1, &pfd, c.request), c.result);
    EXPECT_EQ(g_asked, c.asked);
  }
  g_fakeWglExtensions = "WGL_ARB_multisample";
  EXPECT_TRUE(IsExtensionSupported("WGL_ARB_multisample"));
  // The name must match a whole extension, so a prefix of a listed name is not supported.
  EXPECT_FALSE(IsExtensionSupported("WGL_ARB_multi"));
  plat::SetProcAddressOverride(nullptr);
  // With the override removed, the extensions-string entry point is not found, so there is no
  // string and the answer is false.
  EXPECT_FALSE(IsExtensionSupported("WGL_ARB_multisample"));  // no context, no string
}
