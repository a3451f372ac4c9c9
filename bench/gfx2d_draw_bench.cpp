// One frame of 10,000 small sprites (8 x 8, so that the calls rather than the fill count) and
// one of 1,000 text lines, each item stating the GL capabilities it draws with (blending,
// alpha test, depth test, lighting) as 2D drawing code does: once through the state cache and
// once with the cache forgotten before every item, so that every switch reaches GL. The
// sprites also against plain GL drawing the same quads (the state set once, one texture bind
// and one quad per sprite). Every variant must leave the same picture (a hash of the read-back
// pixels) before it is timed.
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
#include "bench/gl_picture.h"

namespace {

constexpr int kSprites = 10000, kLines = 1000, kSpriteKinds = 16, kWarmUpFrames = 10;
// Sprite numbers of their own: the other benchmarks of the program load into 1 and 20.
constexpr int kFirstSprite = 100;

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
      uint8_t* p = image.pixels.get() + i * 4;
      p[0] = uint8_t(n * 16);
      p[1] = uint8_t(i);
      p[2] = uint8_t(255 - n * 16);
      p[3] = uint8_t((i % 8) < 6 ? 255 : 0);
    }
    if (!CreateSpriteFromImage(*DisplayEngine, kFirstSprite + n, image, false)) return false;
  }
  return true;
}

enum SpriteVariant { kStateCache = 0, kEverySwitch = 1, kPlainGl = 2 };

void DrawSpritesFrame(OpenGLVantrel& e, int variant) {
  e.Reset2DState();
  SetBlendAlpha(-0.75);
  if (variant == kPlainGl) {
    StateItem(false);
    glEnable(GL_TEXTURE_2D);
    for (int i = 0; i < kSprites; ++i) {
      const SpriteRecord& r = e.sprites[kFirstSprite + i % kSpriteKinds];
      const int x = (i * 37) % 608, y = (i * 53) % 448;
      glBindTexture(GL_TEXTURE_2D, r.texture);
      glBegin(GL_QUADS);
      glTexCoord2f(r.uMax, r.vMax);
      glVertex2i(x + r.imageWidth, y);
      glTexCoord2f(0.0f, r.vMax);
      glVertex2i(x, y);
      glTexCoord2f(0.0f, 0.0f);
      glVertex2i(x, y + r.imageHeight);
      glTexCoord2f(r.uMax, 0.0f);
      glVertex2i(x + r.imageWidth, y + r.imageHeight);
      glEnd();
    }
  } else {
    for (int i = 0; i < kSprites; ++i) {
      StateItem(variant == kEverySwitch);
      DrawSprite(e, kFirstSprite + i % kSpriteKinds, (i * 37) % 608, (i * 53) % 448);
    }
  }
  glFinish();
}

void BM_Sprites(benchmark::State& st) {
  const int variant = int(st.range(0));
  OpenGLVantrel& e = *DisplayEngine;
  if (!e.sprites[kFirstSprite].texture && !MakeSprites()) {
    st.SkipWithError("no sprites");
    return;
  }
  auto frame = [&] { DrawSpritesFrame(e, variant); };
  const uint64_t plain = benchgl::PictureOf([&] { DrawSpritesFrame(e, kPlainGl); });
  if (benchgl::PictureOf(frame) != plain) {
    st.SkipWithError("the picture differs from plain GL's");
    return;
  }
  // The driver builds its state variants and grows its buffers over the first frames.
  static bool warm[3] = {};
  for (int i = 0; !warm[variant] && i < kWarmUpFrames; ++i) frame();
  warm[variant] = true;
  for (auto _ : st) frame();
  st.SetItemsProcessed(int64_t(st.iterations()) * kSprites);
  static const char* const kLabels[] = {"state cache", "every switch to GL", "plain GL"};
  st.SetLabel(kLabels[variant]);
}

void DrawTextFrame(OpenGLVantrel& e, bool direct) {
  static char lines[16][48];
  for (int i = 0; i < 16; ++i)
    std::snprintf(lines[i], sizeof lines[i], "Frame %2d: 123.45 fps, 10000 sprites", i);
  e.Reset2DState();
  for (int i = 0; i < kLines; ++i) {
    StateItem(direct);
    DrawTextStrip(e, 0, lines[i % 16], float((i * 7) % 360), float((i * 13) % 470), 0.0f, i & 1);
  }
  glFinish();
}

void BM_TextLines(benchmark::State& st) {
  const bool direct = st.range(0) != 0;
  OpenGLVantrel& e = *DisplayEngine;
  InstallBuiltinFont(e, 0);
  auto frame = [&] { DrawTextFrame(e, direct); };
  const uint64_t cached = benchgl::PictureOf([&] { DrawTextFrame(e, false); });
  if (benchgl::PictureOf(frame) != cached) {
    st.SkipWithError("the picture differs from the one drawn through the cache");
    return;
  }
  static bool warm[2] = {};
  for (int i = 0; !warm[direct] && i < kWarmUpFrames; ++i) frame();
  warm[direct] = true;
  for (auto _ : st) frame();
  st.SetItemsProcessed(int64_t(st.iterations()) * kLines);
  st.SetLabel(direct ? "every switch to GL" : "state cache");
}

BENCHMARK(BM_Sprites)->Arg(kStateCache)->Arg(kEverySwitch)->Arg(kPlainGl)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextLines)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
