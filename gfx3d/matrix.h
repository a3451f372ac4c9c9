// 4 x 4 matrices of float32 in OpenGL's column-major order (elements 12, 13, 14 hold the
// translation), as the camera, projection and transform stack keep them, and the engine's
// normalisation of 3-vectors.
#pragma once
#include <cmath>
#include <cstring>

namespace vec3 {

// v divided by its length when its squared length exceeds 0.0000001 and the length is not 0;
// otherwise left as it is.
inline void Normalise(float v[3]) {
  const float sq = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
  if (!(sq > 0.0000001f)) return;
  const float length = std::sqrt(sq);
  if (length == 0.0f) return;
  v[0] /= length;
  v[1] /= length;
  v[2] /= length;
}

}  // namespace vec3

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

// The inverse of m (adjugate over determinant); false, out untouched, when the determinant is
// exactly 0.
inline bool InvertByAdjugate(const float m[16], float out[16]) {
  double a[16], r[16];
  for (int i = 0; i < 16; ++i) a[i] = m[i];
  r[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] +
         a[9] * a[7] * a[14] + a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
  r[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] -
         a[8] * a[7] * a[14] - a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
  r[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] +
         a[8] * a[7] * a[13] + a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
  r[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] -
          a[8] * a[6] * a[13] - a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
  r[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] -
         a[9] * a[3] * a[14] - a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
  r[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] +
         a[8] * a[3] * a[14] + a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
  r[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] -
         a[8] * a[3] * a[13] - a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
  r[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] +
          a[8] * a[2] * a[13] + a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
  r[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] +
         a[5] * a[3] * a[14] + a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
  r[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] -
         a[4] * a[3] * a[14] - a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
  r[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] +
          a[4] * a[3] * a[13] + a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
  r[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] -
          a[4] * a[2] * a[13] - a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
  r[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] -
         a[5] * a[3] * a[10] - a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
  r[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] +
         a[4] * a[3] * a[10] + a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
  r[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] -
          a[4] * a[3] * a[9] - a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
  r[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] +
          a[4] * a[2] * a[9] + a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
  const double det = a[0] * r[0] + a[1] * r[4] + a[2] * r[8] + a[3] * r[12];
  if (det == 0.0) return false;
  for (int i = 0; i < 16; ++i) out[i] = float(r[i] / det);
  return true;
}

// The inverse of m taken as an affine map (its last row read as 0 0 0 1): the inverse of the
// upper-left 3 x 3 part and the translation undone. False, out untouched, when that part is
// singular or the inverse does not fit float32.
inline bool InvertAffine(const float m[16], float out[16]) {
  const double a = m[0], b = m[4], c = m[8], d = m[1], e = m[5], f = m[9], g = m[2], h = m[6],
               k = m[10];
  const double c00 = e * k - f * h, c01 = c * h - b * k, c02 = b * f - c * e;
  const double c10 = f * g - d * k, c11 = a * k - c * g, c12 = c * d - a * f;
  const double c20 = d * h - e * g, c21 = b * g - a * h, c22 = a * e - b * d;
  const double det = a * c00 + b * c10 + c * c20;
  if (det == 0.0 || !(det - det == 0.0)) return false;  // singular, infinite or NaN
  const double inv[9] = {c00 / det, c01 / det, c02 / det, c10 / det, c11 / det,
                         c12 / det, c20 / det, c21 / det, c22 / det};  // row-major
  for (double v : inv)
    if (!(v <= 3.4e38 && v >= -3.4e38)) return false;
  const double t[3] = {m[12], m[13], m[14]};
  float r[16];
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) r[col * 4 + row] = float(inv[row * 3 + col]);
    r[12 + row] = float(-(inv[row * 3] * t[0] + inv[row * 3 + 1] * t[1] + inv[row * 3 + 2] * t[2]));
    r[row * 4 + 3] = 0.0f;
  }
  r[15] = 1.0f;
  std::memcpy(out, r, sizeof r);
  return true;
}

// m applied to the homogeneous vector v.
inline void TransformVector4(const float m[16], const float v[4], float out[4]) {
  float r[4];
  for (int row = 0; row < 4; ++row)
    r[row] = m[row] * v[0] + m[4 + row] * v[1] + m[8 + row] * v[2] + m[12 + row] * v[3];
  std::memcpy(out, r, sizeof r);
}

// Length of column c's first three elements (the scale along axis c).
inline float ColumnLength(const float m[16], int c) {
  return std::sqrt(m[4 * c] * m[4 * c] + m[4 * c + 1] * m[4 * c + 1] + m[4 * c + 2] * m[4 * c + 2]);
}

// The most that the upper-left 3 x 3 part of m lengthens any vector: its largest singular
// value (the square root of the largest eigenvalue of its transpose times itself), rounded up
// to a float. A sphere of radius r is carried into one that lies within radius r times this.
inline float LargestStretch(const float m[16]) {
  double a[3][3];  // a[row][column]
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) a[r][c] = m[4 * c + r];
  double b[3][3];  // a^T a, symmetric and not negative
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) b[i][j] = a[0][i] * a[0][j] + a[1][i] * a[1][j] + a[2][i] * a[2][j];
  double largest;
  const double off = b[0][1] * b[0][1] + b[0][2] * b[0][2] + b[1][2] * b[1][2];
  const double q = (b[0][0] + b[1][1] + b[2][2]) / 3.0;
  if (off == 0.0) {
    largest = std::fmax(b[0][0], std::fmax(b[1][1], b[2][2]));
  } else {
    // The eigenvalues of a symmetric 3 x 3 matrix by the trigonometric closed form.
    const double d0 = b[0][0] - q, d1 = b[1][1] - q, d2 = b[2][2] - q;
    const double p = std::sqrt((d0 * d0 + d1 * d1 + d2 * d2 + 2.0 * off) / 6.0);
    const double c[3][3] = {{d0 / p, b[0][1] / p, b[0][2] / p},
                            {b[1][0] / p, d1 / p, b[1][2] / p},
                            {b[2][0] / p, b[2][1] / p, d2 / p}};
    const double det = c[0][0] * (c[1][1] * c[2][2] - c[1][2] * c[2][1]) -
                       c[0][1] * (c[1][0] * c[2][2] - c[1][2] * c[2][0]) +
                       c[0][2] * (c[1][0] * c[2][1] - c[1][1] * c[2][0]);
    const double half = std::fmax(-1.0, std::fmin(1.0, det / 2.0));
    largest = q + 2.0 * p * std::cos(std::acos(half) / 3.0);
  }
  const double stretch = std::sqrt(std::fmax(largest, 0.0));
  float f = float(stretch);
  if (double(f) < stretch) f = std::nextafter(f, HUGE_VALF);
  return f;
}

// out := the inverse of m, by Gauss-Jordan elimination with row exchanges (the largest pivot of
// each column). False, with out unchanged, when a pivot is exactly 0.
inline bool InvertByElimination(const float m[16], float out[16]) {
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
