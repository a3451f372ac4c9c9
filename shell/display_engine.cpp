/*
 * Creates, owns and tears down the OpenGL display engine and the optional 3D engine, and builds
 * the window and GL context they draw into. Each engine lives in a Lasting-held unique_ptr and is
 * mirrored into a global raw pointer; the delete functions reset the owner first and clear the
 * pointer after. CreateWindowAndContext registers the window class once, makes a captioned window,
 * sets its pixel format and a current context, may move to a multisample format on a fresh window,
 * then logs capabilities and prepares framebuffer objects and 2D state. ResetDisplayState clears
 * every file-level flag and cache, so a later start runs like the first.
 */
#include "shell/display_engine.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/lasting.h"
#include "files/error_log.h"
#include "files/file_stream.h"
#include "platform/msgbox.h"
#include "shell/gl_state.h"
#include "shell/hooks.h"
#include "shell/settings.h"
#include "shell/window_proc.h"

OpenGLVantrel* DisplayEngine = nullptr;
Vantrel3D* Engine3DPointer = nullptr;

namespace {
// The 3D engine's own deleter, taken from the hooks when it was made.
struct Engine3DDeleter {
  // Null when the hooks supplied no deleteEngine3D; the engine is then not freed when its owner
  // resets.
  void (*free)(Vantrel3D* engine) = nullptr;
  void operator()(Vantrel3D* engine) const {
    if (free) free(engine);
  }
};

std::unique_ptr<OpenGLVantrel>& DisplayEngineOwner() {
  // A function-local static, so the owner is built on first use rather than during static
  // initialisation.
  static Lasting<std::unique_ptr<OpenGLVantrel>> owner;
  return *owner;
}

std::unique_ptr<Vantrel3D, Engine3DDeleter>& Engine3DOwner() {
  static Lasting<std::unique_ptr<Vantrel3D, Engine3DDeleter>> owner;
  return *owner;
}

// Set once the class registers, so later window creations skip registration; ResetDisplayState
// clears it after unregistering.
bool g_classRegistered = false;
// Keeps the software-rendering warning to at most one per start.
bool g_softwareWarningGiven = false;
// GL_RENDERER is read once and cached in g_rendererText until ResetDisplayState clears both.
bool g_rendererRead = false;
std::string g_rendererText;

// Without a current context nothing could be drawn: the start fails instead of running blind.
bool ContextMade(plat::Hglrc context) {
  // A context that exists but is not current counts as a failure too.
  if (context && plat::GetCurrentContext() == context) return true;
  AppendErrorLog("can't create OpenGL context\n");
  return false;
}

const char kClassName[] = "Quenvar";
const char kBuiltinDriverText[] =
    "Please update your GFX adapter's driver\nso it can render OpenGL by HARDWARE\n\n\n"
    "Bitte aktualisieren Sie Ihren\nGrafkkartentreiber, damit er OpenGL\nper HARDWARE "
    "unterst\xFC"
    "tzt!";

// The descriptor asked for on every window: RGBA, double-buffered, 24 depth and 8 stencil bits;
// colourBits is cut to 8 bits, so 32 stays 32.
plat::PixelFormatDescriptor WindowDescriptor(int colourBits) {
  plat::PixelFormatDescriptor pfd;
  pfd.size = 40;
  pfd.version = 1;
  pfd.flags = plat::PFD_DRAW_TO_WINDOW | plat::PFD_SUPPORT_OPENGL | plat::PFD_DOUBLEBUFFER |
              plat::PFD_SUPPORT_COMPOSITION;
  pfd.pixelType = plat::PFD_TYPE_RGBA;
  pfd.colourBits = uint8_t(colourBits);
  pfd.depthBits = 24;
  pfd.stencilBits = 8;
  return pfd;
}

const std::string& RendererText() {
  if (!g_rendererRead) {
    g_rendererRead = true;
    const char* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    // A null renderer string is cached as "", so it is not read again until the reset.
    g_rendererText = r ? r : "";
  }
  return g_rendererText;
}
}  // namespace

OpenGLVantrel::OpenGLVantrel() {
  std::memset(glyphMetrics, 0, sizeof glyphMetrics);
  sprites = std::make_unique<SpriteRecord[]>(kSpriteTableSize);
  // Every render target starts with the same value, including -1 in its third field.
  for (RenderTarget& t : renderTargets) t = RenderTarget{0, 0, -1, 0, 0, 0};
  std::memset(backgrounds, 0, sizeof backgrounds);
}

OpenGLVantrel::~OpenGLVantrel() {
  // Render targets are ended and destroyed through the hooks while the context still exists; the
  // context is deleted only after DestroyDisplay has freed images and the window.
  if (g_shellHooks.endRenderTarget) g_shellHooks.endRenderTarget(*this);
  if (g_shellHooks.destroyRenderTarget)
    for (RenderTarget& t : renderTargets) g_shellHooks.destroyRenderTarget(*this, t);
  DestroyDisplay();
  if (context) {
    plat::DeleteContext(context);
    context = 0;
  }
  sprites.reset();
  textVertices.Clear(true);
}

OpenGLVantrel& MakeDisplayEngine() {
  // The previous engine, with its window and context, goes before the new one is made, so at most
  // one exists.
  DeleteDisplayEngine();
  DisplayEngineOwner() = std::make_unique<OpenGLVantrel>();
  DisplayEngine = DisplayEngineOwner().get();
  return *DisplayEngine;
}

void DeleteDisplayEngine() {
  DisplayEngineOwner().reset();  // DisplayEngine still names it while it goes
  DisplayEngine = nullptr;
}

void MakeEngine3D(OpenGLVantrel& display) {
  DeleteEngine3D();
  // Without a createEngine3D hook no 3D engine exists and Engine3DPointer stays null.
  if (!g_shellHooks.createEngine3D) return;
  Engine3DOwner() = std::unique_ptr<Vantrel3D, Engine3DDeleter>(
      g_shellHooks.createEngine3D(display), Engine3DDeleter{g_shellHooks.deleteEngine3D});
  Engine3DPointer = Engine3DOwner().get();
}

void DeleteEngine3D() {
  Engine3DOwner().reset();  // Engine3DPointer still names it while it goes
  Engine3DPointer = nullptr;
}

plat::Hwnd OpenGLVantrel::MakeWindow(int width, int height) {
  // Adds caption and border height to the drawing area; with this layer's metrics both are 0, so a
  // height of 480 stays 480.
  int h = height + plat::GetSystemMetrics(plat::SM_CYCAPTION) +
          6 * plat::GetSystemMetrics(plat::SM_CYBORDER);
  return plat::CreateWindowEx(0, kClassName, "Quenvar", plat::WS_CAPTION, 0, 0, width, h, 0,
                              instance);
}

void OpenGLVantrel::GiveSoftwareWarning(int format) {
  if (g_softwareWarningGiven) return;
  plat::PixelFormatDescriptor described;
  if (!plat::DescribePixelFormat(plat::GetDC(window), format, sizeof described, &described))
    return;
  // Warns only for a generic format or a renderer reporting exactly that driver name.
  if (!(described.flags & plat::PFD_GENERIC_FORMAT) && RendererText() != "Mesa Windows GDI Driver")
    return;
  g_softwareWarningGiven = true;
  AppendErrorLog("*** OpenGL Software Emulation - update driver!\n");
  FileStream file;
  // An unopenable file shows no box at all; an empty or unread file leaves text[0] at 0, so the
  // built-in text is used.
  if (!file.Open("opengldriver.txt")) return;
  char text[2048] = {};
  int64_t size = file.QuerySize();
  // At most 2047 bytes are read, so the zeroed 2048-byte buffer stays NUL-terminated; a 5000-byte
  // file gives n = 2047 and a negative size gives 0.
  int32_t n = size > 2047 ? 2047 : int32_t(size < 0 ? 0 : size);
  if (n > 0) file.Read(text, n);
  file.Close();
  plat::MessageBox(0, text[0] ? text : kBuiltinDriverText, "No OpenGL Hardware Drivers",
                   plat::MB_ICONWARNING);
}

bool OpenGLVantrel::CreateWindowAndContext(plat::Hinstance inst, int width, int height, int bits,
                                           int framesPerSecond, int multisample, bool) {
  SetFrameRate(framesPerSecond);
  if (!g_classRegistered) {
    plat::WindowClass wc;
    wc.style = plat::CS_OWNDC | plat::CS_BYTEALIGNCLIENT | plat::CS_BYTEALIGNWINDOW;
    wc.proc = MainWindowProc;
    wc.instance = inst;
    wc.icon = plat::LoadIcon(inst, 101);
    wc.name = kClassName;
    // Fails before any window exists when the class name is taken.
    if (!plat::RegisterWindowClass(wc)) return false;
    g_classRegistered = true;
  }
  instance = inst;
  multisampleSamples = multisample;
  AppendErrorLog("WIN32 init video\n");
  ProjectSettings.desktopWidth = plat::GetSystemMetrics(plat::SM_CXSCREEN);
  ProjectSettings.desktopHeight = plat::GetSystemMetrics(plat::SM_CYSCREEN);

  // The asked size is kept because width and height may be replaced below, while a multisample
  // window must be made again at the asked size.
  const int askedWidth = width, askedHeight = height;
  window = MakeWindow(askedWidth, askedHeight);
  if (!window) return false;
  plat::Rect r;
  plat::GetWindowRect(window, &r);
  if (bits == 0) bits = plat::GetDesktopColourBits();
  // A zero size is taken from the window rectangle's absolute span: left 0 and right 640 gives
  // 640.
  if (width == 0) width = r.right > r.left ? r.right - r.left : r.left - r.right;
  if (height == 0) height = r.bottom > r.top ? r.bottom - r.top : r.top - r.bottom;
  fullScreenActive = 0;
  screenHeight = height;
  screenWidth = width;
  colourBits = bits;

  // A window made again for a context that exists takes the context's format, so the
  // context (and every texture in it) can be made current on it.
  plat::Hdc dc = plat::GetDC(window);
  plat::PixelFormatDescriptor pfd = WindowDescriptor(colourBits);
  int format = context ? plat::GetContextPixelFormat(context) : 0;
  if (format == 0) format = plat::ChoosePixelFormat(dc, &pfd);
  plat::SetPixelFormat(dc, format, &pfd);
  if (!context) context = plat::CreateContext(dc);
  // A context that cannot be made current on this window is replaced by a new one made on it.
  if (!plat::MakeCurrent(dc, context)) {
    plat::DeleteContext(context);
    context = plat::CreateContext(dc);
    plat::MakeCurrent(dc, context);
  }
  plat::ReleaseDC(window, dc);
  if (!ContextMade(context)) return false;

  multisampleSamples = 0;
  // A multisample format needs a new window: the plain one is destroyed, and when the found format
  // cannot be set, a format chosen from the descriptor is used instead.
  if (multisample != 0) {
    int found = FindMultisamplePixelFormat(dc, &pfd, multisample);
    if (found) {
      DestroyDisplay();
      window = MakeWindow(askedWidth, askedHeight);
      if (!window) return false;
      dc = plat::GetDC(window);
      if (!plat::SetPixelFormat(dc, found, &pfd)) {
        found = plat::ChoosePixelFormat(dc, &pfd);
        plat::SetPixelFormat(dc, found, &pfd);
      }
      plat::DeleteContext(context);  // the plain context has nothing in it yet
      context = plat::CreateContext(dc);
      plat::MakeCurrent(dc, context);
      plat::ReleaseDC(window, dc);
      if (!ContextMade(context)) return false;
      format = found;
    }
  }

  // format holds the format finally in use, plain or multisample.
  GiveSoftwareWarning(format);

  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // Restored because DestroyDisplay on the multisample path set the screen size to 0.
  screenHeight = height;
  screenWidth = width;
  colourBits = bits;
  fullScreenActive = 0;

  AppendErrorLog("get accurate timer - 1st call\n");
  // The frame clock starts here, so the first frame is timed from the end of setup.
  nextFrameTime = ReadClockMs();
  AppendErrorLog("flip - 1st call\n");
  PresentFrame(nullptr);

  LoadGlExtensions(plat::GlExtensionString());

  bgraSupported = 0;
  const char* ext = plat::GlExtensionString();
  // Either extension name is enough to mark BGRA uploads as available.
  if (ext && (std::strstr(ext, "_texture_format_BGRA8888") || std::strstr(ext, "GL_EXT_bgra")))
    bgraSupported = 1;
  if (bgraSupported) {
    AppendErrorLog("BGRA ext supported\n");
  } else {
    std::string line = "BGRA ext NOT supported\n";
    line += ext ? ext : "(null)";
    line += "\n";
    AppendErrorLog(line.c_str());
  }

  GLint maxTexture = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
  char line[64];
  std::snprintf(line, sizeof line, "Texture size limit: %d\n", int(maxTexture));
  AppendErrorLog(line);

  AppendErrorLog("init fbo\n");
  InitFramebufferObjects();

  plat::UpdateWindow(window);
  // The window ends hidden after setup.
  plat::ShowWindow(window, plat::SW_HIDE);
  SetFrameRate(framesPerSecond);
  AppendErrorLog("2D VP\n");
  Reset2DState();
  AppendErrorLog("OGVT init [OK]\n");
  return true;
}

// Frees images through the hook, leaves full screen, detaches the context and destroys the window;
// the context survives so a new window can take it. Always returns 0.
int OpenGLVantrel::DestroyDisplay() {
  if (g_shellHooks.freeAllImages) g_shellHooks.freeAllImages(*this);
  EnterWindowedMode();
  plat::MakeCurrent(plat::GetDC(window), 0);
  plat::InvalidateRect(0);
  plat::DestroyWindow(window);
  window = 0;
  screenWidth = 0;
  screenHeight = 0;
  return 0;
}

// Asks the ARB chooser for a fully accelerated, double-buffered multisample format; 0 when the
// extension or the chooser is missing or no count works.
int FindMultisamplePixelFormat(plat::Hdc dc, const plat::PixelFormatDescriptor*, int samples) {
  if (!IsExtensionSupported("WGL_ARB_multisample")) return 0;
  auto choose = reinterpret_cast<plat::ChoosePixelFormatFn>(
      plat::GetProcAddress("wglChoosePixelFormatARB"));
  if (!choose) return 0;
  int attributes[] = {plat::WGL_DRAW_TO_WINDOW_ARB, 1,
                      plat::WGL_SUPPORT_OPENGL_ARB, 1,
                      plat::WGL_ACCELERATION_ARB, plat::WGL_FULL_ACCELERATION_ARB,
                      plat::WGL_COLOR_BITS_ARB, 24,
                      plat::WGL_ALPHA_BITS_ARB, 8,
                      plat::WGL_DEPTH_BITS_ARB, 24,
                      plat::WGL_STENCIL_BITS_ARB, 8,
                      plat::WGL_DOUBLE_BUFFER_ARB, 1,
                      plat::WGL_SAMPLE_BUFFERS_ARB, 1,
                      plat::WGL_SAMPLES_ARB, samples,
                      0, 0};
  // Index of the WGL_SAMPLES_ARB value in attributes (the tenth pair).
  const int samplesValue = 19;
  const float floatAttributes[] = {0.0f, 0.0f};
  int format = 0;
  unsigned count = 0;
  // A failed call and an empty result both halve the samples: 8 tries 4, 2, then 1, and when 1
  // fails, 1 / 2 == 0 gives 0.
  while (!choose(dc, attributes, floatAttributes, 1, &format, &count) || count == 0) {
    if (attributes[samplesValue] / 2 == 0) return 0;
    attributes[samplesValue] >>= 1;
  }
  return format;
}

bool IsExtensionSupported(const char* name) {
  const char* text = nullptr;
  auto extensionsOf = reinterpret_cast<plat::GetExtensionsStringFn>(
      plat::GetProcAddress("wglGetExtensionsStringARB"));
  // The WGL extension list of the current DC is preferred; the GL list is the fallback.
  if (extensionsOf) text = extensionsOf(plat::GetCurrentDC());
  if (!text) text = plat::GlExtensionString();
  return text && plat::HasExtensionWord(text, name);
}

void ResetDisplayState() {
  // Windows left over from re-created displays go first, then the class.
  plat::EnumWindows(
      [](plat::Hwnd h, void*) {
        plat::DestroyWindow(h);
        return true;
      },
      nullptr);
  // Unregistering comes after the windows are gone, since UnregisterWindowClass fails while a
  // window of the class exists.
  if (g_classRegistered) plat::UnregisterWindowClass(kClassName);
  g_classRegistered = false;
  g_softwareWarningGiven = false;
  g_rendererRead = false;
  g_rendererText.clear();
  // Extension, state and renderer caches are dropped so a new context reads its own values.
  ClearGlExtensions();
  ForgetGlStateCache();
  CurrentFont = 0;
  SavedWindowPlacements.count = 0;
}
