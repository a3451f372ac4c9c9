/*
 * Tests the BMP reader: BmpRowSize padding, decoding of 1- to 32-bit rows into RGBA pixels with
 * the first stored row at the bottom, colour keys, core and long palettes, and loading from
 * MemBlock names as well as from files. Each test fills in a gfxtest::Bmp, turns it into bytes
 * with Bytes(), and passes them to ReadBmpImage, either through a file written by the fixture or
 * through a registered block. PixelAt returns red in the low byte and alpha in the high byte, so a
 * stored 0xRRGGBB of 0x336699 reads back as 0xFF996633. Failure cases also check that the
 * ImageBuffer is left empty.
 */
#include <climits>
#include <string>
#include <vector>

#include "gfx2d/bmp_image.h"
#include "tests/gfx2d/image_fixtures.h"

using gfxtest::Bmp;
using gfxtest::MemBlock;
using gfxtest::Palette;
using gfxtest::PixelAt;
using gfxtest::Row24;

namespace {

// Every Load writes to the same "image.bmp" name, so each call replaces the previous file's bytes.
class BmpReader : public gfxtest::ImageFileTest {
 protected:
  // A key of -1 loads without a colour key; any other value makes the pixels that match it
  // transparent.
  bool Load(const Bmp& bmp, ImageBuffer& image, int32_t key = -1) {
    return ReadBmpImage(image, WriteFile("image.bmp", bmp.Bytes()).c_str(), key);
  }
};

// One stored row of values at the given depth: palette indices, 16-bit words or 0xRRGGBB.
std::string EncodeRow(int bits, const std::vector<uint32_t>& values) {
  // The row starts zero-filled at the padded size, so the 1- and 4-bit cases can OR their bits in
  // and the padding bytes stay zero.
  std::string row(size_t(BmpRowSize(int64_t(values.size()), bits)), '\0');
  for (size_t x = 0; x < values.size(); ++x) {
    const uint32_t v = values[x];
    switch (bits) {
      // Pixel 0 takes the most significant bit: for x = 9 the value lands in bit 6 of byte 1.
      case 1: row[x / 8] = char(uint8_t(row[x / 8]) | (v & 1) << (7 - x % 8)); break;
      // Even pixels fill the high nibble, odd pixels the low one.
      case 4: row[x / 2] = char(uint8_t(row[x / 2]) | (x % 2 ? v & 15 : (v & 15) << 4)); break;
      case 8: row[x] = char(v); break;
      // Words are stored little-endian: 0x7C00 becomes the bytes 0x00, 0x7C.
      case 16:
        row[2 * x] = char(v & 0xFF);
        row[2 * x + 1] = char(v >> 8);
        break;
      // Channels go out blue first, so 0x123456 is stored as 0x56, 0x34, 0x12.
      case 24:
      case 32: {
        const size_t n = size_t(bits / 8);
        row[n * x] = char(v & 0xFF);
        row[n * x + 1] = char((v >> 8) & 0xFF);
        row[n * x + 2] = char((v >> 16) & 0xFF);
        if (bits == 32) row[n * x + 3] = char(0x5A);  // ignored by the reader
        break;
      }
    }
  }
  return row;
}

}  // namespace

// Each row rounds up to a multiple of four bytes: 33 one-bit pixels need 5 bytes and take 8, and
// five 24-bit pixels need 15 and take 16.
TEST(BmpRowSize, PadsRowsToWholeWords) {
  struct Case {
    int width, bits;
    int64_t bytes;
  } cases[] = {{1, 1, 4},  {33, 1, 8},   {32, 1, 4},  {4, 4, 4},   {9, 4, 8},
               {3, 8, 4},  {5, 8, 8},    {1, 16, 4},  {3, 16, 8},  {1, 24, 4},
               {3, 24, 12}, {5, 24, 16}, {1, 32, 4},  {3, 32, 12}, {16384, 32, 65536}};
  for (const Case& c : cases)
    EXPECT_EQ(BmpRowSize(c.width, c.bits), c.bytes) << c.width << " x " << c.bits;
}

// Two rows of every depth, widths that leave padding: a wrong row size or bit order reads
// the wrong pixels, and rows come out top row first.
TEST_F(BmpReader, ReadsEveryDepthBottomRowFirst) {
  // Eight entries cover the largest index the palette cases use, 7.
  const std::vector<uint32_t> colours = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF,
                                         0x102030, 0xFFFFFF, 0x808080, 0xABCDEF};
  // In the 16-bit case 0x801F reads as pure blue because bit 15 has no effect, and 0x4210 has 16
  // in each channel, which scales to 0x83.
  struct Case {
    int bits, width;
    std::vector<uint32_t> top, bottom;  // stored values
    std::vector<uint32_t> topRgb, bottomRgb;
  } cases[] = {
      {1, 9, {1, 0, 1, 1, 0, 0, 0, 0, 1}, {0, 1, 0, 0, 0, 0, 0, 1, 0},
       {0xFF0000, 0, 0xFF0000, 0xFF0000, 0, 0, 0, 0, 0xFF0000},
       {0, 0xFF0000, 0, 0, 0, 0, 0, 0xFF0000, 0}},
      {4, 3, {7, 4, 2}, {1, 5, 3}, {0xABCDEF, 0x102030, 0x00FF00}, {0xFF0000, 0xFFFFFF, 0x0000FF}},
      {8, 3, {6, 0, 5}, {2, 7, 1}, {0x808080, 0, 0xFFFFFF}, {0x00FF00, 0xABCDEF, 0xFF0000}},
      {16, 3, {0x7C00, 0x03E0, 0x801F}, {0x4210, 0x0421, 0x7FFF},
       {0xFF0000, 0x00FF00, 0x0000FF}, {0x838383, 0x080808, 0xFFFFFF}},
      {24, 3, {0x123456, 0xFF0000, 0x000001}, {0xFEDCBA, 0, 0x00FF00},
       {0x123456, 0xFF0000, 0x000001}, {0xFEDCBA, 0, 0x00FF00}},
      {32, 2, {0x123456, 0x00FF00}, {0xFEDCBA, 0x0000FF}, {0x123456, 0x00FF00},
       {0xFEDCBA, 0x0000FF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    Bmp bmp;
    bmp.width = c.width;
    bmp.height = 2;
    bmp.bits = c.bits;
    // Only palette depths get a palette; 16, 24 and 32 bits store colours directly.
    if (c.bits <= 8) bmp.palette = Palette(colours);
    // The bottom row is stored first, so a reader that kept file order would swap topRgb and
    // bottomRgb.
    bmp.rows = EncodeRow(c.bits, c.bottom) + EncodeRow(c.bits, c.top);
    ImageBuffer image;
    ASSERT_TRUE(Load(bmp, image));
    ASSERT_EQ(image.width, c.width);
    ASSERT_EQ(image.height, 2);
    EXPECT_EQ(image.hasRealAlpha, 0);
    for (int x = 0; x < c.width; ++x) {
      // Turns 0xRRGGBB into the layout PixelAt returns, with red in the low byte, blue in the
      // third and alpha 0xFF.
      auto rgba = [](uint32_t rgb) {
        return (rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16 | 0xFF000000u;
      };
      EXPECT_EQ(PixelAt(image, x, 0), rgba(c.topRgb[size_t(x)])) << "x " << x;
      EXPECT_EQ(PixelAt(image, x, 1), rgba(c.bottomRgb[size_t(x)])) << "x " << x;
    }
  }
}

TEST_F(BmpReader, SixteenBitChannelsScaleTo255) {
  Bmp bmp;
  bmp.width = 3;
  bmp.height = 1;
  bmp.bits = 16;
  // Red 31, green 16, blue 1 in the first pixel; bit 15 set in the others.
  bmp.rows = EncodeRow(16, {31u << 10 | 16u << 5 | 1u, 0x8000u | 16u << 10, 0xFFFFu});
  ImageBuffer image;
  ASSERT_TRUE(Load(bmp, image));
  // Each 5-bit channel scales as v * 255 / 31 rounded down: 31 gives 255, 16 gives 131 (0x83) and
  // 1 gives 8.
  EXPECT_EQ(PixelAt(image, 0, 0), 0xFF0883FFu);  // 255, 131, 8
  EXPECT_EQ(PixelAt(image, 1, 0), 0xFF000083u);
  EXPECT_EQ(PixelAt(image, 2, 0), 0xFFFFFFFFu);
}

TEST_F(BmpReader, TopDownEqualsBottomUp) {
  const std::string r0 = Row24({0x010203, 0x040506, 0x070809});
  const std::string r1 = Row24({0x111213, 0x141516, 0x171819});
  const std::string r2 = Row24({0x212223, 0x242526, 0x272829});
  Bmp up;
  up.width = 3;
  up.height = 3;
  up.rows = r2 + r1 + r0;
  Bmp down = up;
  // A negative height marks rows stored top row first, and the loaded height is its magnitude.
  down.height = -3;
  down.rows = r0 + r1 + r2;
  ImageBuffer a, b;
  ASSERT_TRUE(Load(up, a));
  ASSERT_TRUE(Load(down, b));
  ASSERT_EQ(b.height, 3);
  // 36 bytes is the whole 3 x 3 image at four bytes a pixel, so the two buffers must match byte
  // for byte.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(a.pixels.get()), 36),
            std::string(reinterpret_cast<char*>(b.pixels.get()), 36));
  EXPECT_EQ(PixelAt(a, 0, 0), 0xFF030201u);
  EXPECT_EQ(PixelAt(a, 2, 2), 0xFF292827u);
}

TEST_F(BmpReader, ColourKeyMakesMatchingPixelsTransparent) {
  Bmp bmp;
  bmp.width = 3;
  bmp.height = 1;
  bmp.rows = Row24({0xFF0080, 0xFF0081, 0x000000});  // stored as 0x80 0x00 0xFF first
  ImageBuffer image;
  // The key is compared in PixelAt's order without alpha, blue-green-red: 0x8000FF matches the
  // stored 0xFF0080, and a matched pixel becomes 0 in all four bytes.
  ASSERT_TRUE(Load(bmp, image, 0x8000FF));
  EXPECT_EQ(PixelAt(image, 0, 0), 0u);
  // This pixel is one step off in blue, so it stays opaque.
  EXPECT_EQ(PixelAt(image, 1, 0), 0xFF8100FFu);
  EXPECT_EQ(PixelAt(image, 2, 0), 0xFF000000u);
  ASSERT_TRUE(Load(bmp, image, 0));  // black as the key
  EXPECT_EQ(PixelAt(image, 2, 0), 0u);
  // A key of -1 turns keying off, and reloading into the same buffer brings back the pixel that
  // was keyed.
  ASSERT_TRUE(Load(bmp, image, -1));
  EXPECT_EQ(PixelAt(image, 0, 0), 0xFF8000FFu);
  EXPECT_EQ(PixelAt(image, 2, 0), 0xFF000000u);
}

TEST_F(BmpReader, CoreHeaderPaletteHasThreeByteEntries) {
  Bmp bmp;
  // A 12-byte header is the core form, whose palette entries are three bytes instead of four.
  bmp.headerSize = 12;
  bmp.width = 2;
  bmp.height = 1;
  bmp.bits = 8;
  std::vector<uint32_t> colours(256, 0x777777);
  colours[1] = 0x112233;
  colours[255] = 0xA0B0C0;
  bmp.palette = Palette(colours, 3);
  bmp.rows = EncodeRow(8, {255, 1});
  ImageBuffer image;
  ASSERT_TRUE(Load(bmp, image));
  // Index 255 comes from the last three-byte entry, so a reader stepping four bytes per entry
  // would land on other colours.
  EXPECT_EQ(PixelAt(image, 0, 0), 0xFFC0B0A0u);
  EXPECT_EQ(PixelAt(image, 1, 0), 0xFF332211u);
}

// A palette longer than 256 entries: the first 256 are kept, the rest is passed over, and the
// rows that follow it are read.
TEST_F(BmpReader, LongPaletteKeepsTheFirst256Entries) {
  Bmp bmp;
  bmp.width = 2;
  bmp.height = 1;
  bmp.bits = 8;
  // Index 200 lies inside the first 256 entries, while the rows start only after all 300 entries.
  std::vector<uint32_t> colours(300, 0x010101);
  colours[200] = 0x00FF00;
  bmp.palette = Palette(colours);
  bmp.rows = EncodeRow(8, {200, 0});
  ImageBuffer image;
  ASSERT_TRUE(Load(bmp, image));
  EXPECT_EQ(PixelAt(image, 0, 0), 0xFF00FF00u);
  EXPECT_EQ(PixelAt(image, 1, 0), 0xFF010101u);
}

TEST_F(BmpReader, ThirtyTwoBitsLoadOpaqueWithTheFlagClear) {
  Bmp bmp;
  bmp.width = 2;
  bmp.height = 1;
  bmp.bits = 32;
  // Each pixel is blue, green, red and a fourth byte; that byte, 0x00 or 0x80, never reaches
  // alpha.
  bmp.rows = std::string("\x01\x02\x03\x00\x04\x05\x06\x80", 8);
  ImageBuffer image;
  ASSERT_TRUE(Load(bmp, image));
  EXPECT_EQ(PixelAt(image, 0, 0), 0xFF010203u);
  EXPECT_EQ(PixelAt(image, 1, 0), 0xFF040506u);
  EXPECT_EQ(image.hasRealAlpha, 0);
}

TEST_F(BmpReader, LoadsFromARegisteredBlock) {
  Bmp bmp;
  bmp.width = 1;
  bmp.height = 1;
  bmp.rows = Row24({0x336699});
  // The block holds the bytes under a name that ReadBmpImage takes in place of a path.
  MemBlock block(bmp.Bytes());
  ImageBuffer image;
  ASSERT_TRUE(ReadBmpImage(image, block.name(), -1));
  EXPECT_EQ(PixelAt(image, 0, 0), 0xFF996633u);
}

// A block shorter than its rows fails as a file does: the size it declares is never spent on
// bytes it does not hold.
TEST_F(BmpReader, ABlockWithoutAllItsRowsFails) {
  Bmp bmp;
  bmp.width = 2;
  bmp.height = 2;
  // With a height of 2, the block is one row short.
  bmp.rows = Row24({0x0A0B0C, 0x0D0E0F});  // the bottom row only
  MemBlock block(bmp.Bytes());
  ImageBuffer image;
  EXPECT_FALSE(ReadBmpImage(image, block.name(), 0x123456));
  EXPECT_EQ(image.pixels.get(), nullptr);
  // The top row is stored second, so adding it completes the block.
  bmp.rows += Row24({1, 2});
  MemBlock whole(bmp.Bytes());
  ASSERT_TRUE(ReadBmpImage(image, whole.name(), 0x123456));
  EXPECT_EQ(PixelAt(image, 0, 1), 0xFF0C0B0Au);
  // The top row is y = 0, so its second pixel, 0x000002, reads back with blue 2.
  EXPECT_EQ(PixelAt(image, 1, 0), 0xFF020000u);
}

TEST_F(BmpReader, AFailedLoadLeavesTheImageEmpty) {
  Bmp good;
  good.width = 2;
  good.height = 1;
  good.rows = Row24({1, 2});
  ImageBuffer image;
  ASSERT_TRUE(Load(good, image));
  // Depth 64 is refused, and the failure clears the image that still held the good load.
  Bmp bad = good;
  bad.bits = 64;
  EXPECT_FALSE(Load(bad, image));
  EXPECT_EQ(image.pixels.get(), nullptr);
  EXPECT_EQ(image.width, 0);
  EXPECT_EQ(image.height, 0);
  EXPECT_EQ(image.capacity, 0);
  // The emptied buffer reports hasRealAlpha 1, unlike the 0 left by an opaque load.
  EXPECT_EQ(image.hasRealAlpha, 1);
  // An empty name, a null name, a missing file, a directory and a block-form name that no MemBlock
  // in this test registered all fail.
  EXPECT_FALSE(ReadBmpImage(image, "", -1));
  EXPECT_FALSE(ReadBmpImage(image, nullptr, -1));
  EXPECT_FALSE(ReadBmpImage(image, Path("missing.bmp").c_str(), -1));
  EXPECT_FALSE(ReadBmpImage(image, dir_.c_str(), -1));
  EXPECT_FALSE(ReadBmpImage(image, "mem://       4.    1000", -1));
}

// Broken and hostile files: every one fails cleanly (the sanitizers watch the reads).
TEST_F(BmpReader, CraftedFilesFail) {
  // A valid 2 x 2, 24-bit image; each case changes fields of a fresh copy.
  auto base = [] {
    Bmp b;
    b.width = 2;
    b.height = 2;
    b.rows = Row24({1, 2}) + Row24({3, 4});
    return b;
  };
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::vector<Case> cases;
  // Each case stores its bytes at once, so b can be changed again after add.
  auto add = [&](const char* what, const Bmp& b) { cases.push_back({what, b.Bytes()}); };
  {
    std::string whole = base().Bytes();
    cases.push_back({"signature only", whole.substr(0, 2)});
    // Thirty bytes pass the 14-byte file header but stop partway through the image header.
    cases.push_back({"cut in the header", whole.substr(0, 30)});
    // Dropping three bytes leaves the last row short.
    cases.push_back({"cut in the rows", whole.substr(0, whole.size() - 3)});
    std::string sig = whole;
    // Turns the "BM" signature into "BA".
    sig[1] = 'A';
    cases.push_back({"wrong signature", sig});
    cases.push_back({"empty file", ""});
  }
  // Each of these header sizes is refused, while the loads above use 12 and the Bmp default.
  for (int header : {108, 124, 0, 64}) {
    Bmp b = base();
    b.headerSize = header;
    add("header size", b);
  }
  // 2 and 7 are not BMP depths, and 65535 is the largest value the 16-bit depth field holds.
  for (int bits : {0, 2, 7, 64, 65535}) {
    Bmp b = base();
    b.bits = bits;
    add("bit depth", b);
  }
  {
    Bmp b = base();
    b.width = 0;
    add("width 0", b);
    // b keeps its other fields between these adds; only the width changes.
    b.width = -2;
    add("negative width", b);
    b.width = 16385;
    add("width above 16384", b);
    b = base();
    b.height = 0;
    add("height 0", b);
    b.height = 16385;
    add("height above 16384", b);
    b.height = -16385;
    add("top-down height above 16384", b);
    // INT_MIN has no positive counterpart in int, so negating it for a top-down image would
    // overflow.
    b.height = INT_MIN;
    add("height INT_MIN", b);
    b = base();
    b.width = 16384;
    b.height = 16384;
    // The header claims 16384 x 16384 pixels while the bytes hold only two short rows.
    cases.push_back({"huge image in a small file", b.Bytes()});
    b.bits = 32;
    cases.push_back({"huge 32-bit image in a small file", b.Bytes()});
  }
  {
    // A 32-bit core header with an offset past 54 asks for a palette of 3 * 2^32 bytes.
    Bmp b = base();
    b.headerSize = 12;
    b.bits = 32;
    b.offBits = 1000;
    add("core palette of 2^32 entries", b);
    b = base();
    // An offset of 0xFFFFFFF0 puts the rows about 4 GB in, and the space before them would count
    // as palette.
    b.offBits = 0xFFFFFFF0;
    add("palette of 4 GB", b);
  }
  {
    Bmp b;
    b.width = 2;
    b.height = 1;
    b.bits = 8;
    b.palette = Palette({0x111111, 0x222222});
    b.rows = EncodeRow(8, {1, 2});
    // Index 2 lies past the two-entry palette.
    add("palette index out of range", b);
    b.palette.clear();
    b.rows = EncodeRow(8, {0, 0});
    add("palette image without a palette", b);
    b.bits = 1;
    b.palette = Palette({0x111111});
    b.rows = EncodeRow(1, {0, 1});
    add("one-bit index past a one-entry palette", b);
  }
  // Every case is read twice, from a file and from a block, and both reads must fail and leave no
  // pixels.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = WriteFile("bad.bmp", c.bytes);
    ImageBuffer image;
    // The key 0x8000FF is passed so that loads which get far enough also run the keying step.
    EXPECT_FALSE(ReadBmpImage(image, path.c_str(), 0x8000FF));
    EXPECT_EQ(image.pixels.get(), nullptr);
    EXPECT_EQ(image.width, 0);
    MemBlock block(c.bytes);
    EXPECT_FALSE(ReadBmpImage(image, block.name(), 0x8000FF));
    EXPECT_EQ(image.pixels.get(), nullptr);
  }
}
