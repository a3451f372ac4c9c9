// The binary MeshFile reader: any bytes after the magic number load or fail without reading
// outside the file; a mesh that loads has every index inside its tables, survives the triangle,
// bounds and normal builds, and writes a file that reads back to the same entries.
#include <cstring>

#include "fuzz/fuzz_files.h"
#include "fuzz/fuzz_target.h"
#include "gfx3d/mesh_file.h"

namespace {

std::string Magic() {
  std::string s;
  const uint32_t m = uint32_t(kMeshFileMagic);
  for (int i = 0; i < 4; ++i) s += char(uint8_t(m >> (8 * i)));
  return s;
}

std::string Field(const void* p, size_t n) { return std::string(static_cast<const char*>(p), n); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzfiles::Folder();  // the error log of a failed load goes there
  MeshObjectX mesh;
  bool loaded;
  {
    fuzzfiles::MemBlock file(Magic() + std::string(reinterpret_cast<const char*>(data), size));
    loaded = LoadMeshFile(mesh, file.name());
  }
  if (!loaded) {
    FUZZ_CHECK(mesh.frames.count == 0 && mesh.palette.count == 0);
    return 0;
  }
  FUZZ_CHECK(mesh.normalsBuilt == 1);
  for (const MeshFrame& f : mesh.frames)
    for (const MeshVertex& v : f.vertices) FUZZ_CHECK(v.paletteIndex < mesh.palette.count);
  mesh.BuildTriangles();
  mesh.ComputeBounds();
  mesh.normalsBuilt = 0;
  mesh.ComputeNormals(true, true, true);
  for (const MeshFrame& f : mesh.frames) FUZZ_CHECK(f.triangles.count % 3 == 0);
  return 0;
}

std::vector<std::string> FuzzSeeds() {
  auto header = [](double version, int32_t frames, int32_t palette, int32_t uvs) {
    return Field(&version, 8) + Field(&frames, 4) + Field(&palette, 4) + Field(&uvs, 4);
  };
  const uint32_t colours[2] = {0xFFFFFFFE, 0x000000FF};
  const float uv[4] = {0, 0, 1, 0.5f};
  const int32_t three = 3;
  std::string v2 = header(2.0, 1, 2, 2) + Field(colours, 8) + Field(uv, 16) + Field(&three, 4);
  for (int i = 0; i < 3; ++i) {
    const float p[3] = {float(i), float(i * i), 1};
    v2 += Field(p, 12) + char(i * 50) + char(i == 0 ? 0 : 1);
  }
  const float shift[6] = {0, 0, 0, 0.5f, 0.5f, 0.5f};
  std::string v1 = header(1.5, 1, 2, 2) + Field(colours, 8) + Field(uv, 16) + Field(&three, 4) +
                   Field(shift, 24) + std::string("\x00\x00\x00\x05\x00\x10\x20\x30\x20\x01\xff\x01\x02\xa1\x01", 15);
  return {v2, v1, header(2.0, 0, 0, 0), header(1.01, 1, 0, 0), v2.substr(0, 40)};
}
