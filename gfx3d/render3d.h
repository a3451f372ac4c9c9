// The 3D drawing commands: 3D mode, camera and transform stack, object drawing and its
// textures, lights, fog, depth and culling, debug shapes, and text and sprites in the scene.
// Each reaches the one engine through Engine3DPointer (the display through DisplayEngine) and
// does nothing without it. Doubles become float32 (saturated, NaN 0).
#pragma once
#include <cstdint>

#include "core/numeric.h"
#include "core/rt_array.h"
#include "core/rt_string.h"

class OpenGLVantrel;

namespace gfx3d {
// A colour given as a double: truncated toward zero to 64 bits, of which the low 32 count.
inline int32_t ColourFromDouble(double value) {
  return int32_t(uint32_t(uint64_t(DoubleToInt64(value))));
}
}  // namespace gfx3d

// 3D mode: ends a pending shadow pass, clears the depth buffer, then the projection in the
// current viewport (fov <= 0: orthographic), culling, lights and the effect light off, the
// texture pair (-1, -1), the shader's samplers on units 0 and 1.
void Begin3DMode(double nearDistance, double farDistance, double fov);
// Ends a pending shadow pass and returns to 2D drawing.
void End3DMode();
void SetCameraUp(double x, double y, double z);
void SetCameraLookAt(double px, double py, double pz, double tx, double ty, double tz);
// The current level's translation or scale; its rotations and matrices are dropped.
void SetTranslation(double x, double y, double z);
void SetScaling(double x, double y, double z);
// At most 16 rotations a level; further ones are ignored.
void AddRotation(double angle, double x, double y, double z);
void PushTransformLevel();
void PopTransformLevel();
// out becomes a one-dimensional array of the 16 elements, column-major.
void QueryViewMatrix(RtArray<double>& out);
void QueryModelMatrix(RtArray<double>& out);
// A one-dimensional array of exactly 16 elements is appended to the current level (at most
// 16 a level); any other array changes nothing.
void AppendTransformMatrix(const RtArray<double>& in);

// Textures and drawing.
void SetObjectTextures(int a, int b);
void SetTextureOffset3D(double u, double v);
void SetEnvironmentMapping(int flag);
void DrawObjectFrame(int object, int frame);
void DrawObjectInterpolated(int object, int frameA, int frameB, double weight, int wrap);

// Shader programs: the paths are opened as they are (not looked up in the pack). 1 when the
// slot's program was linked. UseShader: a negative slot or one above 254 returns to the
// fixed-function pipeline. The uniform is a float of the current program.
int32_t LoadShader(int n, const RtString& vertexPath, const RtString& fragmentPath);
void UseShader(int n);
void SetShaderUniform(const RtString& name, double value);
// The cel-shading ramp from values between 0 and 1 (each x 255, truncated; the low 8 bits of
// the 16-bit result); an empty array ends the program with the out-of-bounds error 9.
void SetShadingRamp(RtArray<double>& values);

// Lights, fog, depth and culling.
void SetLightFromCamera(int id, int colour);
void SetLightSource(int id, int colour, double px, double py, double pz, double dx, double dy,
                    double dz, double cutoff);
// Only the sign of the mode counts.
void SetFaceCulling(int mode);
void ConfigureFog(double colour, double mode, double a, double b);
void ClearDepthBuffer();
void SetDepthTest(int flag);

// Debug shapes; widths and sizes clamped to 1..512.
void DrawAxisArrows(double x, double y, double z);
void DrawLine3D(double x1, double y1, double z1, double x2, double y2, double z2, double width,
                double colour);
void DrawDot3D(double x, double y, double z, double size, int colour);

// Text and sprites in the 3D scene.
// A quad facing the camera with its bottom centre at (x, y, z): at scale 1 half the sprite's
// image wide and high. Sprites outside the table or free draw nothing.
void DrawBillboardSprite(OpenGLVantrel& engine, int sprite, float x, float y, float z,
                         float scale);
// size 0: the text as a 2D overlay centred over the projected point (nothing for a point
// behind the camera); otherwise glyphs of side (cell width x size) in the scene, facing the
// camera. Culling and lighting are off while it draws and as they were afterwards.
void DrawText3D(OpenGLVantrel& engine, int font, const char* text, float x, float y, float z,
                float size, int kerning);
// Commands: negative sprites draw nothing; the current font.
void DrawBillboard(int sprite, double x, double y, double z, double scale);
void DrawText3D(const RtString& text, double x, double y, double z, double size, int kerning);
