// PNG reading: the same bytes read alike from a disk file and from a "mem://" block; an image
// that loaded, written back as PNG and read again, gives the same pixels; a failed read leaves
// the image as it was; an image said to hold no transparent pixel holds none.
#include <png.h>

#include <cstring>

#include "fuzz/fuzz_files.h"
#include "fuzz/fuzz_target.h"
#include "gfx2d/png_jpeg_image.h"

namespace {

bool SameImage(const ImageBuffer& a, const ImageBuffer& b) {
  return a.width == b.width && a.height == b.height && a.hasRealAlpha == b.hasRealAlpha &&
         std::memcmp(a.pixels.get(), b.pixels.get(), size_t(a.width) * size_t(a.height) * 4) == 0;
}

// One small image in a PNG form the simplified libpng writer makes.
std::string Png(png_uint_32 format, int width, int height) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(width);
  image.height = png_uint_32(height);
  image.format = format;
  const bool mapped = format & PNG_FORMAT_FLAG_COLORMAP;
  if (mapped) image.colormap_entries = 16;
  std::string pixels(PNG_IMAGE_SIZE(image), '\0');
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = char(mapped ? i % 16 : i * 29 % 251);
  std::string colours(PNG_IMAGE_COLORMAP_SIZE(image), '\0');
  for (size_t i = 0; i < colours.size(); ++i) colours[i] = char(i * 7);
  png_alloc_size_t n = 0;
  const void* map = mapped ? colours.data() : nullptr;
  if (!png_image_write_to_memory(&image, nullptr, &n, 0, pixels.data(), 0, map)) return "";
  std::string out(n, '\0');
  if (!png_image_write_to_memory(&image, &out[0], &n, 0, pixels.data(), 0, map)) return "";
  out.resize(n);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string path = fuzzfiles::WriteFile("in.png", bytes);
  fuzzfiles::MemBlock block(bytes);
  ImageBuffer fromDisk, fromBlock;
  FUZZ_CHECK(fromDisk.Resize(1, 1) && fromBlock.Resize(1, 1));
  fromDisk.Pixel(0, 0)[0] = fromBlock.Pixel(0, 0)[0] = 77;
  bool transparent = true;
  const bool diskOk = ReadPngImage(fromDisk, path.c_str(), 0x8000FF, &transparent);
  const bool blockOk = ReadPngImage(fromBlock, block.name(), 0x8000FF);
  FUZZ_CHECK(diskOk == blockOk);
  FUZZ_CHECK(SameImage(fromDisk, fromBlock));
  if (!diskOk) {
    FUZZ_CHECK(fromDisk.width == 1 && fromDisk.height == 1 && fromDisk.Pixel(0, 0)[0] == 77);
    return 0;
  }
  for (int64_t i = 0; !transparent && i < int64_t(fromDisk.width) * fromDisk.height; ++i)
    FUZZ_CHECK(fromDisk.pixels[i * 4 + 3] != 0);
  const std::string again = fuzzfiles::PathOf("again.png");
  FUZZ_CHECK(WritePngImage(again.c_str(), fromDisk.pixels.get(), fromDisk.width, fromDisk.height));
  ImageBuffer reread;
  FUZZ_CHECK(ReadPngImage(reread, again.c_str(), -1));
  FUZZ_CHECK(reread.width == fromDisk.width && reread.height == fromDisk.height &&
             std::memcmp(reread.pixels.get(), fromDisk.pixels.get(), size_t(reread.width) * size_t(reread.height) * 4) == 0);
  return 0;
}

std::vector<std::string> FuzzSeeds() {
  return {Png(PNG_FORMAT_RGBA, 3, 2),  Png(PNG_FORMAT_RGB, 4, 3),   Png(PNG_FORMAT_GRAY, 5, 2),
          Png(PNG_FORMAT_GA, 2, 2),    Png(PNG_FORMAT_RGB_COLORMAP, 3, 3),
          Png(PNG_FORMAT_RGBA_COLORMAP, 2, 4), Png(PNG_FORMAT_LINEAR_Y, 3, 1),
          Png(PNG_FORMAT_LINEAR_RGB_ALPHA, 2, 2)};
}
