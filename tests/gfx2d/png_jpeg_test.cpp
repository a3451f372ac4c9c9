/*
 * Tests the PNG and JPEG readers and writers on files in a per-test temporary folder and on
 * registered memory blocks. PNG inputs come from the libpng-built Png fixture. JPEG inputs come
 * from the writer under test, or straight from libjpeg through WriteRawJpeg for colour spaces that
 * writer never produces. Pixels are checked as 0xAABBGGRR words, along with the hasRealAlpha flag,
 * colour-key handling and the transparency report. Failed reads are also checked to leave the
 * target image's size and pixels as they were.
 */
#include <cstdio>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "files/error_log.h"
#include "gfx2d/png_jpeg_image.h"
#include "tests/gfx2d/image_fixtures.h"

using gfxtest::MemBlock;
using gfxtest::PixelAt;
using gfxtest::Png;

namespace {

// JpegFiles reuses this fixture only for its temporary folder and Path helper.
class PngFiles : public gfxtest::ImageFileTest {
 protected:
  // Every call overwrites the same "image.png", so each load sees only the PNG just built; key -1
  // means no colour key.
  bool Load(const Png& png, ImageBuffer& image, int32_t key = -1) {
    return ReadPngImage(image, WriteFile("image.png", png.Bytes()).c_str(), key);
  }
};
using JpegFiles = PngFiles;

std::string Samples(std::initializer_list<int> v) { return filestest::Bytes(v); }

// Writes a JPEG with the given colour space through the library itself.
bool WriteRawJpeg(const std::string& path, int width, int height, int components,
                  J_COLOR_SPACE space, const std::string& samples) {
  // libjpeg's standard error manager exits the process on a library error, so this helper returns
  // false only when the file cannot be opened.
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, f);
  c.image_width = JDIMENSION(width);
  c.image_height = JDIMENSION(height);
  c.input_components = components;
  c.in_color_space = space;
  jpeg_set_defaults(&c);
  // Called after jpeg_set_defaults so the stored colour space is exactly the given one; with
  // JCS_UNKNOWN and 2 components the file keeps two channels.
  jpeg_set_colorspace(&c, space);
  // Quality 100 keeps the decoded samples close to the input, which the EXPECT_NEAR checks rely
  // on.
  jpeg_set_quality(&c, 100, TRUE);
  jpeg_start_compress(&c, TRUE);
  for (int y = 0; y < height; ++y) {
    // Row y starts at y * width * components bytes, so samples must hold at least height * width *
    // components bytes.
    JSAMPROW row = reinterpret_cast<JSAMPROW>(
        const_cast<char*>(samples.data() + size_t(y) * size_t(width * components)));
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::fclose(f);
  return true;
}

using gfxtest::FileSizeLimit;
using gfxtest::FillImage;

}  // namespace

TEST_F(PngFiles, RgbTakesTheColourKeyRgbaKeepsItsAlpha) {
  Png rgb;
  rgb.width = 2;
  rgb.rows = {Samples({255, 0, 128, 1, 2, 3})};
  ImageBuffer image;
  // The key is in 0xBBGGRR order: 0x8000FF matches R 255, G 0, B 128, and that pixel loads as 0,
  // its colour cleared as well as its alpha.
  ASSERT_TRUE(Load(rgb, image, 0x8000FF));
  EXPECT_EQ(PixelAt(image, 0, 0), 0u);
  EXPECT_EQ(PixelAt(image, 1, 0), 0xFF030201u);
  EXPECT_EQ(image.hasRealAlpha, 0);

  Png rgba;
  rgba.width = 2;
  rgba.colourType = PNG_COLOR_TYPE_RGBA;
  rgba.rows = {Samples({255, 0, 128, 200, 1, 2, 3, 0})};
  ImageBuffer fresh;
  ASSERT_TRUE(Load(rgba, fresh, 0x8000FF));
  // On a four-channel image the key is ignored: the pixel keeps alpha 200 (0xC8) even though its
  // colour matches.
  EXPECT_EQ(PixelAt(fresh, 0, 0), 0xC88000FFu);
  EXPECT_EQ(PixelAt(fresh, 1, 0), 0x00030201u);
  EXPECT_EQ(fresh.hasRealAlpha, 1);
}

TEST_F(PngFiles, PaletteWithTransparencyLoadsAsFourChannels) {
  Png png;
  png.width = 3;
  png.height = 2;
  png.colourType = PNG_COLOR_TYPE_PALETTE;
  png.palette = {0xFF0000, 0x00FF00, 0x0000FF};
  // tRNS has two entries for three palette colours; entries past its end are read as alpha 255.
  png.paletteAlpha = {0, 128};  // the third entry stays opaque
  png.rows = {Samples({0, 1, 2}), Samples({2, 2, 1})};
  ImageBuffer image;
  ASSERT_TRUE(Load(png, image, 0x0000FF));  // no key on four channels
  // Unlike a keyed pixel, a palette entry with alpha 0 keeps its red colour: 0x000000FF.
  EXPECT_EQ(PixelAt(image, 0, 0), 0x000000FFu);
  EXPECT_EQ(PixelAt(image, 1, 0), 0x8000FF00u);
  EXPECT_EQ(PixelAt(image, 2, 0), 0xFFFF0000u);
  EXPECT_EQ(PixelAt(image, 2, 1), 0x8000FF00u);
  EXPECT_EQ(image.hasRealAlpha, 1);
}

TEST_F(PngFiles, SixteenBitAndOneBitSamplesBecomeEightBit) {
  Png deep;
  deep.width = 1;
  deep.bitDepth = 16;
  deep.rows = {Samples({0x12, 0x34, 0xAB, 0xCD, 0xFF, 0xFF})};
  ImageBuffer image;
  ASSERT_TRUE(Load(deep, image));
  // Only the high byte of each 16-bit sample is kept: 0x1234, 0xABCD and 0xFFFF become 0x12, 0xAB
  // and 0xFF.
  EXPECT_EQ(PixelAt(image, 0, 0), 0xFFFFAB12u);
  EXPECT_EQ(image.hasRealAlpha, 0);

  Png bits;
  bits.width = 10;
  bits.bitDepth = 1;
  bits.colourType = PNG_COLOR_TYPE_GRAY;
  bits.rows = {Samples({0xA0, 0x40})};  // 1010 0000 01
  ASSERT_TRUE(Load(bits, image));
  ASSERT_EQ(image.width, 10);
  const uint32_t white = 0xFFFFFFFF, black = 0xFF000000;
  const uint32_t want[10] = {white, black, white, black, black,
                             black, black, black, black, white};
  for (int x = 0; x < 10; ++x) EXPECT_EQ(PixelAt(image, x, 0), want[x]) << x;
  EXPECT_EQ(image.hasRealAlpha, 0);
}

// Grey with alpha is not among the accepted colour types; the refusal happens before the 1 x 1
// image is resized or written.
TEST_F(PngFiles, GreyWithAlphaIsRefusedAndTheImageKept) {
  ImageBuffer image;
  ASSERT_TRUE(image.Resize(1, 1));
  gfxtest::SetPixel(image, 0, 0, 0x12345678);
  Png png;
  png.colourType = PNG_COLOR_TYPE_GRAY_ALPHA;
  png.rows = {Samples({10, 20})};
  EXPECT_FALSE(Load(png, image));
  ASSERT_EQ(image.width, 1);
  EXPECT_EQ(PixelAt(image, 0, 0), 0x12345678u);
}

// Whether a read can have left a fully transparent pixel: only where the key matched one, or
// for a four-channel image.
TEST_F(PngFiles, ReadsTellWhetherTheImageCanHoldTransparentPixels) {
  Png rgb;
  rgb.width = 3;
  rgb.rows = {Samples({1, 2, 3, 4, 5, 6, 255, 0, 128})};
  const std::string path = WriteFile("rgb.png", rgb.Bytes());
  ImageBuffer image;
  bool transparent = false;
  ASSERT_TRUE(ReadPngImage(image, path.c_str(), 0x8000FF, &transparent));
  EXPECT_TRUE(transparent);
  // 0x030201 is R 1, G 2, B 3, the first pixel, so the key matches here too.
  ASSERT_TRUE(ReadPngImage(image, path.c_str(), 0x030201, &transparent));
  EXPECT_TRUE(transparent);
  // No pixel has this colour, so no pixel can have been made transparent.
  ASSERT_TRUE(ReadPngImage(image, path.c_str(), 0x123456, &transparent));
  EXPECT_FALSE(transparent);
  ASSERT_TRUE(ReadPngImage(image, path.c_str(), -1, &transparent));
  EXPECT_FALSE(transparent);

  Png rgba;
  rgba.colourType = PNG_COLOR_TYPE_RGBA;
  rgba.rows = {Samples({1, 2, 3, 255})};
  ASSERT_TRUE(ReadPngImage(image, WriteFile("rgba.png", rgba.Bytes()).c_str(), -1, &transparent));
  // Four channels always report true, even when every alpha here is 255.
  EXPECT_TRUE(transparent);
}

// An image with a block large enough keeps it (and a four-channel read keeps its alpha flag);
// a read that fails inside the pixel data leaves every pixel as it was.
TEST_F(PngFiles, ReadsIntoAnImageThatHasABlock) {
  Png rgba;
  rgba.width = 40;
  rgba.height = 30;
  rgba.colourType = PNG_COLOR_TYPE_RGBA;
  // Each row is 40 pixels of 4 bytes with every byte y * 8 + 1, so row 29 holds 233 = 0xE9
  // throughout.
  for (int y = 0; y < 30; ++y) rgba.rows.push_back(std::string(160, char(y * 8 + 1)));
  ImageBuffer image;
  ASSERT_TRUE(image.Resize(50, 50));
  image.hasRealAlpha = 0;
  const uint8_t* block = image.pixels.get();
  ASSERT_TRUE(Load(rgba, image));
  EXPECT_EQ(image.pixels.get(), block);
  EXPECT_EQ(image.capacity, 50 * 50 * 4);
  // The flag set to 0 above survives even a four-channel read, because the block was large enough
  // and was kept.
  EXPECT_EQ(image.hasRealAlpha, 0);
  EXPECT_EQ(PixelAt(image, 39, 29), 0xE9E9E9E9u);

  Png noisy = rgba;  // rows that do not compress away, cut off after about half of them
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 160; ++x) noisy.rows[size_t(y)][size_t(x)] = char((x * 7919 + y * 104729) >> 3);
  const std::string whole = noisy.Bytes();
  const std::string path = WriteFile("cut.png", whole.substr(0, whole.size() / 2));
  EXPECT_FALSE(ReadPngImage(image, path.c_str(), -1));
  EXPECT_EQ(image.width, 40);
  // The rows of the earlier 40 x 30 read are still all there after the failed read.
  for (int y = 0; y < 30; ++y) EXPECT_EQ(PixelAt(image, 0, y), 0x01010101u * uint32_t(y * 8 + 1)) << y;
}

TEST_F(PngFiles, InterlacedImagesComeOutWhole) {
  Png png;
  png.width = 3;
  png.height = 3;
  // The rows are written with Adam7, so the reader has to merge seven passes back into whole rows.
  png.interlaced = true;
  for (int y = 0; y < 3; ++y) {
    std::string row;
    for (int x = 0; x < 3; ++x) row += Samples({x * 10 + y, 100 + x, 200 + y});
    png.rows.push_back(row);
  }
  ImageBuffer image;
  ASSERT_TRUE(Load(png, image));
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x)
      EXPECT_EQ(PixelAt(image, x, y),
                0xFF000000u | uint32_t(200 + y) << 16 | uint32_t(100 + x) << 8 | uint32_t(x * 10 + y));
}

TEST_F(PngFiles, LoadsFromARegisteredBlock) {
  Png png;
  png.colourType = PNG_COLOR_TYPE_GRAY;
  png.rows = {Samples({77})};
  // The test passes the block's name in place of a path; grey 77 (0x4D) is spread over red, green
  // and blue.
  MemBlock block(png.Bytes());
  ImageBuffer image;
  ASSERT_TRUE(ReadPngImage(image, block.name(), -1));
  EXPECT_EQ(PixelAt(image, 0, 0), 0xFF4D4D4Du);
  EXPECT_EQ(image.hasRealAlpha, 0);
}

TEST_F(PngFiles, WrittenImagesReadBackTheSame) {
  const int w = 5, h = 3;
  std::vector<uint8_t> pixels(w * h * 4);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 37 + 11);
  const std::string path = Path("out.png");
  // Seeds a longer file at the path, so the write has to replace it; the byte-for-byte read-back
  // below checks that it did.
  gfxtest::WriteBytes(path, "an older file that is longer than a png of fifteen pixels ......");
  ASSERT_TRUE(WritePngImage(path.c_str(), pixels.data(), w, h));
  ImageBuffer image;
  ASSERT_TRUE(ReadPngImage(image, path.c_str(), -1));
  ASSERT_EQ(image.width, w);
  ASSERT_EQ(image.height, h);
  EXPECT_EQ(std::vector<uint8_t>(image.pixels.get(), image.pixels.get() + pixels.size()), pixels);
  // A written image has four channels, so it reads back with a real alpha flag.
  EXPECT_EQ(image.hasRealAlpha, 1);

  // An empty directory of that name makes way for the file.
  const std::string dirPath = Path("folder.png");
  ASSERT_EQ(mkdir(dirPath.c_str(), 0700), 0);
  ASSERT_TRUE(WritePngImage(dirPath.c_str(), pixels.data(), w, h));
  EXPECT_TRUE(ReadPngImage(image, dirPath.c_str(), -1));
}

TEST_F(PngFiles, WritesThatCannotHappenFail) {
  uint8_t pixels[64 * 64 * 4];
  for (size_t i = 0; i < sizeof pixels; ++i) pixels[i] = uint8_t(i * 7919 >> 3);
  EXPECT_FALSE(WritePngImage("mem://       4.    1000", pixels, 1, 1));
  EXPECT_FALSE(WritePngImage(Path("no/such/folder.png").c_str(), pixels, 1, 1));
  EXPECT_FALSE(WritePngImage("", pixels, 1, 1));
  // A zero width fails, and so do null pixels on the next line, before any file is left behind.
  EXPECT_FALSE(WritePngImage(Path("zero.png").c_str(), pixels, 0, 1));
  EXPECT_FALSE(WritePngImage(Path("null.png").c_str(), nullptr, 1, 1));
  const std::string full = Path("full");
  ASSERT_EQ(mkdir(full.c_str(), 0700), 0);
  gfxtest::WriteBytes(full + "/keep", "x");
  // Only an empty directory is replaced; this one holds a file, so the write fails and "keep" is
  // untouched.
  EXPECT_FALSE(WritePngImage(full.c_str(), pixels, 1, 1));  // a folder with contents stays
  EXPECT_EQ(testsupport::ReadFile(full + "/keep"), "x");
  {
    // Writes past 100 bytes fail with EFBIG while SIGXFSZ is ignored, so the process lives on. The
    // scrambled 64 x 64 pixels encode to far more than 100 bytes in both formats.
    FileSizeLimit limit(100);
    EXPECT_FALSE(WritePngImage(Path("short.png").c_str(), pixels, 64, 64));
    EXPECT_FALSE(WriteJpegImage(Path("short.jpg").c_str(), pixels, 64, 64));
  }
}

// Broken PNG data fails without touching the image; the reader works again afterwards.
TEST_F(PngFiles, CraftedFilesFail) {
  Png good;
  good.width = 8;
  good.height = 8;
  for (int y = 0; y < 8; ++y) good.rows.push_back(std::string(24, char(y * 30)));
  const std::string whole = good.Bytes();
  // Patches the IHDR width at bytes 16 to 19 and height at 20 to 23, big-endian. It then
  // recomputes the chunk CRC over the 17 bytes from offset 12 (type plus 13 data bytes) and stores
  // it at 29 to 32, so only the sizes are wrong.
  auto withIhdr = [&](uint32_t width, uint32_t height) {
    std::string s = whole;
    for (int i = 0; i < 4; ++i) {
      s[size_t(16 + i)] = char(width >> (24 - 8 * i));
      s[size_t(20 + i)] = char(height >> (24 - 8 * i));
    }
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(s.data() + 12), 17);
    for (int i = 0; i < 4; ++i) s[size_t(29 + i)] = char(crc >> (24 - 8 * i));
    return s;
  };
  std::string badCrc = whole;
  // Flips one bit of the stored IHDR checksum, leaving the header data itself intact.
  badCrc[30] = char(badCrc[30] ^ 1);
  std::string badData = whole;
  // Overwrites everything from offset 45, past the IHDR chunk that ends at 33, up to the last 20
  // bytes, so the chunk framing at the end survives.
  for (size_t i = 45; i < badData.size() - 20; ++i) badData[i] = char(0x5A);
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"cut in the middle", whole.substr(0, whole.size() / 2)},
      {"cut in the header", whole.substr(0, 20)},
      {"signature only", whole.substr(0, 8)},
      {"three bytes", whole.substr(0, 3)},
      {"not a png", "GIF89a........"},
      {"width 0", withIhdr(0, 8)},
      {"width above 16384", withIhdr(16385, 8)},
      {"height above 16384", withIhdr(8, 16385)},
      {"huge image in a small file", withIhdr(16384, 16384)},
      {"header checksum wrong", badCrc},
      {"image data garbled", badData},
  };
  ImageBuffer image;
  ASSERT_TRUE(image.Resize(1, 1));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = WriteFile("bad.png", c.bytes);
    EXPECT_FALSE(ReadPngImage(image, path.c_str(), -1));
    // The same bytes also go through the memory-block path, which must refuse them the same way.
    MemBlock block(c.bytes);
    EXPECT_FALSE(ReadPngImage(image, block.name(), -1));
    EXPECT_EQ(image.width, 1);
  }
  // A failed read keeps nothing open: the file can be replaced and read at once.
  const std::string path = Path("bad.png");
  // Writes the untouched 1 x 1 pixel over bad.png; this succeeds only if no failed read left the
  // file open.
  ASSERT_TRUE(WritePngImage(path.c_str(), image.pixels.get(), 1, 1));
  EXPECT_TRUE(ReadPngImage(image, path.c_str(), -1));
}

TEST_F(JpegFiles, WrittenImagesReadBackClose) {
  ImageBuffer source;
  ASSERT_TRUE(source.Resize(16, 8));
  // Alpha 0 is dropped: bytes R 0x90, G 0x60, B 0x30 are written, and alpha reads back as 255.
  FillImage(source, 0x00306090);  // alpha is dropped
  const std::string path = Path("out.jpg");
  ASSERT_TRUE(WriteJpegImage(path.c_str(), source.pixels.get(), 16, 8));
  ImageBuffer image;
  ASSERT_TRUE(ReadJpegImage(image, path.c_str()));
  ASSERT_EQ(image.width, 16);
  ASSERT_EQ(image.height, 8);
  EXPECT_EQ(image.hasRealAlpha, 0);
  const uint8_t* p = image.Pixel(5, 5);
  // JPEG is lossy, so each channel may drift by up to 3 from what was written.
  EXPECT_NEAR(p[0], 0x90, 3);
  EXPECT_NEAR(p[1], 0x60, 3);
  EXPECT_NEAR(p[2], 0x30, 3);
  EXPECT_EQ(p[3], 255);
}

TEST_F(JpegFiles, GreyFilesLoadAsGreyPixels) {
  const std::string path = Path("grey.jpg");
  ASSERT_TRUE(WriteRawJpeg(path, 8, 8, 1, JCS_GRAYSCALE, std::string(64, char(200))));
  ImageBuffer image;
  ASSERT_TRUE(ReadJpegImage(image, path.c_str()));
  const uint8_t* p = image.Pixel(3, 3);
  EXPECT_NEAR(p[0], 200, 2);
  EXPECT_EQ(p[0], p[1]);
  EXPECT_EQ(p[0], p[2]);
  EXPECT_EQ(p[3], 255);
  EXPECT_EQ(image.hasRealAlpha, 0);
}

// Data that end inside the scan fail the read (the library would make the rest up); a file that
// only lacks its end marker holds every row and loads. Image data of one colour take few bytes:
// the cuts leave the rows below half the image without their data.
TEST_F(JpegFiles, DataEndingBeforeTheImageFail) {
  ImageBuffer source;
  ASSERT_TRUE(source.Resize(16, 96));
  FillImage(source, 0xFF406080);
  const std::string path = Path("tall.jpg");
  ASSERT_TRUE(WriteJpegImage(path.c_str(), source.pixels.get(), 16, 96));
  const std::string bytes = testsupport::ReadFile(path);
  const size_t scan = bytes.find("\xFF\xDA");
  ASSERT_NE(scan, std::string::npos);
  // The two bytes after the start-of-scan marker give its header length; the cut points below are
  // counted from past that header.
  const size_t scanHeader = size_t(uint8_t(bytes[scan + 2]) << 8 | uint8_t(bytes[scan + 3])) + 2;
  ImageBuffer image;
  ASSERT_TRUE(image.Resize(2, 2));
  // Keeps none, 4, or half of the scan data after the header; each cut must fail and leave the 2 x
  // 2 image alone.
  for (size_t keep : {size_t(0), size_t(4), (bytes.size() - scan - scanHeader) / 2}) {
    gfxtest::WriteBytes(path, bytes.substr(0, scan + 2 + scanHeader + keep));
    EXPECT_FALSE(ReadJpegImage(image, path.c_str())) << keep;
    EXPECT_EQ(image.width, 2);
  }
  ASSERT_EQ(bytes.substr(bytes.size() - 2), "\xFF\xD9");
  // Drops only the end-of-image marker; every row is still present, so the last row (95) decodes
  // near 0x80.
  gfxtest::WriteBytes(path, bytes.substr(0, bytes.size() - 2));
  ASSERT_TRUE(ReadJpegImage(image, path.c_str()));
  EXPECT_EQ(image.height, 96);
  EXPECT_NEAR(image.Pixel(3, 95)[0], 0x80, 3);
}

TEST_F(JpegFiles, TwoChannelFilesAreRefusedWithALogLine) {
  const std::string path = Path("two.jpg");
  ASSERT_TRUE(WriteRawJpeg(path, 8, 8, 2, JCS_UNKNOWN, std::string(128, char(90))));
  ImageBuffer image;
  EXPECT_FALSE(ReadJpegImage(image, path.c_str()));
  EXPECT_EQ(image.pixels.get(), nullptr);
  // The refusal writes exactly this one line to the error log.
  EXPECT_EQ(testsupport::ReadFile(ErrorLogPath()), "JPEG: Channels: 2 not supported!\n");
}

TEST_F(JpegFiles, BlocksAndBrokenFilesFailAndTheProgramGoesOn) {
  ImageBuffer source;
  ASSERT_TRUE(source.Resize(16, 16));
  FillImage(source, 0xFF808080);
  const std::string path = Path("ok.jpg");
  ASSERT_TRUE(WriteJpegImage(path.c_str(), source.pixels.get(), 16, 16));
  const std::string bytes = testsupport::ReadFile(path);
  ASSERT_GT(bytes.size(), 100u);

  ImageBuffer image;
  ASSERT_TRUE(image.Resize(2, 2));
  MemBlock block(bytes);
  // A block name is never read as JPEG, even when its bytes are a valid JPEG file.
  EXPECT_FALSE(ReadJpegImage(image, block.name()));  // JPEG never comes from a block
  std::string corrupt = bytes;
  // Bytes 2 to 39, right after the start-of-image marker, are overwritten with 0xEE.
  for (size_t i = 2; i < 40; ++i) corrupt[i] = char(0xEE);
  // A start-of-image marker followed at once by an end-of-image marker: a well-formed file with no
  // frame.
  std::string noImage = bytes.substr(0, 2) + std::string("\xFF\xD9", 2);
  for (const std::string& bad : {corrupt, noImage, bytes.substr(0, 1), std::string()}) {
    gfxtest::WriteBytes(path, bad);
    EXPECT_FALSE(ReadJpegImage(image, path.c_str()));
    EXPECT_EQ(image.width, 2);
  }
  EXPECT_FALSE(ReadJpegImage(image, Path("missing.jpg").c_str()));
  // A directory path, a missing file and an empty name all fail without touching the image.
  EXPECT_FALSE(ReadJpegImage(image, dir_.c_str()));
  EXPECT_FALSE(ReadJpegImage(image, ""));
  EXPECT_FALSE(WriteJpegImage("mem://       4.    1000", source.pixels.get(), 1, 1));
  EXPECT_FALSE(WriteJpegImage(Path("no/such/x.jpg").c_str(), source.pixels.get(), 1, 1));
}
