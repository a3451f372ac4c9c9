// The pictures of the speed test's Media/ folder: textures, height maps for normal maps, the
// sky box picture, the sphere-map picture and the font picture.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;  // top row first

  Picture(int w, int h) : width(w), height(h), rgba(size_t(w) * size_t(h) * 4, 0) {}
  // Channels from 0 to 1, clamped.
  void Set(int x, int y, double r, double g, double b, double a = 1.0);
  uint8_t* At(int x, int y) { return &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
};

// Writes an RGBA PNG through the runtime's writer. No pixel keeps the colour of the default
// colour key (red 255, green 0, blue 128), which a texture must never show by accident.
bool SavePicture(const Picture& picture, const std::string& path);

// Texture i (1 to 8) of the tori, 256 x 256, repeating without seams.
Picture MakeTestTexture(int i);
Picture MakeIconTexture();       // 128 x 128 floor tile
Picture MakeFloorTexture();      // 256 x 256 floor tiles, matching MakeFloorHeights
Picture MakeFloorHeights();      // grey heights: the tiles raised, their joints low
Picture MakeCobbleTexture();     // 256 x 256 cobbles, matching MakeCobbleHeights
Picture MakeCobbleHeights();     // grey heights: rounded stones
Picture MakeAsteroidTexture();   // 512 x 512 cratered rock
Picture MakeReflectTexture();    // 256 x 256 sphere map: sky and ground seen in a mirror ball
Picture MakeSkyTexture();        // the sky box picture, laid out as kSkyFaces says

// 128 x 256: 16 x 16 cells of 8 x 16 pixels, Windows-1252 code k in column k % 16 and row
// k / 16, rendered from a font file by FreeType: black ink whose alpha is the glyph's coverage,
// codes without a glyph empty. False, with the reason, when the font cannot be used.
bool MakeFontPicture(const std::string& fontPath, Picture* picture, std::string* error);
