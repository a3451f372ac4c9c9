/*
 * Copies, clears, bounds and scales meshes that are kept as frames of vertex and triangle-list
 * arrays, and uploads frame 0's triangle list to a GL vertex buffer. Clear and Scale bump
 * builtRevision. BindStaticBuffer compares builtRevision with staticBufferRevision so that it
 * refills the buffer only after such a change. MeshObjectX::Clear also deletes its buffers and
 * ramp texture, but only while a GL context is current.
 */
#include "gfx3d/mesh.h"

#include <cmath>

#include "platform/gl.h"
#include "shell/gl_state.h"

namespace {

// The other's entries as bytes, the target keeping its own growth.
void AssignVertices(GrowArray<MeshVertex>& target, const GrowArray<MeshVertex>& source) {
  // The target is emptied first, so a failed reserve leaves it empty rather than partly copied.
  // The entries are copied as raw bytes.
  target.count = 0;
  if (source.count == 0 || !target.Reserve(source.count)) return;
  std::memcpy(target.data, source.data, size_t(source.count) * sizeof(MeshVertex));
  target.count = source.count;
}

}  // namespace

// With no current context, Clear forgets the GL names without deleting them.
bool GlObjectsLive() { return plat::GetCurrentContext() != 0; }

MeshFrame& MeshFrame::operator=(const MeshFrame& other) {
  if (this == &other) return *this;
  AssignVertices(vertices, other.vertices);
  AssignVertices(triangles, other.triangles);
  radius = other.radius;
  std::memcpy(centre, other.centre, sizeof centre);
  return *this;
}

MeshObject& MeshObject::operator=(const MeshObject& other) {
  if (this == &other) return *this;
  // The GL buffer and texture names are copied as plain numbers, so after the copy both objects
  // refer to the same GL objects.
  CopyList(frames, other.frames);
  CopyList(drawVertices, other.drawVertices);
  CopyList(palette, other.palette);
  normalsBuilt = other.normalsBuilt;
  tangentsBuilt = other.tangentsBuilt;
  builtRevision = other.builtRevision;
  return *this;
}

void MeshObject::Clear(bool freeStorage) {
  palette.Clear(freeStorage);
  drawVertices.Clear(freeStorage);
  for (MeshFrame& f : frames) {
    f.vertices.Clear(freeStorage);
    f.triangles.Clear(freeStorage);
  }
  frames.Clear(freeStorage);
  normalsBuilt = 0;
  tangentsBuilt = 0;
  // The new revision makes the next BindStaticBuffer refill the buffer.
  ++builtRevision;
}

void MeshObject::ComputeBounds() {
  // The centre is the mean of the triangle-list vertices, summed in double; the radius is the
  // largest distance from it. Distances whose square is at most 0.0000001 are skipped, and an
  // empty frame gets centre 0 and radius 0.
  for (MeshFrame& f : frames) {
    const int32_t n = f.triangles.count;
    f.centre[0] = f.centre[1] = f.centre[2] = 0.0f;
    if (n > 0) {
      double sx = 0.0, sy = 0.0, sz = 0.0;
      for (const MeshVertex& v : f.triangles) {
        sx += v.x;
        sy += v.y;
        sz += v.z;
      }
      const double inv = 1.0 / n;
      f.centre[0] = float(sx * inv);
      f.centre[1] = float(sy * inv);
      f.centre[2] = float(sz * inv);
    }
    float radius = 0.0f;
    for (const MeshVertex& v : f.triangles) {
      const float dx = f.centre[0] - v.x, dy = f.centre[1] - v.y, dz = f.centre[2] - v.z;
      const float d2 = dx * dx + dy * dy + dz * dz;
      if (d2 > 0.0000001f) {
        const float d = std::sqrt(d2);
        if (d > radius) radius = d;
      }
    }
    f.radius = std::fabs(radius);
  }
}

void MeshObject::Scale(float x, float y, float z) {
  // Triangle-list normals, tangents and binormals are scaled by the factors themselves, but those
  // of vertices by the unit direction of the factors. For (2, 0, 0): the length is 2 and the
  // direction is (1, 0, 0), so a triangle's nx doubles while a vertex's nx stays. Both zero ny and
  // nz. A near-zero scale falls back to the raw factors.
  const float sum = x * x + y * y + z * z;
  const float length = sum > 0.0000001f ? std::sqrt(sum) : 0.0f;
  const float dx = length != 0.0f ? x / length : x;
  const float dy = length != 0.0f ? y / length : y;
  const float dz = length != 0.0f ? z / length : z;
  for (MeshFrame& f : frames) {
    for (MeshVertex& v : f.triangles) {
      v.x *= x, v.y *= y, v.z *= z;
      v.nx *= x, v.ny *= y, v.nz *= z;
      v.tx *= x, v.ty *= y, v.tz *= z;
      v.bx *= x, v.by *= y, v.bz *= z;
    }
    for (MeshVertex& v : f.vertices) {
      v.x *= x, v.y *= y, v.z *= z;
      v.nx *= dx, v.ny *= dy, v.nz *= dz;
      v.tx *= dx, v.ty *= dy, v.tz *= dz;
      v.bx *= dx, v.by *= dy, v.bz *= dz;
    }
  }
  ++builtRevision;
  ComputeBounds();
}

MeshObjectX& MeshObjectX::operator=(const MeshObjectX& other) {
  if (this == &other) return *this;
  MeshObject::operator=(other);
  usesColours = other.usesColours;
  staticBuffer = other.staticBuffer;
  streamBuffer = other.streamBuffer;
  rampTexture = other.rampTexture;
  rampRowHeight = other.rampRowHeight;
  CopyList(edgeNeighbours, other.edgeNeighbours);
  CopyList(lightFacing, other.lightFacing);
  textureA = other.textureA;
  textureB = other.textureB;
  staticBufferRevision = other.staticBufferRevision;
  return *this;
}

void MeshObjectX::Clear(bool freeStorage) {
  MeshObject::Clear(freeStorage);
  edgeNeighbours.Clear(freeStorage);
  lightFacing.Clear(freeStorage);
  // Both lists go back to growing by 64 entries.
  edgeNeighbours.step = edgeNeighbours.initial = 64;
  lightFacing.step = lightFacing.initial = 64;
  if (GlObjectsLive()) {
    const GlExtensionTable& gl = GlExtensions;
    // Buffers are deleted only when the buffer-object extension functions were found.
    if (gl.glBindBufferARB && gl.glDeleteBuffersARB) {
      if (staticBuffer) gl.glDeleteBuffersARB(1, &staticBuffer);
      if (streamBuffer) gl.glDeleteBuffersARB(1, &streamBuffer);
    }
    if (rampTexture) glDeleteTextures(1, &rampTexture);
  }
  rampTexture = 0;
  staticBuffer = 0;
  streamBuffer = 0;
}

bool MeshObjectX::BindStaticBuffer() {
  const GlExtensionTable& gl = GlExtensions;
  // Without buffer-object support, nothing is bound and the caller gets false.
  if (!gl.glBindBufferARB || !gl.glGenBuffersARB || !gl.glBufferDataARB) return false;
  const bool fill = staticBuffer == 0 || staticBufferRevision != builtRevision;
  if (staticBuffer == 0) gl.glGenBuffersARB(1, &staticBuffer);
  gl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, staticBuffer);
  if (fill) {
    // Only frame 0's triangle list is uploaded. With no frames, a zero-size buffer is allocated.
    const GrowArray<MeshVertex>* built = frames.count > 0 ? &frames[0].triangles : nullptr;
    const int32_t n = built ? built->count : 0;
    gl.glBufferDataARB(GL_ARRAY_BUFFER_ARB, GLsizeiptrARB(size_t(n) * sizeof(MeshVertex)),
                       n > 0 ? built->data : nullptr, GL_STATIC_DRAW_ARB);
    staticBufferRevision = builtRevision;
  }
  return true;
}
