/*
 * Tests writing image files by name, reading pixel arrays from files, and reading sprites back out
 * of GL textures, including saving sprites and screen grabs. ImageSaving works on plain files in
 * the fixture's folder, while GlReadback builds sprites in a live engine and reads them back
 * through the GL. Outcomes are checked through return values and through g_errorState.code, where
 * 3 marks a load or save that failed. Pixels are packed with red in the low byte and alpha in the
 * top byte, so 0xFF0000FF is opaque red.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "core/error_state.h"
#include "gfx2d/bmp_image.h"
#include "gfx2d/png_jpeg_image.h"
#include "gfx2d/primitives.h"
#include "gfx2d/render_targets.h"
#include "gfx2d/sprite_readback.h"
#include "gfx2d/sprite_store.h"
#include "shell/gl_state.h"
#include "tests/gfx2d/engine_fixture.h"
#include "tests/gfx2d/image_fixtures.h"

using gfxtest::FileSizeLimit;
using gfxtest::PixelAt;
using gfxtest::SetPixel;

namespace {

class ImageSaving : public gfxtest::ImageFileTest {
 protected:
  // Classifies a written file by its first bytes: the PNG signature, the JPEG start marker or
  // "BM"; an empty read gives "none".
  std::string Kind(const std::string& path) {
    const std::string b = testsupport::ReadFile(path);
    if (b.compare(0, 4, "\x89PNG") == 0) return "png";
    if (b.compare(0, 2, "\xFF\xD8") == 0) return "jpeg";
    if (b.compare(0, 2, "BM") == 0) return "bmp";
    return b.empty() ? "none" : "other";
  }
  // The alpha-254 green pixel shows how a format without alpha stores a pixel that is only
  // slightly transparent.
  static void Image2x2(ImageBuffer& image) {
    ASSERT_TRUE(image.Resize(2, 2));
    SetPixel(image, 0, 0, 0xFF0000FFu);  // red, top left
    SetPixel(image, 1, 0, 0xFE00FF00u);  // green, alpha 254
    SetPixel(image, 0, 1, 0xFFFF0000u);  // blue, bottom left
    SetPixel(image, 1, 1, 0xFF123456u);
  }
};

class GlReadback : public gfxtest::EngineTest {
 protected:
  // Red is x * 40 and green is y * 40, so each pixel's position can be read back from its colour;
  // both stay below 256 while the sides are at most 7.
  void MakeSprite(int n, int w, int h) {
    ImageBuffer image;
    ASSERT_TRUE(image.Resize(w, h));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) SetPixel(image, x, y, 0xFF000000u | uint32_t(x * 40) | uint32_t(y * 40) << 8);
    ASSERT_TRUE(CreateSpriteFromImage(*engine_, n, image, false));
  }
};

}  // namespace

TEST_F(ImageSaving, FileNamesPickTheFormat) {
  ImageBuffer image;
  Image2x2(image);
  // Going by these cases, the PNG format needs ".png" with at least one character before it, while
  // JPEG only needs the last three letters "jpg", case ignored; every other name, ".jpeg"
  // included, is written as BMP.
  const struct {
    const char* name;
    const char* kind;
  } cases[] = {
      {"shot.PNG", "png"},  {"shot.png", "png"},   {"x.png", "png"},   {".png", "bmp"},
      {"shot.JPG", "jpeg"}, {"shot.jpg", "jpeg"},  {"shotjpg", "jpeg"}, {"shot.jpeg", "bmp"},
      {"shot.bmp", "bmp"},  {"shot", "bmp"},       {"ab", "bmp"},       {"shotpng", "bmp"},
  };
  // The names as given, in the current folder: the whole path counts.
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // Bare names resolve against the current folder, so the process moves into dir_ and Path() can
  // then find the same files for Kind.
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  for (const auto& c : cases) {
    EXPECT_TRUE(WriteImageFile(c.name, image)) << c.name;
    EXPECT_EQ(Kind(Path(c.name)), c.kind) << c.name;
    // Each file is removed so the next case cannot see a leftover.
    unlink(c.name);
  }
  ASSERT_EQ(chdir(cwd), 0);
  // "mem://" names and paths that cannot be created fail in every format.
  for (const char* name : {"mem://       4.       0.png", "mem://x.bmp", "mem://x.jpg"})
    EXPECT_FALSE(WriteImageFile(name, image)) << name;
  // The folder does not exist, so the file cannot be created.
  EXPECT_FALSE(WriteImageFile(Path("no/such/folder.bmp").c_str(), image));
}

TEST_F(ImageSaving, BmpFilesAreWrittenFieldByField) {
  ImageBuffer one;
  ASSERT_TRUE(one.Resize(1, 1));
  SetPixel(one, 0, 0, 0xFF332211u);
  ASSERT_TRUE(WriteBmpImage(Path("one.bmp").c_str(), one.pixels.get(), 1, 1));
  const std::string b = testsupport::ReadFile(Path("one.bmp"));
  const std::string header =
      filestest::Bytes({'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 1, 0, 0, 0,
                        1, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0x27, 0, 0,
                        0x10, 0x27, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  // One pixel is 3 bytes, padded to a 4-byte row, so the file is 54 + 4 = 58 bytes.
  EXPECT_EQ(b, header + filestest::Bytes({0x33, 0x22, 0x11, 0}));  // blue, green, red, padding

  // 2 x 2: rows of 8 bytes, bottom row first; alpha below 255 comes out in the key colour.
  ImageBuffer image;
  Image2x2(image);
  ASSERT_TRUE(WriteBmpImage(Path("two.bmp").c_str(), image.pixels.get(), 2, 2));
  const std::string two = testsupport::ReadFile(Path("two.bmp"));
  // Two pixels of 3 bytes pad to an 8-byte row, so 54 + 2 * 8 = 70 bytes.
  ASSERT_EQ(two.size(), 70u);
  EXPECT_EQ(two.substr(54), filestest::Bytes({255, 0, 0, 0x12, 0x34, 0x56, 0, 0,  //
                                              0, 0, 255, 128, 0, 255, 0, 0}));
  ImageBuffer back;
  // The test expects the key colour to come back as an ordinary opaque pixel when -1 is passed, so
  // the alpha-254 green returns as the key colour itself.
  ASSERT_TRUE(ReadBmpImage(back, Path("two.bmp").c_str(), -1));
  EXPECT_EQ(PixelAt(back, 0, 0), 0xFF0000FFu);
  EXPECT_EQ(PixelAt(back, 1, 0), 0xFF8000FFu);
  EXPECT_EQ(PixelAt(back, 0, 1), 0xFFFF0000u);

  // A failed write is reported.
  {
    // The limit object lives only for this block, so later writes in the test are not capped.
    FileSizeLimit limit(60);
    EXPECT_FALSE(WriteBmpImage(Path("cut.bmp").c_str(), image.pixels.get(), 2, 2));
  }
  EXPECT_FALSE(WriteBmpImage("mem://x", image.pixels.get(), 2, 2));
  // An existing file is replaced, an empty folder of that name removed.
  ASSERT_EQ(mkdir(Path("dir.bmp").c_str(), 0700), 0);
  // The empty folder named dir.bmp gives way to the new file.
  EXPECT_TRUE(WriteBmpImage(Path("dir.bmp").c_str(), one.pixels.get(), 1, 1));
  EXPECT_TRUE(WriteBmpImage(Path("two.bmp").c_str(), one.pixels.get(), 1, 1));
  // 58 bytes rather than 70 shows the old file was replaced, not overwritten in place.
  EXPECT_EQ(testsupport::ReadFile(Path("two.bmp")).size(), 58u);
}

TEST_F(ImageSaving, LoadImagePixelsFillsTheArrayOrLeavesItsOutputs) {
  RtArray<int32_t> pixels;
  ASSERT_TRUE(pixels.AllocateExact(2, 0, 0, 0));
  pixels.data[0] = 7;
  int32_t w = 11, h = 12;
  // Not found: error 3.
  EXPECT_EQ(LoadImagePixels(RtString(Path("none.png").c_str()), w, h, pixels), 0);
  EXPECT_EQ(g_errorState.code, 3);
  // Found but unreadable: 0, no error, everything as it was.
  g_errorState.code = 0;
  // The file exists but holds no decodable image.
  gfxtest::WriteBytes(Path("junk.png"), "junk");
  EXPECT_EQ(LoadImagePixels(RtString(Path("junk.png").c_str()), w, h, pixels), 0);
  EXPECT_EQ(g_errorState.code, 0);
  EXPECT_EQ(w, 11);
  EXPECT_EQ(h, 12);
  EXPECT_EQ(pixels.dim1, 2);
  EXPECT_EQ(pixels.data[0], 7);

  // A 3 x 2 BMP with one pixel in the key colour: keyed and bled, top row first.
  gfxtest::Bmp bmp;
  bmp.width = 3;
  bmp.height = 2;
  // Row24 takes 0xRRGGBB and the first row given is the bottom one, so the key pixel is the
  // top-left pixel of the image.
  bmp.rows = gfxtest::Row24({0x0000FF, 0x0000FF, 0x0000FF}) + gfxtest::Row24({0xFF0080, 0x00FF00, 0x00FF00});
  gfxtest::WriteBytes(Path("key.bmp"), bmp.Bytes());
  ASSERT_EQ(LoadImagePixels(RtString(Path("key.bmp").c_str()), w, h, pixels), 1);
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 2);
  // The two-element array is reallocated to 3 * 2 = 6 elements.
  ASSERT_EQ(pixels.dim1, 6);
  // Every neighbour of (0, 0) lies on the border, so no colour bleeds in and the pixel is all
  // zero.
  EXPECT_EQ(uint32_t(pixels.data[0]), 0u);  // the key pixel, top left, with nothing to bleed
  EXPECT_EQ(uint32_t(pixels.data[1]), 0xFF00FF00u);
  EXPECT_EQ(uint32_t(pixels.data[5]), 0xFFFF0000u);
}

TEST_F(GlReadback, SpritePixelsComeBackTopRowFirst) {
  MakeSprite(5, 3, 2);
  RtArray<int32_t> pixels;
  ASSERT_EQ(ReadSpritePixels(pixels, 5), 1);
  ASSERT_EQ(pixels.dim1, 6);
  EXPECT_EQ(pixels.ndims, 1);
  // Element i is pixel (i % 3, i / 3), so index = y * width + x with the top row first.
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(uint32_t(pixels.data[i]), 0xFF000000u | uint32_t(i % 3 * 40) | uint32_t(i / 3 * 40) << 8)
        << i;
  // A free sprite or a number outside the table leaves the array alone.
  EXPECT_EQ(ReadSpritePixels(pixels, 6), 0);
  EXPECT_EQ(ReadSpritePixels(pixels, -1), 0);
  EXPECT_EQ(ReadSpritePixels(pixels, 70000), 0);
  // The failed reads returned 0 and left the array's size at 6.
  EXPECT_EQ(pixels.dim1, 6);

  EXPECT_EQ(QuerySpriteTextureName(5), engine_->sprites[5].texture);
  EXPECT_NE(QuerySpriteTextureName(5), 0u);
  EXPECT_EQ(QuerySpriteTextureName(6), 0u);
  EXPECT_EQ(QuerySpriteTextureName(-3), 0u);
}

TEST_F(GlReadback, WithoutFramebufferObjectsTheTextureIsReadDirectly) {
  MakeSprite(5, 3, 2);
  // With this entry point cleared, the read must take the path that reads the texture directly,
  // and it gives the same pixels.
  FramebufferEntryPoints.glGenFramebuffersEXT = nullptr;
  ImageBuffer image;
  ASSERT_TRUE(ReadSpriteImage(*engine_, 5, image));
  // Pixel (2, 1) has red 2 * 40 = 80 and green 1 * 40 = 40.
  EXPECT_EQ(PixelAt(image, 2, 1), 0xFF000000u | 80u | 40u << 8);
  EXPECT_EQ(PixelAt(image, 0, 0), 0xFF000000u);
  EXPECT_FALSE(ReadSpriteImage(*engine_, 6, image));
  EXPECT_EQ(image.width, 3);  // untouched
}

TEST_F(GlReadback, KeyedSpritesReadBackTransparent) {
  // 4 x 4 green with the key at (1, 1), stored bottom row first.
  gfxtest::Bmp bmp;
  bmp.width = 4;
  bmp.height = 4;
  const std::string green = gfxtest::Row24({0x00FF00, 0x00FF00, 0x00FF00, 0x00FF00});
  // BMP rows run bottom up, so the third row written is image row 1 and the key sits at (1, 1).
  bmp.rows = green + green + gfxtest::Row24({0x00FF00, 0xFF0080, 0x00FF00, 0x00FF00}) + green;
  gfxtest::WriteBytes(Path("key.bmp"), bmp.Bytes());
  LoadSpriteFile(RtString(Path("key.bmp").c_str()), 5);
  ASSERT_EQ(g_errorState.code, 0);
  ImageBuffer image;
  ASSERT_TRUE(ReadSpriteImage(*engine_, 5, image));
  // All of (1, 1)'s interior neighbours are green, so the bled colour is green at alpha 0.
  EXPECT_EQ(PixelAt(image, 1, 1), 0x0000FF00u);  // alpha 0, the neighbours' colour bled in
  EXPECT_EQ(PixelAt(image, 2, 1), 0xFF00FF00u);
}

TEST_F(GlReadback, SavingSpritesAndTheScreen) {
  MakeSprite(5, 3, 2);
  SaveSpriteToFile(RtString(Path("s.png").c_str()), 5);
  EXPECT_EQ(g_errorState.code, 0);
  ImageBuffer image;
  ASSERT_TRUE(ReadPngImage(image, Path("s.png").c_str(), -1));
  EXPECT_EQ(PixelAt(image, 2, 1), 0xFF000000u | 80u | 40u << 8);
  SaveSpriteToFile(RtString(Path("free.png").c_str()), 6);
  EXPECT_EQ(g_errorState.code, 3);

  FillRect2D(0, 0, 640, 480, 0x303030);
  FillRect2D(600, 400, 10, 10, 0x0000FF);
  // A filled rectangle of colour 0x0000FF reads back as 0xFF0000FF, the packing used for red
  // elsewhere in these tests.
  SaveScreenToFile(RtString(Path("screen.bmp").c_str()));
  EXPECT_EQ(g_errorState.code, 0);
  ASSERT_TRUE(ReadBmpImage(image, Path("screen.bmp").c_str(), -1));
  EXPECT_EQ(image.width, 640);
  EXPECT_EQ(image.height, 480);
  EXPECT_EQ(PixelAt(image, 605, 405), 0xFF0000FFu);
  EXPECT_EQ(PixelAt(image, 5, 5), 0xFF303030u);
  // The screen grab borrowed a free sprite slot and must have released it, so the search again
  // returns the top program slot.
  EXPECT_EQ(FindFreeSpriteSlot(*engine_), kLastProgramSprite);  // the sprite it took is free

  for (const char* name : {"mem://shot.png", "mem://shot.bmp"}) {
    SaveScreenToFile(RtString(name));
    EXPECT_EQ(g_errorState.code, 3) << name;
  }
  // With every sprite in use there is none to grab into.
  for (int n = 0; n <= kLastProgramSprite; ++n) engine_->sprites[n].imageWidth = 1;
  SaveScreenToFile(RtString(Path("full.bmp").c_str()));
  EXPECT_EQ(g_errorState.code, 3);
  for (int n = 0; n <= kLastProgramSprite; ++n) engine_->sprites[n].imageWidth = 0;
  // Sprite 5's width is restored so the slot is in use again, as MakeSprite left it.
  engine_->sprites[5].imageWidth = 3;
}
