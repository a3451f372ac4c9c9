// Cel shading: the shading ramp, each mesh's ramp texture (its palette's colours in the ramp's
// bands), and the outline drawn around a cel-shaded mesh.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstddef>
#include <memory>
#include <new>

#include "gfx2d/render_state.h"
#include "gfx3d/engine3d.h"
#include "gfx3d/matrix.h"
#include "gfx3d/render3d.h"
#include "shell/display_engine.h"
#include "shell/gl_state.h"

GrowArray<uint8_t> ShadingRamp;

namespace {

constexpr uint8_t kDefaultRamp[16] = {100, 160, 160, 160, 160, 160, 160, 207,
                                      255, 255, 255, 255, 255, 255, 255, 255};

}  // namespace

void MeshObjectX::BuildRampTexture(bool bgra) {
  if (rampTexture != 0) return;
  // A row per palette colour, the rows a power of two.
  int32_t h = 1;
  while (h < palette.count) {
    if (h > 32767 / 2) {
      h = palette.count;
      break;
    }
    h *= 2;
  }
  rampRowHeight = 1.0f / float(h);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glGenTextures(1, &rampTexture);
  glBindTexture(GL_TEXTURE_2D, rampTexture);
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GLfloat(GL_CLAMP_TO_EDGE));
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GLfloat(GL_REPEAT));
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLfloat(GL_LINEAR));
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLfloat(GL_LINEAR));

  if (ShadingRamp.count == 0)
    for (uint8_t g : kDefaultRamp) ShadingRamp.Append(g);
  const int32_t n = ShadingRamp.count;
  if (n == 0) return;  // no storage for the ramp: the texture stays empty
  int32_t w = 64;
  while (w < 4 * n && w < 512) w *= 2;

  std::unique_ptr<uint8_t[]> texels(new (std::nothrow) uint8_t[size_t(w) * size_t(h) * 4]);
  if (!texels) return;
  uint8_t* out = texels.get();
  for (int32_t i = 0; i < h; ++i) {
    // Rows beyond the palette repeat its first colour; an empty palette gives grey bands.
    const uint32_t q = i < palette.count ? palette[i] : palette.count > 0 ? palette[0] : kNoColour;
    for (int32_t j = 0; j < w; ++j, out += 4) {
      const uint32_t g = ShadingRamp[int32_t(int64_t(j) * n / w)];
      uint32_t r = g, gr = g, b = g;
      if (q < kNoColour) {
        r = (q & 0xFF) * g / 255;
        gr = ((q >> 8) & 0xFF) * g / 255;
        b = ((q >> 16) & 0xFF) * g / 255;
      }
      out[0] = uint8_t(bgra ? b : r);
      out[1] = uint8_t(gr);
      out[2] = uint8_t(bgra ? r : b);
      out[3] = 255;
    }
  }
  if (bgra)
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels.get());
  else
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.get());
}

void Vantrel3D::SetShadingRamp(const uint8_t* bytes, int n) {
  ShadingRamp.count = 0;
  if (n > 0 && ShadingRamp.Reserve(n)) {
    for (int i = 0; i < n; ++i) ShadingRamp[i] = bytes[i];
    ShadingRamp.count = n;
  }
  const bool live = GlObjectsLive();
  for (int s = 0; s < kObjectSlots && s < objectTable.count; ++s)
    for (MeshObjectX& mesh : objectTable[s].meshes) {
      if (mesh.rampTexture == 0) continue;
      if (live) glDeleteTextures(1, &mesh.rampTexture);
      mesh.rampTexture = 0;
    }
}

void Vantrel3D::DrawOutline(MeshObjectX& mesh, const MeshFrame& f1, const float inverse[16],
                            int32_t count, const uint32_t* names) {
  if (cullMode == 0) return;
  // A width that keeps about the same size on screen, whatever the distance and the scaling.
  float q[3];
  mat4::TransformPoint(inverse, cameraPosition, q);
  q[0] -= f1.centre[0], q[1] -= f1.centre[1], q[2] -= f1.centre[2];
  const float qq = q[0] * q[0] + q[1] * q[1] + q[2] * q[2];
  const float distance = qq > 0.0000001f ? std::sqrt(qq) : 0.0f;
  float t = distance * fovTangent * 0.003f;
  // Divided by the square of the current level's mean scale once for each level up to it.
  ComposeLevelMatrix();
  const float* m = LevelMatrix();
  if (!mat4::LinearPartIsIdentity(m)) {
    const double s =
        (mat4::ColumnLength(m, 0) + mat4::ColumnLength(m, 1) + mat4::ColumnLength(m, 2)) / 3.0;
    for (int32_t level = 0; level <= currentLevel; ++level) t = float(t / (s * s));
  }
  if (!(t <= 0.5f * f1.radius)) return;
  if (t < 0.0000001f) t = 0.0000001f;

  // The back faces, pushed out along their normals, in black.
  SetCulling(-cullMode);
  MeshVertex* v = mesh.drawVertices.data;
  for (int32_t k = 0; k < count; ++k) {
    v[k].x += v[k].nx * t;
    v[k].y += v[k].ny * t;
    v[k].z += v[k].nz * t;
  }
  const GlExtensionTable& gl = GlExtensions;
  const bool buffered = gl.glBindBufferARB && gl.glGenBuffersARB && gl.glBufferDataARB;
  const void* position = &v->x;
  if (buffered) {
    if (mesh.streamBuffer == 0) gl.glGenBuffersARB(1, &mesh.streamBuffer);
    gl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, mesh.streamBuffer);
    gl.glBufferDataARB(GL_ARRAY_BUFFER_ARB, GLsizeiptrARB(size_t(count) * sizeof(MeshVertex)), v,
                       GL_STREAM_DRAW_ARB);
    position = reinterpret_cast<const void*>(offsetof(MeshVertex, x));
  }
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, GLsizei(sizeof(MeshVertex)), position);
  SwitchSecondUnitTexturing(false);
  glDisable(GL_TEXTURE_2D);
  // Lighting is off for the black outline only: the meshes drawn after it are lit as before.
  const bool lit = glIsEnabled(GL_LIGHTING) == GL_TRUE;
  SwitchGlState(kCacheLighting, false);
  SwitchGlState(kCacheColourMaterial, true);
  glColor3f(0.0f, 0.0f, 0.0f);
  glDepthFunc(GL_LEQUAL);
  glDrawArrays(GL_TRIANGLES, 0, count);
  glDepthFunc(GL_LESS);
  glDisableClientState(GL_VERTEX_ARRAY);
  BindSpriteTextures(*display, display->lastSpriteA, display->lastSpriteB,
                     display->lastMipmapped != 0, names);
  SetCulling(-cullMode);
  if (buffered) gl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
  if (lit) SwitchGlState(kCacheLighting, true);
}

void SetShadingRamp(RtArray<double>& values) {
  const int32_t n = values.dim1;
  RtArray<uint8_t> bytes;
  if (!bytes.Allocate(n, 0, 0, 0)) return;
  for (int32_t i = 0; i < n; ++i)
    bytes.At(i) = uint8_t(uint16_t(DoubleToInt64(values.At(i) * 255.0)));
  // An empty array ends the program with the out-of-bounds error here.
  const uint8_t* first = &bytes.At(0);
  if (n <= 0 || !Engine3DPointer) return;
  Engine3DPointer->SetShadingRamp(first, n);
}
