// 4 x 4 matrices of float32 in OpenGL's column-major order (elements 12, 13, 14 hold the
// translation), as the camera, projection and transform stack keep them.
#pragma once
#include <cmath>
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

namespace mat4 {

// Length of column c's first three elements (the scale along axis c).
inline float ColumnLength(const float m[16], int c) {
  return std::sqrt(m[4 * c] * m[4 * c] + m[4 * c + 1] * m[4 * c + 1] + m[4 * c + 2] * m[4 * c + 2]);
}

// out := the inverse of m, by Gauss-Jordan elimination with row exchanges (the largest pivot of
// each column). False, with out unchanged, when a pivot is exactly 0.
inline bool Invert(const float m[16], float out[16]) {
  double a[4][8];  // row r: m's row r, then the identity's
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      a[r][c] = m[c * 4 + r];
      a[r][c + 4] = r == c ? 1.0 : 0.0;
    }
  for (int c = 0; c < 4; ++c) {
    int pivot = c;
    for (int r = c + 1; r < 4; ++r)
      if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
    if (a[pivot][c] == 0.0) return false;
    if (pivot != c)
      for (int k = 0; k < 8; ++k) {
        const double t = a[c][k];
        a[c][k] = a[pivot][k];
        a[pivot][k] = t;
      }
    const double scale = 1.0 / a[c][c];
    for (int k = 0; k < 8; ++k) a[c][k] *= scale;
    for (int r = 0; r < 4; ++r) {
      if (r == c || a[r][c] == 0.0) continue;
      const double f = a[r][c];
      for (int k = 0; k < 8; ++k) a[r][k] -= f * a[c][k];
    }
  }
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out[c * 4 + r] = float(a[r][c + 4]);
  return true;
}

}  // namespace mat4
