// JPEG reading (disk files only): any bytes load or fail without harm, a failed read leaves
// the image as it was, a loaded one has every pixel of its size; a "mem://" block of the same
// bytes never loads.
#include <cstdio>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_files.h"
#include "fuzz/fuzz_target.h"
#include "gfx2d/png_jpeg_image.h"

namespace {

// A small colour image written by the runtime's own JPEG writer.
std::string Jpeg(int width, int height) {
  ImageBuffer image;
  if (!image.Resize(width, height)) return "";
  for (int64_t i = 0; i < int64_t(width) * height * 4; ++i) image.pixels[i] = uint8_t(i * 13);
  const std::string path = fuzzfiles::PathOf("seed.jpg");
  if (!WriteJpegImage(path.c_str(), image.pixels.get(), width, height)) return "";
  return fuzzfiles::ReadFile(path);
}

// A grey or colour image written by the library directly, progressive when asked.
std::string LibraryJpeg(int width, int height, bool grey, bool progressive) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long n = 0;
  jpeg_mem_dest(&c, &out, &n);
  c.image_width = JDIMENSION(width);
  c.image_height = JDIMENSION(height);
  c.input_components = grey ? 1 : 3;
  c.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&c);
  if (progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  std::string row(size_t(width) * size_t(c.input_components), '\0');
  while (c.next_scanline < c.image_height) {
    for (size_t i = 0; i < row.size(); ++i) row[i] = char((i * 7 + c.next_scanline * 3) % 256);
    JSAMPROW r = reinterpret_cast<JSAMPROW>(&row[0]);
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::string bytes(reinterpret_cast<const char*>(out), n);
  std::free(out);
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string path = fuzzfiles::WriteFile("in.jpg", bytes);
  ImageBuffer image;
  FUZZ_CHECK(image.Resize(1, 1));
  image.Pixel(0, 0)[0] = 77;
  if (!ReadJpegImage(image, path.c_str())) {
    FUZZ_CHECK(image.width == 1 && image.height == 1 && image.Pixel(0, 0)[0] == 77);
  } else {
    FUZZ_CHECK(image.width > 0 && image.height > 0 && image.width <= kMaxImageSide &&
               image.height <= kMaxImageSide &&
               int64_t(image.width) * image.height * 4 <= image.capacity);
  }
  fuzzfiles::MemBlock block(bytes);
  FUZZ_CHECK(!ReadJpegImage(image, block.name()));
  return 0;
}

std::vector<std::string> FuzzSeeds() {
  return {Jpeg(8, 8), Jpeg(17, 9), Jpeg(1, 40), LibraryJpeg(9, 9, true, false),
          LibraryJpeg(12, 20, false, true), LibraryJpeg(16, 8, true, true)};
}
