// The layer's windows, messages, GL contexts and entry-point lookup, on SDL's offscreen driver.
#include <GL/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/gl.h"
#include "platform/messages.h"
#include "platform/msgbox.h"
#include "platform/window.h"
#include "tests/support/sdl_events.h"

namespace {
std::vector<plat::Msg> g_received;

// Each message is recorded before DefWindowProc runs, so the record also holds the messages that
// default handling sends back into this proc. The close test relies on this: one dispatched
// WM_SYSCOMMAND shows up followed by WM_CLOSE and WM_DESTROY.
intptr_t RecordingProc(plat::Hwnd w, unsigned msg, uintptr_t wp, intptr_t lp) {
  g_received.push_back(plat::Msg{w, msg, wp, lp});
  return plat::DefWindowProc(w, msg, wp, lp);
}

// Each test gets the class "PlatTest" freshly registered. Windows and contexts made through the
// helpers are tracked, so TearDown can release them even when a test stops early on a failed
// ASSERT.
class GlPlatform : public ::testing::Test {
 protected:
  void SetUp() override {
    g_received.clear();
    plat::WindowClass wc;
    wc.proc = RecordingProc;
    wc.name = "PlatTest";
    // This registration holds the name for the whole test, which is why registering "PlatTest"
    // again inside a test is expected to fail.
    ASSERT_TRUE(plat::RegisterWindowClass(wc));
  }
  void TearDown() override {
    // The current context is dropped first, then the contexts are deleted, then the windows.
    // Windows a test already destroyed are still in the list, but a stale handle is ignored, so
    // destroying them again does nothing.
    plat::MakeCurrent(0, 0);
    for (plat::Hglrc c : contexts_) plat::DeleteContext(c);
    for (plat::Hwnd w : windows_) plat::DestroyWindow(w);
    EXPECT_TRUE(plat::UnregisterWindowClass("PlatTest"));
    // The extension string, proc lookup and renderer detection go back to their real sources, so a
    // later test does not inherit one test's overrides.
    plat::SetGlExtensionsOverride(nullptr);
    plat::SetProcAddressOverride(nullptr);
    plat::ForceSoftwareRenderer(-1);
    plat::Msg m;
    // An unfiltered peek with PM_REMOVE empties the queue, thread messages and a quit included, so
    // nothing posted here reaches the next test.
    while (plat::PeekMessage(&m, 0, plat::PM_REMOVE)) {
    }
  }
  // The window is 320x240 at the origin with a caption, and starts hidden. A null handle is not
  // tracked, so callers check for it themselves.
  plat::Hwnd MakeWindow(uint32_t style = plat::WS_CAPTION, int w = 320, int h = 240) {
    plat::Hwnd hw = plat::CreateWindowEx(0, "PlatTest", "t", style, 0, 0, w, h, 0, 1);
    if (hw) windows_.push_back(hw);
    return hw;
  }
  // Returns 0 when the window's DC refuses the format, for example when a different format was
  // already set on it. A context that is made is not current until MakeCurrent is called.
  plat::Hglrc MakeContext(plat::Hwnd w, int format = 1) {
    plat::PixelFormatDescriptor pfd;
    pfd.flags = plat::PFD_DRAW_TO_WINDOW | plat::PFD_SUPPORT_OPENGL | plat::PFD_DOUBLEBUFFER;
    if (!plat::SetPixelFormat(plat::GetDC(w), format, &pfd)) return 0;
    plat::Hglrc c = plat::CreateContext(plat::GetDC(w));
    if (c) contexts_.push_back(c);
    return c;
  }
  std::vector<plat::Hwnd> windows_;
  std::vector<plat::Hglrc> contexts_;
};
}  // namespace

TEST_F(GlPlatform, WindowsTitlesStylesAndStaleHandles) {
  plat::WindowClass again;
  again.proc = RecordingProc;
  again.name = "PlatTest";
  // Registering the name again fails while SetUp's registration is still live.
  EXPECT_FALSE(plat::RegisterWindowClass(again));
  EXPECT_EQ(plat::CreateWindowEx(0, "NoSuchClass", "x", 0, 0, 0, 10, 10, 0, 1), 0);

  plat::Hwnd w = MakeWindow();
  ASSERT_NE(w, 0);
  // A new window starts hidden, and WM_CREATE is the first message its proc sees.
  EXPECT_FALSE(plat::IsWindowVisible(w));
  EXPECT_EQ(g_received.at(0).message, plat::WM_CREATE);

  // Windows-1252 bytes stay bytes; the desktop gets UTF-8.
  ASSERT_TRUE(plat::SetWindowText(w, "Gr\xFC\xDF"));
  char buf[16];
  // The length is counted in Windows-1252 bytes: 4 here, where the UTF-8 title has 6.
  EXPECT_EQ(plat::GetWindowText(w, buf, sizeof buf), 4);
  EXPECT_STREQ(buf, "Gr\xFC\xDF");
  EXPECT_STREQ(SDL_GetWindowTitle(plat::SdlWindowOf(w)), "Gr\xC3\xBC\xC3\x9F");
  // A 3-byte buffer takes two characters plus the terminator, so the text is cut to "Gr" and the
  // call returns 2.
  EXPECT_EQ(plat::GetWindowText(w, buf, 3), 2);
  EXPECT_STREQ(buf, "Gr");

  plat::Rect r;
  ASSERT_TRUE(plat::GetWindowRect(w, &r));
  EXPECT_EQ(r.right - r.left, 320);
  EXPECT_EQ(r.bottom - r.top, 240);
  // With SWP_SHOWWINDOW, a single call moves the window, resizes it, shows it and raises it to
  // topmost.
  plat::SetWindowPos(w, plat::HWND_TOPMOST, 10, 20, 200, 100, plat::SWP_SHOWWINDOW);
  EXPECT_TRUE(plat::IsWindowVisible(w));
  EXPECT_TRUE(plat::IsTopmost(w));
  ASSERT_TRUE(plat::GetClientRect(w, &r));
  EXPECT_EQ(r.right, 200);
  EXPECT_EQ(r.bottom, 100);
  EXPECT_NE(plat::GetWindowLong(w, plat::GWL_STYLE) & plat::WS_VISIBLE, 0u);

  // The returned old style includes WS_VISIBLE, which showing the window added. The new style
  // keeps WS_VISIBLE even though the caller passed only WS_POPUP.
  uint32_t old = plat::SetWindowLong(w, plat::GWL_STYLE, plat::WS_POPUP);
  EXPECT_EQ(old, plat::WS_CAPTION | plat::WS_VISIBLE);
  EXPECT_EQ(plat::GetWindowLong(w, plat::GWL_STYLE), plat::WS_POPUP | plat::WS_VISIBLE);
  // ShowWindow returns whether the window was visible before the call: true the first time, false
  // once it is already hidden.
  EXPECT_TRUE(plat::ShowWindow(w, plat::SW_HIDE));
  EXPECT_FALSE(plat::ShowWindow(w, plat::SW_HIDE));

  EXPECT_TRUE(plat::DestroyWindow(w));
  // Destroying the window delivers WM_DESTROY to its proc as the last message.
  EXPECT_EQ(g_received.back().message, plat::WM_DESTROY);
  // A stale handle is ignored everywhere.
  EXPECT_FALSE(plat::IsWindow(w));
  EXPECT_FALSE(plat::DestroyWindow(w));
  EXPECT_FALSE(plat::SetWindowText(w, "x"));
  EXPECT_FALSE(plat::ShowWindow(w, plat::SW_SHOW));
  EXPECT_FALSE(plat::PostMessage(w, plat::WM_USER, 0, 0));
  EXPECT_EQ(plat::GetDC(w), 0);
  EXPECT_EQ(plat::SdlWindowOf(w), nullptr);
  // Unregistering a class name that was never registered fails.
  EXPECT_FALSE(plat::UnregisterWindowClass("NoSuchClass"));
}

TEST_F(GlPlatform, CloseBoxBecomesCloseMessageThroughDefaultHandling) {
  plat::Hwnd w = MakeWindow();
  plat::Hwnd other = MakeWindow();
  // The quit and a thread message are queued before the window's close event, yet a filter on the
  // window still returns the window's message first.
  plat::PostQuitMessage(3);
  plat::PostMessage(0, plat::WM_USER + 1, 0, 0);
  ASSERT_TRUE(testsupport::PushWindowEvent(w, SDL_WINDOWEVENT_CLOSE));

  // A window filter takes only that window's messages; thread messages and the quit stay.
  plat::Msg m;
  EXPECT_FALSE(plat::PeekMessage(&m, other, plat::PM_REMOVE));
  // PM_NOREMOVE leaves the message queued, so the next peek returns the same one.
  ASSERT_TRUE(plat::PeekMessage(&m, w, plat::PM_NOREMOVE));
  ASSERT_TRUE(plat::PeekMessage(&m, w, plat::PM_REMOVE));
  EXPECT_EQ(m.message, plat::WM_SYSCOMMAND);
  EXPECT_EQ(m.wParam, plat::SC_CLOSE);
  EXPECT_FALSE(plat::PeekMessage(&m, w, plat::PM_REMOVE));

  g_received.clear();
  plat::DispatchMessage(m);
  // At least three messages arrive, because default handling may send more after WM_DESTROY.
  ASSERT_GE(g_received.size(), 3u);
  EXPECT_EQ(g_received[0].message, plat::WM_SYSCOMMAND);
  EXPECT_EQ(g_received[1].message, plat::WM_CLOSE);
  EXPECT_EQ(g_received[2].message, plat::WM_DESTROY);
  EXPECT_FALSE(plat::IsWindow(w));

  // The thread's messages come with an unfiltered peek, the quit last.
  ASSERT_TRUE(plat::PeekMessage(&m, 0, plat::PM_REMOVE));
  EXPECT_EQ(m.message, plat::WM_USER + 1u);
  ASSERT_TRUE(plat::PeekMessage(&m, 0, plat::PM_REMOVE));
  EXPECT_EQ(m.message, plat::WM_QUIT);
  EXPECT_EQ(m.wParam, 3u);
  // After the quit, the queue is empty.
  EXPECT_FALSE(plat::PeekMessage(&m, 0, plat::PM_REMOVE));
}

TEST_F(GlPlatform, ContextSurvivesANewWindowOfItsFormat) {
  plat::Hwnd a = MakeWindow();
  plat::Hglrc c = MakeContext(a);
  ASSERT_NE(c, 0);
  // Creating a context does not make it current.
  EXPECT_EQ(plat::GetCurrentContext(), 0);  // made, not current
  ASSERT_TRUE(plat::MakeCurrent(plat::GetDC(a), c));
  // The current DC compares equal to window a, so a window's DC and its handle are the same value
  // here.
  EXPECT_EQ(plat::GetCurrentDC(), a);
  GLuint tex = 0;
  // This one-pixel texture is the marker used later to show that the context's objects outlive the
  // window they were made on.
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  unsigned char px[4] = {1, 2, 3, 4};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);

  // A format is set once.
  plat::PixelFormatDescriptor pfd;
  pfd.flags = plat::PFD_DRAW_TO_WINDOW | plat::PFD_SUPPORT_OPENGL | plat::PFD_DOUBLEBUFFER;
  EXPECT_TRUE(plat::SetPixelFormat(plat::GetDC(a), 1, &pfd));
  // Setting the same format again succeeds. A second, different format is refused.
  EXPECT_FALSE(plat::SetPixelFormat(plat::GetDC(a), 2, &pfd));

  plat::Hwnd b = MakeWindow();
  // A window with no pixel format cannot take the context.
  EXPECT_FALSE(plat::MakeCurrent(plat::GetDC(b), c));  // no format yet
  ASSERT_TRUE(plat::SetPixelFormat(plat::GetDC(b), plat::ChoosePixelFormat(plat::GetDC(b), &pfd), &pfd));
  plat::DestroyWindow(a);
  // Destroying the window that holds the current context leaves no context current.
  EXPECT_EQ(plat::GetCurrentContext(), 0);  // its window went away
  ASSERT_TRUE(plat::MakeCurrent(plat::GetDC(b), c));
  EXPECT_EQ(glIsTexture(tex), GL_TRUE);
  glClearColor(0, 1, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  unsigned char out[4] = {};
  // The buffer was cleared to green, so the sampled pixel's green byte must be 255.
  glReadPixels(5, 5, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, out);
  EXPECT_EQ(out[1], 255);
  GLint depth = 0, stencil = 0;
  glGetIntegerv(GL_DEPTH_BITS, &depth);
  glGetIntegerv(GL_STENCIL_BITS, &stencil);
  // The depth and stencil sizes match the descriptor that DescribePixelFormat reports for format
  // 1.
  EXPECT_EQ(depth, 24);
  EXPECT_EQ(stencil, 8);
  EXPECT_TRUE(plat::SwapBuffers(plat::GetDC(b)));
  EXPECT_TRUE(plat::MakeCurrent(0, 0));
  EXPECT_EQ(plat::GetCurrentContext(), 0);

  // Without any window at all the context lives on for the next one.
  plat::DestroyWindow(b);
  // Even after every window is gone, a new window given format 1 takes the same context, and the
  // texture is still there.
  plat::Hwnd c2 = MakeWindow();
  ASSERT_TRUE(plat::SetPixelFormat(plat::GetDC(c2), 1, &pfd));
  ASSERT_TRUE(plat::MakeCurrent(plat::GetDC(c2), c));
  EXPECT_EQ(glIsTexture(tex), GL_TRUE);
}

TEST_F(GlPlatform, MultisampledWindowTakesOnlyItsOwnContexts) {
  plat::Hwnd a = MakeWindow();
  plat::Hglrc plain = MakeContext(a);
  ASSERT_TRUE(plat::MakeCurrent(plat::GetDC(a), plain));
  int formats[1] = {0};
  unsigned count = 0;
  // Attributes come as name/value pairs ending with 0. The call can succeed and still report a
  // count of 0.
  const int attrs[] = {plat::WGL_SAMPLE_BUFFERS_ARB, 1, plat::WGL_SAMPLES_ARB, 2, 0};
  ASSERT_TRUE(plat::ChoosePixelFormatArb(plat::GetDC(a), attrs, nullptr, 1, formats, &count));
  if (count == 0) GTEST_SKIP() << "the driver makes no multisampled windows";
  EXPECT_GE(plat::SamplesOfPixelFormat(formats[0]), 2);

  plat::Hwnd b = MakeWindow();
  plat::Hglrc ms = MakeContext(b, formats[0]);
  ASSERT_NE(ms, 0);
  EXPECT_EQ(plat::GetContextPixelFormat(ms), formats[0]);
  // The plain context does not match the multisampled window's format, so only a context made with
  // that format can become current there.
  EXPECT_FALSE(plat::MakeCurrent(plat::GetDC(b), plain));
  ASSERT_TRUE(plat::MakeCurrent(plat::GetDC(b), ms));
  GLint samples = 0;
  glGetIntegerv(GL_SAMPLES, &samples);
  EXPECT_GE(samples, 2);
}

TEST_F(GlPlatform, EntryPointsOnlyWhereTheContextOffersThem) {
  // With no context current, every name resolves to null, even the layer's own wgl entry.
  EXPECT_EQ(plat::GetProcAddress("glActiveTextureARB"), nullptr);  // no context
  EXPECT_EQ(plat::GetProcAddress("wglSwapIntervalEXT"), nullptr);
  plat::Hwnd a = MakeWindow();
  plat::Hglrc c = MakeContext(a);
  ASSERT_TRUE(plat::MakeCurrent(plat::GetDC(a), c));

  EXPECT_NE(plat::GetProcAddress("glActiveTextureARB"), nullptr);
  EXPECT_NE(plat::GetProcAddress("glGenFramebuffersEXT"), nullptr);
  EXPECT_NE(plat::GetProcAddress("glDrawRangeElements"), nullptr);
  EXPECT_EQ(plat::GetProcAddress("glNoSuchFunctionARB"), nullptr);
  EXPECT_EQ(plat::GetProcAddress(""), nullptr);
  // Every name of the registry that the context's version or extensions cover: GL 1.0, 2.0,
  // 3.0 and an ARB program name here.
  for (const char* name : {"glBegin", "glUniform1fv", "glGetStringi", "glProgramStringARB"})
    EXPECT_NE(plat::GetProcAddress(name), nullptr) << name;
  EXPECT_EQ(plat::GetProcAddress("glPolygonOffsetEXT"), nullptr);  // Mesa lacks the extension
  // wglSwapIntervalEXT resolves to the layer's own function, not to a driver symbol.
  EXPECT_EQ(plat::GetProcAddress("wglSwapIntervalEXT"),
            reinterpret_cast<void*>(&plat::SwapIntervalExt));

  // Hiding the extensions: the ARB name goes, the core name stays with the version.
  plat::SetGlExtensionsOverride("GL_ARB_multitexturex GL_EXT_bgra");
  EXPECT_EQ(plat::GetProcAddress("glActiveTextureARB"), nullptr);
  EXPECT_NE(plat::GetProcAddress("glActiveTexture"), nullptr);
  EXPECT_EQ(plat::GetProcAddress("glProgramStringARB"), nullptr);
  // An extension in the string offers its names; either of two extensions that carry a name
  // does.
  plat::SetGlExtensionsOverride("GL_EXT_bgra GL_EXT_polygon_offset GL_ARB_fragment_program");
  EXPECT_NE(plat::GetProcAddress("glPolygonOffsetEXT"), nullptr);
  EXPECT_NE(plat::GetProcAddress("glProgramStringARB"), nullptr);
  // The wgl string always lists three base extensions, and adds WGL_ARB_multisample only when the
  // GL string has GL_ARB_multisample.
  EXPECT_STREQ(plat::GetExtensionsStringArb(plat::GetDC(a)),
               "WGL_ARB_extensions_string WGL_ARB_pixel_format WGL_EXT_swap_control");
  plat::SetGlExtensionsOverride("GL_ARB_multisample");
  EXPECT_STREQ(plat::GetExtensionsStringArb(plat::GetDC(a)),
               "WGL_ARB_extensions_string WGL_ARB_pixel_format WGL_EXT_swap_control "
               "WGL_ARB_multisample");
  plat::SetGlExtensionsOverride(nullptr);

  // The override is asked first. When it returns null, the normal lookup still answers, which is
  // why glActiveTextureARB keeps resolving.
  plat::SetProcAddressOverride([](const char* n) -> void* {
    return std::strcmp(n, "glFake") == 0 ? reinterpret_cast<void*>(&plat::GetSwapIntervalExt)
                                         : nullptr;
  });
  EXPECT_NE(plat::GetProcAddress("glFake"), nullptr);
  EXPECT_NE(plat::GetProcAddress("glActiveTextureARB"), nullptr);

  EXPECT_TRUE(plat::IsSoftwareRenderer());  // Mesa's llvmpipe here
  plat::PixelFormatDescriptor pfd;
  // Describing a format returns the number of formats, kPixelFormatCount. The generic flag follows
  // the software-renderer check.
  EXPECT_EQ(plat::DescribePixelFormat(plat::GetDC(a), 1, sizeof pfd, &pfd), plat::kPixelFormatCount);
  EXPECT_NE(pfd.flags & plat::PFD_GENERIC_FORMAT, 0u);
  EXPECT_EQ(pfd.depthBits, 24);
  EXPECT_EQ(pfd.stencilBits, 8);
  plat::ForceSoftwareRenderer(0);
  plat::DescribePixelFormat(plat::GetDC(a), 1, sizeof pfd, &pfd);
  EXPECT_EQ(pfd.flags & plat::PFD_GENERIC_FORMAT, 0u);
  // An index past the formats, 6 here, fills nothing and returns 0.
  EXPECT_EQ(plat::DescribePixelFormat(plat::GetDC(a), 6, sizeof pfd, &pfd), 0);
}

TEST_F(GlPlatform, ChooserRefusesWhatCannotBeMade) {
  plat::Hwnd a = MakeWindow();
  int formats[1] = {0};
  // The count starts at 9 so the test can see that the chooser overwrites it.
  unsigned count = 9;
  const int plainAttrs[] = {plat::WGL_DEPTH_BITS_ARB, 24, plat::WGL_STENCIL_BITS_ARB, 8, 0};
  ASSERT_TRUE(plat::ChoosePixelFormatArb(plat::GetDC(a), plainAttrs, nullptr, 1, formats, &count));
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(formats[0], 1);
  const int deep[] = {plat::WGL_DEPTH_BITS_ARB, 32, 0};
  // When no format meets the request, such as depth 32 or 32 samples, the call still returns true
  // but reports a count of 0.
  ASSERT_TRUE(plat::ChoosePixelFormatArb(plat::GetDC(a), deep, nullptr, 1, formats, &count));
  EXPECT_EQ(count, 0u);
  const int many[] = {plat::WGL_SAMPLE_BUFFERS_ARB, 1, plat::WGL_SAMPLES_ARB, 32, 0};
  ASSERT_TRUE(plat::ChoosePixelFormatArb(plat::GetDC(a), many, nullptr, 1, formats, &count));
  EXPECT_EQ(count, 0u);
}

TEST(PlatformGl, TextTests) {
  struct Case {
    const char* text;
    bool software;
  } renderers[] = {{"llvmpipe (LLVM 15.0.6, 256 bits)", true},
                   {"softpipe", true},
                   {"Mesa DRI Intel(R) HD", false},
                   {"Gallium 0.4 on Software Rasterizer", true},
                   {"xllvmpipe", false},
                   {"", false}};
  // A name that contains llvmpipe only inside a longer word, such as "xllvmpipe", is not treated
  // as software. Null and empty text give false.
  for (auto& c : renderers) EXPECT_EQ(plat::IsSoftwareRendererText(c.text), c.software) << c.text;
  EXPECT_FALSE(plat::IsSoftwareRendererText(nullptr));

  struct Word {
    const char* list;
    bool found;
  } words[] = {{"WGL_ARB_multisample", true},
               {"A WGL_ARB_multisample B", true},
               {"WGL_ARB_multisamplex WGL_ARB_multisample", true},
               {"WGL_ARB_multisamplex", false},
               {"XWGL_ARB_multisample", false},
               {"", false}};
  // A match must be the whole space-separated word, so both a longer word and a prefixed word are
  // rejected.
  for (auto& w : words)
    EXPECT_EQ(plat::HasExtensionWord(w.list, "WGL_ARB_multisample"), w.found) << w.list;
}

TEST(PlatformMessageBox, HandlerReceivesTheBox) {
  // The variable is static so the captureless lambda can write to it and still convert to the
  // handler's function type.
  static std::string seen;
  plat::SetMessageBoxHandler([](plat::Hwnd, const char* text, const char* caption, unsigned type) {
    seen = std::string(caption) + "|" + text + "|" + std::to_string(type);
    return plat::IDOK;
  });
  EXPECT_EQ(plat::MessageBox(0, "t\xFC", "c", plat::MB_ICONWARNING), plat::IDOK);
  // The handler receives the text unconverted in Windows-1252, and the type as its plain number,
  // 48 for MB_ICONWARNING.
  EXPECT_EQ(seen, "c|t\xFC|48");
  // The handler is cleared so that later message boxes do not reach this lambda.
  plat::SetMessageBoxHandler(nullptr);
}
