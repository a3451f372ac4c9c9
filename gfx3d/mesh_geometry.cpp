// Triangle lists from the groups of the given lists, vertex normals and tangents, the palette.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <vector>

#include "gfx3d/mesh.h"

namespace {

struct Vec3 {
  float x, y, z;
};

Vec3 Sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 Cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
void AddTo(Vec3& s, const Vec3& v) {
  s.x += v.x;
  s.y += v.y;
  s.z += v.z;
}
// Divided by its length when the squared length exceeds 1e-7 and the length is not 0.
void Normalise(Vec3& v) {
  const float sq = v.x * v.x + v.y * v.y + v.z * v.z;
  // Tiny and zero sums are left as they are, so an accumulator that no triangle touched stays
  // zero.
  if (sq <= 0.0000001f) return;
  const float length = std::sqrt(sq);
  if (length == 0.0f) return;
  v.x /= length;
  v.y /= length;
  v.z /= length;
}

// The sums one smooth-normal group (or one entry, for flat normals) collects.
struct Accumulator {
  Vec3 normal{0, 0, 0}, tangent{0, 0, 0}, bitangent{0, 0, 0};
};

// The smooth-normal group of a position: each axis cut down (toward zero) to a grid of its
// own, x to 1/256, y to 1/65536, z to 1/16777216, the three compared as a triple. Exact in
// double for every float, infinities included; NaN groups with NaN only.
struct PositionKey {
  uint64_t x, y, z;  // the bits of the cut values
  bool operator==(const PositionKey& o) const { return x == o.x && y == o.y && z == o.z; }
};
struct PositionKeyHash {
  size_t operator()(const PositionKey& k) const {
    // The three keys are mixed in turn; equal keys give equal hashes, which is all the map relies
    // on.
    uint64_t h = k.x * 0x9E3779B97F4A7C15ull;
    h ^= k.y + 0x7F4A7C159E3779B9ull + (h << 6) + (h >> 2);
    h ^= k.z + 0x94D049BB133111EBull + (h << 6) + (h >> 2);
    return size_t(h);
  }
};

uint64_t Cut(float v, double steps) {
  // Adding 0.0 turns a truncated -0 into +0, so -0.001 and 0.001 share a key. Example: x = 1.3
  // gives 1.3 * 256 = 332.8, which is cut to 332.
  double d = std::trunc(double(v) * steps) + 0.0;  // -0 as 0
  // Every NaN is replaced by one quiet NaN, so all NaNs have the same bits.
  if (d != d) d = std::numeric_limits<double>::quiet_NaN();
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  return bits;
}

PositionKey KeyOf(const MeshVertex& e) {
  return {Cut(e.x, 256.0), Cut(e.y, 65536.0), Cut(e.z, 16777216.0)};
}

}  // namespace

void MeshObjectX::BuildTriangles() {
  if (frames.count == 0) return;
  for (MeshFrame& f : frames) {
    const GrowArray<MeshVertex>& given = f.vertices;
    if (given.count == 0) continue;
    // The first pass counts the entries needed for the built list. Each entry past the second in a
    // run adds 3. This is exact for strips and fans (5 entries give 3 triangles and 9 entries) and
    // more than enough for separate triangles (6 entries give 12, where 6 are needed).
    int64_t estimate = 0;
    int run = 0;
    for (const MeshVertex& e : given) {
      if (IsGroupMarker(e.colour)) run = 0;
      else if (++run > 2) estimate += 3;
    }
    GrowArray<MeshVertex>& built = f.triangles;
    built.count = 0;
    if (estimate <= INT32_MAX) built.Reserve(int32_t(estimate));
    built.step = 8;
    built.initial = 8;

    // window holds the entries of the triangle being formed; entries before any marker are read as
    // separate triangles.
    const MeshVertex* window[3] = {nullptr, nullptr, nullptr};
    int k = 0, parity = 0;
    uint32_t kind = kSeparateTriangles;
    for (const MeshVertex& e : given) {
      if (IsGroupMarker(e.colour)) {
        kind = e.colour;
        k = 0;
        parity = 0;
        continue;
      }
      window[k++] = &e;
      if (k < 3) continue;
      built.Append(*window[0]);
      built.Append(*window[1]);
      built.Append(*window[2]);
      // Separate triangles start afresh. A strip replaces its slots alternately, so A B C D E
      // gives ABC, CBD, CDE with one winding throughout. A fan keeps window[0], so A B C D gives
      // ABC, ACD.
      if (kind == kSeparateTriangles) {
        k = 0;
      } else if (kind == kTriangleStrip) {
        k = 2;
        window[parity == 0 ? 0 : 1] = window[2];
        parity = 1 - parity;
      } else {
        k = 2;
        window[1] = window[2];
      }
    }
  }

  // Drawing uses a byte copy of frame 0's built list, with the same growth settings.
  const GrowArray<MeshVertex>& first = frames[0].triangles;
  drawVertices.Clear(true);
  drawVertices.step = first.step;
  drawVertices.initial = first.initial;
  if (first.count > 0 && drawVertices.Reserve(first.count)) {
    std::memcpy(drawVertices.data, first.data, size_t(first.count) * sizeof(MeshVertex));
    drawVertices.count = first.count;
  }

  // usesColours is set as soon as any palette colour is neither white nor a marker.
  usesColours = 0;
  for (uint32_t c : palette)
    if (!IsPlainColour(c)) usesColours = 1;
  // The new revision no longer matches staticBufferRevision, so BindStaticBuffer refills the
  // static buffer.
  ++builtRevision;
}

void MeshObject::ComputeNormals(bool normals, bool smooth, bool tangents) {
  if (frames.count == 0 || frames[0].vertices.count == 0) return;
  // Only what is asked for and not yet built is computed. normalsBuilt is set even when only
  // tangents are made, so later calls keep the current normals.
  normals = normals && !normalsBuilt;
  tangents = tangents && !tangentsBuilt;
  if (!normals && !tangents) return;
  normalsBuilt = 1;

  std::vector<Accumulator> sums;
  std::vector<int32_t> owner;  // the accumulator of each entry; -1: the frame's first one
  std::unordered_map<PositionKey, int32_t, PositionKeyHash> groups;
  for (MeshFrame& f : frames) {
    GrowArray<MeshVertex>& given = f.vertices;
    sums.clear();
    groups.clear();
    owner.assign(size_t(given.count), -1);

    Vec3 pos[3];
    float texU[3] = {0, 0, 0}, texV[3] = {0, 0, 0};
    int32_t acc[3] = {0, 0, 0};
    int k = 0, parity = 0;
    uint32_t kind = kSeparateTriangles;
    Vec3 lastTangent{0, 0, 0}, lastBitangent{0, 0, 0};
    bool haveTangents = false;
    for (int32_t j = 0; j < given.count; ++j) {
      const MeshVertex& e = given[j];
      if (IsGroupMarker(e.colour)) {
        kind = e.colour;
        k = 0;
        parity = 0;
        continue;
      }
      pos[k] = {e.x, e.y, e.z};
      texU[k] = e.u;
      texV[k] = e.v;
      int32_t a;
      // When smooth, entries whose positions share a key share an accumulator, so each gets the
      // sum over every triangle of this frame that touches that point. When flat, each entry has
      // its own accumulator, which still sums every triangle that entry belongs to.
      if (smooth) {
        const PositionKey key = KeyOf(e);
        auto found = groups.find(key);
        if (found != groups.end()) {
          a = found->second;
        } else {
          a = int32_t(sums.size());
          sums.emplace_back();
          groups.emplace(key, a);
        }
      } else {
        a = int32_t(sums.size());
        sums.emplace_back();
      }
      owner[size_t(j)] = a;
      acc[k++] = a;
      if (k < 3) continue;

      // parity flips before the test. In a strip the first triangle keeps its normal and every
      // second one is negated, because here the window just slides and those triangles arrive in
      // reversed order.
      parity = 1 - parity;
      bool negate = false;
      if (kind == kSeparateTriangles) {
        k = 0;
        parity = 0;
      } else {
        k = 2;
        negate = kind == kTriangleStrip && parity == 0;
      }
      if (normals) {
        // (p2 - p1) x (p1 - p0) is left unnormalised, so larger triangles weigh more in a smooth
        // sum.
        Vec3 n = Cross(Sub(pos[2], pos[1]), Sub(pos[1], pos[0]));
        if (negate) n = {-n.x, -n.y, -n.z};
        for (int s = 0; s < 3; ++s) AddTo(sums[size_t(acc[s])].normal, n);
      }
      if (tangents) {
        const float du1 = texU[1] - texU[0], dv1 = texV[1] - texV[0];
        const float du2 = texU[2] - texU[0], dv2 = texV[2] - texV[0];
        // The tangent and bitangent come from solving the two edges against their
        // texture-coordinate differences. A determinant within 0.00001 of zero, where the
        // coordinates lie nearly in a line, gives no new pair.
        const float det = du1 * dv2 - dv1 * du2;
        if (std::fabs(det) > 0.00001f) {
          const Vec3 e1 = Sub(pos[1], pos[0]), e2 = Sub(pos[2], pos[0]);
          lastTangent = {(dv2 * e1.x - dv1 * e2.x) / det, (dv2 * e1.y - dv1 * e2.y) / det,
                         (dv2 * e1.z - dv1 * e2.z) / det};
          lastBitangent = {(du1 * e2.x - du2 * e1.x) / det, (du1 * e2.y - du2 * e1.y) / det,
                           (du1 * e2.z - du2 * e1.z) / det};
          haveTangents = true;
        }
        // A triangle without a pair of its own takes the last one of this pass.
        if (haveTangents) {
          for (int s = 0; s < 3; ++s) {
            AddTo(sums[size_t(acc[s])].tangent, lastTangent);
            AddTo(sums[size_t(acc[s])].bitangent, lastBitangent);
          }
        }
        // The texture coordinates slide with the window, like pos and acc below.
        texU[0] = texU[1], texV[0] = texV[1];
        texU[1] = texU[2], texV[1] = texV[2];
      }
      pos[0] = pos[1], acc[0] = acc[1];
      pos[1] = pos[2], acc[1] = acc[2];
    }

    for (Accumulator& s : sums) {
      if (normals) Normalise(s.normal);
      if (tangents) {
        Normalise(s.bitangent);
        Normalise(s.tangent);
      }
    }
    if (sums.empty()) continue;  // no vertex at all: every entry keeps its vectors
    for (int32_t j = 0; j < given.count; ++j) {
      const Accumulator& s = sums[size_t(owner[size_t(j)] < 0 ? 0 : owner[size_t(j)])];
      MeshVertex& e = given[j];
      if (normals) e.nx = s.normal.x, e.ny = s.normal.y, e.nz = s.normal.z;
      if (tangents) {
        e.bx = s.bitangent.x, e.by = s.bitangent.y, e.bz = s.bitangent.z;
        e.tx = s.tangent.x, e.ty = s.tangent.y, e.tz = s.tangent.z;
      }
    }
    if (tangents) tangentsBuilt = 1;
  }
  // BuildTriangles is virtual, and in MeshObject itself it does nothing.
  BuildTriangles();
}

void MeshObject::RebuildPalette() {
  // Setting the count to 0 keeps the storage; the entries of every frame share the one palette.
  palette.count = 0;
  uint32_t lastColour = 0;
  int32_t lastIndex = -1;
  for (MeshFrame& f : frames) {
    for (MeshVertex& e : f.vertices) {
      int32_t index = -1;
      // A run of one colour reuses the last index without searching the palette.
      if (lastIndex >= 0 && e.colour == lastColour) {
        index = lastIndex;
      } else {
        for (int32_t i = 0; i < palette.count; ++i)
          if (palette[i] == e.colour) {
            index = i;
            break;
          }
        if (index < 0) {
          if (palette.count < kMaxPaletteColours) palette.Append(e.colour);
          // A colour that finds no room takes the last place (an empty palette: 0).
          index = palette.count > 0 ? palette.count - 1 : 0;
        }
        lastColour = e.colour;
        lastIndex = index;
      }
      // Indices fit in a byte because the palette stops at 256 colours: a 257th new colour gets
      // index 255.
      e.paletteIndex = uint8_t(index);
    }
  }
}
