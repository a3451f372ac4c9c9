// The 3D engine object: the table of 4096 object slots and the state of camera, transforms,
// lights, shadows and shaders that the drawing works with.
#pragma once
#include <cstdint>

#include "core/grow_array.h"
#include "core/rt_string.h"
#include "gfx3d/mesh.h"

class OpenGLVantrel;

inline constexpr int kObjectSlots = 4096;
inline constexpr int kShaderSlots = 255;
inline constexpr int kTransformLevels = 16;
inline constexpr int kLevelRotations = 16;
inline constexpr int kLevelMatrices = 16;

// One 3D object: its meshes and the GL textures it owns.
struct ObjectSlot {
  uint8_t inUse = 0;        // a finished object: drawn and tested
  uint8_t ownTextures = 0;  // each mesh takes its textures a, b from textureIds (object sets)
  GrowArray<MeshObjectX> meshes;
  GrowArray<uint32_t> textureIds;  // deleted with the slot

  ObjectSlot() { Release(); }
  ObjectSlot(const ObjectSlot&) = delete;
  ~ObjectSlot() { Release(); }
  // Flags and both lists copied; the copy names the same GL objects (the table is only copied
  // while it holds none).
  ObjectSlot& operator=(const ObjectSlot& other);

  // Empties the slot: meshes cleared with their GL objects, the textures deleted in one call,
  // both lists left growing one element at a time. freeStorage: the lists' storage goes too,
  // else it stays for the next fill.
  void Empty(bool freeStorage);
  void Release() { Empty(true); }
  // The GL texture of texture number n of an object set: 0 for a number outside the list (the
  // default texture), so drawing never reads past it.
  uint32_t TextureName(int n) const {
    return n >= 0 && n < textureIds.count ? textureIds[n] : 0;
  }
};

struct ShaderSlot {
  uint32_t program = 0;
  uint32_t vertexShader = 0;
  uint32_t fragmentShader = 0;
};

struct TransformRotation {
  float angle;  // degrees
  float x, y, z;
};

// One level of the transform stack.
struct TransformLevel {
  int32_t matrixCount;
  int32_t rotationCount;
  TransformRotation rotations[kLevelRotations];
  float scale[3];
  float translation[3];
  float matrices[kLevelMatrices][16];  // column-major
  float levelMatrix[16];               // composed, while valid
  int32_t valid;
};

// What the effect light does, set by the negative light ids (the values are the ones the
// light commands give).
enum class LightEffectMode : uint8_t {
  kNone = 0,  // no effect light set yet
  kBumpMapping = 1,
  kCelShading = 2,
  kStencilShadows = 3,
};

// Receives the texts of shader messages.
using ShaderMessageFn = void (*)(const char* text);
// Longest uniform name that is looked up.
inline constexpr int kMaxUniformName = 255;

class Vantrel3D {
 public:
  // An empty table of 4096 slots, no shaders, normal mode 2, an identity level 0 (objects are
  // tested where they stand before the first 3D mode); registers itself in the display engine.
  // Throws std::bad_alloc, leaving nothing, when the table cannot be made.
  explicit Vantrel3D(OpenGLVantrel* display);
  // Frees every slot and shader object. The display engine may be gone already: GL objects are
  // then not deleted (its context has released them).
  virtual ~Vantrel3D();
  Vantrel3D(const Vantrel3D&) = delete;
  Vantrel3D& operator=(const Vantrel3D&) = delete;

  // Object n, null outside 0-4095.
  ObjectSlot* Slot(int n) {
    return n >= 0 && n < kObjectSlots && n < objectTable.count ? &objectTable[n] : nullptr;
  }
  // The lowest slot not in use, -1 when all are.
  int32_t FindFreeObjectSlot() const;

  // Replaces object `slot` with the file (already resolved: a disk path or a "mem://" name): a
  // MeshFile gives one mesh, an object set (";KZW") its meshes and textures. False, with the
  // slot left empty, when nothing was loaded; false and nothing changed for a slot outside the
  // table.
  bool LoadObject(const char* path, int slot);
  // Writes the first mesh of the object as a binary MeshFile; 1 when it was written, else 0.
  int SaveObjectFile(const char* path, int object);

  // Compiles the vertex and the fragment shader (a file or a "mem://" block each; an empty path:
  // none of that kind) and links them into slot n, whose old objects go first. Compile and link
  // logs and "vertex shader failed", "fragment shader failed", "link shader failed" go to the
  // callback (when one is given), and so does a file that cannot be read. False, with the slot
  // left empty, when anything failed; false at once for n > 254 and without shader support
  // ("No OpenGL 2.0 Shader Support", reported once).
  bool LoadShader(uint32_t n, const char* vertexPath, const char* fragmentPath,
                  ShaderMessageFn callback);
  // n < 255: slot n's program; otherwise the fixed-function pipeline (current -1). Nothing
  // without shader support.
  void UseShader(uint32_t n);
  // The integer or float uniform of the current program; a name the program lacks (or longer
  // than kMaxUniformName characters) changes nothing and reports "undefined uniform:" and the
  // name through the callback (when one is given).
  void SetUniformInt(const char* name, int value, ShaderMessageFn callback);
  void SetUniformFloat(const char* name, float value, ShaderMessageFn callback);
  // The same for a generic vertex attribute of the current program, which vertices without
  // values of their own take; "undefined attrib:" and the name for one the program lacks.
  void SetAttributeFloat(const char* name, float value, ShaderMessageFn callback);
  // Deletes the slot's shader objects (nothing without the entry point or for n > 254).
  void FreeShaderSlot(uint32_t n);

  // Camera, projection and transform stack (view.cpp). GL_MODELVIEW stays the current matrix
  // mode in 3D mode.
  // Brings the current level's matrix up to date: the level below (or the identity), the
  // appended matrices, the translation, the rotations from the last added to the first, the
  // scale.
  void ComposeLevelMatrix();
  // ComposeLevelMatrix, then the level matrix multiplied onto the GL matrix.
  void ApplyLevelMatrix();
  // The composed matrix of the current level (ComposeLevelMatrix first).
  const float* LevelMatrix() const { return levels[currentLevel].levelMatrix; }
  // Taken by the next SetCamera.
  void SetCameraUp(float x, float y, float z);
  // Position and target, the view matrix (loaded into GL), the transform stack reset, the
  // frustum planes.
  void SetCamera(float px, float py, float pz, float tx, float ty, float tz);
  // The six planes of projection x view, in world coordinates, each normalised.
  void UpdateFrustumPlanes();
  // False when the sphere lies wholly outside one of the frustum planes.
  bool SphereInFrustum(float x, float y, float z, float radius) const;
  // Viewport, projection (fov in degrees, 0 or less orthographic) and the 3D GL state; the
  // camera at the origin looking down -z, texturing off, culling off.
  void Begin3D(float nearDistance, float farDistance, float fov);
  // Back to an identity level 0.
  void ResetTransformStack();
  // A new level on top of the composed current one; nothing at level 15.
  void PushTransformLevel();
  // The level below; at level 0, level 0 becomes the identity.
  void PopTransformLevel();

  // Object drawing (drawing.cpp), with the texture pair bound before.
  // Object numbers outside 0-4095 and slots not in use draw nothing; an object set draws each
  // of its meshes with its own textures, any other object its first mesh.
  void DrawObject(int object, int frameA, int frameB, float weight, bool wrap);
  // One mesh at frame F0 blended toward F1 by w (wrap: the weight folded into 0..1 and the
  // frames picked between frameA and frameB), placed by the current level, skipped when its
  // bounding sphere lies outside the frustum. `names`: the texture names that the bound
  // sprite numbers index (object sets), null for the sprite table.
  void DrawMesh(MeshObjectX& mesh, int frameA, int frameB, float weight, bool wrap,
                const uint32_t* names);
  void SetTextureOffset(float u, float v);

  // Lights, fog, depth and culling (lights.cpp).
  void SetDepthTest(bool on);
  // Colour -1: fog off, its parameters kept. Mode 0: linear from a to b (both 0: the
  // projection's near and far); else exponential of density a.
  void SetFog(int colour, int mode, float a, float b);
  // 0 off, 1 on with clockwise front faces, -1 on with counter-clockwise ones; the mode is
  // remembered whatever it is.
  void SetCulling(int mode);
  // Ends a pending shadow pass, then clears the depth buffer.
  void ClearDepth();
  // id >= 0: GL light id & 7 (cut-off 0 off; 180 directional along d; up to 90 a spot at p
  // along d; else a point light at p; all six coordinates 0 a light along the view axis),
  // placed by the current modelview matrix. id < 0: the effect light (-1 bump mapping, -3
  // stencil shadows, others cel shading), on while |cutoff| >= 0.00001.
  void SetLight(int id, int colour, float px, float py, float pz, float dx, float dy, float dz,
                float cutoff, bool markers);
  // A directional light from the camera position towards the origin.
  void SetLightFromCamera(int id, int colour);
  // The shading ramp := the n bytes; every mesh's ramp texture is deleted, to be made again at
  // its next cel-shaded draw.
  void SetShadingRamp(const uint8_t* bytes, int n);
  // The outline of a cel-shaded draw (nothing while culling is off): the `count` vertices of
  // drawVertices moved out along their normals and drawn black with the other faces in front,
  // inside the draw's model matrix; the textures bound again (`names` as the draw had them).
  void DrawOutline(MeshObjectX& mesh, const MeshFrame& f1, const float inverse[16],
                   int32_t count, const uint32_t* names);
  // Starts the stencil-shadow pass, or ends it: the shadow colour laid over every pixel whose
  // stencil is set where a surface was drawn (not at the cleared depth), the stencil cleared, the 3D state and the viewport as they were. Nothing
  // when the pass already is in the asked state.
  void SetShadowPass(bool on);

  // Debug drawing (debug_draw.cpp), immediate mode in the current 3D state; each ends with
  // white at the draw alpha.
  // Arrows of length 20 along x, y, z at a point of world space.
  void DrawAxisArrows(float x, float y, float z);
  void DrawDot(const float point[3], int colour, float size);
  void DrawLine(const float from[3], const float to[3], int colour, float width);
  // 80 line loops on the sphere; the width is taken as a signed 16-bit value.
  void DrawWireSphere(const float centre[3], float radius, int colour, int width);
  // The 12 edges of the box centre +- axis1 +- axis2 +- axis3 (half-edge vectors).
  void DrawWireBox(const float centre[3], const float axis1[3], const float axis2[3],
                   const float axis3[3], int colour, int width);

  // Building objects from vertices (object_build.cpp), into mesh 0 of ObjectBeingBuilt.
  // Empties the slot and starts frame 0 with a group marker; nothing outside 0-4095.
  void BeginObject(int slot, int groupType);
  // 0 separate triangles, 2 a fan, anything else a strip.
  void StartVertexGroup(int type);
  // Appends the vertex (v negated) to the build frame and prints "<frame> <entries>\n".
  void AddVertex(float x, float y, float z, float u, float v, uint32_t colour);
  // Frame 0 to kMaxBuildFrames - 1, created (with frame 0's first marker) when needed.
  void BeginObjectFrame(int frame);
  // Palette, normals by the normal mode, triangles and bounds: the slot is in use. Fewer than
  // three entries discard the mesh; frames of different sizes leave the slot out of use.
  void EndObject();

  // Collision and picking on objects (collision.cpp). The query shape is carried into the
  // current transform level's coordinates by the inverse of its matrix; frame numbers count
  // unsigned, and a frame past the last or with fewer than 3 built vertices is never hit.
  // Axes are half edges in world coordinates.
  bool BoxHitsMeshFrame(const MeshObjectX& mesh, uint32_t frame, const float centre[3],
                        const float axis0[3], const float axis1[3], const float axis2[3]);
  bool BoxHitsObject(int object, int frame, const float centre[3], const float axis0[3],
                     const float axis1[3], const float axis2[3]);
  bool SphereHitsMeshFrame(const MeshObjectX& mesh, uint32_t frame, float radius, float x,
                           float y, float z);
  bool SphereHitsObject(int object, int frame, float radius, float x, float y, float z);
  // World distance along the ray to the nearest triangle ahead, else the negative one of the
  // nearest behind, else 0.
  float RayDistanceToMeshFrame(const MeshObjectX& mesh, uint32_t frame, float x, float y,
                               float z, float dx, float dy, float dz);
  float RayDistanceToObject(int object, int frame, float x, float y, float z, float dx, float dy,
                            float dz);
  // 1 when the cone (apex, axis, angle in degrees between axis and surface) touches, else 0.
  float ConeHitsMeshFrame(const MeshObjectX& mesh, uint32_t frame, float x, float y, float z,
                          float dx, float dy, float dz, float angle);
  float ConeHitsObject(int object, int frame, float x, float y, float z, float dx, float dy,
                       float dz, float angle);
  // The sphere against the box of half extents around the current level's origin, along its
  // axes.
  bool SphereHitsPlacedBox(float x, float y, float z, float radius, float halfX, float halfY,
                           float halfZ);
  // LastHitVertex / 3.
  int GetLastHitFace() const;

  GrowArray<ObjectSlot> objectTable{128, 512};
  int32_t buildFrame = 0;                 // frame of the object being built
  float frustumPlanes[6][4] = {};         // right, left, bottom, top, far, near
  ShaderSlot shaders[kShaderSlots] = {};
  int32_t currentShader = -1;             // -1: fixed-function pipeline
  uint8_t shadowPass = 0;                 // the stencil-shadow pass is on
  int8_t cullMode = 0;
  TransformLevel levels[kTransformLevels] = {};
  int32_t currentLevel = 0;
  float projection[16] = {};
  float view[16] = {};
  float textureOffsetU = 0.0f;
  float textureOffsetV = 0.0f;
  uint8_t lightsMask = 0;                 // bit i: GL light i is on
  uint8_t sphereMapping = 0;
  OpenGLVantrel* display = nullptr;       // not owned
  uint8_t lightEffect = 0;
  LightEffectMode lightEffectMode = LightEffectMode::kNone;
  float effectLightPosition[3] = {};
  uint32_t shadowColour = 0;              // 0x00BBGGRR
  float cameraUp[3] = {};
  float cameraPosition[3] = {};
  float cameraTarget[3] = {};
  float fovTangent = 0.0f;
  float nearPlane = 0.0f;
  float farPlane = 0.0f;
  int32_t normalMode = 2;                 // 1 flat, 2 smooth, else normals kept as given
};

// Non-zero: the 3D texture bindings take the sprites' mipmapped textures.
extern int32_t MipmappedTexturesFlag;
// The sprites whose textures the next object draws use; -1 = none.
struct TexturePair {
  int32_t a, b;
};
extern TexturePair CurrentTexturePair;
// The culling the program chose last (-1, 0 or 1).
extern int32_t FaceCullingMode;

// The bands of cel shading, each byte a brightness (0 black, 255 the full colour); empty until
// set or until the first ramp texture fills in the default ramp.
extern GrowArray<uint8_t> ShadingRamp;
// 1 until "No OpenGL 2.0 Shader Support" has been reported.
extern int32_t ShaderSupportMessageOnce;
// The compile (or link) status of a shader (or program) object; when it failed, its info log
// goes to the callback.
bool CheckShaderStatus(uint32_t object, bool compile, ShaderMessageFn callback);
// The callback of the shader commands: the text and a line feed to the debugger output in debug
// builds, else nothing.
void ReportShaderMessage(const char* text);

// Fills an emptied slot from an object-set file (";KZW", INI sections "textures" and
// "objects"); image loads use the colour key. False, with the slot emptied again, when a
// count is larger than the file could list.
bool LoadObjectSetFile(const char* path, ObjectSlot& slot, uint32_t colourKey);

// Commands. Object numbers outside 0-4095 change nothing (0 or -1 where a result is due).
int32_t FindFreeObjectSlot();
// The name through the pack resolver, then Vantrel3D::LoadObject; a name that does not resolve
// leaves the slot as it was, an empty name empties it.
void LoadObjectFile(const RtString& path, int object);
// 1 when the object's first mesh was written; 0 with error 3 when not.
int32_t SaveObjectFile(const RtString& path, int object);
// Triangles of frame 0 over the object's meshes.
int32_t CountObjectTriangles(int object);
void ScaleObject(int object, double x, double y, double z);
// The remainder of mode by 3 (with the sign of mode): 1 flat, 2 smooth, else kept.
void SetObjectNormalMode(int mode);
void SelectMipmappedTextures(int flag);
