#include "gfx3d/engine3d.h"

#include <GL/gl.h>

#include <new>

#include "shell/display_engine.h"
#include "shell/gl_state.h"

int32_t MipmappedTexturesFlag = 0;

ObjectSlot& ObjectSlot::operator=(const ObjectSlot& other) {
  if (this == &other) return *this;
  inUse = other.inUse;
  ownTextures = other.ownTextures;
  CopyList(meshes, other.meshes);
  CopyList(textureIds, other.textureIds);
  return *this;
}

void ObjectSlot::Release() {
  for (MeshObjectX& mesh : meshes) mesh.Clear(true);
  meshes.Clear(true);
  inUse = 0;
  ownTextures = 0;
  if (textureIds.count > 0 && GlObjectsLive()) glDeleteTextures(textureIds.count, textureIds.data);
  textureIds.Clear(true);
  meshes.step = meshes.initial = 1;
  textureIds.step = textureIds.initial = 1;
}

Vantrel3D::Vantrel3D(OpenGLVantrel* display_) : display(display_) {
  if (!objectTable.Reserve(kObjectSlots)) throw std::bad_alloc();
  objectTable.count = kObjectSlots;
  if (display) display->engine3D = this;
}

Vantrel3D::~Vantrel3D() {
  objectTable.Clear(true);
  for (uint32_t n = 0; n < uint32_t(kShaderSlots); ++n) FreeShaderSlot(n);
  // A display engine that is still there forgets this engine.
  if (display && DisplayEngine == display && display->engine3D == this) display->engine3D = nullptr;
}

int32_t Vantrel3D::FindFreeObjectSlot() const {
  for (int32_t n = 0; n < objectTable.count && n < kObjectSlots; ++n)
    if (!objectTable[n].inUse) return n;
  return -1;
}

void Vantrel3D::UseShader(uint32_t n) {
  const GlExtensionTable& gl = GlExtensions;
  if (!gl.glUseProgramObjectARB) return;
  if (n < uint32_t(kShaderSlots)) {
    currentShader = int32_t(n);
    gl.glUseProgramObjectARB(shaders[n].program);
  } else {
    gl.glUseProgramObjectARB(0);
    currentShader = -1;
  }
}

void Vantrel3D::SetUniformInt(const char* name, int value, ShaderMessageFn callback) {
  const GlExtensionTable& gl = GlExtensions;
  if (!gl.glGetUniformLocationARB || !gl.glUniform1iARB ||
      uint32_t(currentShader) >= uint32_t(kShaderSlots))
    return;
  const GLint location = gl.glGetUniformLocationARB(shaders[currentShader].program, name);
  if (location != -1) {
    gl.glUniform1iARB(location, value);
  } else if (callback) {
    callback("undefined uniform:");
    callback(name);
  }
}

void Vantrel3D::FreeShaderSlot(uint32_t n) {
  const GlExtensionTable& gl = GlExtensions;
  if (n >= uint32_t(kShaderSlots) || !gl.glDeleteObjectARB) return;
  ShaderSlot& s = shaders[n];
  if (GlObjectsLive()) {
    if (s.program) gl.glDeleteObjectARB(s.program);
    if (s.vertexShader) gl.glDeleteObjectARB(s.vertexShader);
    if (s.fragmentShader) gl.glDeleteObjectARB(s.fragmentShader);
  }
  s = ShaderSlot{};
}

int32_t FindFreeObjectSlot() { return Engine3DPointer ? Engine3DPointer->FindFreeObjectSlot() : -1; }

void SetObjectNormalMode(int mode) {
  if (Engine3DPointer) Engine3DPointer->normalMode = mode % 3;
}

void SelectMipmappedTextures(int flag) { MipmappedTexturesFlag = flag; }
