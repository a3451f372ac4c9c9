// Drawing the objects: the frames to blend, the frustum test, the vertex source (frame 0 from
// its static buffer, anything else streamed), the textures of the bound pair on both units,
// sphere mapping, the effect light (a shadow volume in place of the surface, the values and
// texture set-ups of bump mapping and cel shading), and the GL state put back after every mesh.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "gfx2d/convert.h"
#include "gfx2d/render_state.h"
#include "gfx2d/sprite_store.h"
#include "gfx3d/engine3d.h"
#include "gfx3d/matrix.h"
#include "gfx3d/render3d.h"
#include "shell/display_engine.h"
#include "shell/gl_state.h"

TexturePair CurrentTexturePair = {-1, -1};

namespace {

constexpr GLsizei kStride = GLsizei(sizeof(MeshVertex));

// The texture of bound sprite s: entry s of the names when given, else the sprite's plain or
// mipmapped texture as the display bound it last; 0 (the default texture) outside the table.
uint32_t BoundTextureName(const OpenGLVantrel& d, int s, const uint32_t* names) {
  if (names) return names[s];
  if (!SpriteInTable(d, s)) return 0;
  return d.lastMipmapped ? d.sprites[s].mipmappedTexture : d.sprites[s].texture;
}

int ClampFrame(int64_t f, int count) {
  return f < 0 ? 0 : f >= count ? count - 1 : int(f);
}

// Frames F0 (shown at weight 0) and F1 (at weight 1) and the weight w between them.
struct FramePick {
  int f0, f1;
  float w;
};

FramePick PickFrames(int frameA, int frameB, float weight, bool wrap, int count) {
  int64_t f0 = frameA, f1 = frameB;
  float w = weight;
  if (wrap) {
    if (weight > 1.0f || weight < 0.0f) weight = std::fabs(std::fmod(weight, 1.0f));
    if (frameA == frameB) {
      w = 0.0f;
    } else {
      const float p = float(frameA) + (float(frameB) - float(frameA)) * weight;
      const float whole = std::trunc(p);
      const int64_t i = std::fabs(whole) < 1e9f ? int64_t(whole) : 0;
      const float f = p - whole;
      if (frameA < frameB) {
        f1 = i;
        f0 = i + 1;
        w = 1.0f - f;
      } else {
        f1 = i + 1;
        f0 = i;
        w = f;
      }
    }
  }
  return {ClampFrame(f0, count), ClampFrame(f1, count), w};
}

// What bump mapping (mode 1) and cel shading (mode 2) give a vertex, from its position P and
// normal N and the light L: the light direction D = L - P along the tangent, the bitangent and
// the normal as colours, or the ramp coordinates: the shade D.E (E = P - N) and the middle of
// the palette colour's row.
inline void ShadingValues(MeshVertex& v, int mode, const float light[3], float rampRowHeight) {
  float d[3] = {light[0] - v.x, light[1] - v.y, light[2] - v.z};
  vec3::Normalise(d);
  if (mode == 1) {
    v.lightR = (v.tx * d[0] + v.ty * d[1] + v.tz * d[2]) * 0.5f + 0.5f;
    v.lightG = (v.bx * d[0] + v.by * d[1] + v.bz * d[2]) * 0.5f + 0.5f;
    v.lightB = (v.nx * d[0] + v.ny * d[1] + v.nz * d[2]) * 0.5f + 0.5f;
    return;
  }
  v.by = (float(v.paletteIndex) + 0.5f) * rampRowHeight;
  float e[3] = {v.x - v.nx, v.y - v.ny, v.z - v.nz};
  vec3::Normalise(e);
  const float s = d[0] * e[0] + d[1] * e[1] + d[2] * e[2];
  v.bx = !(s >= 0.05f) ? 0.05f : s > 0.95f ? 0.95f : s;
}

}  // namespace

void Vantrel3D::DrawObject(int object, int frameA, int frameB, float weight, bool wrap) {
  ObjectSlot* slot = Slot(object);
  if (!slot || !slot->inUse || slot->meshes.count == 0 || !display) return;
  if (!slot->ownTextures) {
    DrawMesh(slot->meshes[0], frameA, frameB, weight, wrap, nullptr);
    return;
  }
  for (MeshObjectX& mesh : slot->meshes) {
    if (slot->textureIds.count == 0) {
      BindSpriteTextures(*display, -1, -1, false, nullptr);
      DrawMesh(mesh, frameA, frameB, weight, wrap, nullptr);
      continue;
    }
    // The pair indexes the mesh's two texture names; a negative number binds none.
    const uint32_t names[2] = {slot->TextureName(mesh.textureA), slot->TextureName(mesh.textureB)};
    BindSpriteTextures(*display, mesh.textureA < 0 ? -1 : 0, mesh.textureB < 0 ? -1 : 1, false,
                       names);
    DrawMesh(mesh, frameA, frameB, weight, wrap, names);
  }
}

void Vantrel3D::DrawMesh(MeshObjectX& mesh, int frameA, int frameB, float weight, bool wrap,
                         const uint32_t* names) {
  if (!display || mesh.frames.count == 0 || mesh.frames[0].vertices.count == 0 ||
      mesh.frames[0].triangles.count == 0)
    return;
  const FramePick pick = PickFrames(frameA, frameB, weight, wrap, mesh.frames.count);
  const float w = pick.w;
  const int effect = lightEffect ? lightEffectMode : 0;

  // Outside the frustum nothing is drawn, except a shadow volume, which may reach into it.
  ComposeLevelMatrix();
  const float* m = LevelMatrix();
  {
    const MeshFrame& bounds = mesh.frames[pick.f1];
    float centre[3];
    mat4::TransformPoint(m, bounds.centre, centre);
    // The bounds' radius grown by the most the placement stretches: the longest column for
    // scales along the mesh's own axes, more for scales nested inside turns.
    float scale = 1.0f;
    if (!mat4::LinearPartIsIdentity(m))
      scale = std::fmax(mat4::LargestStretch(m),
                        std::fmax(mat4::ColumnLength(m, 0),
                                  std::fmax(mat4::ColumnLength(m, 1), mat4::ColumnLength(m, 2))));
    if (!SphereInFrustum(centre[0], centre[1], centre[2], bounds.radius * scale) && effect != 3)
      return;
  }

  glColor4f(1.0f, 1.0f, 1.0f, display->drawAlpha);
  glEnable(GL_COLOR_MATERIAL);
  if (effect == 1) {
    mesh.ComputeNormals(true, normalMode == 2, true);
  } else if (effect == 2) {
    mesh.ComputeNormals(true, false, false);
    mesh.BuildRampTexture(display->bgraSupported != 0);
  } else if (effect == 3) {
    mesh.ComputeNormals(true, false, false);
    mesh.BuildEdgeNeighbours();
  }
  if (mesh.drawVertices.count == 0) mesh.BuildTriangles();

  // The effect light in the mesh's own space.
  float inverse[16] = {}, light[3] = {0.0f, 0.0f, 0.0f};
  if (effect != 0) {
    if (!mat4::InvertByElimination(m, inverse)) std::memcpy(inverse, m, sizeof inverse);
    mat4::TransformPoint(inverse, effectLightPosition, light);
  }
  if (effect == 3) {
    // Stencil shadows: the volume takes the place of the surface.
    const GrowArray<MeshVertex>& f1 = mesh.frames[pick.f1].triangles;
    glPushMatrix();
    ApplyLevelMatrix();
    mesh.ComputeLightFacing(f1.data, f1.count, light);
    BindSpriteTextures(*display, -1, -1, false, nullptr);
    mesh.DrawShadowVolume(f1.data, f1.count, light, true);
    glPopMatrix();
    return;
  }

  // Vertex source: frame F0 as built, or vertices computed for this draw.
  const GrowArray<MeshVertex>& v0 = mesh.frames[pick.f0].triangles;
  const GrowArray<MeshVertex>& v1 = mesh.frames[pick.f1].triangles;
  const bool direct = effect == 0 && w == 0.0f && textureOffsetU == 0.0f && textureOffsetV == 0.0f;
  int32_t n = mesh.drawVertices.count < v0.count ? mesh.drawVertices.count : v0.count;
  if (!direct && v1.count < n) n = v1.count;
  n -= n % 3;
  if (n <= 0) {
    glDisable(GL_COLOR_MATERIAL);
    glColor4f(1.0f, 1.0f, 1.0f, display->drawAlpha);
    return;
  }
  const GlExtensionTable& gl = GlExtensions;
  const auto clientActive = gl.glClientActiveTextureARB;
  const auto active = gl.glActiveTextureARB;
  // Bump mapping (1) and cel shading (2) need both texture units; without them the mesh draws
  // as an ordinary one.
  const int shading = (effect == 1 || effect == 2) && clientActive && active ? effect : 0;
  const MeshVertex* source = v0.data;
  if (!direct) {
    MeshVertex* out = mesh.drawVertices.data;
    for (int32_t k = 0; k < n; ++k) {
      MeshVertex& v = out[k];
      v = v0[k];
      if (w != 0.0f) {
        const MeshVertex& b = v1[k];
        v.x += (b.x - v.x) * w;
        v.y += (b.y - v.y) * w;
        v.z += (b.z - v.z) * w;
        v.nx += (b.nx - v.nx) * w;
        v.ny += (b.ny - v.ny) * w;
        v.nz += (b.nz - v.nz) * w;
      }
      if (shading != 0) ShadingValues(v, shading, light, mesh.rampRowHeight);
      v.u += textureOffsetU;
      v.v += textureOffsetV;
    }
    source = out;
  }

  bool buffered = false;
  if (direct && pick.f0 == 0) {
    buffered = mesh.BindStaticBuffer();
  } else if (gl.glBindBufferARB && gl.glGenBuffersARB && gl.glBufferDataARB) {
    if (mesh.streamBuffer == 0) gl.glGenBuffersARB(1, &mesh.streamBuffer);
    gl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, mesh.streamBuffer);
    gl.glBufferDataARB(GL_ARRAY_BUFFER_ARB, GLsizeiptrARB(size_t(n) * sizeof(MeshVertex)), source,
                       GL_STREAM_DRAW_ARB);
    buffered = true;
  }
  // Field offsets inside the bound buffer, or addresses in client memory.
  auto field = [&](size_t offset) -> const void* {
    if (buffered) return reinterpret_cast<const void*>(offset);
    return reinterpret_cast<const char*>(source) + offset;
  };

  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, kStride, field(offsetof(MeshVertex, x)));

  const int a = display->lastSpriteA, b = display->lastSpriteB;
  bool unit1Coords = false, unit0Coords = false;
  if (shading == 1) {
    // Bump mapping: unit 0 forms the dot product of the light direction (the colours) with
    // the normal map the display bound there; unit 1 multiplies it by the colour texture.
    clientActive(GL_TEXTURE1_ARB);
    active(GL_TEXTURE1_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, kStride, field(offsetof(MeshVertex, u)));
    clientActive(GL_TEXTURE0_ARB);
    active(GL_TEXTURE0_ARB);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GLfloat(GL_COMBINE_ARB));
    glTexEnvf(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, GLfloat(GL_DOT3_RGB_ARB));
    glTexEnvf(GL_TEXTURE_ENV, GL_SOURCE0_RGB_ARB, GLfloat(GL_PRIMARY_COLOR_ARB));
    glTexEnvf(GL_TEXTURE_ENV, GL_OPERAND0_RGB_ARB, GLfloat(GL_SRC_COLOR));
    glTexEnvf(GL_TEXTURE_ENV, GL_SOURCE1_RGB_ARB, GLfloat(GL_TEXTURE));
    glTexEnvf(GL_TEXTURE_ENV, GL_OPERAND1_RGB_ARB, GLfloat(GL_SRC_COLOR));
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, kStride, field(offsetof(MeshVertex, u)));
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(3, GL_FLOAT, kStride, field(offsetof(MeshVertex, lightR)));
    unit1Coords = unit0Coords = true;
  } else if (shading == 2) {
    // Cel shading: the ramp on unit 1 at (bx, by), texture a on unit 0.
    clientActive(GL_TEXTURE1_ARB);
    active(GL_TEXTURE1_ARB);
    glBindTexture(GL_TEXTURE_2D, mesh.rampTexture);
    glEnable(GL_TEXTURE_2D);
    MarkSecondUnitTexturing(true);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, kStride, field(offsetof(MeshVertex, bx)));
    unit1Coords = true;
    clientActive(GL_TEXTURE0_ARB);
    active(GL_TEXTURE0_ARB);
    if (a >= 0) {
      glEnable(GL_TEXTURE_2D);
      glBindTexture(GL_TEXTURE_2D, BoundTextureName(*display, a, names));
      glEnableClientState(GL_TEXTURE_COORD_ARRAY);
      glTexCoordPointer(2, GL_FLOAT, kStride, field(offsetof(MeshVertex, u)));
      unit0Coords = true;
    }
  } else if (a >= 0) {
    // Textures: the display bound a on unit 1 and b on unit 0; the draw puts a on unit 0 and
    // b on unit 1, both reading u, v.
    if (clientActive && active) {
      if (b >= 0) {
        clientActive(GL_TEXTURE1_ARB);
        active(GL_TEXTURE1_ARB);
        glBindTexture(GL_TEXTURE_2D, BoundTextureName(*display, b, names));
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, kStride, field(offsetof(MeshVertex, u)));
        unit1Coords = true;
      }
      clientActive(GL_TEXTURE0_ARB);
      active(GL_TEXTURE0_ARB);
    }
    glBindTexture(GL_TEXTURE_2D, BoundTextureName(*display, a, names));
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, kStride, field(offsetof(MeshVertex, u)));
    unit0Coords = true;
  }
  if (shading == 0 && mesh.usesColours) {
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(4, GL_FLOAT, kStride, field(offsetof(MeshVertex, r)));
  }

  glPushMatrix();
  ApplyLevelMatrix();
  if (lightsMask != 0 || sphereMapping) {
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(GL_FLOAT, kStride, field(offsetof(MeshVertex, nx)));
  }
  if (sphereMapping) {
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    SwitchGlState(kCacheTextureGenS, true);
    SwitchGlState(kCacheTextureGenT, true);
  }

  glDrawArrays(GL_TRIANGLES, 0, n);

  if (sphereMapping) {
    SwitchGlState(kCacheTextureGenS, false);
    SwitchGlState(kCacheTextureGenT, false);
  }
  glDisableClientState(GL_VERTEX_ARRAY);
  if (unit1Coords) {
    clientActive(GL_TEXTURE1_ARB);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    clientActive(GL_TEXTURE0_ARB);
  }
  if (unit0Coords) glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  if (buffered) gl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
  if (effect == 2) DrawOutline(mesh, mesh.frames[pick.f1], inverse, n, names);

  // Only an effect changes the texture environments; a plain draw leaves both units modulating
  // and does not switch to unit 1, which would cost the driver a state check at the next draw.
  if (active && effect != 0) {
    active(GL_TEXTURE1_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    active(GL_TEXTURE0_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  }
  glPopMatrix();
  glDisable(GL_COLOR_MATERIAL);
  glColor4f(1.0f, 1.0f, 1.0f, display->drawAlpha);
}

void Vantrel3D::SetTextureOffset(float u, float v) {
  textureOffsetU = u;
  textureOffsetV = v;
}

void SetObjectTextures(int a, int b) {
  CurrentTexturePair = {a, b};
  Vantrel3D* e = Engine3DPointer;
  if (!e || !e->display) return;
  BindSpriteTextures(*e->display, a, b, MipmappedTexturesFlag != 0, nullptr);
  ApplyTextureFilter(*e->display);
  if (e->currentShader >= 0) {
    e->SetUniformInt("TextureID1", 0, nullptr);
    e->SetUniformInt("TextureID2", 1, nullptr);
  }
}

void SetTextureOffset3D(double u, double v) {
  if (Engine3DPointer) Engine3DPointer->SetTextureOffset(gfx2d::ToFloat(u), gfx2d::ToFloat(v));
}

void SetEnvironmentMapping(int flag) {
  if (Engine3DPointer) Engine3DPointer->sphereMapping = flag != 0 ? 1 : 0;
}

void DrawObjectFrame(int object, int frame) {
  Vantrel3D* e = Engine3DPointer;
  if (!e || !e->display) return;
  BindSpriteTextures(*e->display, CurrentTexturePair.a, CurrentTexturePair.b,
                     MipmappedTexturesFlag != 0, nullptr);
  e->DrawObject(object, frame, frame, 0.0f, false);
}

void DrawObjectInterpolated(int object, int frameA, int frameB, double weight, int wrap) {
  Vantrel3D* e = Engine3DPointer;
  if (!e || !e->display) return;
  BindSpriteTextures(*e->display, CurrentTexturePair.a, CurrentTexturePair.b,
                     MipmappedTexturesFlag != 0, nullptr);
  e->DrawObject(object, frameA, frameB, gfx2d::ToFloat(weight), wrap != 0);
}
