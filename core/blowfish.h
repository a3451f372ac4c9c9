// Blowfish in electronic-codebook mode, and the text commands built on it. Each 4-byte half of a
// block is read and written as a little-endian word; key bytes are taken most significant first.
#pragma once
#include <cstdint>

#include "core/rt_string.h"

// Start values of the P array and the four S boxes (box k at 256k..256k+255).
extern const uint32_t kBlowfishInitP[18];
extern const uint32_t kBlowfishInitS[1024];

class BlowfishContext {
 public:
  uint32_t* p;  // 18 round keys
  uint32_t* s;  // four S boxes

  BlowfishContext();
  ~BlowfishContext();
  BlowfishContext(const BlowfishContext&) = delete;
  BlowfishContext& operator=(const BlowfishContext&) = delete;

  // Key schedule over the key taken cyclically (72 bytes are consumed). An empty key counts as
  // one zero byte.
  void SetKey(const void* key, int length);
  void EncryptBlock(uint32_t* left, uint32_t* right) const;
  void DecryptBlock(uint32_t* left, uint32_t* right) const;
  // n rounded up to a multiple of 8 (0 for 0 or less).
  static int BlockLength(int n);
  // Encrypts count bytes block by block, the last block completed with zero bytes; writes and
  // returns BlockLength(count) bytes. in may equal out.
  int Encrypt(const void* in, void* out, int count) const;
  // Decrypts ceil(count / 8) whole blocks. in may equal out.
  void Decrypt(const void* in, void* out, uint32_t count) const;
};

// The cipher text as lower-case hexadecimal digits ("" for "").
RtString EncryptText(const RtString& key, const RtString& text);
// Lower-cases hex in place and returns the decrypted text up to its first zero byte.
RtString DecryptText(const RtString& key, RtString& hex);
