/*
 * Fills the shared table of OpenGL extension entry points. For each group whose name appears in
 * the given extension string, every function of that group is looked up by name through the
 * platform's GetProcAddress and cast to its slot's type. A pointer is null when the driver lacks
 * that function. Groups not named in the string keep the pointers they already had, so
 * ClearGlExtensions is the only way back to all null.
 */
#include "shell/gl_extensions.h"

#include <cstring>

GlExtensionTable GlExtensions = {};

namespace {
template <typename Fn>
void Load(Fn& slot, const char* name) {
  slot = reinterpret_cast<Fn>(plat::GetProcAddress(name));
}
}  // namespace

void LoadGlExtensions(const char* extensions) {
  if (!extensions) return;
  GlExtensionTable& g = GlExtensions;
  if (std::strstr(extensions, "GL_ARB_multitexture")) {
    Load(g.glActiveTextureARB, "glActiveTextureARB");
    Load(g.glMultiTexCoord2fARB, "glMultiTexCoord2fARB");
    Load(g.glClientActiveTextureARB, "glClientActiveTextureARB");
    // The swap-interval function is loaded only when the string names multitexture. Without it,
    // SetFrameRate leaves vsync as it is.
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
