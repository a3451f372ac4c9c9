// Loading a 2048 x 2048 RGB PNG into a sprite, as decoding alone (ReadPngImage into a fresh
// image, as every loader reads), as uploading alone (CreateSpriteFromImage with the plain
// texture and the mip chain) and as the whole load (LoadSpriteImage: decoding, colour bleeding,
// upload), against libpng decoding the same file alone, in one run. Before a time is reported,
// the decoded pixels and the texture's texels are checked against libpng's samples. The
// drawing benchmarks of gfx2d_draw_bench.cpp and gfx2d_batch_bench.cpp share this program's
// display engine.
#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "gfx2d/gfx2d.h"
#include "gfx2d/png_jpeg_image.h"
#include "gfx2d/sprite_store.h"
#include "shell/display_engine.h"
#include "platform/process.h"
#include "tests/gfx2d/gl_readback.h"

namespace {

constexpr int kSide = 2048;
std::string g_pngPath;

// A photo-like RGB image: smooth gradients with noise, so it neither compresses to nothing
// nor is pure noise.
bool WriteSamplePng(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, kSide, kSide, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::mt19937 rng(7);
  std::vector<png_byte> row(size_t(kSide) * 3);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const int noise = int(rng() % 9) - 4;
      row[size_t(x) * 3] = png_byte((x / 8 + noise) & 0xFF);
      row[size_t(x) * 3 + 1] = png_byte((y / 8 + noise) & 0xFF);
      row[size_t(x) * 3 + 2] = png_byte(((x + y) / 16) & 0xFF);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0;
}

constexpr int32_t kKey = 0x8000FF;

// libpng on its own through stdio, into rows of a block made by the caller, no conversion.
bool DecodeAlone(std::vector<png_bytep>& rows) {
  std::FILE* f = std::fopen(g_pngPath.c_str(), "rb");
  if (!f) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_read_info(png, info);
  png_read_update_info(png, info);
  png_read_image(png, rows.data());
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return true;
}

// libpng's RGB samples of the sample file, decoded once.
const std::vector<png_byte>& Samples() {
  static std::vector<png_byte> block;
  if (block.empty()) {
    block.resize(size_t(kSide) * kSide * 3);
    std::vector<png_bytep> rows(kSide);
    for (int i = 0; i < kSide; ++i) rows[size_t(i)] = block.data() + size_t(i) * kSide * 3;
    if (!DecodeAlone(rows)) block.clear();
  }
  return block;
}

bool Keyed(const png_byte* rgb) {
  return (uint32_t(rgb[0]) | uint32_t(rgb[1]) << 8 | uint32_t(rgb[2]) << 16) == uint32_t(kKey);
}

// The image holds libpng's samples as opaque pixels, those of the key colour transparent.
bool SameAsSamples(const ImageBuffer& image) {
  const std::vector<png_byte>& s = Samples();
  if (s.empty() || image.width != kSide || image.height != kSide) return false;
  for (size_t i = 0; i < size_t(kSide) * kSide; ++i) {
    const png_byte* rgb = &s[i * 3];
    const uint8_t* p = image.pixels.get() + i * 4;
    if (Keyed(rgb) ? p[3] != 0 : (p[0] != rgb[0] || p[1] != rgb[1] || p[2] != rgb[2] || p[3] != 255))
      return false;
  }
  return true;
}

// The sprite's texture holds the samples upside down: opaque texels equal to them, transparent
// ones exactly where the key colour stood.
bool SpriteHoldsSamples(int n, int* keyed) {
  const std::vector<png_byte>& s = Samples();
  const std::vector<uint8_t> t = gfxtest::Texels(DisplayEngine->sprites[n].texture, 0);
  if (s.empty() || t.size() != size_t(kSide) * kSide * 4) return false;
  *keyed = 0;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const png_byte* rgb = &s[(size_t(y) * kSide + size_t(x)) * 3];
      const uint8_t* p = &t[(size_t(kSide - 1 - y) * kSide + size_t(x)) * 4];
      if (Keyed(rgb)) {
        ++*keyed;
        if (p[3] != 0) return false;
      } else if (p[0] != rgb[0] || p[1] != rgb[1] || p[2] != rgb[2] || p[3] != 255) {
        return false;
      }
    }
  return true;
}

void BM_LibpngDecodeAlone(benchmark::State& st) {
  std::vector<png_byte> block(size_t(kSide) * kSide * 3);
  std::vector<png_bytep> rows(kSide);
  for (int i = 0; i < kSide; ++i) rows[size_t(i)] = block.data() + size_t(i) * kSide * 3;
  ImageBuffer image;
  if (!ReadPngImage(image, g_pngPath.c_str(), kKey) || !SameAsSamples(image)) {
    st.SkipWithError("the runtime decodes other pixels than libpng");
    return;
  }
  for (auto _ : st) {
    if (!DecodeAlone(rows)) {
      st.SkipWithError("libpng failed");
      break;
    }
    benchmark::DoNotOptimize(block.data());
  }
  st.SetItemsProcessed(int64_t(st.iterations()) * kSide * kSide);
}

// Decoding through the runtime: the file stream, libpng, RGBA conversion with the colour key.
void BM_Decode_ReadPngImage(benchmark::State& st) {
  {
    ImageBuffer image;
    if (!ReadPngImage(image, g_pngPath.c_str(), kKey) || !SameAsSamples(image)) {
      st.SkipWithError("the runtime decodes other pixels than libpng");
      return;
    }
  }
  for (auto _ : st) {
    ImageBuffer image;
    if (!ReadPngImage(image, g_pngPath.c_str(), kKey)) st.SkipWithError("read failed");
    benchmark::DoNotOptimize(image.pixels.get());
  }
  st.SetItemsProcessed(int64_t(st.iterations()) * kSide * kSide);
}

// Uploading a decoded image into a sprite: canvas, plain texture and the mip chain.
void BM_Upload_CreateSpriteFromImage(benchmark::State& st) {
  ImageBuffer image;
  if (!ReadPngImage(image, g_pngPath.c_str(), kKey)) {
    st.SkipWithError("read failed");
    return;
  }
  for (auto _ : st) {
    if (!CreateSpriteFromImage(*DisplayEngine, 1, image, false)) st.SkipWithError("upload failed");
    glFinish();
  }
  DeleteSprite(*DisplayEngine, 1);
  st.SetItemsProcessed(int64_t(st.iterations()) * kSide * kSide);
}

// The whole load: the readers in turn, colour bleeding, upload.
void BM_LoadSpriteImage(benchmark::State& st) {
  int keyed = 0;
  if (!LoadSpriteImage(*DisplayEngine, 1, g_pngPath.c_str(), kKey, false) ||
      !SpriteHoldsSamples(1, &keyed)) {
    st.SkipWithError("the sprite holds other pixels than libpng decodes");
    return;
  }
  for (auto _ : st) {
    if (!LoadSpriteImage(*DisplayEngine, 1, g_pngPath.c_str(), kKey, false))
      st.SkipWithError("load failed");
    glFinish();
  }
  DeleteSprite(*DisplayEngine, 1);
  st.SetItemsProcessed(int64_t(st.iterations()) * kSide * kSide);
  st.counters["keyed_pixels"] = keyed;
}

BENCHMARK(BM_LibpngDecodeAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode_ReadPngImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Upload_CreateSpriteFromImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadSpriteImage)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  // A folder of its own, also as TMPDIR: the display writes its log there.
  std::string pattern = plat::TempFolder() + "marnovi-bench-XXXXXX";
  if (!mkdtemp(pattern.data())) return 1;
  const std::string dir = pattern;
  setenv("TMPDIR", dir.c_str(), 1);
  g_pngPath = dir + "/sample.png";
  if (!WriteSamplePng(g_pngPath)) return 1;
  RegisterGfx2D();
  if (!MakeDisplayEngine().CreateWindowAndContext(1, 640, 480, 0, 0, 0, false)) return 1;

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  DeleteDisplayEngine();
  unlink(g_pngPath.c_str());
  unlink((dir + "/ErrorLog.txt").c_str());
  rmdir(dir.c_str());
  return 0;
}
