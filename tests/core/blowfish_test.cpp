/*
 * Tests the Blowfish code: the start tables, single 64-bit blocks against the fixed key, plain and
 * cipher triples in kVectors, and the byte order in which EncryptText reads each 8-byte block as
 * two words. Further cases cover hex output lengths and round trips through DecryptText, zero
 * padding of the last block, case handling of hex input, the 72-byte limit on keys, the empty key,
 * and BlockLength rounding.
 */
#include "core/blowfish.h"

#include <gtest/gtest.h>

#include <string>

#include "core/string_funcs.h"
#include "tests/core/end_recorder.h"

using testcore::Str;

namespace {
// The length is passed explicitly, so zero bytes inside the text are kept.
RtString B(const std::string& s) { return RtString::FromBytes(s.data(), s.size()); }

std::string Bytes(uint64_t v) {  // most significant byte first, as the vectors are written
  std::string r;
  // For example 0x0123456789ABCDEF gives the bytes 01 23 45 67 89 AB CD EF.
  for (int i = 7; i >= 0; --i) r += char(v >> (8 * i));
  return r;
}

// Each 4-byte half with its bytes reversed.
std::string SwapHalves(const std::string& block) {
  // Bytes 01 23 45 67 89 AB CD EF become 67 45 23 01 EF CD AB 89, turning a vector written high
  // byte first into the order in which EncryptText's little-endian halves hold the same words.
  return std::string{block[3], block[2], block[1], block[0], block[7], block[6], block[5], block[4]};
}

// Each of key, plaintext and ciphertext is a 64-bit number whose first byte is in its high bits.
struct Vector { uint64_t key, plain, cipher; };
const Vector kVectors[] = {
    {0x0000000000000000ULL, 0x0000000000000000ULL, 0x4EF997456198DD78ULL},
    {0xFFFFFFFFFFFFFFFFULL, 0xFFFFFFFFFFFFFFFFULL, 0x51866FD5B85ECB8AULL},
    {0x3000000000000000ULL, 0x1000000000000001ULL, 0x7D856F9A613063F2ULL},
    {0x1111111111111111ULL, 0x1111111111111111ULL, 0x2466DD878B963C9DULL},
    {0x0123456789ABCDEFULL, 0x1111111111111111ULL, 0x61F9C3802281B096ULL},
    {0xFEDCBA9876543210ULL, 0x0123456789ABCDEFULL, 0x0ACEAB0FC6A0A28DULL},
};
}  // namespace

TEST(Blowfish, StartTablesAreTheDigitsOfPi) {
  // Only the first and last entries of each start table are checked: P at 0 and 17, S at 0 and
  // 1023.
  EXPECT_EQ(kBlowfishInitP[0], 0x243F6A88u);
  EXPECT_EQ(kBlowfishInitP[17], 0x8979FB1Bu);
  EXPECT_EQ(kBlowfishInitS[0], 0xD1310BA6u);
  EXPECT_EQ(kBlowfishInitS[1023], 0x3AC372E6u);
}

TEST(Blowfish, PublishedVectorsOnWords) {
  for (const Vector& v : kVectors) {
    BlowfishContext bf;
    std::string key = Bytes(v.key);
    bf.SetKey(key.data(), 8);
    // The left word is the high 32 bits of the block and the right word the low 32; decrypting in
    // place afterwards must restore the plaintext.
    uint32_t l = uint32_t(v.plain >> 32), r = uint32_t(v.plain);
    bf.EncryptBlock(&l, &r);
    EXPECT_EQ((uint64_t(l) << 32) | r, v.cipher) << std::hex << v.key;
    bf.DecryptBlock(&l, &r);
    EXPECT_EQ((uint64_t(l) << 32) | r, v.plain);
  }
}

TEST(Blowfish, TextHalvesAreLittleEndian) {
  BlowfishContext bf;
  // Zero key and zero block give the first vector's cipher 4EF99745 6198DD78 with each half
  // byte-reversed, written as lower-case hex.
  EXPECT_EQ(Str(EncryptText(B(std::string(8, '\0')), B(std::string(8, '\0')))), "4597f94e78dd9861");
  for (const Vector& v : kVectors) {
    std::string plain = SwapHalves(Bytes(v.plain));
    RtString got = EncryptText(B(Bytes(v.key)), B(plain));
    std::string want = SwapHalves(Bytes(v.cipher));
    EXPECT_EQ(Str(got), Str(HexEncode(want.data(), 8, false))) << std::hex << v.key;
    // Decrypting in place comes back to the block.
    unsigned char block[8];
    std::memcpy(block, want.data(), 8);
    // The same key as EncryptText's, set on one context and used for a decryption whose source and
    // destination are the same buffer.
    bf.SetKey(Bytes(v.key).data(), 8);
    bf.Decrypt(block, block, 8);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 8), plain);
  }
}

TEST(Blowfish, LengthsAndRoundTrips) {
  RtString key("secret");
  EXPECT_EQ(Str(EncryptText(key, "")), "");
  // Hex digits are twice BlockLength(n): 1 to 8 bytes give 16 digits, 9 to 16 give 32, and 17
  // gives 48.
  struct Case { size_t n, digits; } cases[] = {{1, 16}, {7, 16}, {8, 16}, {9, 32}, {16, 32}, {17, 48}};
  for (auto c : cases) {
    std::string text(c.n, 'x');
    RtString hex = EncryptText(key, B(text));
    EXPECT_EQ(hex.length, c.digits) << c.n;
    EXPECT_EQ(Str(DecryptText(key, hex)), text);
  }
  std::string all;
  // Byte 0 is left out because trailing zero bytes cannot be told from the zero padding, as the
  // "abc" cases below show.
  for (int i = 1; i < 256; ++i) all += char(i);
  RtString hex = EncryptText("k", B(all));
  EXPECT_EQ(Str(DecryptText("k", hex)), all);
  // The last block is completed with zero bytes: the same input always gives the same text.
  EXPECT_EQ(Str(EncryptText(key, "abc")), "7d9542160113383e");
  EXPECT_EQ(Str(EncryptText(key, "abc")), "7d9542160113383e");
  EXPECT_EQ(Str(EncryptText(key, B(std::string("abc\0\0\0\0\0", 8)))), "7d9542160113383e");

  // Upper-case hex still decrypts, and DecryptText lower-cases the string it is given, which is
  // why a copy is passed.
  RtString upper = EncryptText(key, "Hello");
  MakeUpperCase(upper);
  RtString arg(upper);
  EXPECT_EQ(Str(DecryptText(key, arg)), "Hello");
  EXPECT_EQ(Str(arg), Str(ToLowerCase(upper)));  // lower-cased in place

  // Empty input and a single hex digit both decrypt to empty text.
  RtString empty, one("a");
  EXPECT_EQ(Str(DecryptText(key, empty)), "");
  EXPECT_EQ(Str(DecryptText(key, one)), "");
  RtString odd = EncryptText(key, "odd") + "f";  // a last odd digit is ignored
  EXPECT_EQ(Str(DecryptText(key, odd)), "odd");
  RtString garbage("zz!");
  DecryptText(key, garbage);  // no validation, no failure
}

TEST(Blowfish, KeyIsUsedCyclicallyFor72Bytes) {
  std::string k72;
  for (int i = 0; i < 72; ++i) k72 += char('A' + i % 26);
  RtString text("same text");
  // Only the first 72 key bytes count, so an appended "tail" changes nothing.
  EXPECT_EQ(Str(EncryptText(B(k72), text)), Str(EncryptText(B(k72 + "tail"), text)));
  std::string repeated;
  while (repeated.size() < 72) repeated += "abc";
  EXPECT_EQ(Str(EncryptText("abc", text)), Str(EncryptText(B(repeated), text)));
  EXPECT_NE(Str(EncryptText("abc", text)), Str(EncryptText("abd", text)));
  // An empty key works as a key of one zero byte.
  EXPECT_EQ(Str(EncryptText("", text)), Str(EncryptText(B(std::string(1, '\0')), text)));
  RtString hex = EncryptText("", text);
  EXPECT_EQ(Str(DecryptText("", hex)), "same text");
}

TEST(Blowfish, BlockLength) {
  // Lengths round up to a multiple of 8; zero and negative lengths give 0, and 9 gives 16.
  EXPECT_EQ(BlowfishContext::BlockLength(0), 0);
  EXPECT_EQ(BlowfishContext::BlockLength(1), 8);
  EXPECT_EQ(BlowfishContext::BlockLength(8), 8);
  EXPECT_EQ(BlowfishContext::BlockLength(9), 16);
  EXPECT_EQ(BlowfishContext::BlockLength(-4), 0);
}
