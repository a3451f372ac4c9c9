#include "platform/gl.h"

#include <GL/gl.h>
#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/video_internal.h"

namespace plat {
namespace {
struct ContextRecord {
  SDL_GLContext sdl = nullptr;
  int format = 0;
};
std::map<Hglrc, ContextRecord>& Contexts() {
  static auto* contexts = new std::map<Hglrc, ContextRecord>();
  return *contexts;
}
Hglrc g_nextContext = 1;
Hglrc g_currentContext = 0;
Hdc g_currentDc = 0;
int g_swapInterval = 0;

ProcAddressOverride g_procOverride = nullptr;
bool g_extOverrideSet = false;
std::string g_extOverride;
int g_forceSoftware = -1;
bool g_failContexts = false;

const int kSamples[kPixelFormatCount + 1] = {0, 0, 2, 4, 8, 16};
// Probe results per format: 0 unknown, 1 available, 2 not available.
int g_formatProbe[kPixelFormatCount + 1] = {0, 1, 0, 0, 0, 0};

ContextRecord* FindContext(Hglrc context) {
  auto& c = Contexts();
  auto it = c.find(context);
  return it == c.end() ? nullptr : &it->second;
}

// Restores the SDL current context after the layer made a context of its own.
struct KeepCurrent {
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
        ok = samples >= kSamples[format];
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
  if (!v || std::sscanf(v, "%d.%d", &ma, &mi) < 1) return false;
  return ma > major || (ma == major && mi >= minor);
}

// Entry points the layer knows: the extensions that offer each (blank-separated) and the
// GL version that made it core (0.0 = never core under this name).
struct EntryPoint {
  const char* name;
  const char* extensions;
  int major, minor;
};
const EntryPoint kEntryPoints[] = {
    // Multitexture.
    {"glActiveTextureARB", "GL_ARB_multitexture", 0, 0},
    {"glClientActiveTextureARB", "GL_ARB_multitexture", 0, 0},
    {"glMultiTexCoord2fARB", "GL_ARB_multitexture", 0, 0},
    {"glMultiTexCoord2fvARB", "GL_ARB_multitexture", 0, 0},
    {"glActiveTexture", "", 1, 3},
    {"glClientActiveTexture", "", 1, 3},
    {"glMultiTexCoord2f", "", 1, 3},
    {"glMultiTexCoord2fv", "", 1, 3},
    {"glCompressedTexImage2D", "", 1, 3},
    {"glSampleCoverage", "", 1, 3},
    {"glLoadTransposeMatrixf", "", 1, 3},
    // Vertex buffers.
    {"glGenBuffersARB", "GL_ARB_vertex_buffer_object", 0, 0},
    {"glBindBufferARB", "GL_ARB_vertex_buffer_object", 0, 0},
    {"glBufferDataARB", "GL_ARB_vertex_buffer_object", 0, 0},
    {"glBufferSubDataARB", "GL_ARB_vertex_buffer_object", 0, 0},
    {"glDeleteBuffersARB", "GL_ARB_vertex_buffer_object", 0, 0},
    {"glIsBufferARB", "GL_ARB_vertex_buffer_object", 0, 0},
    {"glMapBufferARB", "GL_ARB_vertex_buffer_object", 0, 0},
    {"glUnmapBufferARB", "GL_ARB_vertex_buffer_object", 0, 0},
    {"glGetBufferParameterivARB", "GL_ARB_vertex_buffer_object", 0, 0},
    {"glGenBuffers", "", 1, 5},
    {"glBindBuffer", "", 1, 5},
    {"glBufferData", "", 1, 5},
    {"glBufferSubData", "", 1, 5},
    {"glDeleteBuffers", "", 1, 5},
    {"glIsBuffer", "", 1, 5},
    {"glMapBuffer", "", 1, 5},
    {"glUnmapBuffer", "", 1, 5},
    {"glGetBufferParameteriv", "", 1, 5},
    {"glGenQueries", "", 1, 5},
    {"glDeleteQueries", "", 1, 5},
    {"glBeginQuery", "", 1, 5},
    {"glEndQuery", "", 1, 5},
    {"glGetQueryObjectuiv", "", 1, 5},
    // Shader objects.
    {"glCreateProgramObjectARB", "GL_ARB_shader_objects", 0, 0},
    {"glDeleteObjectARB", "GL_ARB_shader_objects", 0, 0},
    {"glCreateShaderObjectARB", "GL_ARB_shader_objects", 0, 0},
    {"glShaderSourceARB", "GL_ARB_shader_objects", 0, 0},
    {"glCompileShaderARB", "GL_ARB_shader_objects", 0, 0},
    {"glGetObjectParameterivARB", "GL_ARB_shader_objects", 0, 0},
    {"glAttachObjectARB", "GL_ARB_shader_objects", 0, 0},
    {"glDetachObjectARB", "GL_ARB_shader_objects", 0, 0},
    {"glGetInfoLogARB", "GL_ARB_shader_objects", 0, 0},
    {"glLinkProgramARB", "GL_ARB_shader_objects", 0, 0},
    {"glUseProgramObjectARB", "GL_ARB_shader_objects", 0, 0},
    {"glGetUniformLocationARB", "GL_ARB_shader_objects", 0, 0},
    {"glUniform1fARB", "GL_ARB_shader_objects", 0, 0},
    {"glUniform2fARB", "GL_ARB_shader_objects", 0, 0},
    {"glUniform3fARB", "GL_ARB_shader_objects", 0, 0},
    {"glUniform4fARB", "GL_ARB_shader_objects", 0, 0},
    {"glUniform1iARB", "GL_ARB_shader_objects", 0, 0},
    {"glUniformMatrix4fvARB", "GL_ARB_shader_objects", 0, 0},
    {"glGetAttribLocationARB", "GL_ARB_vertex_shader", 0, 0},
    {"glBindAttribLocationARB", "GL_ARB_vertex_shader", 0, 0},
    {"glVertexAttrib1fARB", "GL_ARB_vertex_program GL_ARB_vertex_shader", 0, 0},
    {"glVertexAttribPointerARB", "GL_ARB_vertex_program GL_ARB_vertex_shader", 0, 0},
    {"glEnableVertexAttribArrayARB", "GL_ARB_vertex_program GL_ARB_vertex_shader", 0, 0},
    {"glDisableVertexAttribArrayARB", "GL_ARB_vertex_program GL_ARB_vertex_shader", 0, 0},
    {"glCreateProgram", "", 2, 0},
    {"glDeleteProgram", "", 2, 0},
    {"glCreateShader", "", 2, 0},
    {"glDeleteShader", "", 2, 0},
    {"glShaderSource", "", 2, 0},
    {"glCompileShader", "", 2, 0},
    {"glGetShaderiv", "", 2, 0},
    {"glGetShaderInfoLog", "", 2, 0},
    {"glAttachShader", "", 2, 0},
    {"glDetachShader", "", 2, 0},
    {"glLinkProgram", "", 2, 0},
    {"glGetProgramiv", "", 2, 0},
    {"glGetProgramInfoLog", "", 2, 0},
    {"glUseProgram", "", 2, 0},
    {"glGetUniformLocation", "", 2, 0},
    {"glUniform1f", "", 2, 0},
    {"glUniform2f", "", 2, 0},
    {"glUniform3f", "", 2, 0},
    {"glUniform4f", "", 2, 0},
    {"glUniform1i", "", 2, 0},
    {"glUniformMatrix4fv", "", 2, 0},
    {"glGetAttribLocation", "", 2, 0},
    {"glBindAttribLocation", "", 2, 0},
    {"glVertexAttrib1f", "", 2, 0},
    {"glVertexAttribPointer", "", 2, 0},
    {"glEnableVertexAttribArray", "", 2, 0},
    {"glDisableVertexAttribArray", "", 2, 0},
    {"glDrawBuffers", "", 2, 0},
    {"glStencilFuncSeparate", "", 2, 0},
    {"glStencilOpSeparate", "", 2, 0},
    {"glBlendEquationSeparate", "", 2, 0},
    // Framebuffer objects.
    {"glBindRenderbufferEXT", "GL_EXT_framebuffer_object", 0, 0},
    {"glDeleteRenderbuffersEXT", "GL_EXT_framebuffer_object", 0, 0},
    {"glGenRenderbuffersEXT", "GL_EXT_framebuffer_object", 0, 0},
    {"glRenderbufferStorageEXT", "GL_EXT_framebuffer_object", 0, 0},
    {"glIsRenderbufferEXT", "GL_EXT_framebuffer_object", 0, 0},
    {"glBindFramebufferEXT", "GL_EXT_framebuffer_object", 0, 0},
    {"glDeleteFramebuffersEXT", "GL_EXT_framebuffer_object", 0, 0},
    {"glGenFramebuffersEXT", "GL_EXT_framebuffer_object", 0, 0},
    {"glIsFramebufferEXT", "GL_EXT_framebuffer_object", 0, 0},
    {"glCheckFramebufferStatusEXT", "GL_EXT_framebuffer_object", 0, 0},
    {"glFramebufferTexture2DEXT", "GL_EXT_framebuffer_object", 0, 0},
    {"glFramebufferRenderbufferEXT", "GL_EXT_framebuffer_object", 0, 0},
    {"glGetFramebufferAttachmentParameterivEXT", "GL_EXT_framebuffer_object", 0, 0},
    {"glGenerateMipmapEXT", "GL_EXT_framebuffer_object", 0, 0},
    {"glBindFramebuffer", "GL_ARB_framebuffer_object", 3, 0},
    {"glDeleteFramebuffers", "GL_ARB_framebuffer_object", 3, 0},
    {"glGenFramebuffers", "GL_ARB_framebuffer_object", 3, 0},
    {"glCheckFramebufferStatus", "GL_ARB_framebuffer_object", 3, 0},
    {"glFramebufferTexture2D", "GL_ARB_framebuffer_object", 3, 0},
    {"glFramebufferRenderbuffer", "GL_ARB_framebuffer_object", 3, 0},
    {"glBindRenderbuffer", "GL_ARB_framebuffer_object", 3, 0},
    {"glDeleteRenderbuffers", "GL_ARB_framebuffer_object", 3, 0},
    {"glGenRenderbuffers", "GL_ARB_framebuffer_object", 3, 0},
    {"glRenderbufferStorage", "GL_ARB_framebuffer_object", 3, 0},
    {"glRenderbufferStorageMultisample", "GL_ARB_framebuffer_object", 3, 0},
    {"glBlitFramebuffer", "GL_ARB_framebuffer_object", 3, 0},
    {"glGenerateMipmap", "GL_ARB_framebuffer_object", 3, 0},
    {"glGenVertexArrays", "GL_ARB_vertex_array_object", 3, 0},
    {"glBindVertexArray", "GL_ARB_vertex_array_object", 3, 0},
    {"glDeleteVertexArrays", "GL_ARB_vertex_array_object", 3, 0},
    // Other entry points beyond GL 1.1.
    {"glDrawRangeElementsEXT", "GL_EXT_draw_range_elements", 0, 0},
    {"glDrawRangeElements", "", 1, 2},
    {"glTexImage3DEXT", "GL_EXT_texture3D", 0, 0},
    {"glTexImage3D", "", 1, 2},
    {"glTexSubImage3D", "", 1, 2},
    {"glCopyTexSubImage3D", "", 1, 2},
    {"glBlendColorEXT", "GL_EXT_blend_color", 0, 0},
    {"glBlendColor", "", 1, 4},
    {"glBlendEquationEXT", "GL_EXT_blend_minmax", 0, 0},
    {"glBlendEquation", "", 1, 4},
    {"glBlendFuncSeparateEXT", "GL_EXT_blend_func_separate", 0, 0},
    {"glBlendFuncSeparate", "", 1, 4},
    {"glPointParameterfARB", "GL_ARB_point_parameters", 0, 0},
    {"glPointParameterfvARB", "GL_ARB_point_parameters", 0, 0},
    {"glPointParameterf", "", 1, 4},
    {"glPointParameterfv", "", 1, 4},
    {"glWindowPos2i", "", 1, 4},
    {"glMultiDrawArrays", "", 1, 4},
    {"glFogCoordf", "", 1, 4},
    {"glLockArraysEXT", "GL_EXT_compiled_vertex_array", 0, 0},
    {"glUnlockArraysEXT", "GL_EXT_compiled_vertex_array", 0, 0},
};

bool AnyExtension(const char* list, const char* extensions) {
  std::string words(extensions);
  size_t pos = 0;
  while (pos < words.size()) {
    size_t end = words.find(' ', pos);
    if (end == std::string::npos) end = words.size();
    if (end > pos && HasExtensionWord(list, words.substr(pos, end - pos).c_str())) return true;
    pos = end + 1;
  }
  return false;
}
}  // namespace

namespace detail {
void SetFormatAttributes(int format) {
  const int samples = SamplesOfPixelFormat(format);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, samples > 0 ? 1 : 0);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, samples);
}

void ForgetCurrentOn(Hwnd window) {
  if (window == 0 || g_currentDc != window) return;
  SDL_GL_MakeCurrent(nullptr, nullptr);
  g_currentDc = 0;
  g_currentContext = 0;
}
void DeleteAllContexts() {
  while (!Contexts().empty()) DeleteContext(Contexts().begin()->first);
}
}  // namespace detail

Hdc GetDC(Hwnd window) { return detail::FindWindow(window) ? window : 0; }

void ReleaseDC(Hwnd, Hdc) {}

int SamplesOfPixelFormat(int format) {
  return (format >= 1 && format <= kPixelFormatCount) ? kSamples[format] : 0;
}

int ChoosePixelFormat(Hdc dc, const PixelFormatDescriptor* pfd) {
  if (!detail::FindWindow(dc) || !pfd) return 0;
  if (pfd->pixelType != PFD_TYPE_RGBA || !(pfd->flags & PFD_SUPPORT_OPENGL)) return 0;
  return 1;
}

bool SetPixelFormat(Hdc dc, int format, const PixelFormatDescriptor*) {
  detail::WindowRecord* rec = detail::FindWindow(dc);
  if (!rec || format < 1 || format > kPixelFormatCount) return false;
  if (rec->pixelFormat) return rec->pixelFormat == format;
  if (format != rec->createdFormat) {
    // The visual is fixed when an SDL window is made: make the window again in the new format.
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(rec->sdl, &x, &y);
    SDL_GetWindowSize(rec->sdl, &w, &h);
    SDL_Window* fresh = detail::MakeSdlWindow(*rec, x, y, w, h, format);
    if (!fresh) return false;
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
  return kPixelFormatCount;
}

Hglrc CreateContext(Hdc dc) {
  detail::WindowRecord* rec = detail::FindWindow(dc);
  if (!rec || !rec->pixelFormat || g_failContexts) return 0;
  // Each context holds the GL library, so that destroying the last window (which gives up
  // the window's hold) leaves the context alive for the next window.
  if (SDL_GL_LoadLibrary(nullptr) != 0) return 0;
  SDL_GLContext c;
  {
    KeepCurrent keep;
    detail::SetFormatAttributes(rec->pixelFormat);
    c = SDL_GL_CreateContext(rec->sdl);
  }
  if (!c) {
    SDL_GL_UnloadLibrary();
    return 0;
  }
  Hglrc h = g_nextContext++;
  Contexts()[h] = ContextRecord{c, rec->pixelFormat};
  return h;
}

bool MakeCurrent(Hdc dc, Hglrc context) {
  if (context == 0) {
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
  if (g_currentContext == context) MakeCurrent(0, 0);
  SDL_GL_DeleteContext(ctx->sdl);
  Contexts().erase(context);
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
  for (const EntryPoint& e : kEntryPoints) {
    if (std::strcmp(e.name, name) != 0) continue;
    bool offered = (*e.extensions && AnyExtension(GlExtensionString(), e.extensions)) ||
                   (e.major > 0 && VersionAtLeast(e.major, e.minor));
    return offered ? SDL_GL_GetProcAddress(name) : nullptr;
  }
  return nullptr;
}

int SwapIntervalExt(int interval) {
  if (!g_currentContext) return 0;
  if (SDL_GL_SetSwapInterval(interval) != 0) return 0;
  g_swapInterval = interval;
  return 1;
}

int GetSwapIntervalExt() { return g_swapInterval; }

const char* GetExtensionsStringArb(Hdc) {
  static std::string text;
  if (!g_currentContext) return nullptr;
  text = "WGL_ARB_extensions_string WGL_ARB_pixel_format WGL_EXT_swap_control";
  if (HasExtensionWord(GlExtensionString(), "GL_ARB_multisample")) text += " WGL_ARB_multisample";
  return text.c_str();
}

int ChoosePixelFormatArb(Hdc dc, const int* intAttributes, const float*, unsigned maxFormats,
                         int* formats, unsigned* formatCount) {
  if (formatCount) *formatCount = 0;
  if (!detail::FindWindow(dc) || !formats || !formatCount) return 0;
  int sampleBuffers = 0, samples = 0;
  bool fits = true;
  for (const int* a = intAttributes; a && a[0] != 0; a += 2) {
    int value = a[1];
    switch (a[0]) {
      case WGL_DRAW_TO_WINDOW_ARB:
      case WGL_SUPPORT_OPENGL_ARB:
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
  if (!fits || maxFormats == 0) return 1;
  if (sampleBuffers <= 0 && samples <= 0) {
    formats[0] = 1;
    *formatCount = 1;
    return 1;
  }
  for (int f = 2; f <= kPixelFormatCount; ++f) {
    if (kSamples[f] < samples || !FormatAvailable(f)) continue;
    formats[0] = f;
    *formatCount = 1;
    return 1;
  }
  return 1;
}

const char* GlExtensionString() {
  if (!g_currentContext) return nullptr;
  if (g_extOverrideSet) return g_extOverride.c_str();
  return reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
}

bool HasExtensionWord(const char* list, const char* name) {
  if (!list || !name || !*name) return false;
  size_t n = std::strlen(name);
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
  if (g_forceSoftware >= 0) return g_forceSoftware != 0;
  if (!g_currentContext) return false;
  return IsSoftwareRendererText(reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
}

void SetProcAddressOverride(ProcAddressOverride fn) { g_procOverride = fn; }

void SetGlExtensionsOverride(const char* extensions) {
  g_extOverrideSet = extensions != nullptr;
  g_extOverride = extensions ? extensions : "";
}

void ForceSoftwareRenderer(int mode) { g_forceSoftware = mode; }

void FailContextCreation(bool fail) { g_failContexts = fail; }

}  // namespace plat
