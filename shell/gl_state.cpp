/*
 * Keeps a shadow copy of the on/off state of GL capabilities, so repeated enable or disable calls
 * can be skipped. Each GlCachedCap index maps through kCachedCaps to a GL capability, and
 * GlStateCache holds its last known state. SwitchGlState calls GL only when the cache differs from
 * the request. SetGlStateDirectly always calls GL and records the result. ForgetGlStateCache marks
 * every entry unknown again. Texturing on the second texture unit is tracked the same way in its
 * own flag. The file also loads extension and framebuffer-object entry points by name.
 */
#include "shell/gl_state.h"

#include <cstring>

#include "files/error_log.h"

// Every entry starts unknown, which is the same state ForgetGlStateCache returns to.
int32_t GlStateCache[kGlCachedCapCount] = {
    kGlStateUnknown, kGlStateUnknown, kGlStateUnknown, kGlStateUnknown, kGlStateUnknown,
    kGlStateUnknown, kGlStateUnknown, kGlStateUnknown, kGlStateUnknown, kGlStateUnknown,
    kGlStateUnknown, kGlStateUnknown, kGlStateUnknown, kGlStateUnknown, kGlStateUnknown,
    kGlStateUnknown, kGlStateUnknown, kGlStateUnknown, kGlStateUnknown, kGlStateUnknown,
    kGlStateUnknown, kGlStateUnknown};
GlExtensionTable GlExtensions = {};
FramebufferEntryPointTable FramebufferEntryPoints = {};
int32_t FramebufferObjectsFlag = 0;

namespace {
// The capability of each entry; 0 for the entries that are not used.
const GLenum kCachedCaps[kGlCachedCapCount] = {
    GL_BLEND,          GL_ALPHA_TEST,     0,
    0,                 0,                 0,
    GL_COLOR_MATERIAL, GL_CULL_FACE,      GL_LIGHTING,
    GL_STENCIL_TEST,   GL_DEPTH_TEST,     GL_FOG,
    GL_DITHER,         GL_LINE_SMOOTH,    GL_POINT_SMOOTH,
    GL_NORMALIZE,      0,                 GL_POLYGON_SMOOTH,
    GL_POLYGON_OFFSET_POINT, GL_AUTO_NORMAL, GL_TEXTURE_GEN_S,
    GL_TEXTURE_GEN_T};

int32_t g_secondUnitTexturing = kGlStateUnknown;

template <typename Fn>
void Load(Fn& slot, const char* name) {
  slot = reinterpret_cast<Fn>(plat::GetProcAddress(name));
}
}  // namespace

void ForgetGlStateCache() {
  for (int32_t& e : GlStateCache) e = kGlStateUnknown;
  // The second-unit flag is forgotten along with the capability entries.
  g_secondUnitTexturing = kGlStateUnknown;
}

void SwitchGlState(GlCachedCap cap, bool on) {
  // An out-of-range or unused index returns without touching GL or the cache.
  if (cap < 0 || cap >= kGlCachedCapCount || kCachedCaps[cap] == 0) return;
  int32_t want = on ? 1 : 0;
  if (GlStateCache[cap] == want) return;
  if (on) glEnable(kCachedCaps[cap]);
  else glDisable(kCachedCaps[cap]);
  GlStateCache[cap] = want;
}

// Unlike SwitchGlState, this always reaches GL, whatever the cache holds.
void SetGlStateDirectly(GlCachedCap cap, bool on) {
  if (cap < 0 || cap >= kGlCachedCapCount || kCachedCaps[cap] == 0) return;
  if (on) glEnable(kCachedCaps[cap]);
  else glDisable(kCachedCaps[cap]);
  GlStateCache[cap] = on ? 1 : 0;
}

// Without multitexture this does nothing and the flag stays as it is. Otherwise it selects unit 1,
// toggles 2D texturing there, and always leaves unit 0 active.
void SwitchSecondUnitTexturing(bool on) {
  const auto activeTexture = GlExtensions.glActiveTextureARB;
  if (!activeTexture) return;
  const int32_t want = on ? 1 : 0;
  if (g_secondUnitTexturing == want) return;
  activeTexture(GL_TEXTURE1_ARB);
  if (on) glEnable(GL_TEXTURE_2D);
  else glDisable(GL_TEXTURE_2D);
  activeTexture(GL_TEXTURE0_ARB);
  g_secondUnitTexturing = want;
}

// Records the state without calling GL, for code that has changed unit 1 itself.
void MarkSecondUnitTexturing(bool on) { g_secondUnitTexturing = on ? 1 : 0; }

void LoadGlExtensions(const char* extensions) {
  if (!extensions) return;
  GlExtensionTable& g = GlExtensions;
  // These are plain substring tests on the whole extension string.
  if (std::strstr(extensions, "GL_ARB_multitexture")) {
    Load(g.glActiveTextureARB, "glActiveTextureARB");
    Load(g.glMultiTexCoord2fARB, "glMultiTexCoord2fARB");
    Load(g.glClientActiveTextureARB, "glClientActiveTextureARB");
    Load(g.wglSwapIntervalEXT, "wglSwapIntervalEXT");
    Load(g.glGenBuffersARB, "glGenBuffersARB");
    Load(g.glBindBufferARB, "glBindBufferARB");
    Load(g.glBufferDataARB, "glBufferDataARB");
    Load(g.glDeleteBuffersARB, "glDeleteBuffersARB");
    Load(g.glMapBufferARB, "glMapBufferARB");
    Load(g.glUnmapBufferARB, "glUnmapBufferARB");
    Load(g.glGetBufferParameterivARB, "glGetBufferParameterivARB");
  }
  if (std::strstr(extensions, "GL_ARB_fragment_program")) {
    Load(g.glCreateProgramObjectARB, "glCreateProgramObjectARB");
    Load(g.glDeleteObjectARB, "glDeleteObjectARB");
    Load(g.glCreateShaderObjectARB, "glCreateShaderObjectARB");
    Load(g.glShaderSourceARB, "glShaderSourceARB");
    Load(g.glCompileShaderARB, "glCompileShaderARB");
    Load(g.glGetObjectParameterivARB, "glGetObjectParameterivARB");
    Load(g.glAttachObjectARB, "glAttachObjectARB");
    Load(g.glGetInfoLogARB, "glGetInfoLogARB");
    Load(g.glLinkProgramARB, "glLinkProgramARB");
    Load(g.glUseProgramObjectARB, "glUseProgramObjectARB");
    Load(g.glGetUniformLocationARB, "glGetUniformLocationARB");
    Load(g.glUniform1fARB, "glUniform1fARB");
    Load(g.glUniform1iARB, "glUniform1iARB");
    Load(g.glGetAttribLocationARB, "glGetAttribLocationARB");
    Load(g.glVertexAttrib1fARB, "glVertexAttrib1fARB");
  }
}

void ClearGlExtensions() { GlExtensions = GlExtensionTable{}; }

// All entry points are loaded, but the flag depends on glGenFramebuffersEXT alone. When that one
// is missing, a line is logged.
void InitFramebufferObjects() {
  FramebufferEntryPointTable& f = FramebufferEntryPoints;
  Load(f.glBindRenderbufferEXT, "glBindRenderbufferEXT");
  Load(f.glDeleteRenderbuffersEXT, "glDeleteRenderbuffersEXT");
  Load(f.glGenRenderbuffersEXT, "glGenRenderbuffersEXT");
  Load(f.glRenderbufferStorageEXT, "glRenderbufferStorageEXT");
  Load(f.glBindFramebufferEXT, "glBindFramebufferEXT");
  Load(f.glDeleteFramebuffersEXT, "glDeleteFramebuffersEXT");
  Load(f.glGenFramebuffersEXT, "glGenFramebuffersEXT");
  Load(f.glCheckFramebufferStatusEXT, "glCheckFramebufferStatusEXT");
  Load(f.glFramebufferTexture2DEXT, "glFramebufferTexture2DEXT");
  Load(f.glFramebufferRenderbufferEXT, "glFramebufferRenderbufferEXT");
  Load(f.glGetFramebufferAttachmentParameterivEXT, "glGetFramebufferAttachmentParameterivEXT");
  FramebufferObjectsFlag = f.glGenFramebuffersEXT ? 1 : 0;
  if (!FramebufferObjectsFlag) AppendErrorLog("can't use framebuffer object\n");
}
