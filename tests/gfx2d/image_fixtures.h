// Image files made by the tests themselves: BMP files field by field, PNG files through
// libpng into memory, and a temporary folder per test.
#pragma once
#include <png.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gfx2d/image_buffer.h"
#include "tests/files/files_test_util.h"
#include "tests/support/le_bytes.h"

namespace gfxtest {

using filestest::MemBlock;
using filestest::WriteBytes;

using lebytes::Put16;
using lebytes::Put32;

// A BMP file: header, palette bytes and pixel bytes as given. offBits < 0: the real offset of
// the pixel rows (14 + header + palette bytes).
struct Bmp {
  int headerSize = 40;
  int32_t width = 0, height = 0;
  int bits = 24;
  std::string palette;  // bytes as stored
  std::string rows;     // pixel rows as stored
  int64_t offBits = -1;

  std::string Bytes() const {
    std::string s = "BM";
    const uint32_t off =
        offBits >= 0 ? uint32_t(offBits) : uint32_t(14 + headerSize + palette.size());
    Put32(s, uint32_t(14 + headerSize + palette.size() + rows.size()));
    Put16(s, 0);
    Put16(s, 0);
    Put32(s, off);
    Put32(s, uint32_t(headerSize));
    if (headerSize == 12) {
      Put16(s, uint32_t(width));
      Put16(s, uint32_t(height));
      Put16(s, 1);
      Put16(s, uint32_t(bits));
    } else {
      Put32(s, uint32_t(width));
      Put32(s, uint32_t(height));
      Put16(s, 1);
      Put16(s, uint32_t(bits));
      for (int i = 0; i < 6; ++i) Put32(s, 0);
      for (int i = 40; i < headerSize; ++i) s += '\0';
    }
    return s + palette + rows;
  }
};

// Palette entries from 0xRRGGBB colours: 4 bytes each (info header) or 3 (core header).
inline std::string Palette(const std::vector<uint32_t>& colours, int entryBytes = 4) {
  std::string s;
  for (uint32_t c : colours) {
    s += char(c & 0xFF);
    s += char((c >> 8) & 0xFF);
    s += char((c >> 16) & 0xFF);
    if (entryBytes == 4) s += '\0';
  }
  return s;
}

// A 24-bit row of 0xRRGGBB colours, padded to a multiple of 4 bytes.
inline std::string Row24(const std::vector<uint32_t>& colours) {
  std::string s = Palette(colours, 3);
  while (s.size() % 4) s += '\0';
  return s;
}

// RGBA of pixel (x, y) as 0xAABBGGRR.
inline uint32_t PixelAt(const ImageBuffer& image, int x, int y) {
  const uint8_t* p = image.Pixel(x, y);
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void SetPixel(ImageBuffer& image, int x, int y, uint32_t rgba) {
  uint8_t* p = image.Pixel(x, y);
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(rgba >> (8 * i));
}

// Every pixel 0xAABBGGRR.
inline void FillImage(ImageBuffer& image, uint32_t rgba) {
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) SetPixel(image, x, y, rgba);
}

// A PNG made by libpng: rows of samples as stored (bit depth and colour type as given), an
// optional palette of 0xRRGGBB colours and an optional tRNS chunk.
struct Png {
  int width = 1, height = 1;
  int bitDepth = 8;
  int colourType = PNG_COLOR_TYPE_RGB;
  std::vector<std::string> rows;
  std::vector<uint32_t> palette;
  std::vector<uint8_t> paletteAlpha;  // tRNS for a palette image
  bool interlaced = false;

  std::string Bytes() const {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
      png_destroy_write_struct(&png, &info);
      return std::string();
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, size_t n) {
          static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<char*>(data), n);
        },
        nullptr);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), bitDepth, colourType,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> pal;
    for (uint32_t c : palette)
      pal.push_back(png_color{png_byte(c >> 16), png_byte(c >> 8), png_byte(c)});
    if (!pal.empty()) png_set_PLTE(png, info, pal.data(), int(pal.size()));
    if (!paletteAlpha.empty())
      png_set_tRNS(png, info, paletteAlpha.data(), int(paletteAlpha.size()), nullptr);
    png_write_info(png, info);
    std::vector<png_bytep> ptrs;
    for (const std::string& r : rows)
      ptrs.push_back(reinterpret_cast<png_bytep>(const_cast<char*>(r.data())));
    png_write_image(png, ptrs.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
  }
};

// Writes beyond `bytes` into a file fail (EFBIG) while the object lives.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    oldHandler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit lim = old_;
    lim.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lim);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, oldHandler_);
  }

 private:
  rlimit old_{};
  void (*oldHandler_)(int) = nullptr;
};

class ImageFileTest : public filestest::TempDirTest {
 protected:
  // The bytes as a file of the test's folder; returns its path.
  std::string WriteFile(const std::string& name, const std::string& bytes) const {
    const std::string path = Path(name);
    WriteBytes(path, bytes);
    return path;
  }
};

}  // namespace gfxtest
