// The fixed-function render settings that programs change between draws: depth test, fog,
// face culling, depth clearing, the eight GL lights and the effect light, and the switch of
// the stencil-shadow pass.
#include <GL/gl.h>

#include <cmath>

#include "gfx2d/convert.h"
#include "gfx2d/primitives.h"
#include "gfx3d/engine3d.h"
#include "gfx3d/matrix.h"
#include "gfx3d/render3d.h"
#include "shell/display_engine.h"
#include "shell/gl_state.h"
#include "shell/settings.h"

using gfx2d::ToFloat;

// Holds the sign of the last SetFaceCulling argument (-1, 0 or 1). It is kept even when no engine
// exists.
int32_t FaceCullingMode = 0;

namespace {

// Red, green, blue of 0x00BBGGRR, and the alpha.
void ColourFloats(uint32_t k, float alpha, float out[4]) {
  // Only the low three bytes are read, so bits above 24 are ignored. Example: k = 0x0080FF gives
  // red 1, green 128/255 ≈ 0.502, blue 0.
  out[0] = float(k & 0xFF) / 255.0f;
  out[1] = float((k >> 8) & 0xFF) / 255.0f;
  out[2] = float((k >> 16) & 0xFF) / 255.0f;
  out[3] = alpha;
}

}  // namespace

// Turning the test on also resets the function to GL_LESS, because SetShadowPass changes it
// (GREATER for the fill, LEQUAL on exit). Turning it off leaves the function as it is.
void Vantrel3D::SetDepthTest(bool on) {
  if (on) {
    SwitchGlState(kCacheDepthTest, true);
    glDepthFunc(GL_LESS);
  } else {
    SwitchGlState(kCacheDepthTest, false);
  }
}

// A colour of -1 only turns fog off and leaves mode, range and colour as they were. A nonzero mode
// gives exponential fog with density a; mode 0 gives linear fog from a to b.
void Vantrel3D::SetFog(int colour, int mode, float a, float b) {
  if (colour == -1) {
    SwitchGlState(kCacheFog, false);
    return;
  }
  SwitchGlState(kCacheFog, true);
  if (mode != 0) {
    glFogi(GL_FOG_MODE, GL_EXP);
    glFogf(GL_FOG_DENSITY, a > 0.0f ? a : 0.0f);  // GL refuses a negative density
  } else {
    glFogi(GL_FOG_MODE, GL_LINEAR);
    // Both bounds at 0 make the fog span the camera's near to far planes.
    if (a == 0.0f && b == 0.0f) {
      a = nearPlane;
      b = farPlane;
    }
    glFogf(GL_FOG_START, a);
    glFogf(GL_FOG_END, b);
  }
  float c[4];
  // The fog colour gets alpha 0.
  ColourFloats(uint32_t(colour), 0.0f, c);
  glFogfv(GL_FOG_COLOR, c);
}

void Vantrel3D::SetCulling(int mode) {
  // The raw mode is stored so that SetShadowPass can reapply it after forcing back-face culling. A
  // value other than -1, 0 or 1 is stored but changes no GL state.
  cullMode = int8_t(mode);
  switch (mode) {
    case 0:
      SwitchGlState(kCacheCullFace, false);
      break;
    case 1:
      glFrontFace(GL_CW);
      SwitchGlState(kCacheCullFace, true);
      break;
    case -1:
      SwitchGlState(kCacheCullFace, true);
      glFrontFace(GL_CCW);
      break;
    default:
      break;
  }
}

void Vantrel3D::ClearDepth() {
  // Ends any shadow pass first, while the depth values that its shadow fill tests against are
  // still in the buffer.
  SetShadowPass(false);
  glClear(GL_DEPTH_BUFFER_BIT);
}

void Vantrel3D::SetLight(int id, int colour, float px, float py, float pz, float dx, float dy,
                         float dz, float cutoff, bool markers) {
  // A negative id sets the effect light, not a GL light. It is on when |cutoff| is at least
  // 0.00001, and only then are its colour and position kept. An id of -3 selects stencil shadows
  // and starts or ends the pass; -1 selects bump mapping; any other negative id selects cel
  // shading.
  if (id < 0) {
    lightEffect = std::fabs(cutoff) >= 0.00001f ? 1 : 0;
    if (lightEffect) {
      shadowColour = uint32_t(colour);
      effectLightPosition[0] = px;
      effectLightPosition[1] = py;
      effectLightPosition[2] = pz;
    }
    if (id == -3) {
      lightEffectMode = LightEffectMode::kStencilShadows;
      SetShadowPass(lightEffect != 0);
    } else {
      lightEffectMode =
          id == -1 ? LightEffectMode::kBumpMapping : LightEffectMode::kCelShading;
    }
    return;
  }

  // Only the low three bits choose the light, so id 9 drives GL_LIGHT1. lightsMask keeps one bit
  // per enabled light.
  const int light = id & 7;
  const GLenum gl = GLenum(GL_LIGHT0 + light);
  // Lighting as a whole goes off only when the light being turned off was the last one set in the
  // mask.
  if (cutoff == 0.0f) {
    glDisable(gl);
    lightsMask = uint8_t(lightsMask & ~(1u << light));
    if (lightsMask == 0) SwitchGlState(kCacheLighting, false);
    return;
  }
  float p[4] = {px, py, pz, 1.0f};
  float d[4] = {dx, dy, dz, 0.0f};
  float k[4];
  ColourFloats(uint32_t(colour), 1.0f, k);
  const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};

  SwitchGlState(kCacheLighting, true);
  glEnable(gl);
  lightsMask = uint8_t(lightsMask | (1u << light));
  glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
  // GL_POSITION and GL_SPOT_DIRECTION are taken through the modelview matrix current at the call;
  // the push and pop leave that matrix as it was.
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  // All six components at zero give a directional light from +z with no specular. Markers are
  // never drawn for it.
  const bool alongView = px == 0.0f && py == 0.0f && pz == 0.0f && dx == 0.0f && dy == 0.0f &&
                         dz == 0.0f;
  bool spot = false;
  if (alongView) {
    const float position[4] = {0.0f, 0.0f, 1.0f, 0.0f};
    glLightfv(gl, GL_POSITION, position);
    glLightfv(gl, GL_DIFFUSE, k);
    glLightfv(gl, GL_SPECULAR, black);
    glLightf(gl, GL_SPOT_CUTOFF, 180.0f);
  } else if (cutoff == 180.0f) {
    glLightf(gl, GL_SPOT_CUTOFF, 180.0f);
    float position[4] = {-dx, -dy, -dz, 0.0f};
    vec3::Normalise(position);
    glLightfv(gl, GL_POSITION, position);
    glLightfv(gl, GL_DIFFUSE, k);
    glLightfv(gl, GL_SPECULAR, black);
  } else if (cutoff <= 90.0f) {
    spot = true;
    glLightf(gl, GL_SPOT_CUTOFF, cutoff > 0.0f ? cutoff : 0.0f);  // GL refuses below 0
    vec3::Normalise(d);
    glLightfv(gl, GL_POSITION, p);
    glLightfv(gl, GL_SPOT_DIRECTION, d);
    glLightfv(gl, GL_DIFFUSE, k);
    glLightfv(gl, GL_SPECULAR, k);
  } else {
    glLightf(gl, GL_SPOT_CUTOFF, 180.0f);
    glLightfv(gl, GL_POSITION, p);
    glLightfv(gl, GL_DIFFUSE, k);
    glLightfv(gl, GL_SPECULAR, k);
  }
  glPopMatrix();

  // Draws a dot at the light. A spotlight also gets a 500-unit line along its normalised
  // direction.
  if (!markers || alongView) return;
  DrawDot(p, 0x80C8FF, 40.0f);
  if (spot) {
    const float to[3] = {px + 500.0f * d[0], py + 500.0f * d[1], pz + 500.0f * d[2]};
    DrawLine(p, to, 0x6CAAE1, 3.0f);
  }
}

void Vantrel3D::SetLightFromCamera(int id, int colour) {
  const float* c = cameraPosition;
  // Passing minus the camera position with cutoff 180 makes the GL position the normalised camera
  // position, so the light shines from the camera toward the origin.
  SetLight(id, colour, c[0], c[1], c[2], -c[0], -c[1], -c[2], 180.0f, false);
}

void Vantrel3D::SetShadowPass(bool on) {
  // Returns early when the pass is already in the requested state, so repeated calls do nothing.
  // On: colour and depth writes stop, and each volume fragment that passes the depth test inverts
  // the stencil, so pixels covered an odd number of times end nonzero.
  if (on == (shadowPass != 0)) return;
  shadowPass = on ? 1 : 0;
  if (on) {
    glShadeModel(GL_FLAT);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    SwitchGlState(kCacheStencilTest, true);
    glDepthMask(GL_FALSE);
    glStencilFunc(GL_ALWAYS, 0, 0);
    glStencilOp(GL_KEEP, GL_KEEP, GL_INVERT);
    return;
  }
  // Off: writes come back, and with a display the shadow colour is blended at half alpha over the
  // pixels whose stencil is nonzero.
  glCullFace(GL_BACK);
  glDepthMask(GL_TRUE);
  glDepthFunc(GL_LEQUAL);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  if (display) {
    // The shadow colour over the whole screen where the stencil is set, then the 3D
    // projection, matrices and viewport as they were.
    GLint glViewportRect[4];
    // The GL viewport and the display's viewport fields are saved here and put back after the 2D
    // fill.
    glGetIntegerv(GL_VIEWPORT, glViewportRect);
    const int32_t vx = display->viewportX, vy = display->viewportY;
    const int32_t vw = display->viewportWidth, vh = display->viewportHeight;
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    display->Reset2DState();
    SwitchGlState(kCacheBlend, true);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    display->drawAlpha = 0.5f;
    glColor4f(1.0f, 1.0f, 1.0f, 0.5f);
    SwitchGlState(kCacheStencilTest, true);
    glStencilFunc(GL_NOTEQUAL, 0, 0xFFFFFFFFu);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    // The volumes reach to infinity but are clipped at the far plane, so where no surface was
    // drawn (the cleared, farthest depth) their front faces counted and the far parts that
    // would take the count back did not: the colour goes only where a surface stands, tested
    // at the farthest depth, which it does not write.
    GLfloat depthRange[2] = {0.0f, 1.0f};
    glGetFloatv(GL_DEPTH_RANGE, depthRange);
    glDepthRange(1.0, 1.0);
    SwitchGlState(kCacheDepthTest, true);
    glDepthFunc(GL_GREATER);
    glDepthMask(GL_FALSE);
    FillRect(*display, 0, 0, display->viewportWidth, display->viewportHeight,
             int32_t(shadowColour));
    glDepthMask(GL_TRUE);
    glDepthRange(depthRange[0], depthRange[1]);
    SwitchGlState(kCacheDepthTest, false);
    SwitchGlState(kCacheBlend, false);
    display->drawAlpha = 1.0f;
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glViewport(glViewportRect[0], glViewportRect[1], glViewportRect[2], glViewportRect[3]);
    display->viewportX = vx, display->viewportY = vy;
    display->viewportWidth = vw, display->viewportHeight = vh;
  }
  // Whichever path is taken, the pass ends with depth testing on at GL_LESS and the stencil test
  // off and cleared. The stored culling mode is then reapplied, and mode 0 turns the forced
  // culling off again.
  glShadeModel(GL_SMOOTH);
  SwitchGlState(kCacheDepthTest, true);
  glDepthFunc(GL_LESS);
  SwitchGlState(kCacheStencilTest, false);
  glClear(GL_STENCIL_BUFFER_BIT);
  SwitchGlState(kCacheCullFace, true);
  glCullFace(GL_BACK);
  SetCulling(cullMode);
}

// Each command does nothing while there is no engine. Doubles are narrowed with ToFloat.
void SetLightFromCamera(int id, int colour) {
  if (Engine3DPointer) Engine3DPointer->SetLightFromCamera(id, colour);
}

void SetLightSource(int id, int colour, double px, double py, double pz, double dx, double dy,
                    double dz, double cutoff) {
  // Light markers are drawn only in debug builds.
  if (Engine3DPointer)
    Engine3DPointer->SetLight(id, colour, ToFloat(px), ToFloat(py), ToFloat(pz), ToFloat(dx),
                              ToFloat(dy), ToFloat(dz), ToFloat(cutoff),
                              ProjectSettings.debugBuild != 0);
}

void SetFaceCulling(int mode) {
  // Only the sign is kept: 5 becomes 1 and -2 becomes -1.
  FaceCullingMode = mode < 0 ? -1 : mode > 0 ? 1 : 0;
  if (Engine3DPointer) Engine3DPointer->SetCulling(FaceCullingMode);
}

void ConfigureFog(double colour, double mode, double a, double b) {
  if (Engine3DPointer)
    Engine3DPointer->SetFog(gfx3d::ColourFromDouble(colour), DoubleToInt(mode), ToFloat(a),
                            ToFloat(b));
}

void ClearDepthBuffer() {
  if (Engine3DPointer) Engine3DPointer->ClearDepth();
}

void SetDepthTest(int flag) {
  if (Engine3DPointer) Engine3DPointer->SetDepthTest(flag != 0);
}
