// The text MeshFile reader: any text loads or fails without reading outside it or past a
// token's room; a mesh that loads has its palette indices inside the palette, and, written in
// the text form again, reads back to the same entries.
#include <cmath>

#include "fuzz/fuzz_files.h"
#include "fuzz/fuzz_target.h"
#include "gfx3d/mesh_file.h"

namespace {

bool Finite(const MeshVertex& v) {
  for (float f : {v.x, v.y, v.z, v.nx, v.ny, v.nz, v.u, v.v})
    if (!std::isfinite(f)) return false;
  return true;
}

// Every fan of frame 0 has the three corners the writer needs to keep it, and every number is
// one the text form can hold.
bool Writable(const MeshObject& mesh) {
  for (const MeshFrame& f : mesh.frames)
    for (const MeshVertex& v : f.vertices)
      if (!Finite(v)) return false;
  const GrowArray<MeshVertex>& first = mesh.frames[0].vertices;
  int corners = 3;
  for (const MeshVertex& v : first) {
    if (IsGroupMarker(v.colour)) {
      if (corners < 3) return false;
      corners = 0;
    } else {
      ++corners;
    }
  }
  return corners >= 3;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzfiles::Folder();  // the error log of a failed load goes there
  MeshObjectX mesh;
  bool loaded;
  {
    fuzzfiles::MemBlock text(std::string(reinterpret_cast<const char*>(data), size));
    loaded = LoadMeshFile(mesh, text.name());
  }
  if (!loaded) {
    FUZZ_CHECK(mesh.frames.count == 0);
    return 0;
  }
  for (const MeshFrame& f : mesh.frames) {
    FUZZ_CHECK(f.vertices.count == mesh.frames[0].vertices.count);
    for (const MeshVertex& v : f.vertices) FUZZ_CHECK(v.paletteIndex < mesh.palette.count);
  }
  if (mesh.frames.count == 0 || !Writable(mesh)) return 0;

  const std::string path = fuzzfiles::PathOf("again.txt");
  FUZZ_CHECK(SaveMeshText(mesh, path.c_str()));
  MeshObjectX again;
  FUZZ_CHECK(LoadMeshFile(again, path.c_str()));
  FUZZ_CHECK(again.frames.count == mesh.frames.count);
  for (int32_t f = 0; f < mesh.frames.count; ++f) {
    const GrowArray<MeshVertex>& a = mesh.frames[f].vertices;
    const GrowArray<MeshVertex>& b = again.frames[f].vertices;
    FUZZ_CHECK(a.count == b.count);
    for (int32_t i = 0; i < a.count; ++i) {
      FUZZ_CHECK(a[i].x == b[i].x && a[i].y == b[i].y && a[i].z == b[i].z);
      FUZZ_CHECK(a[i].nx == b[i].nx && a[i].ny == b[i].ny && a[i].nz == b[i].nz);
      FUZZ_CHECK(a[i].u == b[i].u && a[i].v == b[i].v && a[i].colour == b[i].colour);
    }
  }
  return 0;
}

std::vector<std::string> FuzzSeeds() {
  return {"KZDA 1.1\n2 0.5 0.25 1 1\n1\n255 0 0 4 0 0 1 1 2 0 3 1\n"
          "1\n4 0 0 0 0 0 1 1 0 0 0 0 1 1 1 0 0 0 1 0 1 0 0 0 1\n",
          "# a comment\nKZDA 1.0 0 2 1 2 3 3 0 0 1 0 2 0 9 9 9 3 2 1 0 0 0 2 1 3 0 1 0 0 0 1 1 0\n"
          "2 3 0 0 0 1 0 0 1 1 0 3 0 0 0 2 0 0 2 2 0\n",
          "KZDA 1.1 1 0.5#c\n0.25 1 1 1 1 3 0 0 0 0 0 0 1 3 1e3 0 0 0 -1 0 0 1 0 0 0 1 0 0 1",
          "KZDA 1.2", "kzda 1.1 0 0 0", "KZDA 1.1 99999 1",
          "KZDA 1.1 0 1 9 9 9 3 0 0 1 0 2 0 2 3 1 2 0 0 0 1", "KZDA 1.1 0 0 40"};
}
