// OpenGL through the layer: pixel formats, rendering contexts, buffer swaps and the
// entry-point lookup. Contexts are compatibility contexts with 24 depth and 8 stencil bits.
// As with the system this stands in for, a context can be made current only on a window
// of its own pixel format, so a context and its textures survive a re-created window.
#pragma once
#include <cstdint>

#include "platform/window.h"

namespace plat {

// The device context of a window is the window itself here.
using Hdc = int;
using Hglrc = int;

Hdc GetDC(Hwnd window);  // 0 for a bad handle
void ReleaseDC(Hwnd window, Hdc dc);

inline constexpr uint32_t PFD_DOUBLEBUFFER = 0x00000001u;
inline constexpr uint32_t PFD_DRAW_TO_WINDOW = 0x00000004u;
inline constexpr uint32_t PFD_SUPPORT_OPENGL = 0x00000020u;
inline constexpr uint32_t PFD_GENERIC_FORMAT = 0x00000040u;
inline constexpr uint32_t PFD_SUPPORT_COMPOSITION = 0x00008000u;
inline constexpr uint8_t PFD_TYPE_RGBA = 0;

struct PixelFormatDescriptor {
  uint16_t size = 40;
  uint16_t version = 1;
  uint32_t flags = 0;
  uint8_t pixelType = PFD_TYPE_RGBA;
  uint8_t colourBits = 0;
  uint8_t alphaBits = 0;
  uint8_t depthBits = 0;
  uint8_t stencilBits = 0;
};

// The layer's pixel formats: 1 is the fixed format (RGB, depth 24, stencil 8, double
// buffered); 2 to 5 add 2, 4, 8 and 16 samples. A multisampled format exists only where the
// driver can make it.
inline constexpr int kPixelFormatCount = 5;
int SamplesOfPixelFormat(int format);  // 0 for format 1 and for bad formats

// The fixed format for any RGBA OpenGL window descriptor; 0 when the descriptor cannot be met.
int ChoosePixelFormat(Hdc dc, const PixelFormatDescriptor* pfd);
// A window's format is set once: the same format again succeeds, another one fails.
bool SetPixelFormat(Hdc dc, int format, const PixelFormatDescriptor* pfd);
// Fills pfd for the format and returns the number of formats (0 for a bad format or dc).
// PFD_GENERIC_FORMAT is set while the current context renders in software.
int DescribePixelFormat(Hdc dc, int format, unsigned bytes, PixelFormatDescriptor* pfd);

// A context of the window's pixel format; not made current. 0 on failure.
Hglrc CreateContext(Hdc dc);
// dc 0 and context 0 release the current context. Fails for a stale handle or a window whose
// pixel format differs from the context's.
bool MakeCurrent(Hdc dc, Hglrc context);
bool DeleteContext(Hglrc context);
Hglrc GetCurrentContext();
Hdc GetCurrentDC();
int GetContextPixelFormat(Hglrc context);  // 0 for a bad handle
bool SwapBuffers(Hdc dc);

// Entry points by name, answered only when the current context offers them: by the Khronos
// registry (gl_commands.h), an extension that carries the name is in the extension string, or
// the GL version that has it is reached (GL 1.0 and 1.1 names included). The window-system
// names ("wglSwapIntervalEXT", "wglGetExtensionsStringARB", "wglChoosePixelFormatARB",
// "wglGetSwapIntervalEXT") are answered by the layer's own functions below. Names the registry
// does not know, and any name without a current context, give null.
void* GetProcAddress(const char* name);

// The layer's window-system functions.
int SwapIntervalExt(int interval);
int GetSwapIntervalExt();
// "WGL_ARB_extensions_string WGL_ARB_pixel_format WGL_EXT_swap_control", with
// " WGL_ARB_multisample" added when the context offers GL_ARB_multisample; null without one.
const char* GetExtensionsStringArb(Hdc dc);
// Attribute pairs ended by 0. Finds the smallest sample count of at least the one asked for
// that the driver can make (probing it once); true with no format when none fits.
int ChoosePixelFormatArb(Hdc dc, const int* intAttributes, const float* floatAttributes,
                         unsigned maxFormats, int* formats, unsigned* formatCount);

inline constexpr int WGL_DRAW_TO_WINDOW_ARB = 0x2001;
inline constexpr int WGL_ACCELERATION_ARB = 0x2003;
inline constexpr int WGL_SUPPORT_OPENGL_ARB = 0x2010;
inline constexpr int WGL_DOUBLE_BUFFER_ARB = 0x2011;
inline constexpr int WGL_COLOR_BITS_ARB = 0x2014;
inline constexpr int WGL_ALPHA_BITS_ARB = 0x201B;
inline constexpr int WGL_DEPTH_BITS_ARB = 0x2022;
inline constexpr int WGL_STENCIL_BITS_ARB = 0x2023;
inline constexpr int WGL_NO_ACCELERATION_ARB = 0x2025;
inline constexpr int WGL_FULL_ACCELERATION_ARB = 0x2027;
inline constexpr int WGL_SAMPLE_BUFFERS_ARB = 0x2041;
inline constexpr int WGL_SAMPLES_ARB = 0x2042;

using SwapIntervalFn = int (*)(int interval);
using GetExtensionsStringFn = const char* (*)(Hdc dc);
using ChoosePixelFormatFn = int (*)(Hdc dc, const int* intAttributes,
                                    const float* floatAttributes, unsigned maxFormats,
                                    int* formats, unsigned* formatCount);

// The current context's extension string (null without a context), as GetProcAddress sees it.
const char* GlExtensionString();
// Whole-word test in a blank-separated list.
bool HasExtensionWord(const char* list, const char* name);

// Renderer texts of software rasterisers: "llvmpipe..." and "softpipe..." and any text holding
// "Software Rasterizer".
bool IsSoftwareRendererText(const char* renderer);
// The current context renders in software (false without a context).
bool IsSoftwareRenderer();

// Test seams. A lookup override is asked first (null: fall through to the layer); an
// extension override replaces the context's extension string for the layer and its callers;
// the renderer seam forces the software answer (-1 detects, 0 no, 1 yes).
using ProcAddressOverride = void* (*)(const char* name);
void SetProcAddressOverride(ProcAddressOverride fn);
void SetGlExtensionsOverride(const char* extensions);  // null restores the real string
void ForceSoftwareRenderer(int mode);
// While set, CreateContext fails as a driver without a usable context would.
void FailContextCreation(bool fail);

}  // namespace plat
