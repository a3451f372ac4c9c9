// Stencil shadow volumes of a mesh: the edge table of frame 0, the triangles that face the light
// at a draw with their silhouette edges, and the volume drawn in two stencil passes.
#include <GL/gl.h>

#include <memory>
#include <new>

#include "gfx3d/mesh.h"
#include "shell/gl_state.h"

namespace {

bool Near(float a, float b) {
  const float d = a - b;
  return d < 0.00001f && d > -0.00001f;
}

// The corner as a point at infinity, away from the light.
void VertexAtInfinity(const MeshVertex& v, const float light[3]) {
  glVertex4f(v.x - light[0], v.y - light[1], v.z - light[2], 0.0f);
}

}  // namespace

void MeshObjectX::BuildEdgeNeighbours() {
  if (edgeNeighbours.count != 0 || frames.count == 0) return;
  const GrowArray<MeshVertex>& built = frames[0].triangles;
  const int32_t triangles = built.count / 3, edges = 3 * triangles;
  if (edges == 0) return;
  std::unique_ptr<int32_t[]> id(new (std::nothrow) int32_t[size_t(edges)]);
  if (!id || !edgeNeighbours.Reserve(edges)) return;
  for (int32_t i = 0; i < edges; ++i) edgeNeighbours[i] = EdgeNeighbour{};
  edgeNeighbours.count = edges;

  // Welding: each corner takes the first corner at the same place.
  for (int32_t k = 0; k < edges; ++k) {
    const MeshVertex& v = built[k];
    int32_t j = 0;
    while (j < k && !(Near(built[j].x, v.x) && Near(built[j].y, v.y) && Near(built[j].z, v.z))) ++j;
    id[k] = j;
  }
  // Every edge against the edges of every later triangle; later matches win.
  EdgeNeighbour* n = edgeNeighbours.data;
  for (int32_t t = 0; t + 1 < triangles; ++t)
    for (int e = 0; e < 3; ++e) {
      if (n[3 * t + e].neighbour != -1) continue;
      const int32_t a = id[3 * t + e], b = id[3 * t + (e + 1) % 3];
      for (int32_t u = t + 1; u < triangles; ++u)
        for (int m = 0; m < 3; ++m) {
          const int32_t c = id[3 * u + m], d = id[3 * u + (m + 1) % 3];
          if ((a == c && b == d) || (a == d && b == c)) {
            n[3 * t + e].neighbour = u;
            n[3 * u + m].neighbour = t;
          }
        }
    }
}

void MeshObjectX::ComputeLightFacing(const MeshVertex* triangles, int32_t count,
                                     const float light[3]) {
  const int32_t total = frames.count > 0 ? frames[0].triangles.count / 3 : 0;
  lightFacing.count = 0;
  if (total == 0 || !lightFacing.Reserve(total)) return;
  lightFacing.count = total;
  // A drawn frame shorter than frame 0: its missing triangles face nothing.
  int32_t drawn = triangles ? count / 3 : 0;
  if (drawn > total) drawn = total;
  for (int32_t t = 0; t < total; ++t) {
    if (t >= drawn) {
      lightFacing[t] = 0;
      continue;
    }
    const MeshVertex &p = triangles[3 * t], &q = triangles[3 * t + 1], &s = triangles[3 * t + 2];
    const float ax = p.x - q.x, ay = p.y - q.y, az = p.z - q.z;
    const float bx = s.x - q.x, by = s.y - q.y, bz = s.z - q.z;
    const float nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
    const float gx = (p.x + q.x + s.x) * 0.33333334f, gy = (p.y + q.y + s.y) * 0.33333334f,
                gz = (p.z + q.z + s.z) * 0.33333334f;
    const float d = nx * (light[0] - gx) + ny * (light[1] - gy) + nz * (light[2] - gz);
    lightFacing[t] = d >= 0.0f ? 1 : 0;  // not a number: 0
  }
  for (int32_t k = 0; k < edgeNeighbours.count; ++k) {
    EdgeNeighbour& edge = edgeNeighbours[k];
    const int32_t t = k / 3, across = edge.neighbour;
    edge.silhouette = t < total && lightFacing[t] &&
                              (across < 0 || across >= total || !lightFacing[across])
                          ? 1
                          : 0;
  }
}

void MeshObjectX::DrawShadowVolume(const MeshVertex* triangles, int32_t count,
                                   const float light[3], bool caps) {
  int32_t total = triangles ? count / 3 : 0;
  if (total > lightFacing.count) total = lightFacing.count;
  SwitchGlState(kCacheCullFace, false);
  glDisable(GL_TEXTURE_2D);
  SwitchGlState(kCacheLighting, false);
  glDepthFunc(GL_LESS);
  // The volume's outside is clockwise whatever the mesh's winding (its near cap is made of
  // the triangles that run clockwise seen from the light), so the passes count with clockwise
  // front faces; the program's winding comes back afterwards.
  GLint winding = GL_CCW;
  glGetIntegerv(GL_FRONT_FACE, &winding);
  glFrontFace(GL_CW);

  auto volume = [&] {
    glBegin(GL_QUADS);
    for (int32_t t = 0; t < total; ++t) {
      if (!lightFacing[t]) continue;
      const MeshVertex* c = triangles + 3 * t;
      for (int e = 0; e < 3; ++e) {
        if (3 * t + e >= edgeNeighbours.count || !edgeNeighbours[3 * t + e].silhouette) continue;
        const MeshVertex &from = c[e], &to = c[(e + 1) % 3];
        glVertex3fv(&to.x);
        glVertex3fv(&from.x);
        VertexAtInfinity(from, light);
        VertexAtInfinity(to, light);
      }
    }
    glEnd();
    if (!caps) return;
    glBegin(GL_TRIANGLES);
    for (int32_t t = 0; t < total; ++t) {
      const MeshVertex* c = triangles + 3 * t;
      for (int k = 0; k < 3; ++k) {
        if (lightFacing[t]) glVertex3fv(&c[k].x);
        else VertexAtInfinity(c[k], light);
      }
    }
    glEnd();
  };

  // Front faces that pass the depth test count up, back faces count down.
  SwitchGlState(kCacheCullFace, true);
  glStencilFunc(GL_ALWAYS, 0, 0xFFFFFFFFu);
  glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
  glCullFace(GL_BACK);
  volume();
  glStencilOp(GL_KEEP, GL_KEEP, GL_DECR);
  glCullFace(GL_FRONT);
  volume();
  glFrontFace(GLenum(winding));
}
