// mkmedia: writes the speed test's Media/ folder (the font picture, the floor, the sky box, the
// twelve test meshes and their textures, the bump maps), the same bytes at every run.
//
//   mkmedia OUTDIR
//
// OUTDIR is made when it is missing, with the folders above it.
// The font picture is rendered from MKMEDIA_FONT, a font file found when the build was set up.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "gfx3d/mesh_file.h"
#include "platform/cp1252.h"
#include "platform/folder.h"
#include "tools/media_meshes.h"
#include "tools/media_pictures.h"

namespace {

struct MeshMedia {
  std::string name;
  std::function<void(MeshObject&)> make;
};

struct PictureMedia {
  std::string name;
  std::function<Picture()> make;
};

std::vector<MeshMedia> Meshes() {
  std::vector<MeshMedia> meshes = {{"Floor.kzd", MakeFloorMesh}, {"Skybox.kzd", MakeSkyboxMesh}};
  for (int sides = 10; sides <= 45; sides += 5)
    meshes.push_back({std::to_string(sides * sides) + "Surfaces.kzd",
                      [sides](MeshObject& mesh) { MakeTorusMesh(mesh, sides); }});
  meshes.push_back({"Cubes.kzd", MakeCubesMesh});
  meshes.push_back({"sphere.kzd", MakeSphereMesh});
  meshes.push_back({"BumpSphere.kzd", MakeBumpSphereMesh});
  meshes.push_back({"greeble.kzd", MakeGreebleMesh});
  return meshes;
}

std::vector<PictureMedia> Pictures() {
  std::vector<PictureMedia> pictures = {
      {"icon-128x128.png", MakeIconTexture},     {"Texture2.png", MakeFloorTexture},
      {"Bump Map.png2", MakeFloorHeights},       {"Texture1.png", MakeCobbleTexture},
      {"Bump Map.png1", MakeCobbleHeights},      {"Skybox.png", MakeSkyTexture},
      {"asteroid_512.png", MakeAsteroidTexture}, {"reflect.png", MakeReflectTexture}};
  for (int i = 1; i <= 8; ++i)
    pictures.push_back({std::to_string(i) + ".png", [i] { return MakeTestTexture(i); }});
  return pictures;
}

// Makes the folder and every missing folder above it, as mkdir -p does.
bool MakeFolders(const std::string& dir) {
  for (size_t i = 1; i <= dir.size(); ++i) {
    if (i < dir.size() && dir[i] != '/') continue;
    const std::string part = dir.substr(0, i);
    if (!plat::PathIsFolder(part.c_str()) && !plat::MakeFolder(part.c_str()) &&
        !plat::PathIsFolder(part.c_str()))
      return false;
  }
  return plat::PathIsFolder(dir.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mkmedia OUTDIR\n");
    return 2;
  }
  const std::string dir = plat::Utf8ToCp1252(argv[1]);  // the runtime's writers take Windows-1252
  if (!MakeFolders(dir)) {
    std::fprintf(stderr, "mkmedia: cannot make the folder %s\n", dir.c_str());
    return 1;
  }
  bool ok = true;
  auto report = [&ok](bool done, const std::string& path) {
    if (!done) std::fprintf(stderr, "mkmedia: cannot write %s\n", path.c_str());
    ok = ok && done;
  };

  Picture font(0, 0);
  std::string error;
  if (MakeFontPicture(MKMEDIA_FONT, &font, &error)) {
    report(SavePicture(font, dir + "/smalfont.png"), dir + "/smalfont.png");
  } else {
    std::fprintf(stderr, "mkmedia: %s\n", error.c_str());
    ok = false;
  }
  for (const MeshMedia& m : Meshes()) {
    MeshObjectX mesh;
    m.make(mesh);
    report(SaveMeshFile(mesh, (dir + "/" + m.name).c_str()), dir + "/" + m.name);
  }
  for (const PictureMedia& p : Pictures()) report(SavePicture(p.make(), dir + "/" + p.name), dir + "/" + p.name);
  return ok ? 0 : 1;
}
