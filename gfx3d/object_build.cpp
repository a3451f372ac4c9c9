// Objects built vertex by vertex: strips, fans and separate triangles in the frames of one
// mesh, checked and finished into an ordinary object.
#include <cstdio>

#include "core/console.h"
#include "gfx2d/convert.h"
#include "gfx3d/engine3d.h"
#include "gfx3d/objects3d.h"
#include "shell/display_engine.h"

int32_t ObjectBeingBuilt = -1;

namespace {

// Mesh 0 of the object being built; null when none is, or when its slot has been emptied or
// filled by something else since (the build is then over).
MeshObjectX* BuildMesh(Vantrel3D& engine) {
  ObjectSlot* slot = engine.Slot(ObjectBeingBuilt);
  if (!slot || slot->inUse || slot->meshes.count < 1 || slot->meshes[0].frames.count < 1) {
    ObjectBeingBuilt = -1;
    return nullptr;
  }
  return &slot->meshes[0];
}

// The given list of the build frame, null when the frame is gone.
GrowArray<MeshVertex>* BuildList(Vantrel3D& engine) {
  MeshObjectX* mesh = BuildMesh(engine);
  if (!mesh || engine.buildFrame < 0 || engine.buildFrame >= mesh->frames.count) return nullptr;
  return &mesh->frames[engine.buildFrame].vertices;
}

}  // namespace

void Vantrel3D::BeginObject(int n, int groupType) {
  ObjectSlot* slot = Slot(n);
  if (!slot) return;
  buildFrame = 0;
  slot->Empty(false);  // the storage stays for the vertices to come
  ObjectBeingBuilt = -1;  // until the slot holds its mesh and frame 0
  if (!slot->meshes.Reserve(1)) return;
  slot->meshes.count = 1;
  MeshObjectX& mesh = slot->meshes[0];
  mesh.frames.Append(MeshFrame());
  if (mesh.frames.count < 1) return;
  ObjectBeingBuilt = n;
  StartVertexGroup(groupType);
}

void Vantrel3D::StartVertexGroup(int type) {
  GrowArray<MeshVertex>* list = BuildList(*this);
  if (!list) return;
  MeshVertex marker{};
  marker.SetColour(type == 0 ? kSeparateTriangles : type == 2 ? kTriangleFan : kTriangleStrip);
  list->Append(marker);
}

void Vantrel3D::AddVertex(float x, float y, float z, float u, float v, uint32_t colour) {
  GrowArray<MeshVertex>* list = BuildList(*this);
  if (!list) return;
  MeshVertex entry{};
  entry.x = x, entry.y = y, entry.z = z;
  entry.u = u;
  entry.v = -v;
  entry.SetColour(colour);
  list->Append(entry);  // dropped when no storage can be had
  std::printf("%d %d\n", buildFrame, list->count);
}

void Vantrel3D::BeginObjectFrame(int frame) {
  if (frame < 0 || frame >= kMaxBuildFrames) return;
  MeshObjectX* mesh = BuildMesh(*this);
  if (!mesh) return;
  GrowArray<MeshFrame>& frames = mesh->frames;
  if (frames.count < frame + 1) {
    if (!frames.Reserve(frame + 1)) return;
    for (int32_t f = frames.count; f <= frame; ++f) {
      frames[f].vertices.Clear(false);
      frames[f].triangles.Clear(false);
    }
    frames.count = frame + 1;
  }
  GrowArray<MeshVertex>& list = frames[frame].vertices;
  if (list.count == 0 && frames[0].vertices.count > 0) list.Append(frames[0].vertices[0]);
  buildFrame = frame;
}

void Vantrel3D::EndObject() {
  MeshObjectX* mesh = BuildMesh(*this);
  if (!mesh) return;
  ObjectSlot& slot = objectTable[ObjectBeingBuilt];
  ObjectBeingBuilt = -1;
  slot.ownTextures = 0;
  const int32_t entries = mesh->frames[0].vertices.count;
  if (entries <= 2) {
    mesh->Clear(true);
    slot.inUse = 0;
    return;
  }
  for (int32_t f = 1; f < mesh->frames.count; ++f) {
    const int32_t n = mesh->frames[f].vertices.count;
    if (n == entries) continue;
    DebugPrint(LiteralView("Frame ") + f + LiteralView(" has ") + n +
               LiteralView(" nodes, but must have (like frame 0) ") + entries +
               LiteralView(" nodes\n"));
    return;
  }
  slot.inUse = 1;
  mesh->RebuildPalette();
  if (normalMode == 1) mesh->ComputeNormals(true, false, false);
  else if (normalMode == 2) mesh->ComputeNormals(true, true, false);
  mesh->BuildTriangles();
  mesh->ComputeBounds();
}

void BeginObject(int slot) {
  if (Engine3DPointer) Engine3DPointer->BeginObject(slot, 1);
}

void BeginObjectFrame(int frame) {
  if (Engine3DPointer) Engine3DPointer->BeginObjectFrame(frame);
}

void AddObjectVertex(double x, double y, double z, double u, double v, int colour) {
  using gfx2d::ToFloat;
  if (Engine3DPointer)
    Engine3DPointer->AddVertex(ToFloat(x), ToFloat(y), ToFloat(z), ToFloat(u), ToFloat(v),
                               uint32_t(colour));
}

void StartTriangleStrip() {
  if (Engine3DPointer) Engine3DPointer->StartVertexGroup(1);
}

void EndObject() {
  if (Engine3DPointer) Engine3DPointer->EndObject();
}
