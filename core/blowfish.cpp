/*
 * Blowfish in electronic-codebook mode, with each 8-byte block read as two little-endian words. A
 * context's P array and S boxes hold no values until SetKey fills them, so SetKey must run before
 * any block, Encrypt or Decrypt call. EncryptText and DecryptText each key a fresh context per
 * call and pass through hexadecimal text.
 */
#include "core/blowfish.h"

#include <cstring>
#include <vector>

#include "core/string_funcs.h"

namespace {
// Byte 0 is least significant: bytes 01 02 03 04 read as 0x04030201.
uint32_t ReadHalf(const unsigned char* b) {
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

void WriteHalf(unsigned char* b, uint32_t v) {
  b[0] = uint8_t(v);
  b[1] = uint8_t(v >> 8);
  b[2] = uint8_t(v >> 16);
  b[3] = uint8_t(v >> 24);
}
}  // namespace

BlowfishContext::BlowfishContext() : p(new uint32_t[18]), s(new uint32_t[1024]) {}

BlowfishContext::~BlowfishContext() {
  delete[] p;
  delete[] s;
}

void BlowfishContext::SetKey(const void* key, int length) {
  static const unsigned char kZero = 0;
  const unsigned char* k = static_cast<const unsigned char*>(key);
  // A null or empty key becomes one zero byte, so the cyclic index below always has a byte to wrap
  // over.
  if (!k || length <= 0) {
    k = &kZero;
    length = 1;
  }
  std::memcpy(p, kBlowfishInitP, sizeof kBlowfishInitP);
  std::memcpy(s, kBlowfishInitS, sizeof kBlowfishInitS);
  int at = 0;
  // 18 words of 4 bytes consume 72 key bytes cyclically, first byte most significant: a key "abc"
  // gives the first word from 'a','b','c','a'.
  for (int i = 0; i < 18; ++i) {
    uint32_t word = 0;
    for (int j = 0; j < 4; ++j) {
      word = word << 8 | k[at];
      if (++at == length) at = 0;
    }
    p[i] ^= word;
  }
  // The block starts at zero and chains: each encryption already uses the entries replaced before
  // it, so the order of the 9 P pairs and then the 512 S pairs matters.
  uint32_t l = 0, r = 0;
  for (int i = 0; i < 18; i += 2) {
    EncryptBlock(&l, &r);
    p[i] = l;
    p[i + 1] = r;
  }
  for (int i = 0; i < 1024; i += 2) {
    EncryptBlock(&l, &r);
    s[i] = l;
    s[i + 1] = r;
  }
}

// Each byte of x, most significant first, indexes its own box at offset 256k.
#define BF_F(x) \
  (((s[(x) >> 24] + s[256 + (((x) >> 16) & 255)]) ^ s[512 + (((x) >> 8) & 255)]) + s[768 + ((x) & 255)])

void BlowfishContext::EncryptBlock(uint32_t* left, uint32_t* right) const {
  uint32_t l = *left, r = *right;
  for (int i = 0; i < 16; ++i) {
    l ^= p[i];
    r ^= BF_F(l);
    std::swap(l, r);
  }
  // Undoes the swap of the last round.
  std::swap(l, r);
  r ^= p[16];
  l ^= p[17];
  *left = l;
  *right = r;
}

void BlowfishContext::DecryptBlock(uint32_t* left, uint32_t* right) const {
  uint32_t l = *left, r = *right;
  // The same rounds with P taken from 17 down to 2, then p[1] and p[0], undo EncryptBlock.
  for (int i = 17; i > 1; --i) {
    l ^= p[i];
    r ^= BF_F(l);
    std::swap(l, r);
  }
  std::swap(l, r);
  r ^= p[1];
  l ^= p[0];
  *left = l;
  *right = r;
}

#undef BF_F

int BlowfishContext::BlockLength(int n) {
  if (n <= 0) return 0;
  // The 64-bit sum keeps n near INT32_MAX from overflowing: 13 gives 16, 16 stays 16.
  return int((int64_t(n) + 7) / 8 * 8);
}

int BlowfishContext::Encrypt(const void* in, void* out, int count) const {
  const unsigned char* src = static_cast<const unsigned char*>(in);
  unsigned char* dst = static_cast<unsigned char*>(out);
  const int end = BlockLength(count);
  for (int i = 0; i < end; i += 8) {
    unsigned char* block = dst + i;
    // Whole blocks are copied, or left in place; the last partial block is moved, since in and out
    // may overlap, and padded: count 13 puts 5 bytes and 3 zeros in the second block.
    if (i + 8 <= count) {
      if (src != dst) std::memcpy(block, src + i, 8);
    } else {
      std::memmove(block, src + i, size_t(count - i));
      std::memset(block + (count - i), 0, size_t(8 - (count - i)));
    }
    uint32_t l = ReadHalf(block), r = ReadHalf(block + 4);
    EncryptBlock(&l, &r);
    WriteHalf(block, l);
    WriteHalf(block + 4, r);
  }
  return end;
}

void BlowfishContext::Decrypt(const void* in, void* out, uint32_t count) const {
  const unsigned char* src = static_cast<const unsigned char*>(in);
  unsigned char* dst = static_cast<unsigned char*>(out);
  // The 64-bit index cannot wrap at the top of count; count 9 decrypts two whole blocks.
  for (uint64_t i = 0; i < count; i += 8) {
    unsigned char* block = dst + i;
    if (src != dst) std::memcpy(block, src + i, 8);
    uint32_t l = ReadHalf(block), r = ReadHalf(block + 4);
    DecryptBlock(&l, &r);
    WriteHalf(block, l);
    WriteHalf(block + 4, r);
  }
}

RtString EncryptText(const RtString& key, const RtString& text) {
  BlowfishContext bf;
  bf.SetKey(key.data, int(key.length));
  std::vector<unsigned char> work(size_t(BlowfishContext::BlockLength(int(text.length))) + 8);
  int n = bf.Encrypt(text.data, work.data(), int(text.length));
  return HexEncode(work.data(), n, false);
}

RtString DecryptText(const RtString& key, RtString& hex) {
  MakeLowerCase(hex);
  // h counts whole digit pairs, so an odd last digit is ignored; for h 10, m is 12 and blocks is
  // 2, so the zero-filled 17-byte buffer covers both blocks read and the byte at m.
  const uint32_t h = hex.length / 2;
  const uint32_t m = h + h % 8;
  const uint32_t blocks = (m + 7) / 8;
  std::vector<unsigned char> work(size_t(blocks) * 8 + 1, 0);
  for (uint32_t i = 0; i < h; ++i) {
    // Digits above '9' are taken as lower-case letters, which is why hex is lower-cased first.
    auto worth = [](char c) { return static_cast<signed char>(c) > '9' ? c - 'a' + 10 : c - '0'; };
    work[i] = uint8_t(worth(hex.data[2 * i]) * 16 + worth(hex.data[2 * i + 1]));
  }
  BlowfishContext bf;
  bf.SetKey(key.data, int(key.length));
  bf.Decrypt(work.data(), work.data(), m);
  // The text ends at m at the latest, or earlier at the first zero byte.
  work[m] = 0;
  return RtString(reinterpret_cast<const char*>(work.data()));
}
