// Conversions of program values for the GL calls, without undefined casts.
#pragma once
#include <cfloat>
#include <climits>
#include <cmath>

#include "core/numeric.h"

namespace gfx2d {

// A double as float32: out-of-range values saturate, NaN is 0.
inline float ToFloat(double v) {
  if (std::isnan(v)) return 0.0f;
  if (v > FLT_MAX) return FLT_MAX;
  if (v < -FLT_MAX) return -FLT_MAX;
  return float(v);
}

// A 64-bit value cut to the int range.
inline int ClampToInt(i64 v) {
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return int(v);
}

// a / side as float32; 0 for a side that is not positive (a free sprite's record).
inline float PerSide(float a, int side) { return side > 0 ? a / float(side) : 0.0f; }

}  // namespace gfx2d
