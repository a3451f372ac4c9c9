// The fixed-seed numbers of the media generator: a hash of lattice points and a sequence.
#pragma once
#include <cstdint>

// A well-mixed 32-bit hash of up to three integers and a seed.
inline uint32_t MediaHash(int32_t x, int32_t y, int32_t z, uint32_t seed) {
  uint64_t h = seed * 0x9E3779B97F4A7C15ull;
  for (int32_t v : {x, y, z}) {
    h ^= uint32_t(v) + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2);
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 31;
  }
  return uint32_t(h >> 32);
}

// Numbers from a seed: the same seed gives the same sequence everywhere.
class MediaRandom {
 public:
  explicit MediaRandom(uint64_t seed) : state_(seed) {}
  uint32_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return uint32_t((z ^ (z >> 31)) >> 32);
  }
  // A number in [lo, hi).
  double Range(double lo, double hi) { return lo + (hi - lo) * (Next() / 4294967296.0); }

 private:
  uint64_t state_;
};
