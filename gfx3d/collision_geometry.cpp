/*
 * Tests of lines, spheres, boxes and cones against triangles and polygons, and the world-to-window
 * mappings, all on packed float triples. The float inputs are widened to double `Vec` for the
 * arithmetic and narrowed back on output, except for `PointInPolygon`, whose angle sum stays in
 * float. `SegmentCrossesPolygon` finds the plane crossing through `IntersectLinePlane` and checks
 * it with `PointInPolygon`. `SphereTouchesTriangle` drops the centre onto the plane for
 * `PointInPolygon` and falls back to `SphereTouchesEdges`. Nothing is kept between calls, and only
 * the two window mappings call into the `mat4` helpers.
 */
#include "gfx3d/collision_geometry.h"

#include <cmath>

#include "gfx3d/matrix.h"

namespace {

struct Vec {
  double x, y, z;
};

// Reads three consecutive floats widened to double, so `p` must hold at least three.
Vec Load(const float* p) { return {p[0], p[1], p[2]}; }
Vec operator-(const Vec& a, const Vec& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator+(const Vec& a, const Vec& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator*(const Vec& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double Dot(const Vec& a, const Vec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec Cross(const Vec& a, const Vec& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// The comparison is exact: a cross product that is tiny but not zero counts as area, so
// near-degenerate triangles still get tested.
bool IsZero(const Vec& v) { return v.x == 0.0 && v.y == 0.0 && v.z == 0.0; }

// Divided by its length when the squared length exceeds 1e-7; else left as it is.
Vec SafeNormalised(const Vec& v) {
  const double sq = Dot(v, v);
  // The negated comparison also returns a NaN vector unchanged. Example: (0.0001, 0, 0) has a
  // squared length of 1e-8 and comes back unnormalised.
  if (!(sq > 0.0000001)) return v;
  const double length = std::sqrt(sq);
  return length != 0.0 ? v * (1.0 / length) : v;
}

// Float32 vectors for the angle sum, which counts in single precision.
struct Vecf {
  float x, y, z;
};
float Dotf(const Vecf& a, const Vecf& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Magnitude(const Vecf& a) {
  const float sq = Dotf(a, a);
  // A length below about 3.2e-4 reads as 0, and the product of magnitudes then makes
  // `PointInPolygon` skip that edge.
  return sq > 0.0000001f ? std::sqrt(sq) : 0.0f;
}

// The triangle's edge vectors span no area: it cannot be touched.
bool ZeroArea(const float* v0, const float* v1, const float* v2) {
  return IsZero(Cross(Load(v1) - Load(v0), Load(v2) - Load(v0)));
}

// One stage of the cone test for the edge from S to S + E, where D . (S - apex) = aS, the
// other end's value aE, phiS = aS^2 - c2 |S - apex|^2, and whether either end lies ahead of the
// apex outside the cone.
bool ConeTouchesEdge(double c2, double aS, double aE, const Vec& edge, const Vec& deltaS,
                     double phiS, bool outsideS, bool outsideE) {
  const double e = aE - aS;
  // Along S + tE, phi(t) = phiS + 2 q1 t + q2 t², and q2 is its t² coefficient. The edge can only
  // enter the cone when this parabola opens downward; the negated test also rejects NaN.
  const double q2 = e * e - c2 * Dot(edge, edge);
  if (!(q2 < 0.0)) return false;
  const double q1 = e * aS - c2 * Dot(edge, deltaS);
  bool examined;
  // phi peaks at t* = -q1/q2. q1 >= 0 puts t* at or after S, q1 <= -q2 puts it at or before the
  // other end, and q2 aS <= q1 e makes D . (point - apex) non-negative there. Only the bounds that
  // the end flags leave open are checked.
  if (!outsideS) examined = q1 <= -q2 && q2 * aS <= q1 * e;
  else if (!outsideE) examined = q1 >= 0.0 && q2 * aS <= q1 * e;
  else examined = q1 >= 0.0 && q1 <= -q2;
  // With q2 < 0, phiS q2 <= q1² says the peak value phiS - q1²/q2 is at least 0, i.e. the peak
  // point is inside the cone.
  return examined && phiS * q2 <= q1 * q1;
}

}  // namespace

void IntersectLinePlane(float out[3], const float normal[3], const float segment[6],
                        float distance) {
  const Vec n = Load(normal), p0 = Load(segment);
  // The direction is normalised so the parameter measures distance; a segment shorter than
  // sqrt(1e-7) keeps its raw direction.
  const Vec d = SafeNormalised(Load(segment + 3) - p0);
  const double den = Dot(n, d);
  Vec q = p0;
  // Solving n . (p0 + t d) + distance = 0 gives this t. Example: n = (0, 0, 1), distance -5, p0 at
  // z = 1 heading +z: t = 4, q at z = 5.
  if (den != 0.0) q = p0 + d * (-(Dot(n, p0) + double(distance)) / den);
  out[0] = float(q.x), out[1] = float(q.y), out[2] = float(q.z);
}

bool PointInPolygon(const float point[3], const float vertices[], int count) {
  float sum = 0.0f;
  for (int i = 0; i < count; ++i) {
    const float* v = vertices + 3 * i;
    // The modulo joins the last vertex back to the first. With count 0 the loop never runs and the
    // sum of 0 returns false.
    const float* w = vertices + 3 * ((i + 1) % count);
    const Vecf a{v[0] - point[0], v[1] - point[1], v[2] - point[2]};
    const Vecf b{w[0] - point[0], w[1] - point[1], w[2] - point[2]};
    const float magnitudes = Magnitude(a) * Magnitude(b);
    // A cosine that rounding carries past 1 gives NaN: the point then counts as outside.
    if (magnitudes > 0.00000001f) sum += std::acos(Dotf(a, b) / magnitudes);
  }
  // Example: seen from the centre of a square, four right angles sum to 2 pi ≈ 6.283, which
  // passes.
  return sum >= 6.2203536f;
}

bool SegmentCrossesPolygon(const float vertices[], const float segment[6], int count) {
  const Vec v0 = Load(vertices);
  // The normal is built as (v2 - v0) x (v1 - v0). Either sign works here, because d is derived
  // from the same n.
  const Vec n = SafeNormalised(Cross(Load(vertices + 6) - v0, Load(vertices + 3) - v0));
  const double d = -Dot(n, v0);
  // A product >= 0 means both ends are on one side, or an end lies exactly on the plane; neither
  // counts as a crossing.
  if ((Dot(n, Load(segment + 3)) + d) * (Dot(n, Load(segment)) + d) >= 0.0) return false;
  const float normal[3] = {float(n.x), float(n.y), float(n.z)};
  float q[3];
  // Passing d as the distance gives the plane n . p + d = 0, which is the form
  // `IntersectLinePlane` solves.
  IntersectLinePlane(q, normal, segment, float(d));
  return PointInPolygon(q, vertices, count);
}

int ClassifySpherePlane(const float centre[3], const float normal[3], const float planePoint[3],
                        float radius, float* distance) {
  const Vec n = Load(normal);
  // This is a true distance only for a unit normal; otherwise it is scaled by the normal's length.
  const float d = float(Dot(n, Load(centre)) - Dot(n, Load(planePoint)));
  *distance = d;
  // Example with radius 2: d = ±1 gives 1, d = 3 gives 2, and both d = -3 and d = 2 give 0.
  if (radius > std::fabs(d)) return 1;
  return d > radius ? 2 : 0;
}

bool SphereTouchesEdges(const float centre[3], const float vertices[], int count, float radius) {
  const Vec s = Load(centre);
  for (int i = 0; i < count; ++i) {
    const Vec a = Load(vertices + 3 * i), b = Load(vertices + 3 * ((i + 1) % count));
    const Vec ab = b - a;
    const double length = std::sqrt(Dot(ab, ab));
    Vec q = a;
    // An edge shorter than 1e-8, or one with a NaN length, is measured from its first vertex only.
    if (!(length < 0.00000001)) {
      const Vec u = SafeNormalised(ab);
      const double t = Dot(u, s - a);
      // t is the centre's projection along the edge. Past the end it clamps to b, at or before the
      // start it stays at a, and otherwise q is the foot of the perpendicular.
      if (t >= length) q = b;
      else if (t > 0.0) q = a + u * t;
    }
    const Vec gap = s - q;
    // The comparison is strict, so a sphere exactly radius away is not touching.
    if (std::sqrt(Dot(gap, gap)) < double(radius)) return true;
  }
  return false;
}

bool SphereTouchesTriangle(const float triangle[9], const float centre[3], int count,
                           float radius) {
  const Vec v0 = Load(triangle), s = Load(centre);
  const Vec cross = Cross(Load(triangle + 6) - v0, Load(triangle + 3) - v0);
  if (IsZero(cross)) return false;
  const Vec n = SafeNormalised(cross);
  const double d = Dot(n, s) - Dot(n, v0);
  // The centre must lie strictly within the radius of the plane; a NaN distance fails too.
  if (!(double(radius) > std::fabs(d))) return false;
  // p is the centre dropped perpendicularly onto the triangle's plane.
  const Vec p = s - n * d;
  const float onPlane[3] = {float(p.x), float(p.y), float(p.z)};
  return PointInPolygon(onPlane, triangle, count) ||
         SphereTouchesEdges(centre, triangle, count, radius);
}

bool BoxOverlapsTriangle(const float centre[3], const float axis0[3], const float axis1[3],
                         const float axis2[3], const float vertex0[3], const float vertex1[3],
                         const float vertex2[3]) {
  const Vec b = Load(centre), a[3] = {Load(axis0), Load(axis1), Load(axis2)};
  const Vec v0 = Load(vertex0), v1 = Load(vertex1), v2 = Load(vertex2);
  const Vec edges[3] = {v1 - v0, v2 - v1, v0 - v2};
  const Vec normal = Cross(v1 - v0, v2 - v0);
  if (IsZero(normal)) return false;
  auto separates = [&](const Vec& l) {
    // r is the box's half-width along l: each half edge contributes its absolute projection. l is
    // not normalised, which scales r, m and p0..p2 alike and leaves the comparisons unchanged.
    const double r = std::fabs(Dot(a[0], l)) + std::fabs(Dot(a[1], l)) + std::fabs(Dot(a[2], l));
    const double m = Dot(b, l);
    const double p0 = Dot(v0, l), p1 = Dot(v1, l), p2 = Dot(v2, l);
    // An axis separates when the triangle's interval lies wholly below or wholly above [m - r, m +
    // r]; intervals whose ends meet do not separate.
    return std::fmax(p0, std::fmax(p1, p2)) < m - r || std::fmin(p0, std::fmin(p1, p2)) > m + r;
  };
  // Thirteen axes are tried: the box's three, the triangle normal, and nine box-axis x edge
  // products. A zero product projects everything to 0 and never separates.
  for (const Vec& l : a)
    if (separates(l)) return false;
  if (separates(normal)) return false;
  for (const Vec& axis : a)
    for (const Vec& e : edges)
      if (separates(Cross(axis, e))) return false;
  return true;
}

float RayTriangleDistance(const float triangle[9], const float from[3], const float to[3]) {
  const Vec v0 = Load(triangle);
  const Vec u = Load(triangle + 3) - v0, v = Load(triangle + 6) - v0;
  const Vec n = Cross(u, v);
  if (IsZero(n)) return 0.0f;
  const Vec o = Load(from), d = Load(to) - o;
  const double den = Dot(n, d);
  if (den == 0.0) return 0.0f;
  // t counts in units of d, so t = 1 lands on `to`.
  const double t = -Dot(n, o - v0) / den;
  const Vec w = o + d * t - v0;
  const double uu = Dot(u, u), uv = Dot(u, v), vv = Dot(v, v), wu = Dot(w, u), wv = Dot(w, v);
  // det = (u.v)² - |u|²|v|² is negative for any non-degenerate triangle. s and q are the weights
  // of u and v, solved by Cramer's rule from w.u and w.v.
  const double det = uv * uv - uu * vv;
  if (det == 0.0 || !std::isfinite(t)) return 0.0f;
  const double s = (uv * wv - vv * wu) / det;
  if (s < 0.0 || s > 1.0) return 0.0f;
  const double q = (uv * wu - uu * wv) / det;
  // A hit needs s >= 0, q >= 0 and s + q <= 1.
  if (q < 0.0 || s + q > 1.0) return 0.0f;
  return float(t);
}

bool ConeTouchesTriangle(const float axis[3], const float apex[3], float cosAngle,
                         const float triangle[9]) {
  const float* p0 = triangle;
  if (ZeroArea(p0, triangle + 3, triangle + 6)) return false;
  const Vec d = Load(axis), origin = Load(p0);
  // The test compares squares: with a unit axis, a >= 0 and phi = a² - c2 |delta|² >= 0 put a
  // point within the cone's angle.
  const double c2 = double(cosAngle) * double(cosAngle);
  const Vec e0 = Load(triangle + 3) - origin, e1 = Load(triangle + 6) - origin;
  const Vec toOrigin = origin - Load(apex);
  // Each delta is a vertex relative to the apex; deltas 1 and 2 are built from delta 0 plus the
  // edges.
  const Vec delta[3] = {toOrigin, toOrigin + e0, toOrigin + e1};
  double a[3], phi[3];
  int mask = 0;
  for (int i = 0; i < 3; ++i) {
    a[i] = Dot(d, delta[i]);
    phi[i] = a[i] * a[i] - c2 * Dot(delta[i], delta[i]);
    if (a[i] >= 0.0) {
      if (phi[i] >= 0.0) return true;  // the vertex lies inside the cone
      // Mask bit i marks vertex i as ahead of the apex but outside the cone.
      mask |= 1 << i;
    }
  }
  if (mask == 0) return false;  // wholly behind the apex
  const bool out0 = mask & 1, out1 = mask & 2, out2 = mask & 4;
  // An edge is tried only when at least one of its ends is ahead of the apex; aS, deltaS and phiS
  // come from its first vertex.
  if ((out0 || out1) && ConeTouchesEdge(c2, a[0], a[1], e0, delta[0], phi[0], out0, out1))
    return true;
  if ((out0 || out2) && ConeTouchesEdge(c2, a[0], a[2], e1, delta[0], phi[0], out0, out2))
    return true;
  // The third edge runs from vertex 1 to vertex 2, so its vector is e1 - e0.
  if ((out1 || out2) && ConeTouchesEdge(c2, a[1], a[2], e1 - e0, delta[1], phi[1], out1, out2))
    return true;
  // With no vertex inside and no edge crossing, only the face remains. n is the unnormalised face
  // normal, and the sign of n . d picks which pair of inequalities applies.
  const Vec n = Cross(e0, e1);
  const double nd = Dot(n, d), nDelta = Dot(n, delta[0]);
  const Vec w = Cross(n, d * nDelta - delta[0] * nd);
  const double w0 = Dot(w, e0), w1 = Dot(w, e1), nn = Dot(n, n);
  if (nd < 0.0) return !(w0 < 0.0 || w1 > 0.0) && nn * nd <= w1 - w0;
  return !(w0 > 0.0 || w1 < 0.0) && w1 - w0 <= nn * nd;
}

bool SphereTouchesCentredBox(const float centre[3], float radiusSquared, float halfX,
                             float halfY, float halfZ) {
  const float half[3] = {halfX, halfY, halfZ};
  double s = 0.0;
  for (int i = 0; i < 3; ++i) {
    const double x = centre[i], h = half[i];
    // s sums the squared distance from the centre to the box along each axis where it lies outside
    // the slab. Example: centre (3, 0, 0) with halves of 1 gives s = 4, touching when
    // radiusSquared >= 4.
    if (x < -h) s += (x + h) * (x + h);
    else if (x > h) s += (x - h) * (x - h);
  }
  return s <= double(radiusSquared);
}

bool ProjectToWindow(float x, float y, float z, float* winX, float* winY, float* winZ,
                     const int viewport[4], const float projection[16], const float view[16]) {
  const float point[4] = {x, y, z, 1.0f};
  float eye[4], clip[4];
  mat4::TransformVector4(view, point, eye);
  mat4::TransformVector4(projection, eye, clip);
  // Returning here, before any output is written, leaves the outputs as they were.
  if (clip[3] == 0.0f) return false;
  const float nx = clip[0] / clip[3], ny = clip[1] / clip[3], nz = clip[2] / clip[3];
  const float vx = float(viewport[0]), vy = float(viewport[1]);
  // Example: viewport (0, 0, 640, 480), NDC x = 0 gives winX = 320, and NDC y = 1 gives winY = 0,
  // the top edge.
  const float vw = float(viewport[2]), vh = float(viewport[3]);
  *winX = vx + vw * (nx + 1.0f) * 0.5f;
  // GL's window y runs upwards from the viewport's bottom edge; this one downwards from its
  // top edge.
  *winY = vy + (vh - vh * (ny + 1.0f) * 0.5f);
  *winZ = (nz + 1.0f) * 0.5f;
  return true;
}

bool UnprojectFromWindow(float winX, float winY, float winZ, float* x, float* y, float* z,
                         const int viewport[4], const float projection[16], const float view[16]) {
  if (viewport[2] == 0 || viewport[3] == 0) return false;
  float a[16], inverse[16];
  mat4::Multiply(projection, view, a);
  if (!mat4::InvertByAdjugate(a, inverse)) mat4::Identity(inverse);
  // Undoes the viewport mapping back to -1..1 in x and y, and maps depth 0..1 back to -1..1. y is
  // not flipped here, unlike `ProjectToWindow`.
  const float in[4] = {2.0f * (winX - float(viewport[0])) / float(viewport[2]) - 1.0f,
                       2.0f * (winY - float(viewport[1])) / float(viewport[3]) - 1.0f,
                       2.0f * winZ - 1.0f, 1.0f};
  float o[4];
  mat4::TransformVector4(inverse, in, o);
  if (o[3] == 0.0f) return false;
  *x = o[0] / o[3];
  *y = o[1] / o[3];
  *z = o[2] / o[3];
  return true;
}
