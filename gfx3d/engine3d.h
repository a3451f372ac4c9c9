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

  // Empties the slot: meshes cleared and freed with their GL objects, the textures deleted in
  // one call, both lists left growing one element at a time.
  void Release();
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

class Vantrel3D {
 public:
  // An empty table of 4096 slots, no shaders, normal mode 2; registers itself in the display
  // engine. Throws std::bad_alloc, leaving nothing, when the table cannot be made.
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

  // n < 255: slot n's program; otherwise the fixed-function pipeline (current -1). Nothing
  // without shader support.
  void UseShader(uint32_t n);
  // Deletes the slot's shader objects (nothing without the entry point or for n > 254).
  void FreeShaderSlot(uint32_t n);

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
  uint8_t lightEffectMode = 0;            // 1 bump mapping, 2 cel shading, 3 stencil shadows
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
