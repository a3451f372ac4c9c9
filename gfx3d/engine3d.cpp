/*
 * Manages the 3D engine's object slots and shader slots, plus the command functions that reach the
 * engine through Engine3DPointer. The constructor sizes the object table to a fixed kObjectSlots
 * entries and registers the engine with its display; the destructor frees the table and every
 * shader slot. Shader programs are compiled and linked per slot through the ARB entry points in
 * GlExtensions, and each failure goes to a ShaderMessageFn callback and leaves the slot empty. The
 * uniform and attribute setters act on the program of currentShader, so UseShader must have
 * selected a loaded slot beforehand.
 */
#include "gfx3d/engine3d.h"

#include <GL/gl.h>

#include <cstring>
#include <memory>
#include <new>

#include "core/console.h"
#include "files/file_stream.h"
#include "gfx2d/convert.h"
#include "gfx3d/render3d.h"
#include "shell/display_engine.h"
#include "shell/gl_state.h"
#include "shell/settings.h"

int32_t MipmappedTexturesFlag = 0;

ObjectSlot& ObjectSlot::operator=(const ObjectSlot& other) {
  // Self-assignment returns early, so CopyList never copies a list onto itself.
  if (this == &other) return *this;
  inUse = other.inUse;
  ownTextures = other.ownTextures;
  CopyList(meshes, other.meshes);
  CopyList(textureIds, other.textureIds);
  return *this;
}

void ObjectSlot::Empty(bool freeStorage) {
  for (MeshObjectX& mesh : meshes) mesh.Clear(freeStorage);
  meshes.Clear(freeStorage);
  inUse = 0;
  ownTextures = 0;
  // The texture names are deleted only while GlObjectsLive() holds; otherwise they are just
  // dropped with the list.
  if (textureIds.count > 0 && GlObjectsLive()) glDeleteTextures(textureIds.count, textureIds.data);
  textureIds.Clear(freeStorage);
  meshes.step = meshes.initial = 1;
  textureIds.step = textureIds.initial = 1;
}

Vantrel3D::Vantrel3D(OpenGLVantrel* display_) : display(display_) {
  if (!objectTable.Reserve(kObjectSlots)) throw std::bad_alloc();
  // The count is set directly, so Slot(n) accepts every n from 0 to 4095 and FindFreeObjectSlot
  // scans all of them.
  objectTable.count = kObjectSlots;
  // Gives an identity level 0 before any 3D mode starts, so collision tests on placed objects have
  // a matrix to invert.
  ResetTransformStack();
  if (display) display->engine3D = this;
}

Vantrel3D::~Vantrel3D() {
  objectTable.Clear(true);
  for (uint32_t n = 0; n < uint32_t(kShaderSlots); ++n) FreeShaderSlot(n);
  // A display engine that is still there forgets this engine.
  if (display && DisplayEngine == display && display->engine3D == this) display->engine3D = nullptr;
}

int32_t Vantrel3D::FindFreeObjectSlot() const {
  // Both bounds are checked, so a table shorter than kObjectSlots is never read past its count.
  for (int32_t n = 0; n < objectTable.count && n < kObjectSlots; ++n)
    if (!objectTable[n].inUse) return n;
  return -1;
}

void Vantrel3D::UseShader(uint32_t n) {
  const GlExtensionTable& gl = GlExtensions;
  // Without shader support, currentShader keeps its old value too.
  if (!gl.glUseProgramObjectARB) return;
  // The command passes an int, so a negative n such as -1 becomes 4294967295 here and selects the
  // fixed-function pipeline.
  if (n < uint32_t(kShaderSlots)) {
    currentShader = int32_t(n);
    gl.glUseProgramObjectARB(shaders[n].program);
  } else {
    gl.glUseProgramObjectARB(0);
    currentShader = -1;
  }
}

namespace {

// The location of a uniform (or, with the attribute look-up, a generic vertex attribute) of
// the current program; -1, reported through the callback, for a name the program lacks, one
// too long to look up, or a slot without a program (a failed load).
template <typename Lookup>
GLint LocationOf(const Vantrel3D& engine, const char* name, Lookup lookup, const char* missing,
                 ShaderMessageFn callback) {
  // Callers check beforehand that currentShader is in 0..254; -1 must never reach this index.
  const uint32_t program = engine.shaders[engine.currentShader].program;
  // strnlen stops after kMaxUniformName + 1 characters, so a 300-character name measures 256, gets
  // -1 and is never passed to the lookup.
  const GLint location =
      program != 0 && strnlen(name, size_t(kMaxUniformName) + 1) <= size_t(kMaxUniformName)
          ? lookup(program, name)
          : -1;
  // Two messages, the label and then the name, so the callback prints them as separate lines.
  if (location == -1 && callback) {
    callback(missing);
    callback(name);
  }
  return location;
}

GLint UniformLocation(const Vantrel3D& engine, const char* name, ShaderMessageFn callback) {
  return LocationOf(engine, name, GlExtensions.glGetUniformLocationARB, "undefined uniform:",
                    callback);
}

// The whole stream, with a zero byte after it. False when it cannot be opened or read whole.
bool ReadShaderText(const char* path, std::unique_ptr<char[]>& text) {
  FileStream stream;
  if (!stream.Open(path)) return false;
  const int64_t size = stream.size;
  // Read takes an int32_t count and one more byte is needed for the terminator, so sizes from
  // INT32_MAX upward are refused.
  if (size < 0 || size >= INT32_MAX) return false;
  text.reset(new (std::nothrow) char[size_t(size) + 1]);
  // A short read shows up as a position short of the size, even when Read itself succeeds.
  if (!text || !stream.Read(text.get(), int32_t(size)) || stream.position != size) return false;
  // The terminator lets glShaderSourceARB take the text with null lengths.
  text[size_t(size)] = '\0';
  return true;
}

}  // namespace

int32_t ShaderSupportMessageOnce = 1;

bool CheckShaderStatus(uint32_t object, bool compile, ShaderMessageFn callback) {
  const GlExtensionTable& gl = GlExtensions;
  if (!gl.glGetObjectParameterivARB) return false;
  GLint status = 0;
  // The compile flag picks which status is read: compile status for shader objects, link status
  // for programs.
  gl.glGetObjectParameterivARB(
      object, compile ? GL_OBJECT_COMPILE_STATUS_ARB : GL_OBJECT_LINK_STATUS_ARB, &status);
  if (status != 0) return true;
  if (callback && gl.glGetInfoLogARB) {
    GLint length = 0;
    gl.glGetObjectParameterivARB(object, GL_OBJECT_INFO_LOG_LENGTH_ARB, &length);
    // A negative length is treated as an empty log.
    if (length < 0) length = 0;
    // The buffer is zero-filled and one byte longer, so the callback receives a terminated string
    // even when GL writes nothing.
    std::unique_ptr<char[]> log(new (std::nothrow) char[size_t(length) + 1]());
    if (log) {
      gl.glGetInfoLogARB(object, length, &length, log.get());
      callback(log.get());
    }
  }
  return false;
}

bool Vantrel3D::LoadShader(uint32_t n, const char* vertexPath, const char* fragmentPath,
                           ShaderMessageFn callback) {
  if (n >= uint32_t(kShaderSlots)) return false;
  const GlExtensionTable& gl = GlExtensions;
  if (!gl.glCreateShaderObjectARB || !gl.glShaderSourceARB || !gl.glCompileShaderARB ||
      !gl.glGetObjectParameterivARB || !gl.glCreateProgramObjectARB || !gl.glAttachObjectARB ||
      !gl.glLinkProgramARB) {
    // The flag is cleared on first report, so later loads fail silently.
    if (callback && ShaderSupportMessageOnce == 1) {
      ShaderSupportMessageOnce = 0;
      callback("No OpenGL 2.0 Shader Support");
    }
    return false;
  }
  // The old objects are freed first, so a failed load never leaves the previous program usable in
  // this slot.
  FreeShaderSlot(n);
  ShaderSlot& slot = shaders[n];
  bool ok = false, unreadable = false;
  auto compile = [&](const char* path, GLenum type, const char* failed, uint32_t& object) {
    // With both paths empty nothing compiles, ok stays false and the load fails.
    if (!path || !*path) return;  // no shader of this kind
    std::unique_ptr<char[]> text;
    if (!ReadShaderText(path, text)) {
      unreadable = true;
      if (callback) {
        callback("unreadable shader file:");
        callback(path);
        callback(failed);
      }
      return;
    }
    object = gl.glCreateShaderObjectARB(type);
    const GLcharARB* source = text.get();
    gl.glShaderSourceARB(object, 1, &source, nullptr);
    gl.glCompileShaderARB(object);
    ok = CheckShaderStatus(object, true, callback);
    if (!ok && callback) callback(failed);
  };
  compile(vertexPath, GL_VERTEX_SHADER_ARB, "vertex shader failed", slot.vertexShader);
  compile(fragmentPath, GL_FRAGMENT_SHADER_ARB, "fragment shader failed", slot.fragmentShader);
  // A file that was named but not read fails the load, even when the other shader compiled.
  if (unreadable) ok = false;
  // A program is created only when at least one shader object exists.
  if (ok && (slot.vertexShader || slot.fragmentShader)) {
    slot.program = gl.glCreateProgramObjectARB();
    if (slot.vertexShader) gl.glAttachObjectARB(slot.program, slot.vertexShader);
    if (slot.fragmentShader) gl.glAttachObjectARB(slot.program, slot.fragmentShader);
    gl.glLinkProgramARB(slot.program);
    ok = CheckShaderStatus(slot.program, false, callback);
    if (!ok && callback) callback("link shader failed");
  }
  // Nothing of a failed load stays: the slot draws with the fixed-function pipeline.
  if (!ok) FreeShaderSlot(n);
  return ok;
}

void Vantrel3D::SetUniformInt(const char* name, int value, ShaderMessageFn callback) {
  const GlExtensionTable& gl = GlExtensions;
  // The unsigned cast turns -1 into a huge value, so the fixed-function pipeline returns here
  // before LocationOf indexes shaders.
  if (!name || !gl.glGetUniformLocationARB || !gl.glUniform1iARB ||
      uint32_t(currentShader) >= uint32_t(kShaderSlots))
    return;
  const GLint location = UniformLocation(*this, name, callback);
  if (location != -1) gl.glUniform1iARB(location, value);
}

void Vantrel3D::SetUniformFloat(const char* name, float value, ShaderMessageFn callback) {
  const GlExtensionTable& gl = GlExtensions;
  if (!name || !gl.glGetUniformLocationARB || !gl.glUniform1fARB ||
      uint32_t(currentShader) >= uint32_t(kShaderSlots))
    return;
  const GLint location = UniformLocation(*this, name, callback);
  if (location != -1) gl.glUniform1fARB(location, value);
}

void Vantrel3D::SetAttributeFloat(const char* name, float value, ShaderMessageFn callback) {
  const GlExtensionTable& gl = GlExtensions;
  if (!name || !gl.glUseProgramObjectARB || !gl.glGetAttribLocationARB ||
      !gl.glVertexAttrib1fARB || uint32_t(currentShader) >= uint32_t(kShaderSlots))
    return;
  const GLint location =
      LocationOf(*this, name, gl.glGetAttribLocationARB, "undefined attrib:", callback);
  // The cast to GLuint comes only after -1 has been ruled out.
  if (location != -1) gl.glVertexAttrib1fARB(GLuint(location), value);
}

void Vantrel3D::FreeShaderSlot(uint32_t n) {
  const GlExtensionTable& gl = GlExtensions;
  // Without glDeleteObjectARB, the slot keeps its names rather than being cleared.
  if (n >= uint32_t(kShaderSlots) || !gl.glDeleteObjectARB) return;
  ShaderSlot& s = shaders[n];
  // When GL objects are no longer live, the names are only forgotten, since there is nothing left
  // to delete.
  if (GlObjectsLive()) {
    if (s.program) gl.glDeleteObjectARB(s.program);
    if (s.vertexShader) gl.glDeleteObjectARB(s.vertexShader);
    if (s.fragmentShader) gl.glDeleteObjectARB(s.fragmentShader);
  }
  // Zeroes all three names, which is what LoadShader and LocationOf treat as an empty slot.
  s = ShaderSlot{};
}

// Returns -1 when there is no engine, the same value as a full table.
int32_t FindFreeObjectSlot() { return Engine3DPointer ? Engine3DPointer->FindFreeObjectSlot() : -1; }

void SetObjectNormalMode(int mode) {
  // The C++ remainder keeps the sign: 5 gives 2 (smooth), -4 gives -1, which keeps normals as
  // given.
  if (Engine3DPointer) Engine3DPointer->normalMode = mode % 3;
}

void SelectMipmappedTextures(int flag) { MipmappedTexturesFlag = flag; }

void ReportShaderMessage(const char* text) {
  // Outside debug builds, shader messages are discarded.
  if (ProjectSettings.debugBuild != 0) DebugPrint(RtString(text) + RtString("\n"));
}

int32_t LoadShader(int n, const RtString& vertexPath, const RtString& fragmentPath) {
  Vantrel3D* e = Engine3DPointer;
  // Returns 0 when there is no engine; negative slot numbers wrap to large values and fail the n
  // >= kShaderSlots check.
  return e && e->LoadShader(uint32_t(n), vertexPath.data, fragmentPath.data, ReportShaderMessage)
             ? 1
             : 0;
}

void UseShader(int n) {
  if (Engine3DPointer) Engine3DPointer->UseShader(uint32_t(n));
}

void SetShaderUniform(const RtString& name, double value) {
  if (Engine3DPointer)
    Engine3DPointer->SetUniformFloat(name.data, gfx2d::ToFloat(value), ReportShaderMessage);
}
