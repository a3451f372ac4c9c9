// The object-set reader: any file that begins with the marker fills the slot, with no more
// textures or meshes than the file could list; the meshes beside it load.
#include <fstream>

#include "fuzz/fuzz_files.h"
#include "fuzz/fuzz_target.h"
#include "gfx3d/engine3d.h"
#include "gfx3d/mesh_file.h"

namespace {

// The set file's path, with a mesh "m.kzd" (one triangle) beside it.
const std::string& SetPath() {
  static std::string path;
  if (path.empty()) {
    path = fuzzfiles::PathOf("o.set");
    MeshObjectX mesh;
    mesh.frames.Reserve(1);
    mesh.frames.count = 1;
    for (int i = 0; i < 4; ++i) {
      MeshVertex v{};
      v.SetColour(i == 0 ? kTriangleFan : 0x0000FF00);
      v.x = float(i);
      v.y = float(i % 2);
      mesh.frames[0].vertices.Append(v);
    }
    mesh.RebuildPalette();
    SaveMeshFile(mesh, fuzzfiles::PathOf("m.kzd").c_str());
  }
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = SetPath();
  const std::string text = ";KZW" + std::string(reinterpret_cast<const char*>(data), size);
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
  }
  static Vantrel3D engine(nullptr);
  const bool loaded = engine.LoadObject(path.c_str(), 5);
  const ObjectSlot& slot = *engine.Slot(5);
  FUZZ_CHECK(loaded && slot.inUse == 1);
  FUZZ_CHECK(slot.textureIds.count <= int32_t(text.size()) && slot.meshes.count <= int32_t(text.size()));
  for (const MeshObjectX& mesh : slot.meshes) {
    FUZZ_CHECK(mesh.frames.count <= 1);
    if (mesh.frames.count == 1) FUZZ_CHECK(mesh.frames[0].triangles.count == 3);
  }
  return 0;
}

std::vector<std::string> FuzzSeeds() {
  return {"\n[textures]\ncount=1\n1=t.png\n[objects]\ncount=2\n1=m.kzd\n1ta=1\n2=m.kzd\n2tb=-3\n",
          " set\r\n[objects]\r\ncount=3\r\n2=m.kzd\r\n", "\n[TEXTURES]\nCOUNT=-5\n", "",
          "\n[objects]\ncount=99999999\n"};
}
