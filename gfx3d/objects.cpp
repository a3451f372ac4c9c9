// Objects from files: a MeshFile into one mesh, an object set into meshes with their own
// textures; saving, counting and scaling objects.
#include <cstring>
#include <vector>

#include "core/error_state.h"
#include "files/file_stream.h"
#include "files/file_system.h"
#include "files/ini_document.h"
#include "files/pack_resolver.h"
#include "gfx2d/sprite_store.h"
#include "gfx2d/texture_upload.h"
#include "gfx3d/engine3d.h"
#include "gfx3d/mesh_file.h"
#include "shell/display_engine.h"

namespace {

// The folder part of a path: up to and including its last '/' or '\'.
RtString FolderOf(const char* path) {
  const char* cut = path;
  for (const char* p = path; *p; ++p)
    if (*p == '/' || *p == '\\') cut = p + 1;
  return RtString::FromBytes(path, size_t(cut - path));
}

// folder + name through the pack resolver; the empty text when it does not resolve.
void ResolveInFolder(const RtString& folder, const RtString& name, char* out) {
  const RtString joined = folder + name;
  if (!ResolveFileName(DataResolver, joined.c_str(), out, true)) out[0] = 0;
}

// The first section of that name (case ignored): the one IniDocument::GetValue reads.
const IniSection* SectionOf(const IniDocument& doc, const char* name) {
  const RtString wanted(name);
  for (const IniSection& s : doc.sections)
    if (CompareNoCase(s.name, wanted) == 0) return &s;
  return nullptr;
}

// The keys n, "nta" and "ntb" (n = 1 .. count in decimal, the letters in either case) of a
// section, found in one pass over its pairs; the first pair of a name wins, as a look-up by
// name finds it. Null where a key is missing.
struct NumberedKeys {
  std::vector<const RtString*> name, a, b;  // element n - 1
};
NumberedKeys IndexKeys(const IniSection* section, int32_t count) {
  NumberedKeys keys;
  keys.name.assign(size_t(count), nullptr);
  keys.a.assign(size_t(count), nullptr);
  keys.b.assign(size_t(count), nullptr);
  if (!section) return keys;
  for (const IniPair& pair : section->pairs) {
    const char* k = pair.key.c_str();
    if (*k < '1' || *k > '9') continue;
    int64_t n = 0;
    while (*k >= '0' && *k <= '9' && n <= count) n = 10 * n + (*k++ - '0');
    if (n > count) continue;
    std::vector<const RtString*>* list = nullptr;
    if (*k == 0) {
      list = &keys.name;
    } else if ((k[0] == 't' || k[0] == 'T') && k[1] != 0 && k[2] == 0) {
      if (k[1] == 'a' || k[1] == 'A') list = &keys.a;
      if (k[1] == 'b' || k[1] == 'B') list = &keys.b;
    }
    if (list && !(*list)[size_t(n - 1)]) (*list)[size_t(n - 1)] = &pair.value;
  }
  return keys;
}

// The section's count, 0 when negative, at most the size of the file in bytes: a file names
// no entry past that, and the entries it leaves unnamed only repeat the name "0".
int32_t CountOf(const IniDocument& doc, const char* name, int64_t fileSize) {
  const int32_t n = doc.GetValue(name, "count", "0").ToInt();
  if (n < 0) return 0;
  return n < fileSize ? n : int32_t(fileSize);
}

// A texture number counted from 1 as the mesh keeps it: 1 and 0 both name the first texture,
// a negative number none.
int32_t TextureNumber(const RtString* value) {
  const int32_t v = value ? value->ToInt() : 0;
  return v > 0 ? v - 1 : v;
}

}  // namespace

bool LoadObjectSetFile(const char* path, ObjectSlot& slot, uint32_t colourKey) {
  slot.inUse = 1;
  slot.ownTextures = 1;
  int64_t fileSize = 0;
  {
    FileStream file;
    if (file.Open(path)) fileSize = file.size;
  }
  IniDocument doc;
  doc.Load(RtString(path));
  const int32_t textures = CountOf(doc, "textures", fileSize);
  const int32_t meshes = CountOf(doc, "objects", fileSize);
  const NumberedKeys textureKeys = IndexKeys(SectionOf(doc, "textures"), textures);
  const NumberedKeys meshKeys = IndexKeys(SectionOf(doc, "objects"), meshes);
  if (textures > 0) {
    if (!slot.textureIds.Reserve(textures)) {
      slot.Release();
      return false;
    }
    std::memset(slot.textureIds.data, 0, size_t(textures) * sizeof(uint32_t));
    slot.textureIds.count = textures;
  }
  const RtString folder = FolderOf(path);
  const RtString missing("0");
  char name[kMaxPath];
  for (int i = 1; i <= textures; ++i) {
    const RtString* given = textureKeys.name[size_t(i - 1)];
    ResolveInFolder(folder, given ? *given : missing, name);
    ImageBuffer image;
    if (ReadImageFile(image, name, int32_t(colourKey)))
      UploadImageTexture(image, 0, 0, 0, 0, slot.textureIds[i - 1], nullptr, false, false);
  }
  if (meshes > 0) {
    if (!slot.meshes.Reserve(meshes)) {
      slot.Release();
      return false;
    }
    slot.meshes.count = meshes;
  }
  for (int n = 1; n <= meshes; ++n) {
    MeshObjectX& mesh = slot.meshes[n - 1];
    const RtString* given = meshKeys.name[size_t(n - 1)];
    ResolveInFolder(folder, given ? *given : missing, name);
    LoadMeshFile(mesh, name);  // a mesh that does not load stays empty
    mesh.textureA = TextureNumber(meshKeys.a[size_t(n - 1)]);
    mesh.textureB = TextureNumber(meshKeys.b[size_t(n - 1)]);
    mesh.BuildTriangles();
    mesh.ComputeBounds();
  }
  return true;
}

bool Vantrel3D::LoadObject(const char* path, int n) {
  ObjectSlot* slot = Slot(n);
  if (!slot) return false;
  slot->Release();
  char head[4] = {0, 0, 0, 0};
  bool whole = false;
  {
    FileStream file;
    if (!path || !file.Open(path)) return false;
    whole = file.size >= 4 && file.Read(head, 4);
  }
  if (whole && std::memcmp(head, ";KZW", 4) == 0)
    return LoadObjectSetFile(path, *slot, uint32_t(display ? display->spriteColourKey : 0x8000FF));
  if (slot->meshes.Reserve(1)) {
    slot->meshes.count = 1;
    MeshObjectX& mesh = slot->meshes[0];
    if (LoadMeshFile(mesh, path) && mesh.frames.count > 0 && mesh.frames[0].vertices.count > 0) {
      slot->inUse = 1;
      slot->ownTextures = 0;
      mesh.BuildTriangles();
      mesh.ComputeBounds();
      return true;
    }
  }
  slot->Release();
  return false;
}

int Vantrel3D::SaveObjectFile(const char* path, int object) {
  ObjectSlot* slot = Slot(object);
  if (!slot || slot->meshes.count == 0) return 0;
  return SaveMeshFile(slot->meshes[0], path) ? 1 : 0;
}

void LoadObjectFile(const RtString& path, int object) {
  Vantrel3D* engine = Engine3DPointer;
  ObjectSlot* slot = engine ? engine->Slot(object) : nullptr;
  if (!slot) return;
  if (path.Empty()) {
    slot->Release();
    return;
  }
  char resolved[kMaxPath];
  if (ResolveFileName(DataResolver, path.c_str(), resolved, true))
    engine->LoadObject(resolved, object);
}

int32_t SaveObjectFile(const RtString& path, int object) {
  const int written = Engine3DPointer ? Engine3DPointer->SaveObjectFile(path.c_str(), object) : 0;
  if (!written) SetError(3);
  return written;
}

int32_t CountObjectTriangles(int object) {
  ObjectSlot* slot = Engine3DPointer ? Engine3DPointer->Slot(object) : nullptr;
  if (!slot) return 0;
  int64_t entries = 0;
  for (const MeshObjectX& mesh : slot->meshes)
    if (mesh.frames.count > 0) entries += mesh.frames[0].triangles.count;
  return int32_t(entries / 3);
}

void ScaleObject(int object, double x, double y, double z) {
  ObjectSlot* slot = Engine3DPointer ? Engine3DPointer->Slot(object) : nullptr;
  if (!slot) return;
  for (MeshObjectX& mesh : slot->meshes) mesh.Scale(float(x), float(y), float(z));
}
