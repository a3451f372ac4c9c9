// The one GL state layer under the 2D and 3D code: the cached switches of the often-switched
// capabilities, and the extension and framebuffer-object entry points loaded with every window
// (null where the driver lacks them; tests may null any of them to take the "missing" paths).
// Drawing code switches these capabilities through SwitchGlState, not with glEnable itself;
// the one exception is GL_COLOR_MATERIAL in the 3D mesh drawing (gfx3d/drawing.cpp), which
// switches it directly around every mesh through SetGlStateDirectly, so that its entry still
// says what GL has.
#pragma once
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>

#include "platform/gl.h"

// Cached enable states at fixed indices of a table of 22 entries (2-5 and 16 are not used).
// A type of its own, so that a GL enum passed to SwitchGlState does not compile.
enum GlCachedCap : int32_t {
  kCacheBlend = 0,
  kCacheAlphaTest = 1,
  kCacheColourMaterial = 6,
  kCacheCullFace = 7,
  kCacheLighting = 8,
  kCacheStencilTest = 9,
  kCacheDepthTest = 10,
  kCacheFog = 11,
  kCacheDither = 12,
  kCacheLineSmooth = 13,
  kCachePointSmooth = 14,
  kCacheNormalize = 15,
  kCachePolygonSmooth = 17,
  kCachePolygonOffsetPoint = 18,
  kCacheAutoNormal = 19,
  kCacheTextureGenS = 20,
  kCacheTextureGenT = 21,
  kGlCachedCapCount = 22
};
// 0 off, 1 on, or unknown (every byte 127): the next switch then reaches GL.
inline constexpr int32_t kGlStateUnknown = 0x7F7F7F7F;
extern int32_t GlStateCache[kGlCachedCapCount];
// Marks every entry unknown (after GL state was changed around the cache).
void ForgetGlStateCache();
// Switches a capability through the cache: GL is called only when the entry differs. An index
// outside the table or of an unused entry does nothing.
void SwitchGlState(GlCachedCap cap, bool on);
// Switches a capability in GL whatever its entry holds, and sets the entry to match, for code
// that must reach GL at every call. Unused entries as above.
void SetGlStateDirectly(GlCachedCap cap, bool on);
// Texturing on the second texture unit, cached the same way (ForgetGlStateCache forgets it):
// GL is reached only when it differs, through unit 1 and back to unit 0, the active unit on
// entry and exit. Nothing without multitexturing. Code that enables unit 1 itself marks it on.
void SwitchSecondUnitTexturing(bool on);
void MarkSecondUnitTexturing(bool on);

struct GlExtensionTable {
  // Loaded when the extension string holds "GL_ARB_multitexture".
  PFNGLACTIVETEXTUREARBPROC glActiveTextureARB;
  PFNGLMULTITEXCOORD2FARBPROC glMultiTexCoord2fARB;
  PFNGLCLIENTACTIVETEXTUREARBPROC glClientActiveTextureARB;
  plat::SwapIntervalFn wglSwapIntervalEXT;
  PFNGLGENBUFFERSARBPROC glGenBuffersARB;
  PFNGLBINDBUFFERARBPROC glBindBufferARB;
  PFNGLBUFFERDATAARBPROC glBufferDataARB;
  PFNGLDELETEBUFFERSARBPROC glDeleteBuffersARB;
  PFNGLMAPBUFFERARBPROC glMapBufferARB;
  PFNGLUNMAPBUFFERARBPROC glUnmapBufferARB;
  PFNGLGETBUFFERPARAMETERIVARBPROC glGetBufferParameterivARB;
  // Loaded when it holds "GL_ARB_fragment_program".
  PFNGLCREATEPROGRAMOBJECTARBPROC glCreateProgramObjectARB;
  PFNGLDELETEOBJECTARBPROC glDeleteObjectARB;
  PFNGLCREATESHADEROBJECTARBPROC glCreateShaderObjectARB;
  PFNGLSHADERSOURCEARBPROC glShaderSourceARB;
  PFNGLCOMPILESHADERARBPROC glCompileShaderARB;
  PFNGLGETOBJECTPARAMETERIVARBPROC glGetObjectParameterivARB;
  PFNGLATTACHOBJECTARBPROC glAttachObjectARB;
  PFNGLGETINFOLOGARBPROC glGetInfoLogARB;
  PFNGLLINKPROGRAMARBPROC glLinkProgramARB;
  PFNGLUSEPROGRAMOBJECTARBPROC glUseProgramObjectARB;
  PFNGLGETUNIFORMLOCATIONARBPROC glGetUniformLocationARB;
  PFNGLUNIFORM1FARBPROC glUniform1fARB;
  PFNGLUNIFORM1IARBPROC glUniform1iARB;
  PFNGLGETATTRIBLOCATIONARBPROC glGetAttribLocationARB;
  PFNGLVERTEXATTRIB1FARBPROC glVertexAttrib1fARB;
};
extern GlExtensionTable GlExtensions;
// Loads the groups the extension string names (plain substring tests); a group not named
// keeps its pointers. Nothing without a string.
void LoadGlExtensions(const char* extensions);
// Every pointer null again.
void ClearGlExtensions();

// The EXT framebuffer-object entry points of the render targets.
struct FramebufferEntryPointTable {
  PFNGLBINDRENDERBUFFEREXTPROC glBindRenderbufferEXT;
  PFNGLDELETERENDERBUFFERSEXTPROC glDeleteRenderbuffersEXT;
  PFNGLGENRENDERBUFFERSEXTPROC glGenRenderbuffersEXT;
  PFNGLRENDERBUFFERSTORAGEEXTPROC glRenderbufferStorageEXT;
  PFNGLBINDFRAMEBUFFEREXTPROC glBindFramebufferEXT;
  PFNGLDELETEFRAMEBUFFERSEXTPROC glDeleteFramebuffersEXT;
  PFNGLGENFRAMEBUFFERSEXTPROC glGenFramebuffersEXT;
  PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC glCheckFramebufferStatusEXT;
  PFNGLFRAMEBUFFERTEXTURE2DEXTPROC glFramebufferTexture2DEXT;
  PFNGLFRAMEBUFFERRENDERBUFFEREXTPROC glFramebufferRenderbufferEXT;
  PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVEXTPROC glGetFramebufferAttachmentParameterivEXT;
};
extern FramebufferEntryPointTable FramebufferEntryPoints;
// 1 when glGenFramebuffersEXT was found by the last InitFramebufferObjects.
extern int32_t FramebufferObjectsFlag;
// Loads the entry points by name and sets the flag; logs "can't use framebuffer object"
// without them. The window creation calls it each time it makes a window.
void InitFramebufferObjects();
