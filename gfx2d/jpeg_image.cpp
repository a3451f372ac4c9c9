// JPEG reading and writing through the library's standard file source and destination. A
// fatal library error, and data that end before the image does, jump back to the setjmp of
// the calling function, which frees what the library holds and fails; nothing of the library
// ends the process.
#include <cstdio>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>
#include <jerror.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "files/error_log.h"
#include "files/memory_block.h"
#include "gfx2d/png_jpeg_image.h"
#include "platform/file.h"

namespace {

struct FreeDeleter {
  void operator()(uint8_t* p) const { std::free(p); }
};
// A malloc'ed block of samples. The functions that set a jump point hold none: theirs lives
// with the caller, where the jump does not reach.
using SampleBlock = std::unique_ptr<uint8_t, FreeDeleter>;

struct JpegErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

void JpegErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
  std::longjmp(err->jump, 1);
}

// The library's messages (warnings about damaged data, the text of a fatal error) are dropped.
void JpegOutputMessage(j_common_ptr) {}

void InstallErrorManager(JpegErrorManager& err) {
  jpeg_std_error(&err.base);
  err.base.error_exit = JpegErrorExit;
  err.base.output_message = JpegOutputMessage;
}

// Compressed data that end before the image does ("premature end of data segment": the
// decoder needed bits that were not there) fail the read: the library would go on with made-up
// rows, and spend the whole image's work on them. Running out of bytes only to look ahead, as
// a file that merely lacks its end marker does, is no failure.
void JpegEmitMessage(j_common_ptr cinfo, int level) {
  if (level >= 0) return;
  if (cinfo->err->msg_code == JWRN_HIT_MARKER) JpegErrorExit(cinfo);
  cinfo->err->num_warnings++;
}

std::FILE* OpenForReading(const char* path) {
  if (!path || !*path || IsMemoryName(path) || !plat::PathIsFile(path)) return nullptr;
  plat::FileHandle h = plat::OpenFileRead(path, false);
  std::FILE* f = plat::ToStdFile(h, "rb");
  if (!f) plat::CloseFile(h);
  return f;
}

std::FILE* OpenForWriting(const char* path) {
  if (!path || !*path || IsMemoryName(path)) return nullptr;
  plat::FileHandle h = plat::CreateFileAlways(path, false);
  std::FILE* f = plat::ToStdFile(h, "wb");
  if (!f) plat::CloseFile(h);
  return f;
}

// Decodes the file into out, a block of width * height * channels bytes. On failure out may
// hold a part-filled block.
bool DecodeJpegFile(const char* path, int* width, int* height, int* channels, SampleBlock& out) {
  std::FILE* file = OpenForReading(path);
  if (!file) return false;
  jpeg_decompress_struct cinfo;
  JpegErrorManager err;
  cinfo.err = &err.base;
  InstallErrorManager(err);
  err.base.emit_message = JpegEmitMessage;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    std::fclose(file);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, file);
  jpeg_read_header(&cinfo, TRUE);
  // Sides the runtime does not take are refused before the decoder sizes its buffers on them.
  if (cinfo.image_width > JDIMENSION(kMaxImageSide) || cinfo.image_height > JDIMENSION(kMaxImageSide))
    JpegErrorExit(reinterpret_cast<j_common_ptr>(&cinfo));
  cinfo.do_fancy_upsampling = FALSE;
  jpeg_start_decompress(&cinfo);
  const int64_t w = cinfo.output_width, h = cinfo.output_height;
  const int n = cinfo.output_components;
  if (w <= 0 || h <= 0 || w > kMaxImageSide || h > kMaxImageSide || n <= 0 || n > MAX_COMPONENTS)
    JpegErrorExit(reinterpret_cast<j_common_ptr>(&cinfo));
  const size_t stride = size_t(w) * size_t(n);
  out.reset(static_cast<uint8_t*>(std::malloc(stride * size_t(h))));
  uint8_t* const block = out.get();
  if (!block) JpegErrorExit(reinterpret_cast<j_common_ptr>(&cinfo));
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = block + size_t(cinfo.output_scanline) * stride;
    if (jpeg_read_scanlines(&cinfo, &row, 1) != 1)
      JpegErrorExit(reinterpret_cast<j_common_ptr>(&cinfo));
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  std::fclose(file);
  *width = int(w);
  *height = int(h);
  *channels = n;
  return true;
}

// Encodes the pixels into the open file; block is room for the RGB samples of the image, or
// null when it could not be had.
bool EncodeJpegFile(std::FILE* file, const uint8_t* pixels, int width, int height, uint8_t* block) {
  jpeg_compress_struct cinfo;
  JpegErrorManager err;
  cinfo.err = &err.base;
  InstallErrorManager(err);
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, file);
  const size_t stride = size_t(width) * 3;
  if (!block) JpegErrorExit(reinterpret_cast<j_common_ptr>(&cinfo));
  cinfo.image_width = JDIMENSION(width);
  cinfo.image_height = JDIMENSION(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 80, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  const size_t count = size_t(width) * size_t(height);
  for (size_t i = 0; i < count; ++i) std::memcpy(block + i * 3, pixels + i * 4, 3);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = block + size_t(cinfo.next_scanline) * stride;
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

}  // namespace

bool ReadJpegImage(ImageBuffer& image, const char* path) {
  int width = 0, height = 0, channels = 0;
  SampleBlock owner;
  if (!DecodeJpegFile(path, &width, &height, &channels, owner)) return false;
  if (channels != 1 && channels != 3 && channels != 4) {
    char line[64];
    std::snprintf(line, sizeof line, "JPEG: Channels: %d not supported!\n", channels);
    AppendErrorLog(line);
    return false;
  }
  if (!image.Resize(width, height)) return false;
  if (channels != 4) image.hasRealAlpha = 0;
  const size_t count = size_t(width) * size_t(height);
  const uint8_t* const block = owner.get();
  uint8_t* out = image.pixels.get();
  for (size_t i = 0; i < count; ++i, out += 4) {
    const uint8_t* p = block + i * size_t(channels);
    if (channels == 1) {
      out[0] = out[1] = out[2] = p[0];
      out[3] = 255;
    } else if (channels == 3) {
      std::memcpy(out, p, 3);
      out[3] = 255;
    } else {
      std::memcpy(out, p, 4);
    }
  }
  return true;
}

bool WriteJpegImage(const char* path, const uint8_t* pixels, int width, int height) {
  // The library takes sides up to 65500.
  if (!pixels || width <= 0 || height <= 0 || width > 65500 || height > 65500) return false;
  std::FILE* file = OpenForWriting(path);
  if (!file) return false;
  const SampleBlock block(static_cast<uint8_t*>(std::malloc(size_t(width) * 3 * size_t(height))));
  bool ok = EncodeJpegFile(file, pixels, width, height, block.get());
  if (std::fclose(file) != 0) ok = false;
  return ok;
}
