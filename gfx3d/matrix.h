// 4 x 4 matrices of float32 in OpenGL's column-major order (elements 12, 13, 14 hold the
// translation), as the camera, projection and transform stack keep them.
#pragma once
#include <cstring>

namespace mat4 {

inline void Identity(float m[16]) {
  std::memset(m, 0, 16 * sizeof(float));
  m[0] = m[5] = m[10] = m[15] = 1.0f;
}

// out := a x b; out may be a or b.
inline void Multiply(const float a[16], const float b[16], float out[16]) {
  float r[16];
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 4; ++row)
      r[c * 4 + row] = a[row] * b[c * 4] + a[4 + row] * b[c * 4 + 1] + a[8 + row] * b[c * 4 + 2] +
                       a[12 + row] * b[c * 4 + 3];
  std::memcpy(out, r, sizeof r);
}

// m applied to the point p (w = 1), translation included.
inline void TransformPoint(const float m[16], const float p[3], float out[3]) {
  const float x = p[0], y = p[1], z = p[2];
  out[0] = m[0] * x + m[4] * y + m[8] * z + m[12];
  out[1] = m[1] * x + m[5] * y + m[9] * z + m[13];
  out[2] = m[2] * x + m[6] * y + m[10] * z + m[14];
}

// Whether the upper-left 3 x 3 part is exactly the identity.
inline bool LinearPartIsIdentity(const float m[16]) {
  return m[0] == 1.0f && m[1] == 0.0f && m[2] == 0.0f && m[4] == 0.0f && m[5] == 1.0f &&
         m[6] == 0.0f && m[8] == 0.0f && m[9] == 0.0f && m[10] == 1.0f;
}

}  // namespace mat4
