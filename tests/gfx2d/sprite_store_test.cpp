/*
 * Tests the sprite table: how images become GL textures (power-of-two sides, texture coordinate
 * limits, a separate mipmapped texture), how font slots differ, what deleting and failed loads
 * leave in a record, colour-key transparency with bleeding, the error codes of the load commands,
 * hostile files, sprites built from pixel arrays, the free-slot search and numbers outside the
 * table. The fixture reads records straight from engine_->sprites and inspects textures through
 * the GL readback helpers. A record with imageWidth 0 counts as a free slot throughout.
 */
#include <cmath>
#include <string>
#include <vector>

#include "gfx2d/png_jpeg_image.h"
#include "gfx2d/sprite_store.h"
#include "shell/gl_state.h"
#include "tests/gfx2d/engine_fixture.h"
#include "tests/gfx2d/gl_readback.h"
#include "tests/gfx2d/image_fixtures.h"

using gfxtest::Bmp;
using gfxtest::Png;
using gfxtest::Row24;
using gfxtest::TexLevel;
using gfxtest::TexParam;
using gfxtest::Texel;

namespace {

class GlSpriteStore : public gfxtest::EngineTest {
 protected:
  // Returns a reference into the table, so a record taken before a call shows what that call
  // changed, as the check after the second DeleteSprite relies on.
  const SpriteRecord& Sprite(int n) const { return engine_->sprites[n]; }

  // The colour is packed with red in the low byte and alpha in the top byte.
  void Image(ImageBuffer& image, int w, int h, uint32_t rgba) {
    ASSERT_TRUE(image.Resize(w, h));
    gfxtest::FillImage(image, rgba);
  }

  // Returns the full path so callers can hand it straight to the load commands.
  std::string WriteFile(const std::string& name, const std::string& bytes) {
    const std::string path = Path(name);
    gfxtest::WriteBytes(path, bytes);
    return path;
  }
};

}  // namespace

TEST_F(GlSpriteStore, TextureSidesAndCoordinateLimits) {
  ImageBuffer image;
  Image(image, 1, 1, 0xFF0000FF);
  ASSERT_TRUE(CreateSpriteFromImage(*engine_, 5, image, false));
  const SpriteRecord& a = Sprite(5);
  // A 1 x 1 image still gets a 16 x 16 texture, so only 1 / 16 = 0.0625 of each side holds the
  // image.
  EXPECT_EQ(a.textureWidth, 16);
  EXPECT_EQ(a.textureHeight, 16);
  EXPECT_EQ(a.imageWidth, 1);
  EXPECT_FLOAT_EQ(a.uMax, 0.0625f);
  EXPECT_FLOAT_EQ(a.vMax, 0.0625f);
  EXPECT_EQ(TexLevel(a.texture, 0, GL_TEXTURE_WIDTH), 16);
  ASSERT_NE(a.mipmappedTexture, 0u);
  EXPECT_EQ(TexParam(a.mipmappedTexture, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);

  Image(image, 17, 16, 0xFF00FF00);
  ASSERT_TRUE(CreateSpriteFromImage(*engine_, 6, image, false));
  const SpriteRecord& b = Sprite(6);
  // 17 rounds up to the power of two 32, giving uMax 17 / 32 = 0.53125; 16 is already a power of
  // two, so vMax is 1.
  EXPECT_EQ(b.textureWidth, 32);
  EXPECT_EQ(b.textureHeight, 16);
  EXPECT_FLOAT_EQ(b.uMax, 0.53125f);
  EXPECT_FLOAT_EQ(b.vMax, 1.0f);
  EXPECT_EQ(TexLevel(b.texture, 0, GL_TEXTURE_WIDTH), 32);
  EXPECT_EQ(TexLevel(b.texture, 0, GL_TEXTURE_HEIGHT), 16);
  // The mipmapped texture's level 0 is 16 wide and level 4 is 16 >> 4 = 1 wide, separate from the
  // 32 x 16 main texture, which keeps plain linear filtering.
  EXPECT_EQ(TexLevel(b.mipmappedTexture, 0, GL_TEXTURE_WIDTH), 16);
  EXPECT_EQ(TexLevel(b.mipmappedTexture, 4, GL_TEXTURE_WIDTH), 1);
  EXPECT_EQ(TexParam(b.texture, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
}

TEST_F(GlSpriteStore, FontSlotsGetNearestFilterAndNoMipmaps) {
  ImageBuffer image;
  Image(image, 8, 8, 0xFF777777);
  // Passing true for a font slot gives no mipmapped texture and nearest filtering for both
  // minification and magnification.
  ASSERT_TRUE(CreateSpriteFromImage(*engine_, kFirstFontSprite + 3, image, true));
  const SpriteRecord& r = Sprite(kFirstFontSprite + 3);
  EXPECT_EQ(r.mipmappedTexture, 0u);
  EXPECT_EQ(TexParam(r.texture, GL_TEXTURE_MIN_FILTER), GL_NEAREST);
  EXPECT_EQ(TexParam(r.texture, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
  EXPECT_EQ(Texel(r.texture, 0, 0), 0xFF777777u);  // not made a normal map
}

TEST_F(GlSpriteStore, DeleteResetsTheRecordAndKeepsTheFrameSize) {
  ImageBuffer image;
  Image(image, 4, 4, 0xFFFFFFFF);
  ASSERT_TRUE(CreateSpriteFromImage(*engine_, 9, image, false));
  engine_->sprites[9].frameWidth = 2;
  engine_->sprites[9].frameHeight = 3;
  const GLuint tex = Sprite(9).texture, mip = Sprite(9).mipmappedTexture;
  engine_->alphaMasks[9].reset(new uint8_t[16 * 16]());
  DeleteSprite(*engine_, 9);
  const SpriteRecord& r = Sprite(9);
  EXPECT_EQ(r.texture, 0u);
  EXPECT_EQ(r.mipmappedTexture, 0u);
  // A deleted record has image sides 0, texture sides -1 and coordinate limits 1, while the frame
  // size is kept.
  gfxtest::ExpectSpriteSizes(r, 0, 0, -1, -1, 1.0f, 1.0f);
  EXPECT_EQ(r.frameWidth, 2);
  EXPECT_EQ(r.frameHeight, 3);
  EXPECT_EQ(engine_->alphaMasks[9], nullptr);
  EXPECT_FALSE(glIsTexture(tex));
  EXPECT_FALSE(glIsTexture(mip));
  // Deleting a slot that is already free changes nothing and must not fail.
  DeleteSprite(*engine_, 9);  // a free slot again
  EXPECT_EQ(r.textureWidth, -1);
}

TEST_F(GlSpriteStore, LoadingIntoAUsedSlotFreesItFirst) {
  ImageBuffer image;
  Image(image, 4, 4, 0xFFFFFFFF);
  ASSERT_TRUE(CreateSpriteFromImage(*engine_, 2, image, false));
  engine_->sprites[2].frameWidth = 7;
  const GLuint old = Sprite(2).texture;
  engine_->alphaMasks[2].reset(new uint8_t[256]());
  // The load fails on a missing file, yet the slot's old texture and alpha mask are released first
  // and only the frame size survives.
  EXPECT_FALSE(LoadSpriteImage(*engine_, 2, Path("missing.png").c_str(), -1, false));
  EXPECT_FALSE(glIsTexture(old));
  EXPECT_EQ(engine_->alphaMasks[2], nullptr);
  EXPECT_EQ(Sprite(2).imageWidth, 0);
  EXPECT_EQ(Sprite(2).frameWidth, 7);
}

TEST_F(GlSpriteStore, KeyedBmpIsTransparentWithBledColour) {
  Bmp bmp;
  bmp.width = 3;
  bmp.height = 3;
  // The centre is the key colour (red 255, green 0, blue 128).
  bmp.rows = Row24({0x000000, 0x0000FF, 0x000000}) + Row24({0x00FF00, 0xFF0080, 0x0000FF}) +
             Row24({0x000000, 0x00FF00, 0x000000});
  const std::string path = WriteFile("keyed.bmp", bmp.Bytes());
  LoadSpriteFile(RtString(path.c_str()), 11);
  EXPECT_EQ(g_errorState.code, 0);
  const SpriteRecord& r = Sprite(11);
  ASSERT_EQ(r.imageWidth, 3);
  // Texture row 0 is the image's bottom row; the centre stays at (1, 1). Its neighbours off
  // the border: none (a 3 x 3 image is all border but the centre), so it bleeds to black.
  EXPECT_EQ(Texel(r.texture, 1, 1), 0u);
  EXPECT_EQ(Texel(r.texture, 1, 0), 0xFFFF0000u);  // bottom row (first in the file): blue
  EXPECT_EQ(Texel(r.texture, 1, 2), 0xFF00FF00u);  // top row: green

  // In a 4 x 4 image the keyed pixel (1, 1) has the interior neighbours (2, 1), (1, 2) and
  // (2, 2) to bleed from.
  Bmp big;
  big.width = 4;
  big.height = 4;
  // Bottom-up rows put the key at image (1, 1); its interior neighbours have red 0x90, 0x30 and
  // 0x60 and no green or blue, so the bled red is (144 + 48 + 96) / 3 = 96 at alpha 0.
  const std::string plain = Row24({0x102030, 0x102030, 0x102030, 0x102030});
  big.rows = plain + Row24({0x102030, 0x300000, 0x600000, 0x102030}) +
             Row24({0x102030, 0xFF0080, 0x900000, 0x102030}) + plain;
  LoadSpriteFile(RtString(WriteFile("big.bmp", big.Bytes()).c_str()), 12);
  ASSERT_EQ(Sprite(12).imageWidth, 4);
  // Image (1, 1) sits in texture row 4 - 1 - 1 = 2.
  EXPECT_EQ(Texel(Sprite(12).texture, 1, 2), uint32_t((0x90 + 0x30 + 0x60) / 3));
}

TEST_F(GlSpriteStore, LoadCommandsAndTheirErrorCodes) {
  Png png;
  png.colourType = PNG_COLOR_TYPE_GRAY;
  png.rows = {std::string(1, char(90))};
  const std::string path = WriteFile("grey.png", png.Bytes());
  LoadSpriteFile(RtString(path.c_str()), 3);
  EXPECT_EQ(g_errorState.code, 0);
  EXPECT_EQ(Sprite(3).imageWidth, 1);

  g_errorState.code = 5;
  // An empty name frees the slot and clears the earlier error code 5 instead of raising one.
  LoadSpriteFile(RtString(""), 3);
  EXPECT_EQ(g_errorState.code, 0);
  EXPECT_EQ(Sprite(3).imageWidth, 0);

  LoadSpriteFile(RtString(path.c_str()), 3);
  // For the normal-map command an empty name frees the slot but does raise error 3.
  LoadSpriteAsNormalMap(RtString(""), 3);
  EXPECT_EQ(g_errorState.code, 3);
  EXPECT_EQ(Sprite(3).imageWidth, 0);

  g_errorState.code = 0;
  LoadSpriteFile(RtString("no such file.png"), 3);
  EXPECT_EQ(g_errorState.code, 3);

  // A normal map of a flat image points straight up, margin included.
  g_errorState.code = 0;
  LoadSpriteAsNormalMap(RtString(path.c_str()), 4);
  EXPECT_EQ(g_errorState.code, 0);
  // A flat image has a normal with x and y at the middle value 0x7F and z at 0xFF.
  EXPECT_EQ(Texel(Sprite(4).texture, 0, 0) & 0xFFFFFFu, 0xFF7F7Fu);
  // Texel (9, 9) lies outside the 1 x 1 image in the 16 x 16 texture, yet it carries the same
  // normal, at alpha 0.
  EXPECT_EQ(Texel(Sprite(4).texture, 9, 9), 0x00FF7F7Fu);
}

// Broken and hostile files: error 3, the slot free, no sanitizer report, and loading goes on.
TEST_F(GlSpriteStore, CraftedImagesFailWithErrorThree) {
  std::vector<std::pair<const char*, std::string>> cases;
  Bmp good;
  good.width = 2;
  good.height = 2;
  good.rows = Row24({1, 2}) + Row24({3, 4});
  const std::string goodBmp = good.Bytes();
  cases.push_back({"truncated bmp", goodBmp.substr(0, goodBmp.size() - 4)});
  cases.push_back({"truncated header", goodBmp.substr(0, 20)});
  Bmp b = good;
  b.width = 100000;
  cases.push_back({"oversized bmp header", b.Bytes()});
  b = good;
  // Written this way so the value is an int: the literal 2147483648 does not fit in int and would
  // have a wider type.
  b.height = -2147483647 - 1;
  cases.push_back({"height INT_MIN", b.Bytes()});
  b = good;
  b.bits = 7;
  cases.push_back({"bad bit depth", b.Bytes()});
  b = good;
  b.bits = 8;
  b.palette = gfxtest::Palette({0x123456});
  // Each 8-bit row is 2 indices padded to 4 bytes; indices 5 and 9 point past the one-entry
  // palette.
  b.rows = std::string("\x00\x05\x00\x00\x09\x00\x00\x00", 8);
  cases.push_back({"palette index out of range", b.Bytes()});
  Png png;
  png.width = 16;
  png.height = 16;
  // 48 bytes per row = 16 pixels of 3 bytes.
  for (int y = 0; y < 16; ++y) png.rows.push_back(std::string(48, char(y * 9)));
  const std::string goodPng = png.Bytes();
  cases.push_back({"png cut in the middle", goodPng.substr(0, goodPng.size() / 2)});
  ImageBuffer image;
  Image(image, 16, 16, 0xFF405060);
  ASSERT_TRUE(WriteJpegImage(Path("good.jpg").c_str(), image.pixels.get(), 16, 16));
  std::string jpeg = testsupport::ReadFile(Path("good.jpg"));
  // The bytes just after the JPEG start are overwritten, capped at the file's end.
  for (size_t i = 20; i < 120 && i < jpeg.size(); ++i) jpeg[i] = char(0xC3);
  cases.push_back({"corrupt jpeg", jpeg});
  cases.push_back({"no image at all", "just some text\n"});
  cases.push_back({"empty file", ""});

  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    const std::string path = WriteFile("bad.img", c.second);
    // The slot is filled again before each case, so every case also shows that a failed load frees
    // a slot in use.
    ASSERT_TRUE(CreateSpriteFromImage(*engine_, 8, image, false));
    g_errorState.code = 0;
    LoadSpriteFile(RtString(path.c_str()), 8);
    EXPECT_EQ(g_errorState.code, 3);
    EXPECT_EQ(Sprite(8).imageWidth, 0);
    EXPECT_EQ(Sprite(8).texture, 0u);
  }
  g_errorState.code = 0;
  // A good file still loads after all the failures, so no state is left broken.
  LoadSpriteFile(RtString(WriteFile("good.bmp", goodBmp).c_str()), 8);
  EXPECT_EQ(g_errorState.code, 0);
  EXPECT_EQ(Sprite(8).imageWidth, 2);
}

TEST_F(GlSpriteStore, SpritesFromPixelArrays) {
  RtArray<int32_t> pixels;
  pixels.AllocateExact(2, 0, 0, 0);
  pixels.data[0] = int32_t(0xFF0000FFu);  // opaque red
  // The red byte is kept under alpha 0, so this path applies no keying or bleeding.
  pixels.data[1] = int32_t(0x000000FFu);  // transparent, red byte kept
  EXPECT_EQ(CreateSpriteFromPixels(pixels, 20, 2, 1), 1);
  EXPECT_EQ(Sprite(20).imageWidth, 2);
  EXPECT_EQ(Texel(Sprite(20).texture, 0, 0), 0xFF0000FFu);
  EXPECT_EQ(Texel(Sprite(20).texture, 1, 0), 0x000000FFu);

  // Wrong element counts and sizes leave the sprite as it is.
  for (const auto& size : {std::pair<int, int>{1, 1}, {2, 2}, {0, 2}, {-1, -2}, {2, 0},
                           {65536, 65536}, {-65536, 65536}}) {
    // Each of these sizes has a side of 0 or less, or a product other than 2, and returns 0
    // without touching sprite 20.
    EXPECT_EQ(CreateSpriteFromPixels(pixels, 20, size.first, size.second), 0);
    EXPECT_EQ(Sprite(20).imageWidth, 2);
  }
  // A side above 16384 is refused before the 16-bit fields could wrap.
  RtArray<int32_t> wide;
  wide.AllocateExact(16385, 0, 0, 0);
  EXPECT_EQ(CreateSpriteFromPixels(wide, 20, 16385, 1), 0);
  // Unlike the refusals above, this one leaves slot 20 empty.
  EXPECT_EQ(Sprite(20).imageWidth, 0);
  ImageBuffer image;
  ASSERT_TRUE(image.Resize(1, 16385));
  // CreateSpriteFromImage keeps the same limit on the height.
  EXPECT_FALSE(CreateSpriteFromImage(*engine_, 21, image, false));
  EXPECT_EQ(Sprite(21).imageWidth, 0);
}

TEST_F(GlSpriteStore, FreeSlotsAndSizes) {
  for (int n = 0; n <= kLastProgramSprite; ++n) engine_->sprites[n].imageWidth = 1;
  EXPECT_EQ(FindFreeSpriteSlot(), -1);  // the font slots are free but never handed out
  engine_->sprites[100].imageWidth = 0;
  engine_->sprites[7].imageWidth = 0;
  // The highest free program slot wins, so 100 is picked over 7; with none free the result is -1.
  EXPECT_EQ(FindFreeSpriteSlot(), 100);
  for (int n = 0; n <= kLastProgramSprite; ++n) engine_->sprites[n].imageWidth = 0;
  EXPECT_EQ(FindFreeSpriteSlot(), kLastProgramSprite);

  ImageBuffer image;
  Image(image, 30, 20, 0xFFFFFFFF);
  ASSERT_TRUE(CreateSpriteFromImage(*engine_, 40, image, false));
  int32_t w = -1, h = -1;
  QuerySpriteSize(40, w, h);
  EXPECT_EQ(w, 30);
  EXPECT_EQ(h, 20);
  double dw = -1, dh = -1;
  // 40.9 reads slot 40.
  QuerySpriteSizeReal(40.9, dw, dh);
  EXPECT_EQ(dw, 30.0);
  EXPECT_EQ(dh, 20.0);
  QuerySpriteSize(41, w, h);
  EXPECT_EQ(w, 0);
  // A NaN number reads as no sprite, and the sizes come back 0.
  QuerySpriteSizeReal(std::nan(""), dw, dh);
  EXPECT_EQ(dw, 0.0);

  // The call returns the key and sets both the sprite key and the font key.
  EXPECT_EQ(SetColourKey(0x00FF00), 0x00FF00);
  EXPECT_EQ(engine_->spriteColourKey, 0x00FF00);
  EXPECT_EQ(engine_->fontColourKey, 0x00FF00);
}

// Numbers outside the program sprites never reach the table.
TEST_F(GlSpriteStore, NumbersOutsideTheSpritesDoNothing) {
  ImageBuffer image;
  Image(image, 2, 2, 0xFFFFFFFF);
  ASSERT_TRUE(CreateSpriteFromImage(*engine_, kFirstFontSprite, image, false));
  Png png;
  png.rows = {std::string(3, char(50))};
  const std::string path = WriteFile("one.png", png.Bytes());
  RtArray<int32_t> pixels;
  pixels.AllocateExact(1, 0, 0, 0);
  // The font slots count as outside here, so even kFirstFontSprite is refused by these commands.
  for (int n : {-1, kFirstFontSprite, kSpriteTableSize - 1, kSpriteTableSize, 1 << 30,
                -2147483647 - 1}) {
    SCOPED_TRACE(n);
    g_errorState.code = 9;
    LoadSpriteFile(RtString(path.c_str()), n);
    LoadSpriteAsNormalMap(RtString(path.c_str()), n);
    // Refused numbers raise no error, so the preset code 9 stays.
    EXPECT_EQ(g_errorState.code, 9);
    EXPECT_EQ(CreateSpriteFromPixels(pixels, n, 1, 1), 0);
    int32_t w = -1, h = -1;
    QuerySpriteSize(n, w, h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
  }
  // The font sprite made directly through the engine at kFirstFontSprite is still there.
  EXPECT_EQ(Sprite(kFirstFontSprite).imageWidth, 2);  // the font's image stays
  EXPECT_FALSE(CreateSpriteFromImage(*engine_, kSpriteTableSize, image, false));
  EXPECT_FALSE(LoadSpriteImage(*engine_, -1, path.c_str(), -1, false));
  // Deleting out-of-range numbers must leave the table alone.
  DeleteSprite(*engine_, -5);
  DeleteSprite(*engine_, kSpriteTableSize);
}

TEST_F(GlSpriteStore, TheDisplayTeardownFreesEverySprite) {
  ImageBuffer image;
  Image(image, 2, 2, 0xFFFFFFFF);
  ASSERT_TRUE(CreateSpriteFromImage(*engine_, 0, image, false));
  ASSERT_TRUE(CreateSpriteFromImage(*engine_, kFirstFontSprite + 31, image, false));
  engine_->alphaMasks[kLastProgramSprite].reset(new uint8_t[4]());
  // Tearing down the display frees program sprites, font sprites and their alpha masks alike.
  engine_->DestroyDisplay();
  EXPECT_EQ(Sprite(0).texture, 0u);
  EXPECT_EQ(Sprite(kFirstFontSprite + 31).imageWidth, 0);
  EXPECT_EQ(engine_->alphaMasks[kLastProgramSprite], nullptr);
}
