/*
 * Builds the generated pictures: textures, grey height maps, a sky sheet, a mirror ball and a font
 * sheet. They come from value noise on a hashed lattice, tiled fBm, jittered cell distances and
 * height-field shading. The tiling noises wrap their lattice indices, so each picture repeats
 * across its edges. Every generator writes through Picture::Set, which clamps each channel to 0..1
 * and rounds it to a byte. SavePicture then writes a PNG from a copy of the pixels. All seeds are
 * fixed constants, so every run gives the same bytes.
 */
#include "tools/media_pictures.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>

#include "gfx2d/image_buffer.h"
#include "gfx2d/png_jpeg_image.h"
#include "tools/media_meshes.h"
#include "tools/media_random.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// The colour key that SavePicture tests each pixel against.
constexpr int32_t kDefaultColourKey = 0x8000FF;

struct Colour {
  double r, g, b;
};

Colour Mix(const Colour& a, const Colour& b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
Colour Scale(const Colour& c, double k) { return {c.r * k, c.g * k, c.b * k}; }
Colour Add(const Colour& c, double k) { return {c.r + k, c.g + k, c.b + k}; }

double Clamp01(double v) { return v < 0 ? 0 : v > 1 ? 1 : v; }
// Hermite ease of v from lo to hi. It is 0 at or below lo, 1 at or above hi, and 0.5 halfway; lo
// must differ from hi. Example: SmoothStep(2.5, 12, 7.25) is 0.5.
double SmoothStep(double lo, double hi, double v) {
  const double t = Clamp01((v - lo) / (hi - lo));
  return t * t * (3 - 2 * t);
}
// Quintic ease 6t^5 - 15t^4 + 10t^3, whose first and second derivatives are 0 at t = 0 and t = 1,
// so the noise shows no creases along lattice lines.
double Fade(double t) { return t * t * t * (t * (t * 6 - 15) + 10); }
// A modulo that stays in 0..period-1 for negative input too: Wrap(-1, 8) is 7, where -1 % 8 is -1
// in C++.
int Wrap(int v, int period) {
  v %= period;
  return v < 0 ? v + period : v;
}
// One pseudo-random value per lattice point and seed: the hash divided by 2^32 - 1.
double Lattice(int x, int y, int z, uint32_t seed) {
  return MediaHash(x, y, z, seed) / 4294967295.0;
}

// Smooth value noise in 0..1 whose lattice repeats every px cells in x and py cells in y.
double TileNoise(double x, double y, int px, int py, uint32_t seed) {
  // Bilinear blend of the four lattice values around the point, weighted by Fade. The lattice
  // indices wrap by px and py, so x = px reads the same corners as x = 0 and the noise tiles.
  const double fx = std::floor(x), fy = std::floor(y);
  const int ix = int(fx), iy = int(fy);
  const double tx = Fade(x - fx), ty = Fade(y - fy);
  auto at = [&](int dx, int dy) {
    return Lattice(Wrap(ix + dx, px), Wrap(iy + dy, py), 0, seed);
  };
  const double top = at(0, 0) + (at(1, 0) - at(0, 0)) * tx;
  const double bottom = at(0, 1) + (at(1, 1) - at(0, 1)) * tx;
  return top + (bottom - top) * ty;
}

// Octaves of TileNoise over a picture side of `side` pixels: `cells` lattice cells across it at
// first, twice as many in each further octave, so the sum repeats with the picture.
double TileFbm(double x, double y, int side, int cells, int octaves, uint32_t seed) {
  double sum = 0, amplitude = 0.5, norm = 0;
  for (int o = 0; o < octaves; ++o) {
    const int c = cells << o;
    // Coordinates are scaled to c cells per side, so x = side lands on lattice c, which wraps back
    // to 0. With 16 cells and 4 octaves the lattices are 16, 32, 64 and 128 cells across, each
    // with its own seed.
    sum += amplitude * TileNoise(x * c / side, y * c / side, c, c, seed + uint32_t(o));
    norm += amplitude;
    amplitude *= 0.5;
  }
  // Dividing by the sum of the amplitudes (0.5 + 0.25 + ...) keeps the result within 0..1.
  return sum / norm;
}

// Trilinear value noise with no wrapping, used for directions where no tiling is needed.
double Noise3(double x, double y, double z, uint32_t seed) {
  const double fx = std::floor(x), fy = std::floor(y), fz = std::floor(z);
  const int ix = int(fx), iy = int(fy), iz = int(fz);
  const double t[3] = {Fade(x - fx), Fade(y - fy), Fade(z - fz)};
  double corner[2][2][2];
  for (int dz = 0; dz < 2; ++dz)
    for (int dy = 0; dy < 2; ++dy)
      for (int dx = 0; dx < 2; ++dx) corner[dz][dy][dx] = Lattice(ix + dx, iy + dy, iz + dz, seed);
  double plane[2];
  for (int dz = 0; dz < 2; ++dz) {
    const double a = corner[dz][0][0] + (corner[dz][0][1] - corner[dz][0][0]) * t[0];
    const double b = corner[dz][1][0] + (corner[dz][1][1] - corner[dz][1][0]) * t[0];
    plane[dz] = a + (b - a) * t[1];
  }
  return plane[0] + (plane[1] - plane[0]) * t[2];
}

double Fbm3(double x, double y, double z, int octaves, uint32_t seed) {
  // Each octave doubles the frequency and halves the amplitude; the sum is normalized as in
  // TileFbm.
  double sum = 0, amplitude = 0.5, norm = 0, f = 1;
  for (int o = 0; o < octaves; ++o) {
    sum += amplitude * Noise3(x * f, y * f, z * f, seed + uint32_t(o));
    norm += amplitude;
    amplitude *= 0.5;
    f *= 2;
  }
  return sum / norm;
}

// The nearest and second nearest of one jittered point per cell, on a lattice that repeats
// every period cells; id names the nearest point's cell.
struct CellHit {
  double f1, f2;
  uint32_t id;
};
CellHit Cells(double x, double y, int period, uint32_t seed) {
  // f1 and f2 start far away, so the first candidate always becomes the nearest. Only the 3 x 3
  // neighbouring cells are searched.
  CellHit hit{1e9, 1e9, 0};
  const int cx = int(std::floor(x)), cy = int(std::floor(y));
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      const int wx = Wrap(cx + dx, period), wy = Wrap(cy + dy, period);
      // Each point lies 0.15 to 0.85 across its cell. Its jitter comes from the wrapped cell and
      // its position from the unwrapped one, so cell `period` repeats cell 0 shifted by one
      // period.
      const double px = cx + dx + 0.15 + 0.7 * Lattice(wx, wy, 1, seed);
      const double py = cy + dy + 0.15 + 0.7 * Lattice(wx, wy, 2, seed);
      const double d = std::hypot(x - px, y - py);
      // A new nearest point pushes the old one down to second. The id is hashed from the wrapped
      // cell, so a stone keeps its id across the tile edge.
      if (d < hit.f1) {
        hit.f2 = hit.f1;
        hit.f1 = d;
        hit.id = MediaHash(wx, wy, 3, seed);
      } else if (d < hit.f2) {
        hit.f2 = d;
      }
    }
  return hit;
}

// Light on a height field (heights 0..1 that repeat at the edges) from the upper left: about 1
// on flat ground, more on slopes facing the light, less on those facing away.
std::vector<double> ShadeHeights(const std::vector<double>& h, int w, int ht, double depth) {
  std::vector<double> shade(h.size());
  // A unit vector (0.25 + 0.25 + 0.5 = 1) toward the upper left and up.
  const double light[3] = {-0.5, 0.5, 0.7071};
  for (int y = 0; y < ht; ++y)
    for (int x = 0; x < w; ++x) {
      auto at = [&](int dx, int dy) { return h[size_t(Wrap(y + dy, ht) * w + Wrap(x + dx, w))]; };
      // Picture y runs down: the normal's y is up.
      const double nx = (at(-1, 0) - at(1, 0)) * depth, ny = (at(0, 1) - at(0, -1)) * depth;
      const double len = std::sqrt(nx * nx + ny * ny + 1);
      const double d = (nx * light[0] + ny * light[1] + light[2]) / len;
      // Dividing by light[2] makes flat ground, whose normal is (0, 0, 1) and d = 0.7071, come out
      // as exactly 1.
      shade[size_t(y * w + x)] = d / light[2];
    }
  return shade;
}

void SetColour(Picture& p, int x, int y, const Colour& c) { p.Set(x, y, c.r, c.g, c.b); }

// A square picture of the heights height(x, y) in grey, 0.05 to 0.95, in every channel (the
// normal maps take the blue one).
Picture HeightPicture(int side, double (*height)(int x, int y)) {
  Picture p(side, side);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      // Clamped, then squeezed: a height of 0 becomes 0.05 and a height of 1 becomes 0.95.
      const double v = 0.05 + 0.9 * Clamp01(height(x, y));
      p.Set(x, y, v, v, v);
    }
  return p;
}

// Floor tiles: 2 x 2 tiles of 128 pixels with bevelled edges and narrow joints.
constexpr int kFloorSide = 256;
double FloorHeight(int x, int y) {
  // edge is the pixel distance to the nearest side of a 128-pixel tile. SmoothStep(2.5, 12) gives
  // 0 on the three outermost pixels, which form the joint, and rises to full height 12 pixels in.
  // Example: at edge 7 the bevel is about 0.46.
  const int tx = x % 128, ty = y % 128;
  const int edge = std::min(std::min(tx, ty), std::min(127 - tx, 127 - ty));
  const double bevel = SmoothStep(2.5, 12, edge);
  const double grain = TileFbm(x, y, kFloorSide, 32, 3, 21) - 0.5;
  // grain is ±0.5, so a tile top varies between 0.825 and 0.975 of the bevel.
  return bevel * (0.9 + 0.15 * grain);
}

// Cobbles: rounded stones around the points of an 8 x 8 cell lattice.
constexpr int kCobbleSide = 256, kCobbleCells = 8;
constexpr uint32_t kCobbleSeed = 31;
CellHit CobbleAt(int x, int y) {
  // Pixel centres in lattice units: 256 pixels over 8 cells makes 32 pixels a cell, so pixel 16
  // sits at 0.515625.
  return Cells((x + 0.5) * kCobbleCells / kCobbleSide, (y + 0.5) * kCobbleCells / kCobbleSide,
               kCobbleCells, kCobbleSeed);
}
double CobbleHeight(int x, int y) {
  const CellHit c = CobbleAt(x, y);
  // f2 - f1 is 0 on the line between two stones and grows toward a stone's point. The SmoothStep
  // turns it into a dome from 0.03 to 0.32, raised a little more where f1 is small.
  const double dome = SmoothStep(0.03, 0.32, c.f2 - c.f1) * (0.8 + 0.2 * (1 - c.f1));
  return dome + 0.08 * (TileFbm(x, y, kCobbleSide, 32, 3, kCobbleSeed + 1) - 0.5);
}

// The sky in a direction (unit vector, y up): ground, distant hills, sky and clouds, a sun.
Colour SkyColour(const double d[3]) {
  const Colour horizon{0.78, 0.85, 0.95}, zenith{0.18, 0.38, 0.78};
  const double e = d[1];
  const double az = std::atan2(d[2], d[0]);
  // Horizon height at this azimuth. Taking the noise at (cos az, sin az) makes it continuous all
  // round, with no seam where atan2 jumps.
  const double hills = 0.02 + 0.16 * (Fbm3(std::cos(az) * 3, std::sin(az) * 3, 0.5, 4, 61) - 0.3);
  if (e < 0) {
    const Colour ground{0.22, 0.28, 0.16}, haze{0.55, 0.6, 0.62};
    // Haze at the horizon turning to ground straight down; the power 0.4 makes most of the change
    // happen just below the horizon.
    return Mix(haze, ground, std::pow(-e, 0.4));
  }
  if (e < hills) {
    const Colour rock{0.32, 0.38, 0.48};
    const double shade = 0.85 + 0.3 * Fbm3(d[0] * 40, d[1] * 40, d[2] * 40, 3, 62);
    // Hills up to height `hills`, mixed with more horizon colour toward their foot.
    return Mix(Scale(rock, shade), horizon, 0.35 * (1 - e / hills));
  }
  Colour sky = Mix(horizon, zenith, std::pow(e, 0.5));
  const double cloud = Fbm3(d[0] * 3 + 7, d[1] * 6, d[2] * 3 + 3, 5, 63);
  // Clouds only where the noise exceeds 0.5, faded in over the first 0.2 of elevation so none sit
  // on the horizon.
  const double cover = SmoothStep(0.5, 0.68, cloud) * SmoothStep(0.0, 0.2, e);
  sky = Mix(sky, Colour{0.97, 0.97, 1.0}, 0.85 * cover);
  const double sun[3] = {0.6, 0.35, -0.72};
  const double len = std::sqrt(sun[0] * sun[0] + sun[1] * sun[1] + sun[2] * sun[2]);
  const double s = std::max(0.0, (d[0] * sun[0] + d[1] * sun[1] + d[2] * sun[2]) / len);
  // s is the cosine to the sun. The power 400 gives a small bright disc and the power 12 a broad
  // glow; sums above 1 are clamped by Set.
  return Add(sky, 0.9 * std::pow(s, 400) + 0.15 * std::pow(s, 12));
}

// What a mirror ball shows in a direction: sky above, a checkered ground below, a sun.
Colour MirrorColour(double rx, double ry, double rz) {
  const Colour horizon{0.85, 0.9, 1.0};
  if (ry >= 0) {
    Colour sky = Mix(horizon, Colour{0.2, 0.45, 0.85}, std::pow(ry, 0.6));
    const double sun[3] = {-0.4, 0.6, 0.7};
    const double len = std::sqrt(sun[0] * sun[0] + sun[1] * sun[1] + sun[2] * sun[2]);
    const double s = std::max(0.0, (rx * sun[0] + ry * sun[1] + rz * sun[2]) / len);
    return Add(sky, 1.2 * std::pow(s, 200) + 0.2 * std::pow(s, 8));
  }
  // The ground is the plane y = -1, and t is the ray length to reach it, so (rx t, rz t) is the
  // hit point.
  const double t = -1 / ry;
  // Scaling by 2 gives checks of half a unit. floor keeps the cells on either side of zero apart,
  // and the parity of the sum picks the colour.
  const bool dark = (int(std::floor(rx * t * 2)) + int(std::floor(rz * t * 2))) & 1;
  const Colour ground = dark ? Colour{0.3, 0.26, 0.22} : Colour{0.62, 0.56, 0.46};
  // exp(12 ry) fades the ground into the horizon near the skyline: at ry = -0.1 the weight is
  // about 0.30 horizon.
  return Mix(ground, horizon, std::exp(12 * ry));
}

// Returns 0 for a code without a printable character: below 0x20, 0x7F, or a zero entry of the
// table for 0x80..0x9F. Every other code is its own code point.
uint32_t Cp1252ToUnicode(int code) {
  static const uint16_t k80[32] = {
      0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  if (code < 0x20 || code == 0x7F) return 0;
  if (code >= 0x80 && code < 0xA0) return k80[code - 0x80];
  return uint32_t(code);
}

}  // namespace

void Picture::Set(int x, int y, double r, double g, double b, double a) {
  uint8_t* p = At(x, y);
  const double v[4] = {r, g, b, a};
  // Each channel is clamped to 0..1, scaled and rounded: 0.5 gives 127.5, which lround takes to
  // 128.
  for (int k = 0; k < 4; ++k) p[k] = uint8_t(std::lround(Clamp01(v[k]) * 255));
}

bool SavePicture(const Picture& picture, const std::string& path) {
  // A copy, so the blue bytes changed below never reach the caller's Picture.
  std::vector<uint8_t> pixels = picture.rgba;
  for (size_t i = 0; i + 3 < pixels.size(); i += 4)
    if (MatchesColourKey(&pixels[i], kDefaultColourKey)) pixels[i + 2] = 127;
  return WritePngImage(path.c_str(), pixels.data(), picture.width, picture.height);
}

// i picks the pattern, and any i other than 1 to 7 gives bricks. Every period used divides 256, so
// each pattern tiles.
Picture MakeTestTexture(int i) {
  constexpr int S = 256;
  const uint32_t seed = 100 + uint32_t(i);
  Picture p(S, S);
  for (int y = 0; y < S; ++y)
    for (int x = 0; x < S; ++x) {
      // Tiled grain of ±0.5, shared by several patterns.
      const double grain = TileFbm(x, y, S, 16, 4, seed) - 0.5;
      Colour c{0, 0, 0};
      switch (i) {
        case 1: {  // checkers
          const bool odd = ((x / 32) + (y / 32)) & 1;
          c = Add(odd ? Colour{0.95, 0.55, 0.15} : Colour{0.98, 0.92, 0.78}, 0.15 * grain);
          break;
        }
        case 2: {  // riveted metal plates
          const int px = x % 64, py = y % 64;
          const int edge = std::min(std::min(px, py), std::min(63 - px, 63 - py));
          // Four noise cells across and 64 down give fine horizontal streaks.
          const double brushed = TileNoise(x * 4.0 / S, y * 64.0 / S, 4, 64, seed) - 0.5;
          c = Add(Scale(Colour{0.55, 0.6, 0.66}, 0.85 + 0.3 * Lattice(x / 64, y / 64, 0, seed)),
                  0.12 * brushed);
          // The outermost pixel of a 64-pixel plate is a dark seam. The next three are bevelled:
          // lit on the left and top sides, shaded on the right and bottom.
          if (edge < 1) c = Colour{0.18, 0.2, 0.22};
          else if (edge < 4) c = Add(c, px < 4 || py < 4 ? 0.15 : -0.15);
          for (int rx : {8, 55})
            for (int ry : {8, 55}) {
              const double dx = px - rx, dy = py - ry, d = std::hypot(dx, dy);
              // Rivets of radius 3.5 at (8, 8), (8, 55), (55, 8) and (55, 55) of each plate,
              // brighter toward the upper left through -(dx + dy).
              if (d < 3.5) c = Add(Colour{0.7, 0.74, 0.78}, -0.08 * (dx + dy));
            }
          break;
        }
        case 3: {  // diagonal stripes
          const double s = (x + y) * 8.0 / S;
          // s grows by 1 every 32 pixels of x + y, giving one stripe pair per 32 pixels. 3 * grain
          // bends the stripes, and SmoothStep(-0.3, 0.3) softens their edges.
          const double t = SmoothStep(-0.3, 0.3, std::sin(2 * kPi * s + 3 * grain));
          c = Mix(Colour{0.1, 0.2, 0.55}, Colour{0.9, 0.93, 1.0}, t);
          break;
        }
        case 4: {  // marble
          const double t =
              0.5 + 0.5 * std::sin(2 * kPi * 2 * x / S + 7 * TileFbm(x, y, S, 4, 5, seed));
          // pow(t, 0.35) is above t inside 0..1, so the light colour covers most of the picture
          // and the dark veins stay narrow.
          c = Mix(Colour{0.05, 0.3, 0.15}, Colour{0.78, 0.92, 0.82}, std::pow(t, 0.35));
          break;
        }
        case 5: {  // wooden planks
          const int plank = y / 64;
          const double rings =
              0.5 + 0.5 * std::sin(2 * kPi * (y % 64) * 3 / 64.0 + 9 * TileFbm(x, y, S, 4, 4, seed));
          c = Scale(Mix(Colour{0.45, 0.25, 0.1}, Colour{0.78, 0.52, 0.26}, rings),
                    0.85 + 0.3 * Lattice(plank, 0, 1, seed));
          // Joints two pixels wide along each plank's top and at its ends, which shift 96 pixels
          // from plank to plank.
          if (y % 64 < 2 || (x + plank * 96) % 256 < 2) c = Colour{0.2, 0.1, 0.05};
          break;
        }
        case 6: {  // dots in staggered rows
          const int row = y / 32, shift = (row & 1) * 16;
          // Odd rows shift by half a cell. lx and ly are measured from the cell centre at 15.5,
          // and the dots have a radius of 11.
          const double lx = (x + shift) % 32 - 15.5, ly = y % 32 - 15.5;
          const double d = std::hypot(lx, ly) / 11;
          if (d < 1) {
            const double nz = std::sqrt(1 - d * d);
            // Lambert shading of a hemisphere, lit from the upper left.
            const double light = std::max(0.0, (-0.4 * lx / 11 - 0.4 * ly / 11 + 0.82 * nz));
            c = Scale(Colour{0.95, 0.5, 0.8}, 0.35 + 0.75 * light);
          } else {
            c = Add(Colour{0.3, 0.1, 0.4}, 0.1 * grain);
          }
          break;
        }
        case 7: {  // plasma
          const double v = std::sin(2 * kPi * 2 * x / S) + std::sin(2 * kPi * 3 * y / S) +
                           std::sin(2 * kPi * 2 * (x + y) / S) + 6 * grain;
          // Phases about a third of a turn apart per channel, so the hue cycles as v changes.
          c = {0.5 + 0.5 * std::sin(kPi * v), 0.5 + 0.5 * std::sin(kPi * v + 2.1),
               0.5 + 0.5 * std::sin(kPi * v + 4.2)};
          break;
        }
        default: {  // bricks
          const int row = y / 32, shift = (row & 1) * 32;
          const int bx = (x + shift) % 64, by = y % 32;
          if (bx < 3 || by < 3) {
            c = Add(Colour{0.75, 0.72, 0.68}, 0.2 * grain);
          } else {
            // One shade per brick: 64-pixel bricks give 4 columns per row, indexed modulo 4 so the
            // pattern wraps.
            const double h = Lattice(((x + shift) / 64) % 4, row, 2, seed);
            c = Add(Colour{0.55 + 0.2 * h, 0.2 + 0.08 * h, 0.12}, 0.2 * grain);
          }
          break;
        }
      }
      SetColour(p, x, y, c);
    }
  return p;
}

// Builds a height field first: a bevel at the border, a ring and a star. It then shades that field
// and colours the ring and star gold on a blue ground.
Picture MakeIconTexture() {
  constexpr int S = 128;
  std::vector<double> h(size_t(S) * S);
  std::vector<int> part(h.size());  // 0 tile, 1 ring, 2 star
  for (int y = 0; y < S; ++y)
    for (int x = 0; x < S; ++x) {
      const int edge = std::min(std::min(x, y), std::min(S - 1 - x, S - 1 - y));
      double v = 0.5 * SmoothStep(0, 6, edge);
      int what = 0;
      const double dx = x - 63.5, dy = y - 63.5, r = std::hypot(dx, dy);
      if (r > 30 && r < 42) {
        // A sine bump across the ring: 0 at radii 30 and 42, 0.5 at 36.
        v += 0.5 * std::sin(kPi * (r - 30) / 12);
        what = 1;
      }
      // sqrt|dx| + sqrt|dy| below 4.6 gives a four-pointed star with concave sides.
      const double star = std::sqrt(std::fabs(dx)) + std::sqrt(std::fabs(dy));
      if (star < 4.6) {
        v += 0.5 * (1 - star / 4.6);
        what = 2;
      }
      h[size_t(y * S + x)] = v;
      part[size_t(y * S + x)] = what;
    }
  const std::vector<double> shade = ShadeHeights(h, S, S, 6);
  Picture p(S, S);
  for (int y = 0; y < S; ++y)
    for (int x = 0; x < S; ++x) {
      const size_t i = size_t(y * S + x);
      // Below the ring and star, green runs from 0.4 at the top row to 0.3 at the bottom.
      const Colour base = part[i] ? Colour{0.95, 0.74, 0.25}
                                  : Colour{0.12, 0.3 + 0.1 * (1 - y / 127.0), 0.45};
      const double grain = TileFbm(x, y, S, 8, 4, 11) - 0.5;
      SetColour(p, x, y, Add(Scale(base, 0.75 * shade[i]), 0.08 * grain));
    }
  return p;
}

// The same FloorHeight feeds MakeFloorTexture, so the joints and bevels line up between the height
// map and the colours.
Picture MakeFloorHeights() { return HeightPicture(kFloorSide, FloorHeight); }

Picture MakeFloorTexture() {
  Picture p(kFloorSide, kFloorSide);
  for (int y = 0; y < kFloorSide; ++y)
    for (int x = 0; x < kFloorSide; ++x) {
      const double h = FloorHeight(x, y);
      const bool odd = ((x / 128) + (y / 128)) & 1;
      const Colour tile = odd ? Colour{0.7, 0.36, 0.22} : Colour{0.86, 0.76, 0.56};
      const double grain = TileFbm(x, y, kFloorSide, 8, 5, 22) - 0.5;
      // Grout colour where h is 0, full tile colour from h = 0.3 up.
      const Colour c = Mix(Colour{0.35, 0.33, 0.3}, Scale(tile, 0.9 + 0.35 * grain),
                           SmoothStep(0, 0.3, h));
      SetColour(p, x, y, Scale(c, 0.8 + 0.2 * h));
    }
  return p;
}

Picture MakeCobbleHeights() { return HeightPicture(kCobbleSide, CobbleHeight); }

Picture MakeCobbleTexture() {
  const Colour stones[4] = {{0.72, 0.62, 0.48}, {0.55, 0.55, 0.57}, {0.6, 0.45, 0.35},
                            {0.78, 0.72, 0.6}};
  Picture p(kCobbleSide, kCobbleSide);
  for (int y = 0; y < kCobbleSide; ++y)
    for (int x = 0; x < kCobbleSide; ++x) {
      const CellHit cell = CobbleAt(x, y);
      const double h = CobbleHeight(x, y);
      const double grain = TileFbm(x, y, kCobbleSide, 16, 4, kCobbleSeed + 2) - 0.5;
      // The low bits of the id pick one of four stone colours, and bits 8 to 15 its brightness.
      const Colour stone =
          Scale(stones[cell.id % 4], 0.85 + 0.3 * ((cell.id >> 8) & 255) / 255.0);
      const Colour c = Mix(Colour{0.2, 0.18, 0.16}, Add(stone, 0.15 * grain),
                           SmoothStep(0.05, 0.3, h));
      SetColour(p, x, y, Scale(c, 0.7 + 0.3 * h));
    }
  return p;
}

// Stamps 70 craters onto tiled noise, wrapped so a crater crossing an edge continues on the
// opposite side. Colour comes only from the noise, so the craters show only through shading.
Picture MakeAsteroidTexture() {
  constexpr int S = 512;
  constexpr uint32_t kSeed = 41;
  std::vector<double> base(size_t(S) * S), h(base.size());
  for (int y = 0; y < S; ++y)
    for (int x = 0; x < S; ++x) {
      base[size_t(y * S + x)] = TileFbm(x, y, S, 8, 6, kSeed);
      h[size_t(y * S + x)] = 0.6 * base[size_t(y * S + x)];
    }
  MediaRandom random(kSeed);
  for (int n = 0; n < 70; ++n) {
    const double cx = random.Range(0, S), cy = random.Range(0, S);
    // Cubing the random value biases the radius from 6 toward the small end, up to a largest value
    // of 50.
    const double radius = 6 + 44 * std::pow(random.Range(0, 1), 3);
    const int reach = int(radius * 1.4) + 1;
    for (int y = int(cy) - reach; y <= int(cy) + reach; ++y)
      for (int x = int(cx) - reach; x <= int(cx) + reach; ++x) {
        const double d = std::hypot(x - cx, y - cy) / radius;
        if (d >= 1.4) continue;
        // The bowl is 0.5 deep at the centre and 0 at the rim. A Gaussian ridge of width 0.15
        // peaks at d = 1. Both scale with radius / 40, so bigger craters are deeper.
        const double bowl = d < 1 ? -0.5 * (1 - d * d) : 0;
        const double rim = 0.22 * std::exp(-std::pow((d - 1) / 0.15, 2));
        h[size_t(Wrap(y, S) * S + Wrap(x, S))] += (bowl + rim) * radius / 40;
      }
  }
  // A depth of 40 against the icon's 6 gives the craters strong relief.
  const std::vector<double> shade = ShadeHeights(h, S, S, 40);
  Picture p(S, S);
  for (int y = 0; y < S; ++y)
    for (int x = 0; x < S; ++x) {
      const size_t i = size_t(y * S + x);
      const Colour rock = Mix(Colour{0.3, 0.27, 0.24}, Colour{0.62, 0.56, 0.5}, base[i]);
      SetColour(p, x, y, Scale(rock, 0.35 + 0.65 * shade[i]));
    }
  return p;
}

Picture MakeReflectTexture() {
  constexpr int S = 256;
  Picture p(S, S);
  for (int y = 0; y < S; ++y)
    for (int x = 0; x < S; ++x) {
      // Pixel centres mapped to -1..1 with y up. Pixels outside the disc take normals on its rim,
      // where nz is 0.
      double nx = (x + 0.5) / (S / 2) - 1, ny = 1 - (y + 0.5) / (S / 2);
      const double r2 = nx * nx + ny * ny;
      if (r2 > 1) {  // outside the ball: its rim
        const double r = std::sqrt(r2);
        nx /= r;
        ny /= r;
      }
      // max guards against rounding just below zero. With the view v = (0, 0, -1), v·n is -nz, so
      // v - 2(v·n)n has the components passed below.
      const double nz = std::sqrt(std::max(0.0, 1 - nx * nx - ny * ny));
      // The view ray (0, 0, -1) mirrored at the ball's normal.
      const Colour c = MirrorColour(2 * nz * nx, 2 * nz * ny, 2 * nz * nz - 1);
      SetColour(p, x, y, c);
    }
  return p;
}

Picture MakeSkyTexture() {
  // The six faces fill six of the eight cells; this fill leaves the other two horizon-coloured.
  Picture p(kSkyColumns * kSkyCell, kSkyRows * kSkyCell);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) p.Set(x, y, 0.78, 0.85, 0.95);
  for (const SkyFace& face : kSkyFaces)
    for (int j = 0; j < kSkyCell; ++j)
      for (int i = 0; i < kSkyCell; ++i) {
        double d[3];
        // a and b run from 0 at the cell's first pixel to 1 at its last, as SkyFacePoint expects.
        // Normalizing turns the cube point into a direction.
        SkyFacePoint(face, double(i) / (kSkyCell - 1), double(j) / (kSkyCell - 1), d);
        const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        for (double& v : d) v /= len;
        SetColour(p, face.column * kSkyCell + i, face.row * kSkyCell + j, SkyColour(d));
      }
  return p;
}

bool MakeFontPicture(const std::string& fontPath, Picture* picture, std::string* error) {
  // 8 x 16 cells; glyphs are rendered 12 pixels high with the baseline 12 rows below the cell top.
  constexpr int kCellWidth = 8, kCellHeight = 16, kPixels = 12, kBaseline = 12;
  FT_Library library;
  if (FT_Init_FreeType(&library)) {
    *error = "FreeType does not start";
    return false;
  }
  FT_Face face;
  if (FT_New_Face(library, fontPath.c_str(), 0, &face)) {
    FT_Done_FreeType(library);
    *error = "cannot read the font " + fontPath;
    return false;
  }
  // On failure the picture is still allocated, but the loop does not run and false is returned.
  // FreeType is released on every path past FT_New_Face.
  bool ok = FT_Set_Pixel_Sizes(face, 0, kPixels) == 0;
  if (!ok) *error = "the font has no " + std::to_string(kPixels) + " pixel size: " + fontPath;
  *picture = Picture(16 * kCellWidth, 16 * kCellHeight);
  for (int code = 0; ok && code < 256; ++code) {
    const uint32_t unicode = Cp1252ToUnicode(code);
    // Code 0 yields glyph 0, which is skipped. A missing glyph, a failed render or a non-grey
    // bitmap leaves its cell untouched.
    const FT_UInt glyph = unicode ? FT_Get_Char_Index(face, unicode) : 0;
    if (!glyph || FT_Load_Glyph(face, glyph, FT_LOAD_RENDER)) continue;
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) continue;
    // The font's own left bearing where the glyph fits the cell, else flush left.
    const int width = int(bitmap.width), left = std::max(0, std::min(slot->bitmap_left,
                                                                      kCellWidth - width));
    // bitmap_top is the glyph's height above the baseline, so its first row lands at 12 -
    // bitmap_top in the cell.
    const int top = kBaseline - slot->bitmap_top;
    const int cellX = (code % 16) * kCellWidth, cellY = (code / 16) * kCellHeight;
    for (int row = 0; row < int(bitmap.rows); ++row)
      for (int col = 0; col < width; ++col) {
        const int x = left + col, y = top + row;
        // Rows and columns that fall outside the 8 x 16 cell are dropped, so a glyph never spills
        // into its neighbour.
        if (x < 0 || x >= kCellWidth || y < 0 || y >= kCellHeight) continue;
        const uint8_t coverage = bitmap.buffer[row * bitmap.pitch + col];
        uint8_t* px = picture->At(cellX + x, cellY + y);
        px[3] = std::max(px[3], coverage);  // ink stays black: R, G and B are 0
      }
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  return ok;
}
