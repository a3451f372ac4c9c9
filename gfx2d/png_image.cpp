// PNG reading and writing. libpng reports errors by jumping back to the setjmp of the
// function that called it; those functions keep no C++ objects that need destroying after it:
// the owners of a read live with their caller.
#include <png.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "files/file_stream.h"
#include "files/memory_block.h"
#include "gfx2d/png_jpeg_image.h"
#include "platform/file.h"

namespace {

// The PNG read in progress (one at a time). A disk file is read ahead through a buffer, so
// libpng's small reads (chunk headers, checksums) cost no platform read each.
struct PngReaderState {
  bool error = false;
  int32_t bufferAt = 0, bufferEnd = 0;  // the bytes of buffer not yet handed to libpng
  uint8_t buffer[1 << 16];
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
  PngReaderState& r = g_pngReader;
  if (n > size_t(INT32_MAX)) png_error(png, "read too long");
  if (!stream->file) {  // a block: copied straight out of it
    const int64_t before = stream->position;
    if (!stream->Read(dst, int32_t(n)) || stream->position - before != int64_t(n))
      png_error(png, "read past the end of the data");
    return;
  }
  while (n > 0) {
    if (r.bufferAt == r.bufferEnd) {
      const int64_t left = stream->size - stream->position;
      if (left <= 0) png_error(png, "read past the end of the data");
      if (n >= sizeof r.buffer) {  // a long read goes straight to its destination
        if (int64_t(n) > left || !stream->Read(dst, int32_t(n)))
          png_error(png, "read past the end of the data");
        return;
      }
      const int32_t chunk = int32_t(left < int64_t(sizeof r.buffer) ? left : int64_t(sizeof r.buffer));
      if (!stream->Read(r.buffer, chunk)) png_error(png, "read failed");
      r.bufferAt = 0;
      r.bufferEnd = chunk;
    }
    const size_t take = std::min(n, size_t(r.bufferEnd - r.bufferAt));
    std::memcpy(dst, r.buffer + r.bufferAt, take);
    r.bufferAt += int32_t(take);
    dst += take;
    n -= take;
  }
}

// libpng's read and info structs, freed together.
struct PngReadStructs {
  png_structp read = nullptr;
  png_infop info = nullptr;

  PngReadStructs() = default;
  PngReadStructs(const PngReadStructs&) = delete;
  PngReadStructs& operator=(const PngReadStructs&) = delete;
  ~PngReadStructs() {
    if (read) png_destroy_read_struct(&read, info ? &info : nullptr, nullptr);
  }
};

// What one read holds, freed when it ends: the structs go before the stream they read from.
struct PngReadOwners {
  std::unique_ptr<FileStream> stream;  // libpng's I/O pointer
  PngReadStructs png;
};

// Opens the file and reads its header into owners, which the caller keeps, so a jump back
// here leaves nothing of this frame to destroy.
bool OpenPngReader(PngReadOwners& owners, const char* path, int* width, int* height,
                   size_t* rowBytes, int* channels) {
  g_pngReader.error = false;
  g_pngReader.bufferAt = g_pngReader.bufferEnd = 0;
  if (!path || !*path) return false;
  owners.stream.reset(new (std::nothrow) FileStream);
  FileStream* const stream = owners.stream.get();
  if (!stream || !stream->Open(path)) return false;
  uint8_t sig[4] = {};
  if (!stream->Read(sig, 4) || sig[1] != 'P' || sig[2] != 'N' || sig[3] != 'G' || !stream->Seek(0))
    return false;

  owners.png.read = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_structp png = owners.png.read;
  if (!png) return false;
  png_set_error_fn(png, nullptr, PngErrorCallback, PngWarningCallback);
  owners.png.info = png_create_info_struct(png);
  png_infop info = owners.png.info;
  if (!info) return false;
  png_set_read_fn(png, stream, PngReadCallback);
  png_set_user_limits(png, kMaxImageSide, kMaxImageSide);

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

// Decoded samples to RGBA pixels without a branch per pixel: a pixel that matches the key (RGB
// only; a key with one of its top bits set matches nothing) gets the mask 0. The row buffer and
// the image never overlap; an RGB row has one byte readable behind it, so each pixel is read
// as four bytes at once. The result tells whether the key matched a pixel.
bool ConvertPngRow(const uint8_t* __restrict src, uint8_t* __restrict out, int width, int channels,
                   int32_t key) {
  uint32_t keyed = 0;
  if (channels == 4) {
    std::memcpy(out, src, size_t(width) * 4);
  } else if (channels == 3) {
    const uint32_t k = uint32_t(key);
    for (int x = 0; x < width; ++x, src += 3, out += 4) {
      const uint32_t rgb =
          (uint32_t(src[0]) | uint32_t(src[1]) << 8 | uint32_t(src[2]) << 16 | uint32_t(src[3]) << 24) &
          0xFFFFFFu;
      keyed |= uint32_t(rgb == k);
      const uint32_t pixel = (rgb | 0xFF000000u) & (0u - uint32_t(rgb != k));
      const uint8_t bytes[4] = {uint8_t(pixel), uint8_t(pixel >> 8), uint8_t(pixel >> 16),
                                uint8_t(pixel >> 24)};
      std::memcpy(out, bytes, 4);
    }
  } else {
    for (int x = 0; x < width; ++x, out += 4) {
      const uint8_t bytes[4] = {src[x], src[x], src[x], 255};
      std::memcpy(out, bytes, 4);
    }
  }
  return keyed != 0;
}

// Every row of the image into image (width x height pixels), read one at a time into a buffer
// of one row and converted at once; a four-channel row goes straight into the image. An
// interlaced image passes over its rows seven times and is read whole into block instead.
// *keyed tells whether the key matched a pixel.
bool ReadPngPixels(png_structp png, ImageBuffer& image, int channels, size_t rowBytes,
                   int32_t key, uint8_t* block, png_bytep* rows, bool* keyed) {
  if (setjmp(png_jmpbuf(png))) return false;
  bool any = false;
  if (block) {
    for (int i = 0; i < image.height; ++i) rows[i] = block + size_t(i) * rowBytes;
    png_read_image(png, rows);
    for (int i = 0; i < image.height; ++i)
      any |= ConvertPngRow(rows[i], image.Pixel(0, i), image.width, channels, key);
  } else {
    for (int i = 0; i < image.height; ++i) {
      uint8_t* row = image.Pixel(0, i);
      png_read_row(png, channels == 4 ? row : rows[0], nullptr);
      if (channels != 4) any |= ConvertPngRow(rows[0], row, image.width, channels, key);
    }
  }
  *keyed = any;
  return !g_pngReader.error;
}

// Reads the file whole into local (width x height pixels from channels samples each); the
// library and the file are let go before it returns.
bool DecodePngFile(const char* path, int32_t colourKey, ImageBuffer& local, int* channelsOut,
                   bool* keyedOut) {
  PngReadOwners owners;
  int width = 0, height = 0, channels = 0;
  size_t rowBytes = 0;
  if (!OpenPngReader(owners, path, &width, &height, &rowBytes, &channels)) return false;
  png_structp png = owners.png.read;
  const bool interlaced = png_get_interlace_type(png, owners.png.info) != PNG_INTERLACE_NONE;
  // An interlaced image is read whole into a block with a list of its rows, any other one row
  // by row through a buffer of one row (the list then holds that row alone).
  std::unique_ptr<uint8_t[]> block, row;
  std::unique_ptr<png_bytep[]> rows;
  png_bytep singleRow = nullptr;
  if (interlaced) {
    block.reset(new (std::nothrow) uint8_t[rowBytes * size_t(height) + 72]);
    rows.reset(new (std::nothrow) png_bytep[size_t(height)]);
  } else {
    row.reset(new (std::nothrow) uint8_t[rowBytes + 4]);
    singleRow = row.get();
  }
  bool keyed = false;
  if (!(interlaced ? block && rows : row != nullptr) || !local.Resize(width, height, false) ||
      !ReadPngPixels(png, local, channels, rowBytes, colourKey, block.get(),
                     interlaced ? rows.get() : &singleRow, &keyed))
    return false;
  *channelsOut = channels;
  *keyedOut = keyed;
  return true;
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

bool ReadPngImage(ImageBuffer& image, const char* path, int32_t colourKey, bool* transparent) {
  // The pixels go into an image of their own, so a read that fails half-way changes nothing.
  ImageBuffer local;
  int channels = 0;
  bool keyed = false;
  if (!DecodePngFile(path, colourKey, local, &channels, &keyed)) return false;
  const int width = local.width, height = local.height;
  // As a read into the image itself: a block large enough is kept (and so is the alpha flag of
  // a four-channel image), a smaller one is replaced.
  const size_t bytes = size_t(width) * size_t(height) * 4;
  if (image.pixels.get() && size_t(image.capacity) >= bytes) {
    std::memcpy(image.pixels.get(), local.pixels.get(), bytes);
    image.width = width;
    image.height = height;
  } else {
    image.TakeFrom(local);
  }
  if (channels != 4) image.hasRealAlpha = 0;
  if (transparent) *transparent = channels == 4 || keyed;
  return true;
}

bool WritePngImage(const char* path, const uint8_t* pixels, int width, int height) {
  if (!path || !*path || IsMemoryName(path) || !pixels || width <= 0 || height <= 0)
    return false;
  std::unique_ptr<png_bytep[]> rows(new (std::nothrow) png_bytep[size_t(height)]);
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
    ok = EncodePng(png, info, rows.get(), width, height);
  }
  if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
  if (target.file && !plat::CloseFile(target.file)) ok = false;
  return ok;
}
