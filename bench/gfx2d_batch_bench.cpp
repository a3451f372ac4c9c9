// A polygon batch of 100,000 textured, coloured vertices (small triangles, so that the vertex
// work rather than the fill counts): built vertex by vertex and drawn, drawn again as built
// (after the frame's reset the sprite is bound again, as the baseline binds it), and, as the
// baseline, the same vertices from a ready array through one plain glDrawArrays with the same
// client arrays and state. All three must leave the same picture (a hash of the read-back
// pixels) before they are timed.
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <vector>

#include "gfx2d/polygon_batch.h"
#include "gfx2d/render_state.h"
#include "gfx2d/sprite_store.h"
#include "shell/display_engine.h"
#include "bench/gl_picture.h"

namespace {

constexpr int kVertices = 100000, kWarmUpFrames = 5, kSprite = 20;

bool MakeSprite() {
  ImageBuffer image;
  if (!image.Resize(64, 64)) return false;
  for (int i = 0; i < 64 * 64; ++i) {
    uint8_t* p = image.pixels.get() + i * 4;
    p[0] = uint8_t(i * 3);
    p[1] = uint8_t(i / 64 * 4);
    p[2] = 200;
    p[3] = 255;
  }
  return CreateSpriteFromImage(*DisplayEngine, kSprite, image, false);
}

void BuildBatch(OpenGLVantrel& e) {
  BeginPolygonBatch(e, kSprite, kBatchTriangles);
  for (int i = 0; i < kVertices; ++i) {
    const int t = i / 3, corner = i % 3;
    const float x = float((t * 37) % 620) + (corner == 1 ? 4.0f : 0.0f);
    const float y = float((t * 53) % 460) + (corner == 2 ? 4.0f : 0.0f);
    const int colour = (t * 2654435761u) & 0xFFFFFF;
    AddPolygonVertex(e, x, y, float(corner * 20), float((t % 3) * 20), colour);
  }
}

enum Variant { kBuildAndDraw = 0, kRedraw = 1, kPlainDrawArrays = 2 };

void DrawBatchFrame(OpenGLVantrel& e, int variant, const std::vector<PolygonVertex>& ready) {
  e.Reset2DState();
  if (variant == kBuildAndDraw) {
    BuildBatch(e);
    DrawPolygonBatch(e);
  } else if (variant == kRedraw) {
    BindSpriteTextures(e, kSprite, -1, false, nullptr);
    DrawPolygonBatch(e);
  } else {
    BindSpriteTextures(e, kSprite, -1, false, nullptr);
    glShadeModel(GL_SMOOTH);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(2, GL_FLOAT, sizeof(PolygonVertex), &ready[0].x);
    glTexCoordPointer(2, GL_FLOAT, sizeof(PolygonVertex), &ready[0].u);
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(PolygonVertex), &ready[0].r);
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(ready.size()));
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glShadeModel(GL_FLAT);
  }
  glFinish();
}

void BM_PolygonBatch(benchmark::State& st) {
  OpenGLVantrel& e = *DisplayEngine;
  if (!e.sprites[kSprite].texture && !MakeSprite()) {
    st.SkipWithError("no sprite");
    return;
  }
  const int variant = int(st.range(0));
  BuildBatch(e);
  const std::vector<PolygonVertex> ready(PolygonBatch.vertices.begin(),
                                         PolygonBatch.vertices.end());
  auto frame = [&] { DrawBatchFrame(e, variant, ready); };
  const uint64_t plain = benchgl::PictureOf([&] { DrawBatchFrame(e, kPlainDrawArrays, ready); });
  if (benchgl::PictureOf(frame) != plain) {
    st.SkipWithError("the picture differs from plain glDrawArrays'");
    return;
  }
  for (int i = 0; i < kWarmUpFrames; ++i) frame();
  for (auto _ : st) frame();
  st.SetItemsProcessed(int64_t(st.iterations()) * kVertices);
  static const char* const kLabels[] = {"batch built and drawn", "batch drawn again",
                                        "plain glDrawArrays"};
  st.SetLabel(kLabels[variant]);
}

BENCHMARK(BM_PolygonBatch)->Arg(kBuildAndDraw)->Arg(kRedraw)->Arg(kPlainDrawArrays)
    ->Unit(benchmark::kMillisecond);

}  // namespace
