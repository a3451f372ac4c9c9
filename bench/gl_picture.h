// The check every drawing pair of the 2D benches makes before it is timed: the picture a frame
// leaves in the back buffer, cleared first, as a hash of its pixels.
#pragma once
#include <GL/gl.h>

#include <cstdint>
#include <vector>

namespace benchgl {

// FNV-1a over bytes.
inline uint64_t HashBytes(const uint8_t* p, size_t n, uint64_t h = 1469598103934665603ull) {
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

// Clears the back buffer, draws one frame and hashes the w x h pixels it left.
template <typename Frame>
uint64_t PictureOf(Frame&& frame, int w = 640, int h = 480) {
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  frame();
  std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  return HashBytes(pixels.data(), pixels.size());
}

}  // namespace benchgl
