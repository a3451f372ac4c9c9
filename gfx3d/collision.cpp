// Collision, picking and face queries on objects: the query shape is carried into the current
// transform level's coordinates, each mesh frame is culled by its bounding sphere and then
// tested triangle by triangle on its built list.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "gfx2d/convert.h"
#include "gfx2d/primitives.h"
#include "gfx3d/collision_geometry.h"
#include "gfx3d/engine3d.h"
#include "gfx3d/matrix.h"
#include "gfx3d/objects3d.h"
#include "shell/display_engine.h"
#include "shell/settings.h"

using gfx2d::ToFloat;

// Index in the built list of the first vertex of the last triangle a test hit, -1 for none; the
// mesh tests write it, and GetLastHitFace divides it by 3.
int32_t LastHitVertex = -1;

namespace {

float Length(const float v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

float Distance2(const float a[3], const float b[3]) {
  const float x = a[0] - b[0], y = a[1] - b[1], z = a[2] - b[2];
  return x * x + y * y + z * z;
}

// World coordinates carried into those of the current transform level by the inverse of its
// matrix. Radii are divided by the level's scale: exactly for a uniform scale; for different
// scales along any axes (also nested inside rotations) by the smallest, the most the inverse
// stretches, so that the carried sphere holds the world one.
class LevelCarrier {
 public:
  explicit LevelCarrier(Vantrel3D& engine) {
    // The level matrix is composed first so that the inverse is taken of the current transform.
    engine.ComposeLevelMatrix();
    valid_ = mat4::InvertAffine(engine.LevelMatrix(), inverse_);
    if (!valid_) return;
    radiusScale_ = mat4::LargestStretch(inverse_);
  }
  // False for a level that squeezes space flat: nothing placed by it can be hit.
  bool Valid() const { return valid_; }
  void Point(const float p[3], float out[3]) const { mat4::TransformPoint(inverse_, p, out); }
  // Only the upper 3 x 3 of the column-major inverse is applied, so a direction is turned and
  // scaled but not moved.
  void Direction(const float a[3], float out[3]) const {
    float r[3];
    for (int i = 0; i < 3; ++i)
      r[i] = inverse_[i] * a[0] + inverse_[4 + i] * a[1] + inverse_[8 + i] * a[2];
    std::memcpy(out, r, sizeof r);
  }
  float Radius(float r) const { return r * radiusScale_; }

 private:
  float inverse_[16];
  float radiusScale_ = 1.0f;
  bool valid_ = false;
};

// The frame as a test reads it: null when its number is past the last frame or it has fewer
// than 3 built vertices.
const MeshFrame* TestFrame(const MeshObjectX& mesh, uint32_t frame) {
  // Callers pass frame numbers cast to unsigned, so a negative frame becomes huge and fails this
  // check.
  if (frame >= uint32_t(mesh.frames.count)) return nullptr;
  const MeshFrame& f = mesh.frames[int32_t(frame)];
  return f.triangles.count >= 3 ? &f : nullptr;
}

// The positions of triangle k (built-list entries k, k + 1, k + 2).
void TrianglePositions(const MeshFrame& f, int32_t k, float out[9]) {
  for (int i = 0; i < 3; ++i) {
    const MeshVertex& v = f.triangles[k + i];
    out[3 * i] = v.x, out[3 * i + 1] = v.y, out[3 * i + 2] = v.z;
  }
}

// The approximate square root on the bit pattern that the cone's cull uses.
float ApproxSqrt(float x) {
  uint32_t bits;
  std::memcpy(&bits, &x, 4);
  bits = ((bits - 0x3F800000u) >> 1) + 0x3F800000u;
  float r;
  std::memcpy(&r, &bits, 4);
  return r;
}

// The object's slot while it holds a finished object.
const ObjectSlot* TestedSlot(Vantrel3D& engine, int object) {
  // A slot not in use counts as no object, so every object test then misses.
  const ObjectSlot* slot = engine.Slot(object);
  return slot && slot->inUse ? slot : nullptr;
}

}  // namespace

bool Vantrel3D::BoxHitsMeshFrame(const MeshObjectX& mesh, uint32_t frame, const float centre[3],
                                 const float axis0[3], const float axis1[3],
                                 const float axis2[3]) {
  // Reset first so every early return leaves no hit.
  LastHitVertex = -1;
  const MeshFrame* f = TestFrame(mesh, frame);
  if (!f) return false;
  const LevelCarrier carrier(*this);
  if (!carrier.Valid()) return false;
  float b[3], a[3][3];
  carrier.Point(centre, b);
  carrier.Direction(axis0, a[0]);
  carrier.Direction(axis1, a[1]);
  carrier.Direction(axis2, a[2]);
  // Culled when the box's farthest corner cannot reach the bounding sphere.
  float reach = 0.0f;
  // Axis 0 kept positive with the four sign choices of axes 1 and 2 covers every corner, since the
  // other four are the negatives of these and just as far from the centre; perpendicular half-axes
  // 1, 2 and 3 long give a reach of about 3.74.
  for (int signs = 0; signs < 4; ++signs) {
    const float s1 = signs & 1 ? -1.0f : 1.0f, s2 = signs & 2 ? -1.0f : 1.0f;
    const float corner[3] = {a[0][0] + s1 * a[1][0] + s2 * a[2][0],
                             a[0][1] + s1 * a[1][1] + s2 * a[2][1],
                             a[0][2] + s1 * a[1][2] + s2 * a[2][2]};
    reach = std::fmax(reach, Length(corner));
  }
  // The box is treated as a sphere of radius reach around its carried centre and compared with the
  // frame's bounding sphere.
  if (Distance2(b, f->centre) > (reach + f->radius) * (reach + f->radius)) return false;
  float tri[9];
  // Triangles are tested in list order and the first overlap ends the search, so LastHitVertex
  // names the first hit, not the deepest.
  for (int32_t k = 0; k + 2 < f->triangles.count; k += 3) {
    TrianglePositions(*f, k, tri);
    if (BoxOverlapsTriangle(b, a[0], a[1], a[2], tri, tri + 3, tri + 6)) {
      LastHitVertex = k;
      return true;
    }
  }
  return false;
}

bool Vantrel3D::SphereHitsMeshFrame(const MeshObjectX& mesh, uint32_t frame, float radius,
                                    float x, float y, float z) {
  LastHitVertex = -1;
  const MeshFrame* f = TestFrame(mesh, frame);
  if (!f) return false;
  const LevelCarrier carrier(*this);
  if (!carrier.Valid()) return false;
  const float world[3] = {x, y, z};
  float s[3];
  carrier.Point(world, s);
  const float r = carrier.Radius(radius);
  // Culled when the two centres are farther apart than the sum of the radii.
  if ((r + f->radius) * (r + f->radius) < Distance2(s, f->centre)) return false;
  const MeshVertex& first = f->triangles[0];
  const float firstPosition[3] = {first.x, first.y, first.z};
  // A first vertex inside the sphere is a hit without any triangle test, and LastHitVertex stays
  // -1.
  if (r * r >= Distance2(s, firstPosition)) return true;
  float tri[9];
  for (int32_t k = 0; k + 2 < f->triangles.count; k += 3) {
    TrianglePositions(*f, k, tri);
    if (SphereTouchesTriangle(tri, s, 3, r)) {
      LastHitVertex = k;
      return true;
    }
  }
  return false;
}

float Vantrel3D::RayDistanceToMeshFrame(const MeshObjectX& mesh, uint32_t frame, float x, float y,
                                        float z, float dx, float dy, float dz) {
  const MeshFrame* f = TestFrame(mesh, frame);
  if (!f) return 0.0f;
  const LevelCarrier carrier(*this);
  // An invalid level clears the last hit; a frame that TestFrame refuses returns 0 without
  // touching it.
  if (!carrier.Valid()) {
    LastHitVertex = -1;
    return 0.0f;
  }
  float d[3] = {dx, dy, dz};
  // Normalised so that ahead lies one world unit along the ray; both points are carried into the
  // level, so RayTriangleDistance works in its coordinates.
  vec3::Normalise(d);
  const float origin[3] = {x, y, z}, ahead[3] = {x + d[0], y + d[1], z + d[2]};
  float o[3], p[3];
  carrier.Point(origin, o);
  carrier.Point(ahead, p);
  // 0 means no hit. A triangle in front wins by the smallest positive distance; only when none is
  // in front is the negative distance closest to zero returned: distances 5, 2 and -1 give 2,
  // distances -1 and -3 give -1.
  float nearest = 0.0f, behind = 0.0f;
  int32_t nearestIndex = -1, behindIndex = -1;
  float tri[9];
  for (int32_t k = 0; k + 2 < f->triangles.count; k += 3) {
    TrianglePositions(*f, k, tri);
    const float t = RayTriangleDistance(tri, o, p);
    if (t > 0.0f && (nearest == 0.0f || t < nearest)) {
      nearest = t;
      nearestIndex = k;
    } else if (t < 0.0f && (behind == 0.0f || t > behind)) {
      behind = t;
      behindIndex = k;
    }
  }
  if (nearest != 0.0f) {
    LastHitVertex = nearestIndex;
    return nearest;
  }
  LastHitVertex = behindIndex;
  return behind;
}

float Vantrel3D::ConeHitsMeshFrame(const MeshObjectX& mesh, uint32_t frame, float x, float y,
                                   float z, float dx, float dy, float dz, float angle) {
  const MeshFrame* f = TestFrame(mesh, frame);
  if (!f) return 0.0f;
  const LevelCarrier carrier(*this);
  if (!carrier.Valid()) return 0.0f;
  const float a = angle * 0.017453292f;
  const float tanA = std::tan(a), cosA = std::cos(a);
  float d[3] = {dx, dy, dz};
  vec3::Normalise(d);
  const float world[3] = {x, y, z};
  float o[3], axis[3];
  carrier.Point(world, o);
  carrier.Direction(d, axis);
  vec3::Normalise(axis);  // a scaled level lengthens or shortens it
  // v runs from the carried apex to the bounding sphere's centre, and s is its length along the
  // unit axis.
  const float v[3] = {f->centre[0] - o[0], f->centre[1] - o[1], f->centre[2] - o[2]};
  const float s = axis[0] * v[0] + axis[1] * v[1] + axis[2] * v[2];
  const float r2 = f->radius * f->radius;
  // Centre ahead of the apex: the cone's radius h at the foot point, squared and with the bounding
  // radius squared added, is compared against the centre's squared distance from the axis.
  if (s >= 0.0f) {
    const float foot[3] = {axis[0] * s, axis[1] * s, axis[2] * s};
    float w[3] = {v[0] - foot[0], v[1] - foot[1], v[2] - foot[2]};
    vec3::Normalise(w);
    const float h = ApproxSqrt(foot[0] * foot[0] + foot[1] * foot[1] + foot[2] * foot[2]) * tanA;
    const float wh[3] = {w[0] * h, w[1] * h, w[2] * h};
    if (!(Distance2(foot, v) < wh[0] * wh[0] + wh[1] * wh[1] + wh[2] * wh[2] + r2)) return 0.0f;
  } else if (!(v[0] * v[0] + v[1] * v[1] + v[2] * v[2] <= r2)) {
    return 0.0f;
  }
  float tri[9];
  for (int32_t k = 0; k + 2 < f->triangles.count; k += 3) {
    TrianglePositions(*f, k, tri);
    // Returns 1 on the first touching triangle; cone tests leave LastHitVertex alone.
    if (ConeTouchesTriangle(axis, o, cosA, tri)) return 1.0f;
  }
  return 0.0f;
}

bool Vantrel3D::SphereHitsPlacedBox(float x, float y, float z, float radius, float halfX,
                                    float halfY, float halfZ) {
  // Only the sphere is carried into the level; the box stays centred on the level's origin with
  // its half-sizes in level units.
  const LevelCarrier carrier(*this);
  if (!carrier.Valid()) return false;
  const float world[3] = {x, y, z};
  float p[3];
  carrier.Point(world, p);
  const float r = carrier.Radius(radius);
  return SphereTouchesCentredBox(p, r * r, halfX, halfY, halfZ);
}

bool Vantrel3D::BoxHitsObject(int object, int frame, const float centre[3], const float axis0[3],
                              const float axis1[3], const float axis2[3]) {
  const ObjectSlot* slot = TestedSlot(*this, object);
  if (!slot) return false;
  // The first mesh that hits decides, and its test leaves LastHitVertex set.
  for (const MeshObjectX& mesh : slot->meshes)
    if (BoxHitsMeshFrame(mesh, uint32_t(frame), centre, axis0, axis1, axis2)) return true;
  return false;
}

bool Vantrel3D::SphereHitsObject(int object, int frame, float radius, float x, float y, float z) {
  const ObjectSlot* slot = TestedSlot(*this, object);
  if (!slot) return false;
  for (const MeshObjectX& mesh : slot->meshes)
    if (SphereHitsMeshFrame(mesh, uint32_t(frame), radius, x, y, z)) return true;
  return false;
}

float Vantrel3D::RayDistanceToObject(int object, int frame, float x, float y, float z, float dx,
                                     float dy, float dz) {
  const ObjectSlot* slot = TestedSlot(*this, object);
  if (!slot) return 0.0f;
  float nearest = 0.0f, behind = 0.0f;
  // Distances across meshes are combined by the same rule as across triangles within one frame.
  for (const MeshObjectX& mesh : slot->meshes) {
    const float t = RayDistanceToMeshFrame(mesh, uint32_t(frame), x, y, z, dx, dy, dz);
    if (t > 0.0f && (nearest == 0.0f || t < nearest)) nearest = t;
    else if (t < 0.0f && (behind == 0.0f || t > behind)) behind = t;
  }
  return nearest != 0.0f ? nearest : behind;
}

float Vantrel3D::ConeHitsObject(int object, int frame, float x, float y, float z, float dx,
                                float dy, float dz, float angle) {
  const ObjectSlot* slot = TestedSlot(*this, object);
  if (!slot) return 0.0f;
  for (const MeshObjectX& mesh : slot->meshes)
    if (ConeHitsMeshFrame(mesh, uint32_t(frame), x, y, z, dx, dy, dz, angle) != 0.0f)
      return 1.0f;
  return 0.0f;
}

// Integer division rounds -1 toward zero, so no hit reports face 0.
int Vantrel3D::GetLastHitFace() const { return LastHitVertex / 3; }

void ProjectPoint(double x, double y, double z, double& winX, double& winY, double& winZ) {
  Vantrel3D* e = Engine3DPointer;
  // On any failure the outputs keep whatever they held.
  if (!e || !e->display) return;
  float wx, wy, wz;
  if (!ProjectToWindow(ToFloat(x), ToFloat(y), ToFloat(z), &wx, &wy, &wz,
                       GetViewportRect(*e->display), e->projection, e->view))
    return;
  winX = wx, winY = wy, winZ = wz;
}

void UnprojectPoint(double winX, double winY, double winZ, double& x, double& y, double& z) {
  Vantrel3D* e = Engine3DPointer;
  if (!e || !e->display) return;
  const OpenGLVantrel& d = *e->display;
  const int32_t* rect = GetViewportRect(d);
  // Window y counted upwards from the bottom of the screen (one pixel lower than where
  // ProjectPoint counts it), and the viewport's bottom edge counted the same way.
  const float up = float(d.screenHeight - 1) - ToFloat(winY);
  // The bottom edge becomes screenHeight - rect[1] - rect[3]: with 600, 100 and 200 it is 300, and
  // winY 10 gives up 589.
  const int viewport[4] = {rect[0],
                           gfx2d::ClampToInt(i64(d.screenHeight) - rect[1] - rect[3]),
                           rect[2], rect[3]};
  float px, py, pz;
  if (!UnprojectFromWindow(ToFloat(winX), up, ToFloat(winZ), &px, &py, &pz, viewport,
                           e->projection, e->view))
    return;
  x = px, y = py, z = pz;
}

int32_t CollideSphereWithObject(int object, int frame, double radius, double x, double y,
                                double z) {
  Vantrel3D* e = Engine3DPointer;
  if (!e) return 0;
  const float centre[3] = {ToFloat(x), ToFloat(y), ToFloat(z)};
  const float r = ToFloat(radius);
  const bool hit = e->SphereHitsObject(object, frame, r, centre[0], centre[1], centre[2]);
  // Debug builds draw the tested sphere, with colour and line width chosen by hit or miss.
  if (ProjectSettings.debugBuild != 0 && e->display)
    e->DrawWireSphere(centre, r, hit ? 0xFF : 0xFF00, hit ? 5 : 1);
  return hit ? 1 : 0;
}

int32_t CollideBoxWithObject(int object, int frame, double x, double y, double z, double width,
                             double height, double depth) {
  Vantrel3D* e = Engine3DPointer;
  if (!e) return 0;
  const float centre[3] = {ToFloat(x), ToFloat(y), ToFloat(z)};
  // Half-sizes, since the axes run from the centre to the box's faces: width 4 gives axis0 (2, 0,
  // 0). Depth goes on z as axis1 and height on y as axis2.
  const float axis0[3] = {ToFloat(width / 2), 0.0f, 0.0f};
  const float axis1[3] = {0.0f, 0.0f, ToFloat(depth / 2)};
  const float axis2[3] = {0.0f, ToFloat(height / 2), 0.0f};
  const bool hit = e->BoxHitsObject(object, frame, centre, axis0, axis1, axis2);
  if (ProjectSettings.debugBuild != 0 && e->display)
    e->DrawWireBox(centre, axis0, axis1, axis2, hit ? 0xFF : 0xFF00, hit ? 5 : 1);
  return hit ? 1 : 0;
}

int32_t CollideSphereWithBox(double x, double y, double z, double radius, double width,
                             double height, double depth) {
  Vantrel3D* e = Engine3DPointer;
  if (!e) return 0;
  // Sizes are halved into half-extents; the box sits at the current level's origin.
  return e->SphereHitsPlacedBox(ToFloat(x), ToFloat(y), ToFloat(z), ToFloat(radius),
                                ToFloat(width / 2), ToFloat(height / 2), ToFloat(depth / 2))
             ? 1
             : 0;
}

double CollideRayWithObject(int object, int frame, double x, double y, double z, double dx,
                            double dy, double dz) {
  Vantrel3D* e = Engine3DPointer;
  if (!e) return 0.0;
  const float from[3] = {ToFloat(x), ToFloat(y), ToFloat(z)};
  float d[3] = {ToFloat(dx), ToFloat(dy), ToFloat(dz)};
  const float t =
      e->RayDistanceToObject(object, frame, from[0], from[1], from[2], d[0], d[1], d[2]);
  if (ProjectSettings.debugBuild != 0 && e->display) {
    const float length = Length(d);
    // d is scaled by t over its length so the line is t long, or 1000 with no hit: d (0, 0, 2) and
    // t 5 give reach 2.5 and an end 5 units along z; a negative t draws it backwards.
    const float reach = (t != 0.0f ? t : 1000.0f) / (length > 0.0f ? length : 1.0f);
    const float to[3] = {from[0] + d[0] * reach, from[1] + d[1] * reach, from[2] + d[2] * reach};
    if (t == 0.0f) e->DrawLine(from, to, 0xFF, 1.0f);
    else e->DrawLine(from, to, t > 0.0f ? 0xFF00 : 0xFFFF, 5.0f);
  }
  return double(t);
}

int32_t QueryLastHitFace() { return Engine3DPointer ? Engine3DPointer->GetLastHitFace() : 0; }

void QueryFaceData(int object, int frame, int face, RtArray<double>& out) {
  Vantrel3D* e = Engine3DPointer;
  // out is allocated before the object and face are checked, so an unknown object or a negative
  // face still leaves it allocated; entry i + 3 * j is value j (x, y, z, u, v, colour, nx, ny, nz)
  // of vertex i.
  if (!e || !out.Allocate(3, 9, 0, 0)) return;
  const ObjectSlot* slot = e->Slot(object);
  if (!slot || face < 0) return;
  int64_t before = 0;  // faces of the meshes before this one
  for (const MeshObjectX& mesh : slot->meshes) {
    // Faces are numbered across the meshes in order; a mesh without frames is skipped and one
    // without this frame adds no faces. With meshes of 10 and 6 faces, face 12 is face 2 of the
    // second, built-list entries 6 to 8.
    if (mesh.frames.count == 0) continue;
    const uint32_t f = uint32_t(frame);
    const int32_t faces =
        f < uint32_t(mesh.frames.count) ? mesh.frames[int32_t(f)].triangles.count / 3 : 0;
    if (face < before + faces) {
      const MeshVertex* v = &mesh.frames[int32_t(f)].triangles[int32_t(3 * (face - before))];
      for (int i = 0; i < 3; ++i) {
        const double values[9] = {v[i].x,      v[i].y,  v[i].z,  v[i].u, v[i].v,
                                  double(v[i].colour), v[i].nx, v[i].ny, v[i].nz};
        for (int j = 0; j < 9; ++j) out.data[i + 3 * j] = values[j];
      }
      return;
    }
    before += faces;
  }
}
