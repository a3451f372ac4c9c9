// One frame of 10,000 small sprites (8 x 8, so that the calls rather than the fill count) and
// one of 1,000 text lines, each item stating the GL capabilities it draws with (blending,
// alpha test, depth test, lighting) as 2D drawing code does: once through the state cache and
// once with the cache forgotten before every item, so that every switch reaches GL. Both
// variants draw the same picture in the same run.
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cstdio>

#include "core/rt_string.h"
#include "gfx2d/fonts.h"
#include "gfx2d/render_state.h"
#include "gfx2d/sprite_draw.h"
#include "gfx2d/sprite_store.h"
#include "gfx2d/text.h"
#include "shell/display_engine.h"
#include "shell/gl_state.h"

namespace {

constexpr int kSprites = 10000, kLines = 1000, kSpriteKinds = 16, kWarmUpFrames = 10;

// The capabilities one item states before it draws.
void StateItem(bool direct) {
  if (direct) ForgetGlStateCache();
  SwitchGlState(kCacheBlend, true);
  SwitchGlState(kCacheAlphaTest, true);
  SwitchGlState(kCacheDepthTest, false);
  SwitchGlState(kCacheLighting, false);
}

bool MakeSprites() {
  ImageBuffer image;
  if (!image.Resize(8, 8)) return false;
  for (int n = 0; n < kSpriteKinds; ++n) {
    for (int i = 0; i < 8 * 8; ++i) {
      uint8_t* p = image.pixels + i * 4;
      p[0] = uint8_t(n * 16);
      p[1] = uint8_t(i);
      p[2] = uint8_t(255 - n * 16);
      p[3] = uint8_t((i % 8) < 6 ? 255 : 0);
    }
    if (!CreateSpriteFromImage(*DisplayEngine, n, image, false)) return false;
  }
  return true;
}

void BM_Sprites(benchmark::State& st) {
  const bool direct = st.range(0) != 0;
  OpenGLVantrel& e = *DisplayEngine;
  if (!e.sprites[0].texture && !MakeSprites()) {
    st.SkipWithError("no sprites");
    return;
  }
  auto frame = [&] {
    e.Reset2DState();
    SetBlendAlpha(-0.75);
    for (int i = 0; i < kSprites; ++i) {
      StateItem(direct);
      DrawSprite(e, i % kSpriteKinds, (i * 37) % 608, (i * 53) % 448);
    }
    glFinish();
  };
  // The driver builds its state variants and grows its buffers over the first frames.
  static bool warm = false;
  for (int i = 0; !warm && i < kWarmUpFrames; ++i) frame();
  warm = true;
  for (auto _ : st) frame();
  st.SetItemsProcessed(int64_t(st.iterations()) * kSprites);
  st.SetLabel(direct ? "every switch to GL" : "state cache");
}

void BM_TextLines(benchmark::State& st) {
  const bool direct = st.range(0) != 0;
  OpenGLVantrel& e = *DisplayEngine;
  InstallBuiltinFont(e, 0);
  char lines[16][48];
  for (int i = 0; i < 16; ++i)
    std::snprintf(lines[i], sizeof lines[i], "Frame %2d: 123.45 fps, 10000 sprites", i);
  auto frame = [&] {
    e.Reset2DState();
    for (int i = 0; i < kLines; ++i) {
      StateItem(direct);
      DrawTextStrip(e, 0, lines[i % 16], float((i * 7) % 360), float((i * 13) % 470), 0.0f,
                    i & 1);
    }
    glFinish();
  };
  static bool warm = false;
  for (int i = 0; !warm && i < kWarmUpFrames; ++i) frame();
  warm = true;
  for (auto _ : st) frame();
  st.SetItemsProcessed(int64_t(st.iterations()) * kLines);
  st.SetLabel(direct ? "every switch to GL" : "state cache");
}

BENCHMARK(BM_Sprites)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextLines)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
