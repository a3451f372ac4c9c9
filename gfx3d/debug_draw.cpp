// Shapes that show positions, directions and test volumes in the scene, in immediate mode:
// axis arrows, dots, lines, a wire sphere and a wire box.
#include <GL/gl.h>

#include <cstdint>

#include "gfx2d/convert.h"
#include "gfx2d/render_state.h"
#include "gfx3d/engine3d.h"
#include "gfx3d/matrix.h"
#include "gfx3d/render3d.h"
#include "shell/display_engine.h"
#include "shell/gl_state.h"

namespace {

// kX² + kZ² ≈ 1, so each of the twelve vertices lies on the unit sphere, as the normalised
// midpoints of `SubdivideSphereTriangle` do too.
constexpr float kX = 0.525731f, kZ = 0.850651f;
constexpr float kIcosahedronVertices[12][3] = {
    {-kX, 0, kZ}, {kX, 0, kZ},  {-kX, 0, -kZ}, {kX, 0, -kZ}, {0, kZ, kX},  {0, kZ, -kX},
    {0, -kZ, kX}, {0, -kZ, -kX}, {kZ, kX, 0},  {-kZ, kX, 0}, {kZ, -kX, 0}, {-kZ, -kX, 0}};
constexpr int kIcosahedronFaces[20][3] = {
    {0, 4, 1},  {0, 9, 4},  {9, 5, 4},  {4, 5, 8},  {4, 8, 1},  {8, 10, 1}, {8, 3, 10},
    {5, 3, 8},  {5, 2, 3},  {2, 7, 3},  {7, 10, 3}, {7, 6, 10}, {7, 11, 6}, {11, 0, 6},
    {0, 1, 6},  {6, 1, 10}, {9, 0, 11}, {9, 11, 2}, {9, 2, 5},  {7, 2, 11}};

// The arrows in their unit frame: a shaft along the axis with two crossed heads.
constexpr float kArrows[3][8][3] = {
    {{0, 0, 0}, {1, 0, 0}, {0.75f, 0.25f, 0}, {0.75f, -0.25f, 0}, {1, 0, 0}, {0.75f, 0, 0.25f},
     {0.75f, 0, -0.25f}, {1, 0, 0}},
    {{0, 0, 0}, {0, 1, 0}, {0, 0.75f, 0.25f}, {0, 0.75f, -0.25f}, {0, 1, 0}, {0.25f, 0.75f, 0},
     {-0.25f, 0.75f, 0}, {0, 1, 0}},
    {{0, 0, 0}, {0, 0, 1}, {0.25f, 0, 0.75f}, {-0.25f, 0, 0.75f}, {0, 0, 1}, {0, 0.25f, 0.75f},
     {0, -0.25f, 0.75f}, {0, 0, 1}}};

// `colour` holds red in its low byte, green in the next and blue in the third; the top byte is
// ignored. Example: 0x0000FF gives pure red.
void Colour3(int colour) {
  const uint32_t k = uint32_t(colour);
  glColor3f(float(k & 0xFF) / 255.0f, float((k >> 8) & 0xFF) / 255.0f,
            float((k >> 16) & 0xFF) / 255.0f);
}

// A line width from a signed 16-bit value; GL takes none below 1.
float WireWidth(int width) {
  // Only the low 16 bits count: 65537 becomes 1, and 40000 wraps negative and draws at width 1.
  const int w = int16_t(width);
  return w < 1 ? 1.0f : float(w);
}

// What every shape does around its drawing: the matrix saved, lighting off while lights are
// on; at the end the matrix back, lighting on again and white at the draw alpha.
class ShapeScope {
 public:
  // The engine must outlive the scope. `lightsMask` is read both here and in the destructor, and
  // each reading decides its own lighting switch.
  explicit ShapeScope(const Vantrel3D& engine) : engine_(engine) {
    glPushMatrix();
    if (engine_.lightsMask != 0) SwitchGlState(kCacheLighting, false);
  }
  ~ShapeScope() {
    glPopMatrix();
    if (engine_.lightsMask != 0) SwitchGlState(kCacheLighting, true);
    // The shape's colour is replaced by white at the draw alpha, so later drawing is not tinted;
    // without a display the alpha is 1.
    glColor4f(1.0f, 1.0f, 1.0f, engine_.display ? engine_.display->drawAlpha : 1.0f);
  }
  // A copy would pop the matrix a second time.
  ShapeScope(const ShapeScope&) = delete;
  ShapeScope& operator=(const ShapeScope&) = delete;

 private:
  const Vantrel3D& engine_;
};

// Texturing off for good, colour material on for the shape.
void BeginUntexturedShape(const Vantrel3D& engine) {
  if (engine.display) BindSpriteTextures(*engine.display, -1, -1, false, nullptr);
  SwitchGlState(kCacheColourMaterial, true);
}

// Splits p, q, r into four triangles at their edge midpoints, normalised back onto the unit
// sphere, `depth` times. Each leaf is then drawn as a line loop scaled by `radius` around
// `centre`. Depth 1 turns the 20 faces into 80 loops.
void SubdivideSphereTriangle(const float centre[3], float radius, const float p[3],
                             const float q[3], const float r[3], int depth) {
  if (depth > 0) {
    float pq[3], qr[3], rp[3];
    for (int i = 0; i < 3; ++i) {
      pq[i] = p[i] + q[i];
      qr[i] = q[i] + r[i];
      rp[i] = r[i] + p[i];
    }
    vec3::Normalise(pq);
    vec3::Normalise(qr);
    vec3::Normalise(rp);
    SubdivideSphereTriangle(centre, radius, p, pq, rp, depth - 1);
    SubdivideSphereTriangle(centre, radius, q, qr, pq, depth - 1);
    SubdivideSphereTriangle(centre, radius, r, rp, qr, depth - 1);
    SubdivideSphereTriangle(centre, radius, pq, qr, rp, depth - 1);
    return;
  }
  glBegin(GL_LINE_LOOP);
  for (const float* v : {p, q, r})
    glVertex3f(centre[0] + radius * v[0], centre[1] + radius * v[1], centre[2] + radius * v[2]);
  glEnd();
}

// Values below 1, and NaN, become 1, and values above 512 become 512. Example: 0.5 gives 1, 1000
// gives 512, 7.5 stays.
float ClampSize(double v) {
  if (!(v >= 1.0)) return 1.0f;
  return v > 512.0 ? 512.0f : float(v);
}

}  // namespace

void Vantrel3D::DrawAxisArrows(float x, float y, float z) {
  ShapeScope scope(*this);
  // 2D texturing is turned off only while the display has a sprite bound, and is turned back on
  // afterwards.
  const bool textured = display && display->lastSpriteA >= 0;
  if (textured) glDisable(GL_TEXTURE_2D);
  SwitchGlState(kCacheLineSmooth, true);
  // Loading the view replaces whatever the modelview held; the scope's pop restores it.
  glLoadMatrixf(view);
  glTranslatef(x, y, z);
  // The unit arrows come out 20 units long.
  glScalef(20.0f, 20.0f, 20.0f);
  for (int axis = 0; axis < 3; ++axis) {
    glColor3f(axis == 0 ? 1.0f : 0.0f, axis == 1 ? 1.0f : 0.0f, axis == 2 ? 1.0f : 0.0f);
    glBegin(GL_LINE_STRIP);
    // Each arrow is a single strip: the shaft out to the tip, then two heads drawn as triangles
    // closing back through the tip.
    for (const float* v : kArrows[axis]) glVertex3fv(v);
    glEnd();
  }
  if (textured) glEnable(GL_TEXTURE_2D);
  SwitchGlState(kCacheColourMaterial, false);
  SwitchGlState(kCacheLineSmooth, false);
}

void Vantrel3D::DrawDot(const float point[3], int colour, float size) {
  ShapeScope scope(*this);
  BeginUntexturedShape(*this);
  SwitchGlState(kCachePointSmooth, true);
  // The point size is set before the begin and reset to 1 after, so later points keep the default.
  glPointSize(size);
  Colour3(colour);
  glBegin(GL_POINTS);
  glVertex3fv(point);
  glEnd();
  glPointSize(1.0f);
  SwitchGlState(kCacheColourMaterial, false);
  SwitchGlState(kCachePointSmooth, false);
}

void Vantrel3D::DrawLine(const float from[3], const float to[3], int colour, float width) {
  ShapeScope scope(*this);
  BeginUntexturedShape(*this);
  SwitchGlState(kCacheLineSmooth, true);
  glLineWidth(width);
  Colour3(colour);
  glBegin(GL_LINES);
  glVertex3fv(from);
  glVertex3fv(to);
  glEnd();
  glLineWidth(1.0f);
  SwitchGlState(kCacheColourMaterial, false);
  SwitchGlState(kCacheLineSmooth, false);
}

void Vantrel3D::DrawWireSphere(const float centre[3], float radius, int colour, int width) {
  ShapeScope scope(*this);
  BeginUntexturedShape(*this);
  SwitchGlState(kCacheBlend, false);
  glLineWidth(WireWidth(width));
  Colour3(colour);
  for (const auto& f : kIcosahedronFaces)
    SubdivideSphereTriangle(centre, radius, kIcosahedronVertices[f[0]], kIcosahedronVertices[f[1]],
                            kIcosahedronVertices[f[2]], 1);
  glLineWidth(1.0f);
  SwitchGlState(kCacheColourMaterial, false);
}

void Vantrel3D::DrawWireBox(const float centre[3], const float axis1[3], const float axis2[3],
                            const float axis3[3], int colour, int width) {
  ShapeScope scope(*this);
  BeginUntexturedShape(*this);
  SwitchGlState(kCacheBlend, false);
  glLineWidth(WireWidth(width));
  Colour3(colour);
  // Corner i takes the signs of its bits 0, 1, 2 for the three axes; an edge joins two corners
  // that differ in one bit.
  auto corner = [&](int i, float out[3]) {
    for (int k = 0; k < 3; ++k)
      out[k] = centre[k] + (i & 1 ? axis1[k] : -axis1[k]) + (i & 2 ? axis2[k] : -axis2[k]) +
               (i & 4 ? axis3[k] : -axis3[k]);
  };
  glBegin(GL_LINES);
  // Each corner is paired only with corners that have one more bit set, so each of the 12 edges is
  // emitted once. Example: corner 0 joins corners 1, 2 and 4.
  for (int i = 0; i < 8; ++i)
    for (int bit = 1; bit < 8; bit <<= 1) {
      if (i & bit) continue;
      float p[3], q[3];
      corner(i, p);
      corner(i | bit, q);
      glVertex3fv(p);
      glVertex3fv(q);
    }
  glEnd();
  glLineWidth(1.0f);
  SwitchGlState(kCacheColourMaterial, false);
}

void DrawAxisArrows(double x, double y, double z) {
  if (Engine3DPointer)
    Engine3DPointer->DrawAxisArrows(gfx2d::ToFloat(x), gfx2d::ToFloat(y), gfx2d::ToFloat(z));
}

void DrawLine3D(double x1, double y1, double z1, double x2, double y2, double z2, double width,
                double colour) {
  // Without an engine nothing is drawn.
  if (!Engine3DPointer) return;
  using gfx2d::ToFloat;
  const float from[3] = {ToFloat(x1), ToFloat(y1), ToFloat(z1)};
  const float to[3] = {ToFloat(x2), ToFloat(y2), ToFloat(z2)};
  // The width reaches GL clamped to 1..512.
  Engine3DPointer->DrawLine(from, to, gfx3d::ColourFromDouble(colour),
                            ClampSize(width));
}

void DrawDot3D(double x, double y, double z, double size, int colour) {
  if (!Engine3DPointer) return;
  const float point[3] = {gfx2d::ToFloat(x), gfx2d::ToFloat(y), gfx2d::ToFloat(z)};
  // Unlike `DrawLine3D`, the colour is passed on as the int it came in as.
  Engine3DPointer->DrawDot(point, colour, ClampSize(size));
}
