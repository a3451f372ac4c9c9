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

// What bump mapping and cel shading give a vertex, from its position P and normal N and the
// light L: the light direction D = L - P along the tangent, the bitangent and the normal as
// colours, or the ramp coordinates: the shade D.E (E = P - N) and the middle of the palette
// colour's row.
inline void ShadingValues(MeshVertex& v, LightEffectMode mode, const float light[3],
                          float rampRowHeight) {
  float d[3] = {light[0] - v.x, light[1] - v.y, light[2] - v.z};
  vec3::Normalise(d);
  if (mode == LightEffectMode::kBumpMapping) {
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

// Culling: whether the bounding sphere of the frame, placed by m, reaches into the frustum.
// Its radius grows by the most the placement stretches: the longest column for scales along
// the mesh's own axes, more for scales nested inside turns.
bool InFrustum(const Vantrel3D& e, const float* m, const MeshFrame& bounds) {
  float centre[3];
  mat4::TransformPoint(m, bounds.centre, centre);
  float scale = 1.0f;
  if (!mat4::LinearPartIsIdentity(m))
    scale = std::fmax(mat4::LargestStretch(m),
                      std::fmax(mat4::ColumnLength(m, 0),
                                std::fmax(mat4::ColumnLength(m, 1), mat4::ColumnLength(m, 2))));
  return e.SphereInFrustum(centre[0], centre[1], centre[2], bounds.radius * scale);
}

// The effect's set-up: what the mode needs of the mesh, built once and kept.
void PrepareEffect(MeshObjectX& mesh, LightEffectMode effect, int normalMode, bool bgra) {
  switch (effect) {
    case LightEffectMode::kBumpMapping:
      mesh.ComputeNormals(true, normalMode == 2, true);
      break;
    case LightEffectMode::kCelShading:
      mesh.ComputeNormals(true, false, false);
      mesh.BuildRampTexture(bgra);
      break;
    case LightEffectMode::kStencilShadows:
      mesh.ComputeNormals(true, false, false);
      mesh.BuildEdgeNeighbours();
      break;
    case LightEffectMode::kNone:
      break;
  }
}

// The effect light in the mesh's own space: the light position carried by the inverse of m
// (m itself where it has none), which the outline pass takes too.
void EffectLightInMeshSpace(const float* m, const float position[3], float inverse[16],
                            float light[3]) {
  if (!mat4::InvertByElimination(m, inverse)) std::memcpy(inverse, m, 16 * sizeof(float));
  mat4::TransformPoint(inverse, position, light);
}

// Stencil shadows: the volume of frame F1 takes the place of the surface, untextured, inside
// the mesh's placement.
void DrawShadowVolumeInstead(Vantrel3D& e, const MeshFrame& f1, MeshObjectX& mesh,
                             const float light[3]) {
  const GrowArray<MeshVertex>& triangles = f1.triangles;
  glPushMatrix();
  e.ApplyLevelMatrix();
  mesh.ComputeLightFacing(triangles.data, triangles.count, light);
  BindSpriteTextures(*e.display, -1, -1, false, nullptr);
  mesh.DrawShadowVolume(triangles.data, triangles.count, light, true);
  glPopMatrix();
}

// The draw vertices: as many as frame 0 built, no more than F0 (and F1 when blending) holds,
// in whole triangles.
int32_t DrawVertexCount(const MeshObjectX& mesh, const FramePick& pick, bool direct) {
  const int32_t f0 = mesh.frames[pick.f0].triangles.count;
  const int32_t f1 = mesh.frames[pick.f1].triangles.count;
  int32_t n = mesh.drawVertices.count < f0 ? mesh.drawVertices.count : f0;
  if (!direct && f1 < n) n = f1;
  return n - n % 3;
}

// Computed vertices: F0 blended toward F1 by w, with the shading mode's values and the texture
// offset added to fresh coordinates, into drawVertices.
const MeshVertex* ComputeDrawVertices(MeshObjectX& mesh, const FramePick& pick, int32_t n,
                                      LightEffectMode shading, const float light[3], float du,
                                      float dv) {
  const GrowArray<MeshVertex>& v0 = mesh.frames[pick.f0].triangles;
  const GrowArray<MeshVertex>& v1 = mesh.frames[pick.f1].triangles;
  const float w = pick.w;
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
    if (shading != LightEffectMode::kNone) ShadingValues(v, shading, light, mesh.rampRowHeight);
    v.u += du;
    v.v += dv;
  }
  return out;
}

// Where the arrays point: field offsets inside the bound buffer, or addresses in client memory.
struct VertexSource {
  const MeshVertex* vertices;
  bool buffered;
  const void* Field(size_t offset) const {
    if (buffered) return reinterpret_cast<const void*>(offset);
    return reinterpret_cast<const char*>(vertices) + offset;
  }
};

// The vertex source: frame 0 drawn directly from its static buffer, anything else streamed;
// client memory without vertex buffers.
VertexSource BindVertexSource(MeshObjectX& mesh, const MeshVertex* vertices, int32_t n,
                              bool fromStaticBuffer) {
  const GlExtensionTable& gl = GlExtensions;
  if (fromStaticBuffer) return {vertices, mesh.BindStaticBuffer()};
  if (!gl.glBindBufferARB || !gl.glGenBuffersARB || !gl.glBufferDataARB) return {vertices, false};
  if (mesh.streamBuffer == 0) gl.glGenBuffersARB(1, &mesh.streamBuffer);
  gl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, mesh.streamBuffer);
  gl.glBufferDataARB(GL_ARRAY_BUFFER_ARB, GLsizeiptrARB(size_t(n) * sizeof(MeshVertex)), vertices,
                     GL_STREAM_DRAW_ARB);
  return {vertices, true};
}

// The texture units that this draw fed coordinates on.
struct CoordUnits {
  bool unit0 = false, unit1 = false;
};

void FeedCoords(const VertexSource& src, size_t offset) {
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glTexCoordPointer(2, GL_FLOAT, kStride, src.Field(offset));
}

// Bump mapping: unit 0 forms the dot product of the light direction (the colours) with the
// normal map the display bound there; unit 1 multiplies it by the colour texture.
CoordUnits SetUpBumpMappingUnits(const VertexSource& src) {
  const GlExtensionTable& gl = GlExtensions;
  gl.glClientActiveTextureARB(GL_TEXTURE1_ARB);
  gl.glActiveTextureARB(GL_TEXTURE1_ARB);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  FeedCoords(src, offsetof(MeshVertex, u));
  gl.glClientActiveTextureARB(GL_TEXTURE0_ARB);
  gl.glActiveTextureARB(GL_TEXTURE0_ARB);
  glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GLfloat(GL_COMBINE_ARB));
  glTexEnvf(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, GLfloat(GL_DOT3_RGB_ARB));
  glTexEnvf(GL_TEXTURE_ENV, GL_SOURCE0_RGB_ARB, GLfloat(GL_PRIMARY_COLOR_ARB));
  glTexEnvf(GL_TEXTURE_ENV, GL_OPERAND0_RGB_ARB, GLfloat(GL_SRC_COLOR));
  glTexEnvf(GL_TEXTURE_ENV, GL_SOURCE1_RGB_ARB, GLfloat(GL_TEXTURE));
  glTexEnvf(GL_TEXTURE_ENV, GL_OPERAND1_RGB_ARB, GLfloat(GL_SRC_COLOR));
  FeedCoords(src, offsetof(MeshVertex, u));
  glEnableClientState(GL_COLOR_ARRAY);
  glColorPointer(3, GL_FLOAT, kStride, src.Field(offsetof(MeshVertex, lightR)));
  CoordUnits units;
  units.unit0 = units.unit1 = true;
  return units;
}

// Cel shading: the ramp on unit 1 at (bx, by), texture a on unit 0.
CoordUnits SetUpCelShadingUnits(const OpenGLVantrel& d, const MeshObjectX& mesh,
                                const uint32_t* names, const VertexSource& src) {
  const GlExtensionTable& gl = GlExtensions;
  CoordUnits units;
  gl.glClientActiveTextureARB(GL_TEXTURE1_ARB);
  gl.glActiveTextureARB(GL_TEXTURE1_ARB);
  glBindTexture(GL_TEXTURE_2D, mesh.rampTexture);
  glEnable(GL_TEXTURE_2D);
  MarkSecondUnitTexturing(true);
  FeedCoords(src, offsetof(MeshVertex, bx));
  units.unit1 = true;
  gl.glClientActiveTextureARB(GL_TEXTURE0_ARB);
  gl.glActiveTextureARB(GL_TEXTURE0_ARB);
  const int a = d.lastSpriteA;
  if (a >= 0) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, BoundTextureName(d, a, names));
    FeedCoords(src, offsetof(MeshVertex, u));
    units.unit0 = true;
  }
  return units;
}

// Plain drawing: the display bound a on unit 1 and b on unit 0; the draw puts a on unit 0 and
// b on unit 1, both reading u, v. Vertex colours when the mesh has them.
CoordUnits SetUpPlainTextureUnits(const OpenGLVantrel& d, const MeshObjectX& mesh,
                                  const uint32_t* names, const VertexSource& src) {
  const GlExtensionTable& gl = GlExtensions;
  const auto clientActive = gl.glClientActiveTextureARB;
  const auto active = gl.glActiveTextureARB;
  CoordUnits units;
  const int a = d.lastSpriteA, b = d.lastSpriteB;
  if (a >= 0) {
    if (clientActive && active) {
      if (b >= 0) {
        clientActive(GL_TEXTURE1_ARB);
        active(GL_TEXTURE1_ARB);
        glBindTexture(GL_TEXTURE_2D, BoundTextureName(d, b, names));
        FeedCoords(src, offsetof(MeshVertex, u));
        units.unit1 = true;
      }
      clientActive(GL_TEXTURE0_ARB);
      active(GL_TEXTURE0_ARB);
    }
    glBindTexture(GL_TEXTURE_2D, BoundTextureName(d, a, names));
    FeedCoords(src, offsetof(MeshVertex, u));
    units.unit0 = true;
  }
  if (mesh.usesColours) {
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(4, GL_FLOAT, kStride, src.Field(offsetof(MeshVertex, r)));
  }
  return units;
}

// The draw itself, inside the mesh's placement: normals for the lights and the sphere map,
// which replaces unit 0's coordinates while it is on.
void DrawPlacedArrays(const VertexSource& src, int32_t n, bool lights, bool sphereMapping) {
  if (lights || sphereMapping) {
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(GL_FLOAT, kStride, src.Field(offsetof(MeshVertex, nx)));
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
}

// The release of the arrays: every client state the draw enabled, unit 0 client-active again,
// and no array buffer bound.
void ReleaseArrays(const VertexSource& src, const CoordUnits& units) {
  const GlExtensionTable& gl = GlExtensions;
  glDisableClientState(GL_VERTEX_ARRAY);
  if (units.unit1) {
    gl.glClientActiveTextureARB(GL_TEXTURE1_ARB);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    gl.glClientActiveTextureARB(GL_TEXTURE0_ARB);
  }
  if (units.unit0) glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  if (src.buffered) gl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
}

// Only an effect changes the texture environments; a plain draw leaves both units modulating
// and does not switch to unit 1, which would cost the driver a state check at the next draw.
void RestoreTextureEnvironments(LightEffectMode effect) {
  const auto active = GlExtensions.glActiveTextureARB;
  if (!active || effect == LightEffectMode::kNone) return;
  active(GL_TEXTURE1_ARB);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  active(GL_TEXTURE0_ARB);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

// GL_COLOR_MATERIAL reaches GL at every mesh, whatever the cache's entry holds, so that every
// mesh draws with it on and leaves it off; the entry is set to match, so that a later switch
// through the cache is not skipped. A stencil-shadow draw leaves it on.
void BeginMeshColour(const OpenGLVantrel& d) {
  glColor4f(1.0f, 1.0f, 1.0f, d.drawAlpha);
  SetGlStateDirectly(kCacheColourMaterial, true);
}

void EndMeshColour(const OpenGLVantrel& d) {
  SetGlStateDirectly(kCacheColourMaterial, false);
  glColor4f(1.0f, 1.0f, 1.0f, d.drawAlpha);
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
  const LightEffectMode effect = lightEffect ? lightEffectMode : LightEffectMode::kNone;
  const bool shadows = effect == LightEffectMode::kStencilShadows;

  // Outside the frustum nothing is drawn, except a shadow volume, which may reach into it.
  ComposeLevelMatrix();
  const float* m = LevelMatrix();
  if (!InFrustum(*this, m, mesh.frames[pick.f1]) && !shadows) return;

  BeginMeshColour(*display);
  PrepareEffect(mesh, effect, normalMode, display->bgraSupported != 0);
  if (mesh.drawVertices.count == 0) mesh.BuildTriangles();
  float inverse[16] = {}, light[3] = {0.0f, 0.0f, 0.0f};
  if (effect != LightEffectMode::kNone)
    EffectLightInMeshSpace(m, effectLightPosition, inverse, light);
  if (shadows) {
    DrawShadowVolumeInstead(*this, mesh.frames[pick.f1], mesh, light);
    return;
  }

  // The draw vertices: frame F0 as built, or vertices computed for this draw.
  const bool direct = effect == LightEffectMode::kNone && pick.w == 0.0f &&
                      textureOffsetU == 0.0f && textureOffsetV == 0.0f;
  const int32_t n = DrawVertexCount(mesh, pick, direct);
  if (n <= 0) {
    EndMeshColour(*display);
    return;
  }
  // Bump mapping and cel shading need both texture units; without them the mesh draws as an
  // ordinary one.
  const GlExtensionTable& gl = GlExtensions;
  const bool bothUnits = gl.glClientActiveTextureARB && gl.glActiveTextureARB;
  const LightEffectMode shading = (effect == LightEffectMode::kBumpMapping ||
                                   effect == LightEffectMode::kCelShading) && bothUnits
                                      ? effect
                                      : LightEffectMode::kNone;
  const MeshVertex* vertices =
      direct ? mesh.frames[pick.f0].triangles.data
             : ComputeDrawVertices(mesh, pick, n, shading, light, textureOffsetU, textureOffsetV);
  const VertexSource src = BindVertexSource(mesh, vertices, n, direct && pick.f0 == 0);
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, kStride, src.Field(offsetof(MeshVertex, x)));

  CoordUnits units;
  if (shading == LightEffectMode::kBumpMapping)
    units = SetUpBumpMappingUnits(src);
  else if (shading == LightEffectMode::kCelShading)
    units = SetUpCelShadingUnits(*display, mesh, names, src);
  else
    units = SetUpPlainTextureUnits(*display, mesh, names, src);

  glPushMatrix();
  ApplyLevelMatrix();
  DrawPlacedArrays(src, n, lightsMask != 0, sphereMapping != 0);
  ReleaseArrays(src, units);
  if (effect == LightEffectMode::kCelShading)
    DrawOutline(mesh, mesh.frames[pick.f1], inverse, n, names);
  RestoreTextureEnvironments(effect);
  glPopMatrix();
  EndMeshColour(*display);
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
