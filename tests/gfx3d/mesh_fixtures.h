// Meshes and mesh files made by the 3D tests: vertices and markers, given lists, and the
// binary form written field by field.
#pragma once
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "gfx3d/mesh.h"
#include "tests/support/le_bytes.h"

namespace meshtest {

inline MeshVertex Vertex(float x, float y, float z, uint32_t colour = 0x00FFFFFF) {
  MeshVertex v{};
  v.x = x, v.y = y, v.z = z;
  v.SetColour(colour);
  return v;
}

inline MeshVertex Marker(uint32_t kind) {
  MeshVertex v{};
  v.SetColour(kind);
  return v;
}

// One frame per list, palette rebuilt.
inline void SetFrames(MeshObject& mesh, std::initializer_list<std::vector<MeshVertex>> lists) {
  mesh.Clear(true);
  for (const std::vector<MeshVertex>& list : lists) {
    mesh.frames.Reserve(mesh.frames.count + 1);
    MeshFrame& f = mesh.frames[mesh.frames.count++];
    for (const MeshVertex& v : list) f.vertices.Append(v);
  }
  mesh.RebuildPalette();
}

// The corners of a cube from -1 to 1 and its twelve triangles, clockwise seen from outside.
inline constexpr float kCubeCorners[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                             {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
inline constexpr int kCubeTriangles[12][3] = {{0, 1, 2}, {0, 2, 3}, {4, 6, 5}, {4, 7, 6},
                                              {0, 5, 1}, {0, 4, 5}, {3, 2, 6}, {3, 6, 7},
                                              {0, 7, 4}, {0, 3, 7}, {1, 5, 2}, {2, 5, 6}};

// The cube as separate triangles in one frame.
inline std::vector<MeshVertex> CubeList() {
  std::vector<MeshVertex> list{Marker(kSeparateTriangles)};
  for (const auto& t : kCubeTriangles)
    for (int k : t) list.push_back(Vertex(kCubeCorners[k][0], kCubeCorners[k][1], kCubeCorners[k][2]));
  return list;
}

inline bool SamePosition(const MeshVertex& a, const MeshVertex& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z;
}

// Little-endian fields of the binary form.
using lebytes::Put32;
inline void PutF32(std::string& s, float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  Put32(s, bits);
}
inline void PutF64(std::string& s, double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, 8);
  Put32(s, uint32_t(bits));
  Put32(s, uint32_t(bits >> 32));
}

// Magic, version and the three counts.
inline std::string Header(double version, int32_t frames, int32_t palette, int32_t uvs) {
  std::string s;
  Put32(s, 13021975);
  PutF64(s, version);
  Put32(s, uint32_t(frames));
  Put32(s, uint32_t(palette));
  Put32(s, uint32_t(uvs));
  return s;
}

// A version 2.0 vertex record.
inline std::string Record(float x, float y, float z, uint8_t normal, uint8_t colour) {
  std::string s;
  PutF32(s, x);
  PutF32(s, y);
  PutF32(s, z);
  s += char(normal);
  s += char(colour);
  return s;
}

}  // namespace meshtest
