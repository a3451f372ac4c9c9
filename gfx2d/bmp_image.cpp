/*
 * Reads BMP pictures into RGBA image buffers and writes RGBA pixels out as 24-bit BMP files.
 * ReadBmpImage drives a FieldReader over the stream. ReadHeaders checks the signature and header
 * and keeps up to 256 palette entries. All pixel rows are then read in one block, and ConvertRow
 * turns each stored row into RGBA, taking the bottom row first unless the height was negative.
 * WriteBmpImage builds the whole file in memory, header and padded rows, and writes it with one
 * call.
 */
#include "gfx2d/bmp_image.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "files/file_stream.h"
#include "files/memory_block.h"
#include "platform/file.h"

namespace {

constexpr int kMaxPaletteEntries = 256;

// Reads fields of exact sizes; bytes a short block does not deliver stay zero.
class FieldReader {
 public:
  explicit FieldReader(FileStream& s) : s_(s) {}
  bool ok() const { return ok_; }

  void Bytes(void* dst, int32_t n) {
    std::memset(dst, 0, size_t(n));
    if (ok_ && !s_.Read(dst, n)) ok_ = false;
  }
  uint32_t U16() {
    uint8_t b[2];
    Bytes(b, 2);
    // Little-endian: the bytes 0x34 0x12 give 0x1234.
    return uint32_t(b[0]) | uint32_t(b[1]) << 8;
  }
  uint32_t U32() {
    uint8_t b[4];
    Bytes(b, 4);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  }
  // Reinterprets the bits, so 0xFFFFFFFF gives -1; a top-down info header's negative height comes
  // through this way.
  int32_t I32() { return int32_t(U32()); }

  // Passes over n bytes as a read of them would: a disk file must hold them all, a block
  // fails only when nothing is left.
  void Skip(int64_t n) {
    if (!ok_ || n <= 0) return;
    if (s_.file) {
      // On a disk file, a skip past the end is refused before any seek is tried.
      if (s_.position + n > s_.size || !s_.Seek(s_.position + n)) ok_ = false;
      return;
    }
    // A block seek is clamped to its end, so a short palette in a block still passes as long as
    // one byte remained.
    if (s_.position >= s_.size || !s_.Seek(std::min(s_.size, s_.position + n))) ok_ = false;
  }
  // True when the stream holds n more bytes from where it stands.
  bool Holds(int64_t n) const { return s_.size - s_.position >= n; }
  // n bytes read as they are, over memory nobody cleared.
  bool Whole(void* dst, int32_t n) {
    if (ok_ && !s_.Read(dst, n)) ok_ = false;
    return ok_;
  }

 private:
  FileStream& s_;
  // Sticky: once false, Bytes only zero-fills and Skip and Whole do nothing, so a run of fields
  // can be read and checked once.
  bool ok_ = true;
};

bool ValidDepth(uint32_t bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

struct BmpLayout {
  int width = 0, height = 0;
  uint32_t bits = 0;
  bool topDown = false;
  uint8_t palette[kMaxPaletteEntries][4] = {};  // blue, green, red, reserved
  int paletteEntries = 0;
};

// Fields up to the pixel rows; false rejects the file.
bool ReadHeaders(FieldReader& in, BmpLayout& bmp) {
  uint8_t sig[2];
  in.Bytes(sig, 2);
  // A failed read leaves sig zeroed, so a stream shorter than two bytes is rejected by the same
  // test.
  if (!in.ok() || sig[0] != 'B' || sig[1] != 'M') return false;
  in.U32();  // file size
  in.U16();  // reserved
  in.U16();
  const uint32_t offBits = in.U32();
  const uint32_t headerSize = in.U32();
  if (!in.ok()) return false;
  int64_t width, height;
  // Size 12 is the core header with unsigned 16-bit sides; size 40 is the info header with signed
  // 32-bit sides.
  if (headerSize == 12) {
    width = in.U16();
    height = in.U16();
    in.U16();  // planes
    bmp.bits = in.U16();
  } else if (headerSize == 40) {
    width = in.I32();
    height = in.I32();
    in.U16();  // planes
    bmp.bits = in.U16();
    for (int i = 0; i < 6; ++i) in.U32();  // compression to important colours, not used
  } else {
    return false;
  }
  if (!in.ok() || !ValidDepth(bmp.bits)) return false;
  // A negative height marks rows stored top row first: -100 becomes height 100 with topDown set.
  // The sides are int64_t, so negating INT32_MIN cannot overflow.
  if (height < 0) {
    height = -height;
    bmp.topDown = true;
  }
  if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide) return false;
  bmp.width = int(width);
  bmp.height = int(height);

  // A palette is read only when the pixel offset lies past the 54 bytes of file and info header.
  // Example: offBits 1078 with the info header gives (1078 - 54) / 4 = 256 entries of four bytes.
  if (offBits > 54) {
    int64_t entrySize, entries;
    // The core header's entry count follows from the depth: 8 bits gives 256 entries of three
    // bytes, 768 bytes.
    if (headerSize == 12) {
      entrySize = 3;
      entries = int64_t(1) << bmp.bits;
    } else {
      entrySize = 4;
      entries = (int64_t(offBits) - 54) / 4;
    }
    const int64_t bytes = headerSize == 12 ? entries * 3 : int64_t(offBits) - 54;
    // At most 256 entries are stored; the rest of the declared palette is skipped so that reading
    // continues past it.
    const int keep = int(std::min<int64_t>(entries, kMaxPaletteEntries));
    for (int i = 0; i < keep; ++i) in.Bytes(bmp.palette[i], int32_t(entrySize));
    in.Skip(bytes - keep * entrySize);
    if (!in.ok()) return false;
    bmp.paletteEntries = keep;
  }
  return true;
}

// False when a pixel indexes past the palette that was read (a broken file).
bool ConvertRow(const BmpLayout& bmp, const uint8_t* row, uint8_t* out, int32_t colourKey) {
  // Output is RGBA while stored colours are blue first, so channels are swapped as they are
  // copied.
  for (int x = 0; x < bmp.width; ++x, out += 4) {
    out[3] = 255;
    int index = -1;
    switch (bmp.bits) {
      // 1-bit pixels take the high bit first (x = 9 reads bit 6 of byte 1); 4-bit pixels take the
      // high nibble for even x.
      case 1: index = (row[x / 8] >> (7 - x % 8)) & 1; break;
      case 4: index = x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 15; break;
      case 8: index = row[x]; break;
      case 16: {
        const uint32_t v = uint32_t(row[2 * x]) | uint32_t(row[2 * x + 1]) << 8;
        // Five bits per channel, red at bit 10, scaled to 0-255: 31 gives 255, and 16 gives 16 *
        // 255 / 31 = 131.
        out[0] = uint8_t(((v >> 10) & 31) * 255 / 31);
        out[1] = uint8_t(((v >> 5) & 31) * 255 / 31);
        out[2] = uint8_t((v & 31) * 255 / 31);
        break;
      }
      case 24:
        out[0] = row[3 * x + 2];
        out[1] = row[3 * x + 1];
        out[2] = row[3 * x];
        break;
      default:  // 32
        out[0] = row[4 * x + 2];
        out[1] = row[4 * x + 1];
        out[2] = row[4 * x];
        break;
    }
    if (index >= 0) {
      // With no palette read (paletteEntries 0), every pixel of an indexed depth fails here.
      if (index >= bmp.paletteEntries) return false;
      out[0] = bmp.palette[index][2];
      out[1] = bmp.palette[index][1];
      out[2] = bmp.palette[index][0];
    }
    // The key is compared after the palette lookup, against the final colour; a match becomes
    // fully transparent black.
    if (colourKey != -1 && MatchesColourKey(out, colourKey)) std::memset(out, 0, 4);
  }
  return true;
}

}  // namespace

bool ReadBmpImage(ImageBuffer& image, const char* path, int32_t colourKey) {
  // Cleared first, so every failing return leaves an empty image.
  image.Clear();
  if (!path || !*path) return false;
  FileStream stream;
  if (!stream.Open(path)) return false;
  FieldReader in(stream);
  auto bmp = std::make_unique<BmpLayout>();
  if (!ReadHeaders(in, *bmp)) return false;

  // The rows must all be there, in a block as in a file: a declared size costs memory only
  // once the bytes back it.
  const int64_t rowSize = BmpRowSize(bmp->width, int(bmp->bits));
  // Example: width 10 at 24 bits stores (240 + 31) / 32 * 4 = 32 bytes per row, two of them
  // padding.
  const int64_t dataSize = rowSize * bmp->height;
  // The INT32_MAX cap matches the int32_t byte count that Whole takes.
  if (dataSize > INT32_MAX || !in.Holds(dataSize)) return false;
  std::unique_ptr<uint8_t[]> rows(new (std::nothrow) uint8_t[size_t(dataSize)]);
  if (!rows || !in.Whole(rows.get(), int32_t(dataSize))) return false;
  stream.Close();

  if (!image.Resize(bmp->width, bmp->height)) return false;
  for (int i = 0; i < bmp->height; ++i) {
    // Without topDown, rows are stored bottom row first, so image row 0 takes the last stored row.
    const int fileRow = bmp->topDown ? i : bmp->height - 1 - i;
    if (!ConvertRow(*bmp, rows.get() + fileRow * rowSize, image.Pixel(0, i), colourKey)) {
      image.Clear();
      return false;
    }
  }
  // Alpha here comes only from the colour key, so the flag is 0 on every success.
  image.hasRealAlpha = 0;
  return true;
}

namespace {

void PutU16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

void PutU32(uint8_t* p, uint32_t v) {
  PutU16(p, v & 0xFFFF);
  PutU16(p + 2, v >> 16);
}

}  // namespace

bool WriteBmpImage(const char* path, const uint8_t* pixels, int width, int height) {
  if (!path || !*path || IsMemoryName(path) || width < 0 || height < 0) return false;
  const int64_t rowSize = BmpRowSize(width, 24);
  const int64_t dataSize = rowSize * height;
  // The header's size field is 32 bits, so a total beyond UINT32_MAX is refused; null pixels pass
  // only for a picture with no bytes.
  if (54 + dataSize > int64_t(UINT32_MAX) || (dataSize > 0 && !pixels)) return false;
  // Value-initialised, so the padding bytes at row ends are written as zero.
  std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[size_t(54 + dataSize)]());
  if (!block) return false;
  uint8_t* h = block.get();
  h[0] = 'B';
  h[1] = 'M';
  PutU32(h + 2, uint32_t(54 + dataSize));
  PutU16(h + 6, 0);
  PutU16(h + 8, 0);
  PutU32(h + 10, 54);
  // Info header: 40 bytes, one plane, 24 bits, no compression, 10000 pixels per metre both ways,
  // no palette.
  PutU32(h + 14, 40);
  PutU32(h + 18, uint32_t(width));
  PutU32(h + 22, uint32_t(height));
  PutU16(h + 26, 1);
  PutU16(h + 28, 24);
  PutU32(h + 30, 0);
  PutU32(h + 34, 0);
  PutU32(h + 38, 10000);
  PutU32(h + 42, 10000);
  PutU32(h + 46, 0);
  PutU32(h + 50, 0);
  for (int i = 0; i < height; ++i) {
    // A positive height means bottom-up rows, so file row i takes source row height - 1 - i; the
    // offset is computed in 64 bits.
    const uint8_t* src = pixels + (int64_t(height) - 1 - i) * width * 4;
    uint8_t* out = h + 54 + i * rowSize;
    for (int x = 0; x < width; ++x, src += 4, out += 3) {
      // Source bytes are red, green, blue, alpha, and file bytes are blue, green, red. A pixel
      // that is not fully opaque is written as the bytes 128, 0, 255.
      if (src[3] == 255) {
        out[0] = src[2];
        out[1] = src[1];
        out[2] = src[0];
      } else {
        out[0] = 128;
        out[1] = 0;
        out[2] = 255;
      }
    }
  }
  plat::FileHandle file = plat::CreateFileAlways(path, false);
  if (!file) return false;
  const int64_t size = 54 + dataSize;
  bool ok = plat::WriteFile(file, h, size) == size;
  // A close that fails also fails the call, even after every byte was written.
  if (!plat::CloseFile(file)) ok = false;
  return ok;
}
