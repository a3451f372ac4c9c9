// Polygon batches: 2D polygons with a colour per vertex, textured with a sprite or untextured,
// collected vertex by vertex and drawn with one glDrawArrays from client arrays.
#pragma once
#include <cstdint>

#include "core/grow_array.h"

class OpenGLVantrel;

// The layout GL reads, one whole vertex as the stride.
struct PolygonVertex {
  float x, y;
  float u, v;  // texture s and t
  uint8_t r, g, b, a;
};

enum PolygonBatchMode { kBatchTriangleFan = 0, kBatchTriangles = 1, kBatchTriangleStrip = 2 };

struct PolygonBatchData {
  GrowArray<PolygonVertex> vertices{128, 512};
  int32_t mode = 0;
  float inverseTextureWidth = 0.0f;
  float inverseTextureHeight = 0.0f;
  int32_t coloursUsed = 0;     // 1 once a vertex is not white, or drawn with a draw alpha below 1
  int32_t restartPending = 0;  // 1: the next vertex is stored twice
};
extern PolygonBatchData PolygonBatch;

// Engine operations. The batch reads LastBoundSprite, which the begin sets: drawing another
// sprite within a batch makes the rest of it take that sprite.
// Binds the sprite (negative: untextured) and empties the batch; mode as PolygonBatchMode.
void BeginPolygonBatch(OpenGLVantrel& engine, int sprite, int mode);
// Texture position in image pixels from the image's top-left corner; colour 0x00BBGGRR. The
// drawing colour key gives alpha 0, else the draw alpha.
void AddPolygonVertex(OpenGLVantrel& engine, float x, float y, float u, float v, int colour);
// Within a strip batch, starts a new strip joined by triangles of no area.
void NewPolygonStrip();
// Draws the batch with the bound texture; the batch stays and can be drawn again.
void DrawPolygonBatch(OpenGLVantrel& engine);

// Commands.
void BeginPolygonBatch(int sprite, int mode);
void AddPolygonVertex(double x, double y, double u, double v, int colour);
void EndPolygonBatch();
