// mkmedia run into temporary folders: the speed test's 31 media files, each read back with the
// runtime's own readers, the meshes closed and wound by the engine's normal rule, and the same
// bytes from two runs.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <map>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "core/rt_string.h"
#include "gfx2d/fonts.h"
#include "gfx2d/image_buffer.h"
#include "gfx2d/png_jpeg_image.h"
#include "gfx3d/engine3d.h"
#include "shell/display_engine.h"
#include "tests/gfx2d/engine_fixture.h"
#include "tests/support/child_process.h"

namespace {

// How a mesh is wound: a closed surface facing out or in, or an open sheet facing up.
enum class Winding { Outward, Inward, Up };

struct MeshCase {
  const char* name;
  int triangles;
  Winding winding;
  int surfaces;  // closed surfaces apart from each other
};
const MeshCase kMeshes[] = {
    {"Floor.kzd", 2048, Winding::Up, 0},           {"Skybox.kzd", 768, Winding::Inward, 1},
    {"100Surfaces.kzd", 200, Winding::Outward, 1}, {"225Surfaces.kzd", 450, Winding::Outward, 1},
    {"400Surfaces.kzd", 800, Winding::Outward, 1}, {"625Surfaces.kzd", 1250, Winding::Outward, 1},
    {"900Surfaces.kzd", 1800, Winding::Outward, 1},
    {"1225Surfaces.kzd", 2450, Winding::Outward, 1},
    {"1600Surfaces.kzd", 3200, Winding::Outward, 1},
    {"2025Surfaces.kzd", 4050, Winding::Outward, 1},
    {"Cubes.kzd", 84, Winding::Outward, 7},        {"sphere.kzd", 720, Winding::Outward, 1},
    {"BumpSphere.kzd", 1472, Winding::Outward, 1},
    {"greeble.kzd", 444, Winding::Outward, 37},  // the panel and 36 boxes
};

enum class Use { Texture, HeightMap, Font };
struct PictureCase {
  const char* name;
  int width, height;
  Use use;
};
const PictureCase kPictures[] = {
    {"smalfont.png", 128, 256, Use::Font},       {"icon-128x128.png", 128, 128, Use::Texture},
    {"Texture2.png", 256, 256, Use::Texture},    {"Skybox.png", 1024, 512, Use::Texture},
    {"Bump Map.png1", 256, 256, Use::HeightMap}, {"Bump Map.png2", 256, 256, Use::HeightMap},
    {"1.png", 256, 256, Use::Texture},           {"2.png", 256, 256, Use::Texture},
    {"3.png", 256, 256, Use::Texture},           {"4.png", 256, 256, Use::Texture},
    {"5.png", 256, 256, Use::Texture},           {"6.png", 256, 256, Use::Texture},
    {"7.png", 256, 256, Use::Texture},           {"8.png", 256, 256, Use::Texture},
    {"asteroid_512.png", 512, 512, Use::Texture}, {"reflect.png", 256, 256, Use::Texture},
    {"Texture1.png", 256, 256, Use::Texture},
};

std::vector<std::string> FolderNames(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

void RunMkmedia(const std::string& dir) {
  const testsupport::ChildResult r = testsupport::RunChild(MKMEDIA, {dir});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
}

using Point = std::array<float, 3>;

// The engine's face normal (P2 - P1) x (P1 - P0).
std::array<double, 3> FaceNormal(const MeshVertex* t) {
  const double a[3] = {double(t[2].x) - t[1].x, double(t[2].y) - t[1].y, double(t[2].z) - t[1].z};
  const double b[3] = {double(t[1].x) - t[0].x, double(t[1].y) - t[0].y, double(t[1].z) - t[0].z};
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// Checks that the triangles form closed surfaces wound alike throughout (every edge once each
// way) and returns the signed volume of each connected surface by the face normals: positive
// where they all point out, negative where they all point in.
std::vector<double> SurfaceVolumes(const GrowArray<MeshVertex>& triangles) {
  std::map<Point, int> index;
  std::vector<int> corner;
  for (const MeshVertex& v : triangles)
    corner.push_back(index.emplace(Point{v.x, v.y, v.z}, int(index.size())).first->second);
  std::vector<int> parent(index.size());
  std::iota(parent.begin(), parent.end(), 0);
  auto root = [&parent](int i) {
    while (parent[size_t(i)] != i) i = parent[size_t(i)] = parent[size_t(parent[size_t(i)])];
    return i;
  };
  std::map<std::pair<int, int>, int> edges;
  for (size_t t = 0; t + 2 < corner.size(); t += 3)
    for (int k = 0; k < 3; ++k) {
      const int a = corner[t + size_t(k)], b = corner[t + size_t(k + 1) % 3];
      EXPECT_NE(a, b) << "degenerate triangle " << t / 3;
      ++edges[{a, b}];
      parent[size_t(root(a))] = root(b);
    }
  int unmatched = 0;
  for (const auto& [edge, count] : edges) {
    const auto back = edges.find({edge.second, edge.first});
    if (count != 1 || back == edges.end() || back->second != 1) ++unmatched;
  }
  EXPECT_EQ(unmatched, 0) << "edges without exactly one opposite edge";
  std::map<int, double> volume;
  for (size_t t = 0; t + 2 < corner.size(); t += 3) {
    const std::array<double, 3> n = FaceNormal(&triangles[int32_t(t)]);
    const MeshVertex& p = triangles[int32_t(t)];
    volume[root(corner[t])] += (p.x * n[0] + p.y * n[1] + p.z * n[2]) / 6;
  }
  std::vector<double> volumes;
  for (const auto& [surface, v] : volume) volumes.push_back(v);
  return volumes;
}

class Media : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new std::string(testsupport::MakeTempDir());
    RunMkmedia(*dir_ + "/a");
    RunMkmedia(*dir_ + "/b");
  }
  static void TearDownTestSuite() {
    testsupport::RemoveTree(*dir_);
    delete dir_;
    dir_ = nullptr;
  }
  static std::string Path(const std::string& name) { return *dir_ + "/a/" + name; }

  static std::string* dir_;
};
std::string* Media::dir_ = nullptr;

TEST_F(Media, TwoRunsWriteTheSame31Files) {
  std::vector<std::string> want;
  for (const MeshCase& m : kMeshes) want.push_back(m.name);
  for (const PictureCase& p : kPictures) want.push_back(p.name);
  std::sort(want.begin(), want.end());
  ASSERT_EQ(want.size(), 31u);
  EXPECT_EQ(FolderNames(*dir_ + "/a"), want);
  ASSERT_EQ(FolderNames(*dir_ + "/b"), want);
  for (const std::string& name : want) {
    const std::string a = testsupport::ReadFile(*dir_ + "/a/" + name);
    EXPECT_FALSE(a.empty()) << name;
    EXPECT_TRUE(a == testsupport::ReadFile(*dir_ + "/b/" + name)) << name << " differs";
  }
}

// The output folder is made with every missing folder above it; a path through a file is
// refused with code 1 and a message.
TEST_F(Media, OutputFolderIsMadeWithItsParents) {
  std::ofstream(*dir_ + "/plain-file") << "x";
  struct Case {
    std::string path;
    int code;
  };
  const Case cases[] = {
      {*dir_ + "/new/deeper/Media", 0},
      {*dir_ + "/new/deeper/Media", 0},  // there already
      {*dir_ + "/plain-file/Media", 1},
  };
  for (const Case& c : cases) {
    const testsupport::ChildResult r = testsupport::RunChild(MKMEDIA, {c.path});
    EXPECT_EQ(r.exitCode, c.code) << c.path << ": " << r.err;
    if (c.code == 0) {
      EXPECT_EQ(r.err, "") << c.path;
      EXPECT_EQ(FolderNames(c.path), FolderNames(*dir_ + "/a")) << c.path;
    } else {
      EXPECT_NE(r.err.find("cannot make the folder " + c.path), std::string::npos) << r.err;
    }
  }
}

TEST_F(Media, MeshesLoadClosedAndWoundByTheNormalRule) {
  Vantrel3D engine(nullptr);
  for (const MeshCase& m : kMeshes) {
    SCOPED_TRACE(m.name);
    ASSERT_TRUE(engine.LoadObject(Path(m.name).c_str(), 0));
    const ObjectSlot& slot = *engine.Slot(0);
    ASSERT_EQ(slot.meshes.count, 1);
    const MeshFrame& frame = slot.meshes[0].frames[0];
    const GrowArray<MeshVertex>& tris = frame.triangles;
    ASSERT_EQ(tris.count, 3 * m.triangles);

    // Every vertex's normal (from the file's table) lies on the side its face points to.
    int against = 0;
    for (int32_t t = 0; t < tris.count; t += 3) {
      const std::array<double, 3> n = FaceNormal(&tris[t]);
      for (int k = 0; k < 3; ++k) {
        const MeshVertex& v = tris[t + k];
        if (v.nx * n[0] + v.ny * n[1] + v.nz * n[2] <= 0) ++against;
      }
    }
    EXPECT_EQ(against, 0);

    float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
    for (const MeshVertex& v : tris) {
      const float p[3] = {v.x, v.y, v.z};
      for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], p[k]), hi[k] = std::max(hi[k], p[k]);
    }
    if (m.winding == Winding::Up) {
      // The floor: one sheet at y = 0 over the scene, facing up, the texture repeated.
      for (int32_t t = 0; t < tris.count; t += 3) {
        const std::array<double, 3> n = FaceNormal(&tris[t]);
        ASSERT_GT(n[1], 0) << "triangle " << t / 3;
        EXPECT_EQ(n[0], 0);
        EXPECT_EQ(n[2], 0);
      }
      EXPECT_EQ(lo[0], -512);
      EXPECT_EQ(hi[0], 512);
      EXPECT_EQ(lo[1], 0);
      EXPECT_EQ(hi[1], 0);
      EXPECT_EQ(lo[2], -512);
      EXPECT_EQ(hi[2], 512);
      float uMin = 1e9f, uMax = -1e9f;
      for (const MeshVertex& v : tris) uMin = std::min(uMin, v.u), uMax = std::max(uMax, v.u);
      EXPECT_GE(uMax - uMin, 8);
      continue;
    }
    const std::vector<double> volumes = SurfaceVolumes(tris);
    EXPECT_EQ(int(volumes.size()), m.surfaces);
    for (double v : volumes) {
      if (m.winding == Winding::Outward) EXPECT_GT(v, 0);
      else EXPECT_LT(v, 0);
    }
    if (m.winding == Winding::Inward) {
      // The sky box: a cube of half-size 600 about the scene, mapped into its picture.
      for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(lo[k], -600);
        EXPECT_EQ(hi[k], 600);
      }
      for (const MeshVertex& v : tris) {
        EXPECT_TRUE(v.u > 0 && v.u < 1 && v.v > 0 && v.v < 1) << v.u << ", " << v.v;
      }
    } else {
      // A test object, of the scene's scale.
      EXPECT_GT(frame.radius, 5);
      EXPECT_LT(frame.radius, 25);
    }
  }
}

TEST_F(Media, PicturesLoadAtTheirSizes) {
  for (const PictureCase& p : kPictures) {
    SCOPED_TRACE(p.name);
    ImageBuffer image;
    ASSERT_TRUE(ReadPngImage(image, Path(p.name).c_str(), -1));
    ASSERT_EQ(image.width, p.width);
    ASSERT_EQ(image.height, p.height);
    const int pixels = p.width * p.height;
    int keyed = 0, seeThrough = 0, notGrey = 0;
    uint8_t blueLo = 255, blueHi = 0;
    for (int i = 0; i < pixels; ++i) {
      const uint8_t* px = image.pixels.get() + 4 * i;
      keyed += MatchesColourKey(px, 0x8000FF);
      seeThrough += px[3] != 255;
      notGrey += px[0] != px[2] || px[1] != px[2];
      blueLo = std::min(blueLo, px[2]);
      blueHi = std::max(blueHi, px[2]);
    }
    if (p.use == Use::Font) continue;  // below
    // Loaded with the default colour key: opaque, and never the key's colour.
    EXPECT_EQ(keyed, 0);
    EXPECT_EQ(seeThrough, 0);
    if (p.use == Use::HeightMap) {
      // Heights in grey that vary, so the normal map made of them has slopes.
      EXPECT_EQ(notGrey, 0);
      EXPECT_GE(blueHi - blueLo, 150);
      MakeNormalMap(image);
      int sloped = 0;
      for (int i = 0; i < pixels; ++i) {
        const uint8_t* px = image.pixels.get() + 4 * i;
        sloped += std::abs(px[0] - 127) > 8 || std::abs(px[1] - 127) > 8;
      }
      EXPECT_GT(sloped, pixels / 5);
      EXPECT_LT(sloped, pixels);
    }
  }
}

// Windows-1252 codes without a printable glyph: controls, spaces and the unused codes.
bool EmptyCode(int code) {
  return code <= 0x20 || code == 0x7F || code == 0x81 || code == 0x8D || code == 0x8F ||
         code == 0x90 || code == 0x9D || code == 0xA0;
}

TEST_F(Media, FontPictureHasBlackInkInTheCellsOfItsGlyphs) {
  ImageBuffer image;
  ASSERT_TRUE(ReadPngImage(image, Path("smalfont.png").c_str(), 0));
  ASSERT_EQ(image.width, 128);
  ASSERT_EQ(image.height, 256);
  int coloured = 0, partial = 0;
  for (int code = 0; code < 256; ++code) {
    int ink = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 8; ++x) {
        const uint8_t* px = image.Pixel((code % 16) * 8 + x, (code / 16) * 16 + y);
        coloured += px[0] || px[1] || px[2];
        partial += px[3] > 0 && px[3] < 255;
        ink += px[3] > 0;
      }
    EXPECT_EQ(ink == 0, EmptyCode(code)) << "code " << code;
  }
  EXPECT_EQ(coloured, 0);
  EXPECT_GT(partial, 0) << "coverage, not only on and off";
}

class GlMedia : public gfxtest::EngineTest {};

TEST_F(GlMedia, FontLoadsWithCellsOf8By16AndProportionalAdvances) {
  RunMkmedia(Path("Media"));
  LoadFontFile(RtString(Path("Media/smalfont.png").c_str()), 0);
  EXPECT_EQ(g_errorState.code, 0);
  int32_t w = 0, h = 0;
  GetFontCellSize(*engine_, 0, &w, &h);
  EXPECT_EQ(w, 8);
  EXPECT_EQ(h, 16);
  const GlyphMetrics* glyphs = engine_->glyphMetrics[0];
  EXPECT_LT(glyphs['i'].advance, glyphs['W'].advance);
  EXPECT_LT(glyphs['.'].advance, glyphs['m'].advance);
  for (int code = 0; code < 256; ++code) EXPECT_LE(glyphs[code].advance, 8) << code;
}

}  // namespace
