// Reading GL state back in the 2D tests: texture levels, parameters and texels, per unit.
#pragma once
#include <GL/gl.h>

#include <cstdint>
#include <vector>

namespace gfxtest {

inline GLint TexLevel(GLuint tex, int level, GLenum what) {
  glBindTexture(GL_TEXTURE_2D, tex);
  GLint v = -1;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, level, what, &v);
  return v;
}

inline GLint TexParam(GLuint tex, GLenum what) {
  glBindTexture(GL_TEXTURE_2D, tex);
  GLint v = -1;
  glGetTexParameteriv(GL_TEXTURE_2D, what, &v);
  return v;
}

// RGBA bytes of one level, rows from texture row 0.
inline std::vector<uint8_t> Texels(GLuint tex, int level) {
  const int w = TexLevel(tex, level, GL_TEXTURE_WIDTH), h = TexLevel(tex, level, GL_TEXTURE_HEIGHT);
  std::vector<uint8_t> out(size_t(w > 0 ? w : 0) * size_t(h > 0 ? h : 0) * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  if (!out.empty()) glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
  return out;
}

// Texel (x, y) of level 0 as 0xAABBGGRR.
inline uint32_t Texel(GLuint tex, int x, int y) {
  const std::vector<uint8_t> t = Texels(tex, 0);
  const int w = TexLevel(tex, 0, GL_TEXTURE_WIDTH);
  const uint8_t* p = &t[(size_t(y) * size_t(w) + size_t(x)) * 4];
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Red, green and blue of back-buffer pixel (x, y) of a window `height` pixels high, counted
// from the top, as 0x00BBGGRR.
inline uint32_t BackPixel(int x, int y, int height = 480) {
  uint8_t p[4] = {};
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, height - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
}

// The back buffer cleared to one colour (0x00BBGGRR).
inline void ClearBack(uint32_t colour) {
  glClearColor(float(colour & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f,
               float((colour >> 16) & 0xFF) / 255.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
}

}  // namespace gfxtest
