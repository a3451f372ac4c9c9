// PNG reading and writing. libpng reports errors by jumping back to the setjmp of the
// function that called it; those functions keep no C++ objects that need destroying after it.
#include <png.h>

#include <cstring>
#include <new>

#include "files/file_stream.h"
#include "files/memory_block.h"
#include "gfx2d/png_jpeg_image.h"
#include "platform/file.h"

namespace {

// The PNG read in progress (one at a time).
struct PngReaderState {
  png_structp read = nullptr;
  png_infop info = nullptr;
  FileStream* stream = nullptr;  // libpng's I/O pointer
  bool error = false;
};
PngReaderState g_pngReader;

// Largest decoded block taken (rows of at most 16384 RGBA pixels, 16384 rows).
constexpr int64_t kMaxDecodedBytes = int64_t(kMaxImageSide) * kMaxImageSide * 4;

void PngErrorCallback(png_structp png, png_const_charp) {
  g_pngReader.error = true;
  png_longjmp(png, 1);
}

void PngWarningCallback(png_structp, png_const_charp) {}

// A read that does not deliver every byte asked for is an error: libpng never decodes bytes
// that did not come from the stream.
void PngReadCallback(png_structp png, png_bytep dst, size_t n) {
  auto* stream = static_cast<FileStream*>(png_get_io_ptr(png));
  if (n > size_t(INT32_MAX)) png_error(png, "read too long");
  const int64_t before = stream->position;
  if (!stream->Read(dst, int32_t(n)) || stream->position - before != int64_t(n))
    png_error(png, "read past the end of the data");
}

void ClosePngReader() {
  if (g_pngReader.read)
    png_destroy_read_struct(&g_pngReader.read, g_pngReader.info ? &g_pngReader.info : nullptr,
                            nullptr);
  g_pngReader.read = nullptr;
  g_pngReader.info = nullptr;
  delete g_pngReader.stream;
  g_pngReader.stream = nullptr;
}

bool OpenPngReader(const char* path, int* width, int* height, size_t* rowBytes, int* channels) {
  g_pngReader.error = false;
  ClosePngReader();
  if (!path || !*path) return false;
  g_pngReader.stream = new (std::nothrow) FileStream;
  if (!g_pngReader.stream || !g_pngReader.stream->Open(path)) return false;
  uint8_t sig[4] = {};
  if (!g_pngReader.stream->Read(sig, 4) || sig[1] != 'P' || sig[2] != 'N' || sig[3] != 'G' ||
      !g_pngReader.stream->Seek(0))
    return false;

  g_pngReader.read = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!g_pngReader.read) return false;
  png_set_error_fn(g_pngReader.read, nullptr, PngErrorCallback, PngWarningCallback);
  g_pngReader.info = png_create_info_struct(g_pngReader.read);
  if (!g_pngReader.info) return false;
  png_set_read_fn(g_pngReader.read, g_pngReader.stream, PngReadCallback);
  png_set_user_limits(g_pngReader.read, kMaxImageSide, kMaxImageSide);

  png_structp png = g_pngReader.read;
  png_infop info = g_pngReader.info;
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  const int colourType = png_get_color_type(png, info);
  const int depth = png_get_bit_depth(png, info);
  if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_expand(png);
  if (colourType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_expand(png);
  if (depth == 16) png_set_strip_16(png);
  if (depth < 8) png_set_packing(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);

  const int n = png_get_channels(png, info);
  if (n != 1 && n != 3 && n != 4) return false;
  const int64_t w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  const int64_t stride = int64_t(png_get_rowbytes(png, info));
  if (w <= 0 || h <= 0 || w > kMaxImageSide || h > kMaxImageSide || stride < w * n ||
      stride * h > kMaxDecodedBytes)
    return false;
  *width = int(w);
  *height = int(h);
  *rowBytes = size_t(stride);
  *channels = n;
  return true;
}

bool ReadPngRows(uint8_t* block, png_bytep* rows, int height, size_t rowBytes) {
  for (int i = 0; i < height; ++i) rows[i] = block + size_t(i) * rowBytes;
  png_structp png = g_pngReader.read;
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  return !g_pngReader.error;
}

void ConvertPngRow(const uint8_t* src, uint8_t* out, int width, int channels, int32_t key) {
  for (int x = 0; x < width; ++x, out += 4) {
    if (channels == 1) {
      out[0] = out[1] = out[2] = src[x];
      out[3] = 255;
    } else if (channels == 3) {
      std::memcpy(out, src + 3 * x, 3);
      out[3] = 255;
      if (key != -1 && MatchesColourKey(out, key)) std::memset(out, 0, 4);
    } else {
      std::memcpy(out, src + 4 * x, 4);
    }
  }
}

struct PngWriteTarget {
  plat::FileHandle file = 0;
};

void PngWriteErrorCallback(png_structp png, png_const_charp) { png_longjmp(png, 1); }

void PngWriteCallback(png_structp png, png_bytep data, size_t n) {
  if (n == 0) return;
  auto* target = static_cast<PngWriteTarget*>(png_get_io_ptr(png));
  if (plat::WriteFile(target->file, data, int64_t(n)) != int64_t(n))
    png_error(png, "write failed");
}

void PngFlushCallback(png_structp) {}

// Runs libpng over the open file; false on any error it reports.
bool EncodePng(png_structp png, png_infop info, png_bytep* rows, int width, int height) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGBA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

bool ReadPngImage(ImageBuffer& image, const char* path, int32_t colourKey) {
  int width = 0, height = 0, channels = 0;
  size_t rowBytes = 0;
  if (!OpenPngReader(path, &width, &height, &rowBytes, &channels)) {
    ClosePngReader();
    return false;
  }
  png_bytep* rows = new (std::nothrow) png_bytep[size_t(height)];
  uint8_t* block = new (std::nothrow) uint8_t[rowBytes * size_t(height) + 72];
  bool ok = rows && block && ReadPngRows(block, rows, height, rowBytes);
  ClosePngReader();
  if (ok) ok = image.Resize(width, height);
  if (ok) {
    if (channels != 4) image.hasRealAlpha = 0;
    for (int i = 0; i < height; ++i)
      ConvertPngRow(block + size_t(i) * rowBytes, image.Pixel(0, i), width, channels, colourKey);
  }
  delete[] rows;
  delete[] block;
  return ok;
}

bool WritePngImage(const char* path, const uint8_t* pixels, int width, int height) {
  if (!path || !*path || IsMemoryName(path) || !pixels || width <= 0 || height <= 0)
    return false;
  png_bytep* rows = new (std::nothrow) png_bytep[size_t(height)];
  if (!rows) return false;
  for (int i = 0; i < height; ++i)
    rows[i] = const_cast<png_bytep>(pixels) + size_t(i) * size_t(width) * 4;
  PngWriteTarget target;
  target.file = plat::CreateFileAlways(path, false);
  bool ok = target.file != 0;
  png_structp png = nullptr;
  png_infop info = nullptr;
  if (ok) {
    png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png) {
      png_set_error_fn(png, nullptr, PngWriteErrorCallback, PngWarningCallback);
      info = png_create_info_struct(png);
    }
    ok = png && info;
  }
  if (ok) {
    png_set_write_fn(png, &target, PngWriteCallback, PngFlushCallback);
    ok = EncodePng(png, info, rows, width, height);
  }
  if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
  if (target.file && !plat::CloseFile(target.file)) ok = false;
  delete[] rows;
  return ok;
}
