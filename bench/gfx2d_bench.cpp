// Loading a 2048 x 2048 RGB PNG into a sprite, split into decoding (ReadPngImage) and
// uploading (CreateSpriteFromImage with the plain texture and the mip chain), against libpng
// decoding the same file alone, in one run. The drawing benchmarks of gfx2d_draw_bench.cpp and
// gfx2d_batch_bench.cpp share this program's display engine.
#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <malloc.h>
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

// Baseline: libpng on its own through stdio, rows into one block made before the loop, no
// conversion.
void BM_LibpngDecodeAlone(benchmark::State& st) {
  std::vector<png_byte> block(size_t(kSide) * kSide * 3);
  std::vector<png_bytep> rows(kSide);
  for (int i = 0; i < kSide; ++i) rows[size_t(i)] = block.data() + size_t(i) * kSide * 3;
  for (auto _ : st) {
    std::FILE* f = std::fopen(g_pngPath.c_str(), "rb");
    if (!f) {
      st.SkipWithError("sample missing");
      break;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
      st.SkipWithError("libpng failed");
      png_destroy_read_struct(&png, &info, nullptr);
      std::fclose(f);
      break;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    png_read_update_info(png, info);
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    benchmark::DoNotOptimize(block.data());
  }
  st.SetItemsProcessed(int64_t(st.iterations()) * kSide * kSide);
}

// Decoding through the runtime: the file stream, libpng, RGBA conversion with the colour key.
void BM_Decode_ReadPngImage(benchmark::State& st) {
  ImageBuffer image;
  for (auto _ : st) {
    if (!ReadPngImage(image, g_pngPath.c_str(), 0x8000FF)) st.SkipWithError("read failed");
    benchmark::DoNotOptimize(image.pixels);
  }
  st.SetItemsProcessed(int64_t(st.iterations()) * kSide * kSide);
}

// Uploading a decoded image into a sprite: canvas, plain texture and the mip chain.
void BM_Upload_CreateSpriteFromImage(benchmark::State& st) {
  ImageBuffer image;
  if (!ReadPngImage(image, g_pngPath.c_str(), 0x8000FF)) {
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
  for (auto _ : st) {
    if (!LoadSpriteImage(*DisplayEngine, 1, g_pngPath.c_str(), 0x8000FF, false))
      st.SkipWithError("load failed");
    glFinish();
  }
  DeleteSprite(*DisplayEngine, 1);
  st.SetItemsProcessed(int64_t(st.iterations()) * kSide * kSide);
}

BENCHMARK(BM_LibpngDecodeAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode_ReadPngImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Upload_CreateSpriteFromImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadSpriteImage)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The software GL driver makes and frees large blocks per draw; fresh mappings for each would
  // make frame times swing between runs.
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  // A folder of its own, also as TMPDIR: the display writes its log there.
  std::string pattern = plat::TempFolder() + "marnovi-bench-XXXXXX";
  if (!mkdtemp(pattern.data())) return 1;
  const std::string dir = pattern;
  setenv("TMPDIR", dir.c_str(), 1);
  g_pngPath = dir + "/sample.png";
  if (!WriteSamplePng(g_pngPath)) return 1;
  RegisterGfx2D();
  DisplayEngine = new OpenGLVantrel();
  if (!DisplayEngine->CreateWindowAndContext(1, 640, 480, 0, 0, 0, false)) return 1;

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  delete DisplayEngine;
  DisplayEngine = nullptr;
  unlink(g_pngPath.c_str());
  unlink((dir + "/ErrorLog.txt").c_str());
  rmdir(dir.c_str());
  return 0;
}
