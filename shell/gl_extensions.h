// OpenGL extension entry points, loaded by name when the window is created; null where the
// driver lacks them. Tests may null any of them to take the "missing" paths.
#pragma once
#include <GL/gl.h>
#include <GL/glext.h>

#include "platform/gl.h"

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
