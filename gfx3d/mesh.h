// The mesh types of the 3D engine: vertices, animation frames and meshes with their palette,
// the lists that drawing and shadows make, and the GL objects a mesh owns.
#pragma once
#include <cstdint>
#include <cstring>
#include <utility>

#include "core/grow_array.h"

// Colours of the given lists: -1, -2 and -3 start a group of separate triangles, a strip or a
// fan; -4 (and the markers) have no colour of their own and are drawn white.
inline constexpr uint32_t kSeparateTriangles = 0xFFFFFFFFu;
inline constexpr uint32_t kTriangleStrip = 0xFFFFFFFEu;
inline constexpr uint32_t kTriangleFan = 0xFFFFFFFDu;
inline constexpr uint32_t kNoColour = 0xFFFFFFFCu;

// A group marker, read from the entry's own colour; -4 is a vertex.
inline bool IsGroupMarker(uint32_t colour) { return colour >= kTriangleFan; }
// White, or no colour of its own.
inline bool IsPlainColour(uint32_t colour) { return colour >= kNoColour || colour == 0x00FFFFFFu; }

// GL names are deleted only while a context is current: once the display's context is gone, it
// has released them all.
bool GlObjectsLive();

// A palette index is one byte: a mesh tells at most this many colours apart.
inline constexpr int kMaxPaletteColours = 256;

// One vertex; a plain record, so lists of them go to GL as interleaved arrays.
struct MeshVertex {
  float x, y, z;
  float nx, ny, nz;
  float u, v;
  float lightR, lightG, lightB;  // bump mapping: the light direction along t, b and n
  float tx, ty, tz;              // tangent: where u grows
  float bx, by, bz;              // bitangent: where v grows; cel shading keeps s, t in bx, by
  uint32_t colour;               // 0x00BBGGRR, or a marker, or -4
  uint8_t paletteIndex;
  float r, g, b, a;              // the colour as floats, white for -4 to -1

  // colour and the floats r, g, b, a that go with it.
  void SetColour(uint32_t c) {
    colour = c;
    if (c >= kNoColour) {
      r = g = b = a = 1.0f;
    } else {
      r = float(c & 0xFF) / 255.0f;
      g = float((c >> 8) & 0xFF) / 255.0f;
      b = float((c >> 16) & 0xFF) / 255.0f;
      a = 1.0f;
    }
  }
};

// A whole list copied into a fresh one that starts with step 128 and initial capacity 512 and
// then takes the source's growth; the target's old storage goes.
template <typename T>
void CopyList(GrowArray<T>& target, const GrowArray<T>& source) {
  if (&target == &source) return;
  GrowArray<T> fresh(128, 512);
  if (fresh.Reserve(source.capacity))
    for (const T& e : source) fresh.Append(e);
  fresh.step = source.step;
  fresh.initial = source.initial;
  target = std::move(fresh);
}

// Vertex lists are copied as bytes.
template <>
inline void CopyList(GrowArray<MeshVertex>& target, const GrowArray<MeshVertex>& source) {
  if (&target == &source) return;
  GrowArray<MeshVertex> fresh(128, 512);
  if (fresh.Reserve(source.capacity) && source.count > 0) {
    std::memcpy(fresh.data, source.data, size_t(source.count) * sizeof(MeshVertex));
    fresh.count = source.count;
  }
  fresh.step = source.step;
  fresh.initial = source.initial;
  target = std::move(fresh);
}

// One animation frame.
struct MeshFrame {
  GrowArray<MeshVertex> vertices;   // the given list: vertices with group markers between
  GrowArray<MeshVertex> triangles;  // the built list: three entries per triangle
  float radius = 0.0f;              // bounding sphere of the built list
  float centre[3] = {0.0f, 0.0f, 0.0f};

  MeshFrame() = default;
  // Both lists become byte copies of the other's; the growth stays the target's.
  MeshFrame& operator=(const MeshFrame& other);
};

// One edge of a triangle of frame 0: the triangle across it and whether it is a silhouette.
struct EdgeNeighbour {
  int32_t neighbour = -1;
  uint8_t silhouette = 0;
};

class MeshObject {
 public:
  GrowArray<MeshFrame> frames;          // all frames of a finished mesh have equal given lists
  GrowArray<MeshVertex> drawVertices;   // what drawing sends: a copy of frame 0's built list
  GrowArray<uint32_t> palette;          // distinct colours, in order of first appearance
  int32_t normalsBuilt = 0;             // normals built or read from a file
  int32_t tangentsBuilt = 0;
  // Changes whenever the built lists are made anew or scaled.
  uint32_t builtRevision = 0;

  MeshObject() = default;
  ~MeshObject() { Clear(true); }
  MeshObject& operator=(const MeshObject& other);

  // Turns the given lists into triangle lists; nothing here, the engine's meshes build them.
  virtual void BuildTriangles() {}

  // Empties every list; with freeStorage their storage goes too, else it stays for reuse.
  void Clear(bool freeStorage);
  // Bounding sphere of every frame's built list.
  void ComputeBounds();
  // Scales every frame (built lists by the factors, given-list normals by their direction)
  // and recomputes the bounds.
  void Scale(float x, float y, float z);
  // Flat (smooth false) or smooth normals and the tangents, each only when asked and not yet
  // built, from the given lists; then BuildTriangles.
  void ComputeNormals(bool normals, bool smooth, bool tangents);
  // The palette anew from the given lists' colours, and every entry's palette index. Colours
  // beyond the 256th get the last index.
  void RebuildPalette();
};

class MeshObjectX final : public MeshObject {
 public:
  int32_t usesColours = 0;     // the palette holds a colour other than white
  uint32_t staticBuffer = 0;   // GL buffer of frame 0's built list, 0 = none
  uint32_t streamBuffer = 0;   // GL buffer refilled by computed draws, 0 = none
  uint32_t rampTexture = 0;    // cel-shading ramp, 0 = none
  float rampRowHeight = 0.0f;  // 1 / rows of the ramp texture
  GrowArray<EdgeNeighbour> edgeNeighbours;  // three per triangle of frame 0
  GrowArray<uint8_t> lightFacing;           // one per triangle of frame 0
  int32_t textureA = 0;        // texture numbers in the slot's list (object sets)
  int32_t textureB = 0;
  // The built revision that the static buffer holds.
  uint32_t staticBufferRevision = 0;

  MeshObjectX() = default;
  ~MeshObjectX() { Clear(true); }
  // A copy naming the same GL objects as the source.
  MeshObjectX& operator=(const MeshObjectX& other);

  void BuildTriangles() override;
  // MeshObject::Clear, the shadow lists, and the GL buffers and ramp texture deleted.
  void Clear(bool freeStorage);
  // Binds the static buffer for drawing frame 0, making it or filling it again first when
  // frame 0's built list changed. False without vertex buffers (draw from client memory).
  bool BindStaticBuffer();

  // Stencil shadows (shadows.cpp). The triangle across each edge of frame 0's triangles, once:
  // corners within 0.00001 on every axis count as one.
  void BuildEdgeNeighbours();
  // Which of frame 0's triangles face the light (a point in the mesh's space), read from the
  // `count` entries of the frame being drawn, and which of their edges are silhouettes.
  void ComputeLightFacing(const MeshVertex* triangles, int32_t count, const float light[3]);
  // The shadow volume into the stencil buffer: front faces add 1, back faces take 1 away,
  // clockwise faces counting as front whatever the winding in use; the silhouette edges
  // stretched away from the light to infinity, with the near and far caps.
  void DrawShadowVolume(const MeshVertex* triangles, int32_t count, const float light[3],
                        bool caps);

  // Cel shading (shading.cpp): the ramp texture of the palette's colours in the bands of the
  // shading ramp, made once on the active unit. bgra: uploaded as BGRA.
  void BuildRampTexture(bool bgra);
};
