// 3D mode, the projection, the camera with its view matrix and frustum planes, and the
// transform stack that places each drawn object.
#include <GL/gl.h>

#include <cmath>
#include <cstring>

#include "gfx2d/convert.h"
#include "gfx2d/primitives.h"
#include "gfx2d/render_state.h"
#include "gfx2d/render_targets.h"
#include "gfx2d/sprite_store.h"
#include "gfx3d/engine3d.h"
#include "gfx3d/matrix.h"
#include "gfx3d/render3d.h"
#include "shell/display_engine.h"
#include "shell/gl_state.h"

using gfx2d::ToFloat;

namespace {

// Multiplying degrees by this gives radians, the unit std::cos, std::sin and std::tan take.
constexpr float kDegreesToRadians = 0.01745329238474369f;

// The tangent polynomial of the projection: six digits up to about 60 degrees, finite and
// positive for every angle.
float TanPoly(float x) {
  // Horner form in x squared, so only odd powers of x appear and TanPoly(-x) equals -TanPoly(x).
  const float x2 = x * x;
  return x * (1.0f + x2 * (0.3333314061164856f +
                           x2 * (0.13339239358901978f +
                                 x2 * (0.05337405949831009f +
                                       x2 * (0.024565089493989944f +
                                             x2 * (0.0029005249962210655f +
                                                   x2 * 0.00951680913567543f))))));
}

// The rotation of glRotatef about the axis; false when the rotation is skipped. An axis with
// exactly two zero components is that coordinate axis with the sign of the third.
bool RotationMatrix(const TransformRotation& r, float m[16]) {
  float x = r.x, y = r.y, z = r.z;
  // The count of zero components picks the case: the axis (0, -3, 0) has two zeros and becomes (0,
  // -1, 0) with no square root, while three zeros fall to the length test below and return false.
  const int zeros = (x == 0.0f) + (y == 0.0f) + (z == 0.0f);
  if (zeros == 2) {
    x = x > 0.0f ? 1.0f : x < 0.0f ? -1.0f : 0.0f;
    y = y > 0.0f ? 1.0f : y < 0.0f ? -1.0f : 0.0f;
    z = z > 0.0f ? 1.0f : z < 0.0f ? -1.0f : 0.0f;
  } else {
    const float length = std::sqrt(x * x + y * y + z * z);
    // The negated comparison also rejects a NaN length, so such an axis skips the rotation instead
    // of filling the matrix with NaN.
    if (!(length > 0.0001f)) return false;
    x /= length;
    y /= length;
    z /= length;
  }
  const float a = r.angle * kDegreesToRadians;
  const float c = std::cos(a), s = std::sin(a), t = 1.0f - c;
  mat4::Identity(m);
  // Column-major, as GL takes it, so m[0..2] is the first column; an angle of 90 about (0, 0, 1)
  // gives c near 0 and s of 1, so m[1] is 1 and m[4] is -1, carrying x onto y.
  m[0] = x * x * t + c;
  m[1] = y * x * t + z * s;
  m[2] = x * z * t - y * s;
  m[4] = x * y * t - z * s;
  m[5] = y * y * t + c;
  m[6] = y * z * t + x * s;
  m[8] = x * z * t + y * s;
  m[9] = y * z * t - x * s;
  m[10] = z * z * t + c;
  return true;
}

void ResetLevel(TransformLevel& level, const float* base) {
  // Clearing the counts drops the level's rotations and appended matrices; valid is set because
  // levelMatrix already holds the parent's matrix or the identity, so ComposeLevelMatrix returns
  // it as it is until a setter clears valid.
  level.matrixCount = 0;
  level.rotationCount = 0;
  level.scale[0] = level.scale[1] = level.scale[2] = 1.0f;
  level.translation[0] = level.translation[1] = level.translation[2] = 0.0f;
  if (base) std::memcpy(level.levelMatrix, base, sizeof level.levelMatrix);
  else mat4::Identity(level.levelMatrix);
  level.valid = 1;
}

// Normalised unless its length is exactly 0.
void NormaliseUnlessZero(float v[3]) {
  const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (length == 0.0f) return;
  v[0] /= length;
  v[1] /= length;
  v[2] /= length;
}

// The matrices of glFrustum, glOrtho and gluLookAt, written into out and handed to GL.
void MultFrustumMatrix(float l, float r, float b, float t, float n, float f, float out[16]) {
  // Entries not set stay zero; out[11] of -1 puts -z into w for the perspective divide.
  // glMultMatrixf multiplies onto what the projection stack already holds (the orientation turn),
  // while out keeps the frustum part only.
  std::memset(out, 0, 16 * sizeof(float));
  out[0] = 2.0f * n / (r - l);
  out[5] = 2.0f * n / (t - b);
  out[8] = (r + l) / (r - l);
  out[9] = (t + b) / (t - b);
  out[10] = -(f + n) / (f - n);
  out[11] = -1.0f;
  out[14] = -2.0f * f * n / (f - n);
  glMultMatrixf(out);
}

// out[12..14] is the translation column: l of -2 and r of 2 give out[0] of 0.5 and out[12] of 0.
void MultOrthoMatrix(float l, float r, float b, float t, float n, float f, float out[16]) {
  std::memset(out, 0, 16 * sizeof(float));
  out[0] = 2.0f / (r - l);
  out[5] = 2.0f / (t - b);
  out[10] = -2.0f / (f - n);
  out[12] = -(r + l) / (r - l);
  out[13] = -(t + b) / (t - b);
  out[14] = -(f + n) / (f - n);
  out[15] = 1.0f;
  glMultMatrixf(out);
}

void LoadLookAtMatrix(const float eye[3], const float target[3], const float up[3],
                      float out[16]) {
  // z points from the target back to the eye, so the camera looks down -z; y is taken from x
  // before x is normalised, so y needs its own normalising, and an up vector parallel to z leaves
  // x and y zero.
  float z[3] = {eye[0] - target[0], eye[1] - target[1], eye[2] - target[2]};
  NormaliseUnlessZero(z);
  float x[3] = {up[1] * z[2] - up[2] * z[1], up[2] * z[0] - up[0] * z[2],
                up[0] * z[1] - up[1] * z[0]};
  float y[3] = {z[1] * x[2] - z[2] * x[1], z[2] * x[0] - z[0] * x[2], z[0] * x[1] - z[1] * x[0]};
  NormaliseUnlessZero(x);
  NormaliseUnlessZero(y);
  // The axes go in as rows of the rotation part (x in out[0], out[4], out[8]), the transpose of
  // the camera's basis.
  for (int i = 0; i < 3; ++i) {
    out[4 * i] = x[i];
    out[4 * i + 1] = y[i];
    out[4 * i + 2] = z[i];
    out[4 * i + 3] = 0.0f;
  }
  // The translation is minus the eye measured along each axis, which carries the eye to the
  // origin.
  out[12] = -(x[0] * eye[0] + x[1] * eye[1] + x[2] * eye[2]);
  out[13] = -(y[0] * eye[0] + y[1] * eye[1] + y[2] * eye[2]);
  out[14] = -(z[0] * eye[0] + z[1] * eye[1] + z[2] * eye[2]);
  out[15] = 1.0f;
  glLoadMatrixf(out);
}

// The GL viewport of the logical viewport: on the screen the window rectangle of the
// orientation, in a framebuffer target from the bottom of its image, in a copied target from
// the top of the window (where its picture is taken from). The projection starts as the
// orientation turn on the screen, as the identity in a target.
void SetViewportAndTurn(const OpenGLVantrel& d) {
  const int vx = d.viewportX, vy = d.viewportY, vw = d.viewportWidth, vh = d.viewportHeight;
  glMatrixMode(GL_PROJECTION);
  if (const RenderTarget* target = CurrentRenderTarget(d)) {
    // GL counts viewport y from the bottom: a copied target with screenHeight 600, vh 100 and vy
    // 50 gives y of 450.
    int y = d.screenHeight - vh - vy;
    if (!RenderTargetIsCopied(d)) {
      const int imageHeight =
          SpriteInTable(d, target->sprite) ? d.sprites[target->sprite].imageHeight : 0;
      y = imageHeight - vh - vy;
    }
    glViewport(vx, y, vw, vh);
    glLoadIdentity();
    return;
  }
  float turn[16];
  mat4::Identity(turn);
  // Orientations 1 and 3 are opposite quarter turns that swap x and y, 2 negates both, and any
  // other value keeps the identity.
  switch (d.orientation) {
    case 1: turn[0] = 0.0f, turn[1] = -1.0f, turn[4] = 1.0f, turn[5] = 0.0f; break;
    case 2: turn[0] = -1.0f, turn[5] = -1.0f; break;
    case 3: turn[0] = 0.0f, turn[1] = 1.0f, turn[4] = -1.0f, turn[5] = 0.0f; break;
    default: break;
  }
  glLoadMatrixf(turn);
  int wx, wy, ww, wh;
  LogicalToWindowRect(d, vx, vy, vw, vh, &wx, &wy, &ww, &wh);
  // A negative size is turned into the same pixels with a positive size: wx 300 with ww -100
  // becomes wx 201 with ww 100.
  if (ww < 0) {
    wx += ww + 1;
    ww = -ww;
  }
  if (wh < 0) {
    wy += wh + 1;
    wh = -wh;
  }
  glViewport(wx, d.screenHeight - wh - wy, ww, wh);
}

// out as a one-dimensional array of 16 elements, the values written in order.
void WriteMatrix(RtArray<double>& out, const float m[16]) {
  // The array is reallocated only when it is not already one-dimensional with 16 elements and
  // data.
  if (!(out.ndims == 1 && out.dim1 == 16 && out.data)) out.Allocate(16, 0, 0, 0);
  for (int i = 0; i < 16; ++i) out.At(i) = double(m[i]);
}

TransformLevel* CurrentLevel() {
  // Null without an engine, which lets each script-facing setter below return early.
  Vantrel3D* e = Engine3DPointer;
  return e ? &e->levels[e->currentLevel] : nullptr;
}

}  // namespace

void Vantrel3D::ComposeLevelMatrix() {
  TransformLevel& level = levels[currentLevel];
  // Composition is lazy: the setters clear valid and only this rebuilds the matrix.
  if (level.valid) return;
  float m[16], step[16];
  // Level 0 starts from the identity, not from view; higher levels start from the parent's
  // composed matrix, which PushTransformLevel composes before it moves up.
  if (currentLevel == 0) mat4::Identity(m);
  else std::memcpy(m, levels[currentLevel - 1].levelMatrix, sizeof m);
  for (int i = 0; i < level.matrixCount; ++i) mat4::Multiply(m, level.matrices[i], m);
  const float* t = level.translation;
  if (t[0] != 0.0f || t[1] != 0.0f || t[2] != 0.0f) {
    mat4::Identity(step);
    step[12] = t[0], step[13] = t[1], step[14] = t[2];
    mat4::Multiply(m, step, m);
  }
  // The steps multiply in as parent, appended matrices, translation, rotations from last added to
  // first, then scale; rotations that RotationMatrix rejects are left out, as are a zero
  // translation and a unit scale.
  for (int i = level.rotationCount - 1; i >= 0; --i)
    if (RotationMatrix(level.rotations[i], step)) mat4::Multiply(m, step, m);
  const float* s = level.scale;
  if (s[0] != 1.0f || s[1] != 1.0f || s[2] != 1.0f) {
    mat4::Identity(step);
    step[0] = s[0], step[5] = s[1], step[10] = s[2];
    mat4::Multiply(m, step, m);
  }
  std::memcpy(level.levelMatrix, m, sizeof m);
  level.valid = 1;
}

void Vantrel3D::ApplyLevelMatrix() {
  ComposeLevelMatrix();
  // The level's matrix is multiplied onto whatever matrix GL currently holds rather than loaded
  // over it.
  glMultMatrixf(LevelMatrix());
}

void Vantrel3D::SetCameraUp(float x, float y, float z) {
  // Only stored: SetCamera reads it when it next builds the view.
  cameraUp[0] = x;
  cameraUp[1] = y;
  cameraUp[2] = z;
}

void Vantrel3D::SetCamera(float px, float py, float pz, float tx, float ty, float tz) {
  cameraPosition[0] = px, cameraPosition[1] = py, cameraPosition[2] = pz;
  cameraTarget[0] = tx, cameraTarget[1] = ty, cameraTarget[2] = tz;
  LoadLookAtMatrix(cameraPosition, cameraTarget, cameraUp, view);
  // Rebuilding the view returns the stack to a fresh level 0, so transforms set before this call
  // are lost.
  ResetTransformStack();
  UpdateFrustumPlanes();
}

void Vantrel3D::UpdateFrustumPlanes() {
  float clip[16];
  // Planes come from projection times view, with neither the orientation turn nor any level
  // matrix, so they are in world space; row(i, k) reads row i, column k of the column-major clip,
  // and the near plane is row 3 plus row 2.
  mat4::Multiply(projection, view, clip);
  auto row = [&](int i, int k) { return clip[i + 4 * k]; };
  // right, left, bottom, top, far, near: row 3 minus or plus row 0, 1, 2.
  static constexpr int kRow[6] = {0, 0, 1, 1, 2, 2};
  static constexpr float kSign[6] = {-1.0f, 1.0f, 1.0f, -1.0f, -1.0f, 1.0f};
  for (int p = 0; p < 6; ++p) {
    float* plane = frustumPlanes[p];
    for (int k = 0; k < 4; ++k) plane[k] = row(3, k) + kSign[p] * row(kRow[p], k);
    const float length =
        std::sqrt(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2]);
    // With the normal at unit length, plane[3] plus the dot product is a true signed distance that
    // SphereInFrustum compares with the radius; a zero normal is left unscaled.
    if (length > 0.0f)
      for (int k = 0; k < 4; ++k) plane[k] /= length;
  }
}

bool Vantrel3D::SphereInFrustum(float x, float y, float z, float radius) const {
  // A sphere is rejected only when it lies wholly behind one plane, so one outside near a corner
  // of the frustum can still pass.
  for (const float* p : frustumPlanes)
    if (p[0] * x + p[1] * y + p[2] * z + p[3] < -radius) return false;
  return true;
}

void Vantrel3D::ResetTransformStack() {
  currentLevel = 0;
  ResetLevel(levels[0], nullptr);
}

void Vantrel3D::PushTransformLevel() {
  // Pushes past the last level are ignored; the parent is composed first so the new level starts
  // from its finished matrix.
  if (currentLevel >= kTransformLevels - 1) return;
  ComposeLevelMatrix();
  ++currentLevel;
  ResetLevel(levels[currentLevel], levels[currentLevel - 1].levelMatrix);
}

void Vantrel3D::PopTransformLevel() {
  // Popping at level 0 resets it rather than going lower; a popped level is discarded because the
  // next push resets it.
  if (currentLevel > 0) --currentLevel;
  else ResetLevel(levels[0], nullptr);
}

void Vantrel3D::Begin3D(float nearDistance, float farDistance, float fov) {
  if (display) display->clearDepthNextFrame = 1;
  SetShadowPass(false);
  // fovTangent is the tangent of the field of view widened by five degrees, with a fixed cap;
  // DrawOutline scales the outline width by it.
  fovTangent = fov + 5.0f <= 89.0f ? std::tan((fov + 5.0f) * kDegreesToRadians)
                                   : std::tan(1.5533430576324463f);
  nearPlane = nearDistance;
  farPlane = farDistance;
  SetCameraUp(0.0f, 1.0f, 0.0f);

  // The aspect stays 1 when the viewport has zero height, which avoids a division by zero.
  float aspect = 1.0f;
  if (display) {
    if (display->viewportHeight != 0)
      aspect = float(display->viewportWidth) / float(display->viewportHeight);
    SetViewportAndTurn(*display);
  } else {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
  }
  // fov is a full angle in degrees, so fov times pi over 360 is the half angle in radians: fov 90
  // gives a TanPoly near 1, so ymax equals nearDistance. A fov of zero or below selects an
  // orthographic box instead.
  if (fov > 0.0f) {
    const float ymax = nearDistance * TanPoly(fov * 3.1415927410125732f / 360.0f);
    const float xmax = ymax * aspect;
    MultFrustumMatrix(-xmax, xmax, -ymax, ymax, nearDistance, farDistance, projection);
  } else {
    const float d = nearDistance * TanPoly(-fov * 3.1415927410125732f / 360.0f) * 100.0f;
    MultOrthoMatrix(-d * aspect, d * aspect, -d, d, nearDistance, farDistance, projection);
    fovTangent = std::tan(1.5533430576324463f);
  }

  // 3D drawing starts with the depth test and culling on, counter-clockwise front faces, and
  // lighting, fog, smoothing, stencil and normalising off.
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  SwitchGlState(kCacheCullFace, true);
  glFrontFace(GL_CCW);
  SwitchGlState(kCacheFog, false);
  SwitchGlState(kCacheLineSmooth, false);
  SwitchGlState(kCachePointSmooth, false);
  SwitchGlState(kCachePolygonSmooth, false);
  SwitchGlState(kCachePolygonOffsetPoint, false);
  SwitchGlState(kCacheAutoNormal, false);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  glHint(GL_POLYGON_SMOOTH_HINT, GL_NICEST);
  SwitchGlState(kCacheStencilTest, false);
  SwitchGlState(kCacheNormalize, false);
  SwitchGlState(kCacheLighting, false);
  glShadeModel(GL_SMOOTH);
  SwitchGlState(kCacheDither, true);
  glLightModelf(GL_LIGHT_MODEL_TWO_SIDE, 0.0f);
  SwitchGlState(kCacheDepthTest, true);
  glDepthFunc(GL_LESS);

  sphereMapping = 0;
  lightEffect = 0;
  ResetTransformStack();
  SetCulling(0);
  textureOffsetU = textureOffsetV = 0.0f;
  if (display) BindSpriteTextures(*display, -1, -1, false, nullptr);

  // The camera starts at the origin looking down -z with y up, for which LoadLookAtMatrix builds
  // the identity view.
  const float origin[3] = {0.0f, 0.0f, 0.0f}, ahead[3] = {0.0f, 0.0f, -1.0f};
  std::memcpy(cameraPosition, origin, sizeof cameraPosition);
  std::memcpy(cameraTarget, ahead, sizeof cameraTarget);
  const float up[3] = {0.0f, 1.0f, 0.0f};
  LoadLookAtMatrix(cameraPosition, cameraTarget, up, view);
  ResetTransformStack();
  UpdateFrustumPlanes();
}

void Begin3DMode(double nearDistance, double farDistance, double fov) {
  Vantrel3D* e = Engine3DPointer;
  if (!e) return;
  // Depth is cleared before Begin3D; afterwards culling, lights and textures are reset, and only a
  // current shader gets its two sampler uniforms set to units 0 and 1.
  e->ClearDepth();
  e->Begin3D(ToFloat(nearDistance), ToFloat(farDistance), ToFloat(fov));
  FaceCullingMode = 0;
  e->SetCulling(0);
  e->lightsMask = 0;
  e->lightEffect = 0;
  CurrentTexturePair = {-1, -1};
  if (e->display) {
    BindSpriteTextures(*e->display, -1, -1, MipmappedTexturesFlag != 0, nullptr);
    ApplyTextureFilter(*e->display);
  }
  if (e->currentShader >= 0) {
    e->SetUniformInt("TextureID1", 0, nullptr);
    e->SetUniformInt("TextureID2", 1, nullptr);
  }
}

void End3DMode() {
  Vantrel3D* e = Engine3DPointer;
  if (!e) return;
  e->SetShadowPass(false);
  if (e->display) e->display->Reset2DState();
}

void SetCameraUp(double x, double y, double z) {
  if (Engine3DPointer) Engine3DPointer->SetCameraUp(ToFloat(x), ToFloat(y), ToFloat(z));
}

void SetCameraLookAt(double px, double py, double pz, double tx, double ty, double tz) {
  if (Engine3DPointer)
    Engine3DPointer->SetCamera(ToFloat(px), ToFloat(py), ToFloat(pz), ToFloat(tx), ToFloat(ty),
                               ToFloat(tz));
}

// Setting the translation, like the scale, replaces it and drops the level's rotations and
// appended matrices, so rotations must be added after these calls to remain.
void SetTranslation(double x, double y, double z) {
  TransformLevel* level = CurrentLevel();
  if (!level) return;
  level->translation[0] = ToFloat(x);
  level->translation[1] = ToFloat(y);
  level->translation[2] = ToFloat(z);
  level->rotationCount = level->matrixCount = 0;
  level->valid = 0;
}

void SetScaling(double x, double y, double z) {
  TransformLevel* level = CurrentLevel();
  if (!level) return;
  level->scale[0] = ToFloat(x);
  level->scale[1] = ToFloat(y);
  level->scale[2] = ToFloat(z);
  level->rotationCount = level->matrixCount = 0;
  level->valid = 0;
}

void AddRotation(double angle, double x, double y, double z) {
  TransformLevel* level = CurrentLevel();
  if (!level) return;
  // valid is cleared before the capacity check, so even a rotation dropped at kLevelRotations
  // makes the next compose rebuild the level.
  level->valid = 0;
  if (level->rotationCount >= kLevelRotations) return;
  level->rotations[level->rotationCount++] = {ToFloat(angle), ToFloat(x), ToFloat(y), ToFloat(z)};
}

void PushTransformLevel() {
  if (Engine3DPointer) Engine3DPointer->PushTransformLevel();
}

void PopTransformLevel() {
  if (Engine3DPointer) Engine3DPointer->PopTransformLevel();
}

void QueryViewMatrix(RtArray<double>& out) {
  if (Engine3DPointer) WriteMatrix(out, Engine3DPointer->view);
}

void QueryModelMatrix(RtArray<double>& out) {
  Vantrel3D* e = Engine3DPointer;
  if (!e) return;
  // Composes first so that pending changes are in the result, which includes the parent levels but
  // not view.
  e->ComposeLevelMatrix();
  WriteMatrix(out, e->LevelMatrix());
}

void AppendTransformMatrix(const RtArray<double>& in) {
  TransformLevel* level = CurrentLevel();
  // Only a one-dimensional array of exactly 16 values is taken, read in the order WriteMatrix
  // writes, so a matrix from QueryModelMatrix can be passed back in.
  if (!level || in.ndims != 1 || in.dim1 != 16 || !in.data) return;
  if (level->matrixCount >= kLevelMatrices) return;
  level->valid = 0;
  float* m = level->matrices[level->matrixCount++];
  for (int i = 0; i < 16; ++i) m[i] = ToFloat(in.data[i]);
}
