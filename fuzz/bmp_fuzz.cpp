// BMP reading: the same bytes read alike from a disk file and from a "mem://" block, and an image
// that loaded, written back as BMP and read again, gives the same pixels.
#include <cstring>

#include "fuzz/fuzz_files.h"
#include "fuzz/fuzz_target.h"
#include "gfx2d/bmp_image.h"
#include "tests/support/le_bytes.h"

namespace {

// Pixels are compared only for a non-zero width, four bytes per pixel, so two failed reads with no
// pixels still count as the same.
bool SameImage(const ImageBuffer& a, const ImageBuffer& b) {
  return a.width == b.width && a.height == b.height && a.hasRealAlpha == b.hasRealAlpha &&
         (a.width == 0 || std::memcmp(a.pixels.get(), b.pixels.get(), size_t(a.width) * size_t(a.height) * 4) == 0);
}

using lebytes::Put16;
using lebytes::Put32;

// A BMP of the given header, depth and size; palette entries and row bytes made up.
std::string Bmp(int header, int bits, int width, int height, int paletteEntries) {
  // A 12-byte header goes with 3-byte palette entries, the longer header with 4-byte ones.
  const int entrySize = header == 12 ? 3 : 4;
  std::string palette;
  for (int i = 0; i < paletteEntries * entrySize; ++i) palette += char(i * 37);
  std::string rows;
  const int64_t rowSize = BmpRowSize(width, bits);
  // A negative height stands for the same number of rows, so its absolute value sizes the pixel
  // data.
  for (int64_t i = 0; i < rowSize * (height < 0 ? -height : height); ++i) rows += char(i * 11 % 256);
  std::string s = "BM";
  Put32(s, uint32_t(14 + header + palette.size() + rows.size()));
  Put32(s, 0);
  // Offset of the pixel data: e.g. Bmp(12, 8, 3, 3, 256) has a 768-byte palette, so 14 + 12 + 768
  // = 794.
  Put32(s, uint32_t(14 + header + palette.size()));
  Put32(s, uint32_t(header));
  if (header == 12) {
    Put16(s, uint32_t(width));
    Put16(s, uint32_t(height));
    Put16(s, 1);
    Put16(s, uint32_t(bits));
  } else {
    Put32(s, uint32_t(width));
    Put32(s, uint32_t(height));
    Put16(s, 1);
    Put16(s, uint32_t(bits));
    // The six zero words fill the 40-byte header: 4 + 4 + 4 + 2 + 2 + 24.
    for (int i = 0; i < 6; ++i) Put32(s, 0);
  }
  return s + palette + rows;
}

}  // namespace

// Writes the input both as a disk file and as a memory block; both reads must agree on success and
// on pixels.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string path = fuzzfiles::WriteFile("in.bmp", bytes);
  fuzzfiles::MemBlock block(bytes);
  ImageBuffer fromDisk, fromBlock;
  const bool diskOk = ReadBmpImage(fromDisk, path.c_str(), 0x8000FF);
  const bool blockOk = ReadBmpImage(fromBlock, block.name(), 0x8000FF);
  FUZZ_CHECK(diskOk == blockOk);
  FUZZ_CHECK(SameImage(fromDisk, fromBlock));
  if (!diskOk) {
    // A failed read must leave no pixels and a zero width.
    FUZZ_CHECK(fromDisk.pixels.get() == nullptr && fromDisk.width == 0);
    return 0;
  }
  // The buffer must hold at least width * height * 4 bytes.
  FUZZ_CHECK(fromDisk.width > 0 && fromDisk.height > 0 &&
             int64_t(fromDisk.width) * fromDisk.height * 4 <= fromDisk.capacity);
  // The loaded image is written back as BMP and read again, and must keep its pixels.
  const std::string again = fuzzfiles::PathOf("again.bmp");
  FUZZ_CHECK(WriteBmpImage(again.c_str(), fromDisk.pixels.get(), fromDisk.width, fromDisk.height));
  ImageBuffer reread;
  FUZZ_CHECK(ReadBmpImage(reread, again.c_str(), 0x8000FF));
  FUZZ_CHECK(SameImage(fromDisk, reread));
  return 0;
}

// The seeds cover depths 1, 4, 8, 16, 24 and 32, both header sizes, a negative height and a
// palette of 300 entries.
std::vector<std::string> FuzzSeeds() {
  return {Bmp(40, 24, 3, 2, 0),   Bmp(40, 32, 2, -2, 0), Bmp(40, 16, 5, 3, 0), Bmp(40, 8, 4, 2, 16),
          Bmp(40, 4, 9, 2, 16),   Bmp(40, 1, 33, 2, 2),  Bmp(12, 8, 3, 3, 256), Bmp(12, 24, 2, 2, 0),
          Bmp(12, 1, 8, 1, 2),    Bmp(40, 8, 2, 2, 300)};
}
