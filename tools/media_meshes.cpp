#include "tools/media_meshes.h"

#include <cmath>
#include <utility>
#include <vector>

#include "tools/media_random.h"

const SkyFace kSkyFaces[6] = {
    {{0, 0, -1}, {1, 0, 0}, {0, -1, 0}, 0, 0},   // the walls in the order a turn to the right
    {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}, 1, 0},    // meets them, so the top row is one panorama
    {{0, 0, 1}, {-1, 0, 0}, {0, -1, 0}, 2, 0},
    {{-1, 0, 0}, {0, 0, -1}, {0, -1, 0}, 3, 0},
    {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, 0, 1},    // top
    {{0, -1, 0}, {-1, 0, 0}, {0, 0, -1}, 1, 1},  // bottom
};

void SkyFacePoint(const SkyFace& face, double a, double b, double out[3]) {
  for (int k = 0; k < 3; ++k)
    out[k] = face.normal[k] + (2 * a - 1) * face.right[k] + (2 * b - 1) * face.down[k];
}

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Corner {
  double p[3] = {0, 0, 0};
  double n[3] = {0, 0, 0};
  double u = 0, v = 0;
};

// The engine's face normal of a triangle: (P2 - P1) x (P1 - P0).
void FaceNormal(const Corner& c0, const Corner& c1, const Corner& c2, double n[3]) {
  double a[3], b[3];
  for (int k = 0; k < 3; ++k) {
    a[k] = c2.p[k] - c1.p[k];
    b[k] = c1.p[k] - c0.p[k];
  }
  n[0] = a[1] * b[2] - a[2] * b[1];
  n[1] = a[2] * b[0] - a[0] * b[2];
  n[2] = a[0] * b[1] - a[1] * b[0];
}

// How far a triangle's face normal agrees with its corners' normals (positive: same side).
double Facing(const Corner& c0, const Corner& c1, const Corner& c2) {
  double n[3];
  FaceNormal(c0, c1, c2, n);
  double sum = 0;
  for (int k = 0; k < 3; ++k) sum += n[k] * (c0.n[k] + c1.n[k] + c2.n[k]);
  return sum;
}

// Frame 0's given list of a mesh made anew: groups of separate triangles and strips, each
// wound so that its faces point where its corners' normals do.
class GivenList {
 public:
  explicit GivenList(MeshObject& mesh) : mesh_(mesh) {
    mesh.Clear(true);
    mesh.frames.Reserve(1);
    mesh.frames.count = 1;
  }
  void Finish() { mesh_.RebuildPalette(); }
  void SetColour(uint32_t colour) { colour_ = colour; }

  // A strip of quads between two rows of corners.
  void Strip(const std::vector<Corner>& a, const std::vector<Corner>& b) {
    std::vector<const Corner*> order;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
      order.push_back(&a[i]);
      order.push_back(&b[i]);
    }
    // Triangle k of a strip is (k, k+1, k+2), its odd ones (k+1, k, k+2).
    double facing = 0;
    for (size_t k = 0; k + 2 < order.size(); ++k)
      facing += k % 2 ? Facing(*order[k + 1], *order[k], *order[k + 2])
                      : Facing(*order[k], *order[k + 1], *order[k + 2]);
    if (facing < 0)
      for (size_t k = 0; k + 1 < order.size(); k += 2) std::swap(order[k], order[k + 1]);
    Marker(kTriangleStrip);
    for (const Corner* c : order) Vertex(*c);
  }

  void Triangle(const Corner& a, const Corner& b, const Corner& c) {
    if (group_ != kSeparateTriangles) Marker(kSeparateTriangles);
    Vertex(a);
    if (Facing(a, b, c) < 0) {
      Vertex(c);
      Vertex(b);
    } else {
      Vertex(b);
      Vertex(c);
    }
  }

 private:
  void Marker(uint32_t kind) {
    MeshVertex m{};
    m.SetColour(kind);
    mesh_.frames[0].vertices.Append(m);
    group_ = kind;
  }
  void Vertex(const Corner& c) {
    MeshVertex v{};
    v.x = float(c.p[0]), v.y = float(c.p[1]), v.z = float(c.p[2]);
    v.nx = float(c.n[0]), v.ny = float(c.n[1]), v.nz = float(c.n[2]);
    v.u = float(c.u), v.v = float(c.v);
    v.SetColour(colour_);
    mesh_.frames[0].vertices.Append(v);
  }

  MeshObject& mesh_;
  uint32_t colour_ = 0x00FFFFFF;
  uint32_t group_ = 0;
};

// ns x nt quads, one strip per row, from the corner at grid point (i, j).
template <typename CornerAt>
void Grid(GivenList& list, int ns, int nt, CornerAt corner) {
  std::vector<Corner> a(size_t(ns) + 1), b(size_t(ns) + 1);
  for (int j = 0; j < nt; ++j) {
    for (int i = 0; i <= ns; ++i) {
      a[size_t(i)] = corner(i, j);
      b[size_t(i)] = corner(i, j + 1);
    }
    list.Strip(a, b);
  }
}

// A box from lo to hi, each face one quad. With uvScale 0 the texture covers each face once;
// otherwise the coordinates times uvScale are the texture coordinates.
void Box(GivenList& list, const double lo[3], const double hi[3], double uvScale) {
  for (int axis = 0; axis < 3; ++axis)
    for (int sign : {-1, 1}) {
      const int ua = (axis + 1) % 3, va = (axis + 2) % 3;
      Grid(list, 1, 1, [&](int i, int j) {
        Corner c;
        c.p[axis] = sign > 0 ? hi[axis] : lo[axis];
        c.p[ua] = i ? hi[ua] : lo[ua];
        c.p[va] = j ? hi[va] : lo[va];
        c.n[axis] = sign;
        c.u = uvScale > 0 ? c.p[ua] * uvScale : i;
        c.v = uvScale > 0 ? c.p[va] * uvScale : j;
        return c;
      });
    }
}

// A sphere about the origin: bands of strips, and one triangle per slice at each pole.
void Sphere(GivenList& list, double radius, int slices, int stacks, double uRepeat) {
  auto corner = [&](int i, int j) {
    const double theta = kPi * j / stacks, phi = 2 * kPi * (i % slices) / slices;
    Corner c;
    c.n[0] = std::sin(theta) * std::cos(phi);
    c.n[1] = std::cos(theta);
    c.n[2] = std::sin(theta) * std::sin(phi);
    for (int k = 0; k < 3; ++k) c.p[k] = radius * c.n[k];
    c.u = uRepeat * i / slices;
    c.v = 1.0 - double(j) / stacks;
    return c;
  };
  std::vector<Corner> a(size_t(slices) + 1), b(size_t(slices) + 1);
  for (int j = 1; j < stacks - 1; ++j) {
    for (int i = 0; i <= slices; ++i) {
      a[size_t(i)] = corner(i, j);
      b[size_t(i)] = corner(i, j + 1);
    }
    list.Strip(a, b);
  }
  for (int pole : {1, -1}) {
    const int ring = pole > 0 ? 1 : stacks - 1;
    for (int i = 0; i < slices; ++i) {
      Corner top;
      top.p[1] = pole * radius;
      top.n[1] = pole;
      top.u = uRepeat * (i + 0.5) / slices;
      top.v = pole > 0 ? 1.0 : 0.0;
      list.Triangle(top, corner(i, ring), corner(i + 1, ring));
    }
  }
}

}  // namespace

void MakeTorusMesh(MeshObject& mesh, int sides) {
  const double ring = 10, tube = 4;
  GivenList list(mesh);
  Grid(list, sides, sides, [&](int i, int j) {
    // Angles from the index modulo sides, so the seams meet at the very same positions.
    const double a = 2 * kPi * (i % sides) / sides, b = 2 * kPi * (j % sides) / sides;
    Corner c;
    c.n[0] = std::cos(a) * std::cos(b);
    c.n[1] = std::sin(b);
    c.n[2] = std::sin(a) * std::cos(b);
    c.p[0] = std::cos(a) * (ring + tube * std::cos(b));
    c.p[1] = tube * std::sin(b);
    c.p[2] = std::sin(a) * (ring + tube * std::cos(b));
    c.u = 2.0 * i / sides;
    c.v = double(j) / sides;
    return c;
  });
  list.Finish();
}

void MakeFloorMesh(MeshObject& mesh) {
  GivenList list(mesh);
  Grid(list, 32, 32, [](int i, int j) {
    Corner c;
    c.p[0] = -512 + 32 * i;
    c.p[2] = -512 + 32 * j;
    c.n[1] = 1;
    c.u = c.p[0] / 64;
    c.v = c.p[2] / 64;
    return c;
  });
  list.Finish();
}

void MakeSkyboxMesh(MeshObject& mesh) {
  constexpr int kQuads = 8;
  constexpr double kHalf = 600, kWidth = kSkyColumns * kSkyCell, kHeight = kSkyRows * kSkyCell;
  GivenList list(mesh);
  for (const SkyFace& face : kSkyFaces)
    Grid(list, kQuads, kQuads, [&](int i, int j) {
      const double a = double(i) / kQuads, b = double(j) / kQuads;
      Corner c;
      SkyFacePoint(face, a, b, c.p);
      for (int k = 0; k < 3; ++k) {
        c.p[k] *= kHalf;
        c.n[k] = -face.normal[k];  // seen from inside
      }
      // From the centre of the cell's first pixel to that of its last, so that filtering never
      // reaches into the next cell; the picture's top row is at v = 1.
      c.u = (face.column * kSkyCell + 0.5 + a * (kSkyCell - 1)) / kWidth;
      c.v = 1.0 - (face.row * kSkyCell + 0.5 + b * (kSkyCell - 1)) / kHeight;
      return c;
    });
  list.Finish();
}

void MakeCubesMesh(MeshObject& mesh) {
  GivenList list(mesh);
  const double centreLo[3] = {-5, -5, -5}, centreHi[3] = {5, 5, 5};
  Box(list, centreLo, centreHi, 0);
  const uint32_t tints[6] = {0x008080FF, 0x0080FF80, 0x00FF8080,
                             0x0080FFFF, 0x00FF80FF, 0x00FFFF80};
  for (int k = 0; k < 6; ++k) {
    double lo[3] = {-2.5, -2.5, -2.5}, hi[3] = {2.5, 2.5, 2.5};
    const double offset = k % 2 ? -11 : 11;
    lo[k / 2] += offset;
    hi[k / 2] += offset;
    list.SetColour(tints[k]);
    Box(list, lo, hi, 0);
  }
  list.Finish();
}

void MakeSphereMesh(MeshObject& mesh) {
  GivenList list(mesh);
  Sphere(list, 12, 24, 16, 1);
  list.Finish();
}

void MakeBumpSphereMesh(MeshObject& mesh) {
  GivenList list(mesh);
  Sphere(list, 12, 32, 24, 2);
  list.Finish();
}

void MakeGreebleMesh(MeshObject& mesh) {
  GivenList list(mesh);
  const double panelLo[3] = {-15, -1, -15}, panelHi[3] = {15, 1, 15};
  Box(list, panelLo, panelHi, 1.0 / 15);
  MediaRandom random(0x6772656562ull);
  for (int gz = 0; gz < 6; ++gz)
    for (int gx = 0; gx < 6; ++gx) {
      const double halfX = random.Range(0.8, 2.2);
      const double halfZ = random.Range(0.8, 2.2);
      const double height = random.Range(0.5, 4.0);
      const double x = -12.5 + 5 * gx + random.Range(halfX - 2.4, 2.4 - halfX);
      const double z = -12.5 + 5 * gz + random.Range(halfZ - 2.4, 2.4 - halfZ);
      // Sunk half a unit into the panel, so no face lies in the panel's top.
      const double lo[3] = {x - halfX, 0.5, z - halfZ}, hi[3] = {x + halfX, 1 + height, z + halfZ};
      Box(list, lo, hi, 1.0 / 15);
    }
  list.Finish();
}
