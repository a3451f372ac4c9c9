/*
 * Emulates the Windows WGL layer on top of SDL. A device context is a window handle, pixel formats
 * index a small table of sample counts, and contexts are SDL GL contexts kept in a map under
 * counter-issued handles. SetPixelFormat makes the SDL window again when the requested format
 * differs from the one it was created with. MakeCurrent, DeleteContext and ForgetCurrentOn keep
 * g_currentContext and g_currentDc in step with SDL's current context. GetProcAddress resolves WGL
 * names to local functions and GL commands through a sorted registry, checked against the current
 * context's version and extensions; test hooks can override lookups, extensions, software
 * detection and context creation.
 */
#include "platform/gl.h"

#include <GL/gl.h>
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/gl_commands.h"
#include "platform/video_internal.h"

namespace plat {
namespace {
// The format is kept because MakeCurrent accepts only a window whose pixel format matches the one
// the context was made for.
struct ContextRecord {
  SDL_GLContext sdl = nullptr;
  int format = 0;
};
// Allocated once and never freed, so the map stays usable during static destruction.
std::map<Hglrc, ContextRecord>& Contexts() {
  static auto* contexts = new std::map<Hglrc, ContextRecord>();
  return *contexts;
}
// Handles start at 1 because 0 means no context; the counter only increases.
Hglrc g_nextContext = 1;
Hglrc g_currentContext = 0;
Hdc g_currentDc = 0;
// The last interval SDL accepted, returned by GetSwapIntervalExt; one value for the process, not
// one per context.
int g_swapInterval = 0;

ProcAddressOverride g_procOverride = nullptr;
bool g_extOverrideSet = false;
std::string g_extOverride;
// -1 detects from GL_RENDERER; 0 or 1 forces the answer.
int g_forceSoftware = -1;
bool g_failContexts = false;

// Samples per format index: index 0 is unused, format 1 has none, and formats 2 to 5 ask for 2, 4,
// 8 and 16.
const int kSamples[kPixelFormatCount + 1] = {0, 0, 2, 4, 8, 16};
// Probe results per format: 0 unknown, 1 available, 2 not available.
int g_formatProbe[kPixelFormatCount + 1] = {0, 1, 0, 0, 0, 0};

// The returned pointer stays valid until that map entry is erased.
ContextRecord* FindContext(Hglrc context) {
  auto& c = Contexts();
  auto it = c.find(context);
  return it == c.end() ? nullptr : &it->second;
}

// Restores the SDL current context after the layer made a context of its own.
struct KeepCurrent {
  // Captured at construction, before a probe or a create replaces the current context.
  SDL_Window* window = SDL_GL_GetCurrentWindow();
  SDL_GLContext context = SDL_GL_GetCurrentContext();
  ~KeepCurrent() {
    if (context) SDL_GL_MakeCurrent(window, context);
    else SDL_GL_MakeCurrent(nullptr, nullptr);
  }
};

// Whether the driver can make a window of a multisampled format: tried once with a small
// hidden window and its own context.
bool FormatAvailable(int format) {
  if (format < 1 || format > kPixelFormatCount) return false;
  // Results are cached. Format 1 starts out as available, so only multisampled formats ever make a
  // probe window.
  if (g_formatProbe[format]) return g_formatProbe[format] == 1;
  if (!detail::EnsureVideo()) return false;
  bool ok = false;
  {
    KeepCurrent keep;
    detail::SetFormatAttributes(format);
    SDL_Window* w = SDL_CreateWindow("", 0, 0, 16, 16,
                                     SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS);
    if (w) {
      SDL_GLContext c = SDL_GL_CreateContext(w);
      if (c) {
        GLint samples = 0;
        glGetIntegerv(GL_SAMPLES, &samples);
        // The driver may give more samples than asked, so any count at or above the table's
        // satisfies it: 4 asked and 8 given counts.
        ok = samples >= kSamples[format];
        // The probe context is released before it is deleted; KeepCurrent then restores the
        // earlier one.
        SDL_GL_MakeCurrent(nullptr, nullptr);
        SDL_GL_DeleteContext(c);
      }
      SDL_DestroyWindow(w);
    }
  }
  g_formatProbe[format] = ok ? 1 : 2;
  return ok;
}

bool VersionAtLeast(int major, int minor) {
  const char* v = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  int ma = 0, mi = 0;
  // "4.6.0 Mesa" reads 4 and 6; a string with only a major number leaves minor at 0.
  if (!v || std::sscanf(v, "%d.%d", &ma, &mi) < 1) return false;
  // Asking for 3.3: 4.0 passes on the major number, 3.2 fails on the minor.
  return ma > major || (ma == major && mi >= minor);
}

// The registry's command of that name, or null.
const detail::GlCommand* FindGlCommand(const char* name) {
  const detail::GlCommand* first = detail::kGlCommands;
  const detail::GlCommand* last = first + detail::kGlCommandCount;
  // The binary search requires kGlCommands sorted by strcmp order of name.
  const detail::GlCommand* it = std::lower_bound(
      first, last, name,
      [](const detail::GlCommand& c, const char* n) { return std::strcmp(c.name, n) < 0; });
  return it != last && std::strcmp(it->name, name) == 0 ? it : nullptr;
}

// Whether the current context offers the command: its GL version is reached, or one of its
// extensions is in the extension string.
bool Offered(const detail::GlCommand& c) {
  // version packs major and minor as tens and units, so 15 asks for 1.5 and 30 for 3.0; 0 means no
  // core version.
  if (c.version > 0 && VersionAtLeast(c.version / 10, c.version % 10)) return true;
  const char* list = GlExtensionString();
  // A command's extensions are extensionCount indices starting at firstExtension in
  // kGlCommandExtensions, each naming an entry of kGlExtensionNames.
  for (uint32_t i = 0; i < c.extensionCount; ++i)
    if (HasExtensionWord(list, detail::kGlExtensionNames[detail::kGlCommandExtensions[c.firstExtension + i]]))
      return true;
  return false;
}
}  // namespace

namespace detail {
void SetFormatAttributes(int format) {
  const int samples = SamplesOfPixelFormat(format);
  // These sizes match what DescribePixelFormat reports: 24 colour bits, 24 depth bits and 8
  // stencil bits.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  // Format 1 gives 0 samples, and so no multisample buffer.
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, samples > 0 ? 1 : 0);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, samples);
}

void ForgetCurrentOn(Hwnd window) {
  // Only the window that holds the current context has anything to forget.
  if (window == 0 || g_currentDc != window) return;
  SDL_GL_MakeCurrent(nullptr, nullptr);
  g_currentDc = 0;
  g_currentContext = 0;
}
// Goes through DeleteContext so that each context's library hold is dropped; it restarts from
// begin because erasing invalidates iterators.
void DeleteAllContexts() {
  while (!Contexts().empty()) DeleteContext(Contexts().begin()->first);
}
}  // namespace detail

// A device context is the window handle itself, or 0 for an unknown window.
Hdc GetDC(Hwnd window) { return detail::FindWindow(window) ? window : 0; }

// GetDC holds nothing, so there is nothing to release.
void ReleaseDC(Hwnd, Hdc) {}

int SamplesOfPixelFormat(int format) {
  return (format >= 1 && format <= kPixelFormatCount) ? kSamples[format] : 0;
}

int ChoosePixelFormat(Hdc dc, const PixelFormatDescriptor* pfd) {
  if (!detail::FindWindow(dc) || !pfd) return 0;
  if (pfd->pixelType != PFD_TYPE_RGBA || !(pfd->flags & PFD_SUPPORT_OPENGL)) return 0;
  // Every RGBA OpenGL request gets format 1, the single-sampled one; multisampled formats are
  // offered by ChoosePixelFormatArb.
  return 1;
}

bool SetPixelFormat(Hdc dc, int format, const PixelFormatDescriptor*) {
  detail::WindowRecord* rec = detail::FindWindow(dc);
  if (!rec || format < 1 || format > kPixelFormatCount) return false;
  // A window's format is set once: setting the same format again succeeds, any other format fails.
  if (rec->pixelFormat) return rec->pixelFormat == format;
  if (format != rec->createdFormat) {
    // The visual is fixed when an SDL window is made: make the window again in the new format.
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(rec->sdl, &x, &y);
    SDL_GetWindowSize(rec->sdl, &w, &h);
    SDL_Window* fresh = detail::MakeSdlWindow(*rec, x, y, w, h, format);
    if (!fresh) return false;
    // The old window may hold the current context, so that context is dropped before the window is
    // destroyed.
    detail::ForgetCurrentOn(dc);
    SDL_DestroyWindow(rec->sdl);
    rec->sdl = fresh;
    rec->sdlId = SDL_GetWindowID(fresh);
    rec->createdFormat = format;
    if (rec->visible) SDL_ShowWindow(fresh);
    detail::ApplyFullscreen(*rec);
  }
  rec->pixelFormat = format;
  return true;
}

int DescribePixelFormat(Hdc dc, int format, unsigned bytes, PixelFormatDescriptor* pfd) {
  if (!detail::FindWindow(dc) || format < 1 || format > kPixelFormatCount) return 0;
  if (pfd && bytes >= sizeof(PixelFormatDescriptor)) {
    *pfd = PixelFormatDescriptor{};
    pfd->flags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER |
                 PFD_SUPPORT_COMPOSITION | (IsSoftwareRenderer() ? PFD_GENERIC_FORMAT : 0);
    pfd->colourBits = 24;
    pfd->depthBits = 24;
    pfd->stencilBits = 8;
  }
  // Returns the format count for any valid format, so callers can enumerate 1 to count.
  return kPixelFormatCount;
}

Hglrc CreateContext(Hdc dc) {
  detail::WindowRecord* rec = detail::FindWindow(dc);
  if (!rec || !rec->pixelFormat) return 0;
  if (g_failContexts) {
    detail::SetVideoError("GL contexts are switched off");
    return 0;
  }
  // Each context holds the GL library, so that destroying the last window (which gives up
  // the window's hold) leaves the context alive for the next window.
  if (SDL_GL_LoadLibrary(nullptr) != 0) {
    detail::SetVideoErrorFromSdl();
    return 0;
  }
  SDL_GLContext c;
  {
    KeepCurrent keep;
    // SDL attributes are global, so they are set just before each create for this window's format.
    detail::SetFormatAttributes(rec->pixelFormat);
    c = SDL_GL_CreateContext(rec->sdl);
  }
  if (!c) {
    detail::SetVideoErrorFromSdl();
    // Balances the SDL_GL_LoadLibrary above when context creation fails.
    SDL_GL_UnloadLibrary();
    return 0;
  }
  Hglrc h = g_nextContext++;
  Contexts()[h] = ContextRecord{c, rec->pixelFormat};
  return h;
}

bool MakeCurrent(Hdc dc, Hglrc context) {
  if (context == 0) {
    // Without video there is no SDL context to release, but the recorded current pair is still
    // cleared.
    if (detail::VideoReady()) SDL_GL_MakeCurrent(nullptr, nullptr);
    g_currentContext = 0;
    g_currentDc = 0;
    return true;
  }
  detail::WindowRecord* rec = detail::FindWindow(dc);
  ContextRecord* ctx = FindContext(context);
  if (!rec || !ctx || rec->pixelFormat != ctx->format) return false;
  if (SDL_GL_MakeCurrent(rec->sdl, ctx->sdl) != 0) return false;
  g_currentContext = context;
  g_currentDc = dc;
  return true;
}

bool DeleteContext(Hglrc context) {
  ContextRecord* ctx = FindContext(context);
  if (!ctx) return false;
  // Releasing first keeps SDL from holding a deleted context and clears the recorded pair.
  if (g_currentContext == context) MakeCurrent(0, 0);
  SDL_GL_DeleteContext(ctx->sdl);
  Contexts().erase(context);
  // Drops the library hold taken by CreateContext.
  SDL_GL_UnloadLibrary();
  return true;
}

Hglrc GetCurrentContext() { return g_currentContext; }

Hdc GetCurrentDC() { return g_currentDc; }

int GetContextPixelFormat(Hglrc context) {
  ContextRecord* ctx = FindContext(context);
  return ctx ? ctx->format : 0;
}

bool SwapBuffers(Hdc dc) {
  detail::WindowRecord* rec = detail::FindWindow(dc);
  if (!rec) return false;
  SDL_GL_SwapWindow(rec->sdl);
  return true;
}

void* GetProcAddress(const char* name) {
  if (!name || !*name) return nullptr;
  // The override is consulted first, even when no context is current.
  if (g_procOverride)
    if (void* p = g_procOverride(name)) return p;
  if (!g_currentContext) return nullptr;
  if (std::strcmp(name, "wglSwapIntervalEXT") == 0) return reinterpret_cast<void*>(&SwapIntervalExt);
  if (std::strcmp(name, "wglGetSwapIntervalEXT") == 0)
    return reinterpret_cast<void*>(&GetSwapIntervalExt);
  if (std::strcmp(name, "wglGetExtensionsStringARB") == 0)
    return reinterpret_cast<void*>(&GetExtensionsStringArb);
  if (std::strcmp(name, "wglChoosePixelFormatARB") == 0)
    return reinterpret_cast<void*>(&ChoosePixelFormatArb);
  const detail::GlCommand* command = FindGlCommand(name);
  // A name missing from the registry, or not offered by the current context, returns null even if
  // the driver exports it.
  return command && Offered(*command) ? SDL_GL_GetProcAddress(name) : nullptr;
}

int SwapIntervalExt(int interval) {
  if (!g_currentContext) return 0;
  if (SDL_GL_SetSwapInterval(interval) != 0) return 0;
  // Recorded only after SDL accepts it, so a refused interval leaves the previous value.
  g_swapInterval = interval;
  return 1;
}

int GetSwapIntervalExt() { return g_swapInterval; }

const char* GetExtensionsStringArb(Hdc) {
  // Static so that the returned pointer outlives the call; each call rebuilds the text.
  static std::string text;
  if (!g_currentContext) return nullptr;
  text = "WGL_ARB_extensions_string WGL_ARB_pixel_format WGL_EXT_swap_control";
  // Multisample pixel formats are advertised only when the GL context reports GL_ARB_multisample.
  if (HasExtensionWord(GlExtensionString(), "GL_ARB_multisample")) text += " WGL_ARB_multisample";
  return text.c_str();
}

int ChoosePixelFormatArb(Hdc dc, const int* intAttributes, const float*, unsigned maxFormats,
                         int* formats, unsigned* formatCount) {
  // Zeroed first so that every early return reports no formats.
  if (formatCount) *formatCount = 0;
  if (!detail::FindWindow(dc) || !formats || !formatCount) return 0;
  int sampleBuffers = 0, samples = 0;
  bool fits = true;
  // Name and value pairs ended by a 0 name; a null list asks for nothing.
  for (const int* a = intAttributes; a && a[0] != 0; a += 2) {
    int value = a[1];
    switch (a[0]) {
      case WGL_DRAW_TO_WINDOW_ARB:
      case WGL_SUPPORT_OPENGL_ARB:
      // Accepted with any value, as every format draws to a window with GL.
      case WGL_ACCELERATION_ARB:
        break;
      case WGL_DOUBLE_BUFFER_ARB:
        fits = fits && value != 0;
        break;
      case WGL_COLOR_BITS_ARB:
        fits = fits && value <= 32;
        break;
      case WGL_ALPHA_BITS_ARB:
        fits = fits && value <= 8;
        break;
      case WGL_DEPTH_BITS_ARB:
        fits = fits && value <= 24;
        break;
      case WGL_STENCIL_BITS_ARB:
        fits = fits && value <= 8;
        break;
      case WGL_SAMPLE_BUFFERS_ARB:
        sampleBuffers = value;
        break;
      case WGL_SAMPLES_ARB:
        samples = value;
        break;
      default:
        break;
    }
  }
  // Unmet requirements still return success, with a count of 0.
  if (!fits || maxFormats == 0) return 1;
  // No multisampling asked for: format 1.
  if (sampleBuffers <= 0 && samples <= 0) {
    formats[0] = 1;
    *formatCount = 1;
    return 1;
  }
  // Picks the first format with at least the asked samples that a probe confirms: 4 samples skips
  // format 2 and lands on 3, and so does 3 samples.
  for (int f = 2; f <= kPixelFormatCount; ++f) {
    if (kSamples[f] < samples || !FormatAvailable(f)) continue;
    formats[0] = f;
    *formatCount = 1;
    return 1;
  }
  // When no multisampled format is available, the count stays 0 but the call still succeeds.
  return 1;
}

const char* GlExtensionString() {
  if (!g_currentContext) return nullptr;
  // The override replaces the driver's string only while a context is current.
  if (g_extOverrideSet) return g_extOverride.c_str();
  return reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
}

bool HasExtensionWord(const char* list, const char* name) {
  if (!list || !name || !*name) return false;
  size_t n = std::strlen(name);
  // A hit must be a whole word: "GL_ARB_multisample" does not match inside "GL_ARB_multisample_x".
  // The search resumes one character past each rejected hit.
  for (const char* p = std::strstr(list, name); p; p = std::strstr(p + 1, name)) {
    bool startOk = p == list || p[-1] == ' ';
    bool endOk = p[n] == 0 || p[n] == ' ';
    if (startOk && endOk) return true;
  }
  return false;
}

bool IsSoftwareRendererText(const char* renderer) {
  if (!renderer) return false;
  return std::strncmp(renderer, "llvmpipe", 8) == 0 || std::strncmp(renderer, "softpipe", 8) == 0 ||
         std::strstr(renderer, "Software Rasterizer") != nullptr;
}

bool IsSoftwareRenderer() {
  // A forced mode answers even without a current context.
  if (g_forceSoftware >= 0) return g_forceSoftware != 0;
  if (!g_currentContext) return false;
  return IsSoftwareRendererText(reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
}

void SetProcAddressOverride(ProcAddressOverride fn) { g_procOverride = fn; }

void SetGlExtensionsOverride(const char* extensions) {
  // Null clears the override and sends lookups back to the driver.
  g_extOverrideSet = extensions != nullptr;
  g_extOverride = extensions ? extensions : "";
}

void ForceSoftwareRenderer(int mode) { g_forceSoftware = mode; }

// While set, CreateContext fails with a video error before it touches SDL.
void FailContextCreation(bool fail) { g_failContexts = fail; }

}  // namespace plat
