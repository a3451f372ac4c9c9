// Packing and unpacking of byte blocks: mode 1 is a length word followed by an LZO1X stream
// (the form of pack entries); every other mode is the runtime's own LZ form, whose matches point
// back into a 2048-byte ring of the bytes already produced.
#pragma once
#include <cstdint>
#include <memory>

class PackerState {
 public:
  // Match finder of the own-form packer: bucket (low 6 bits of a byte) * 64 + (low 6 bits of the
  // next byte), the 16 latest input positions of that pair, newest first, -1 for none. Its
  // 256 KB are made by the first own-form Pack; until then (and for LZO1X) there is none.
  int32_t (*dictionary)[16] = nullptr;
  uint8_t* output = nullptr;  // result of the last Pack or Unpack (malloc'd); null when none
  int32_t outputLength = 0;
  uint8_t ring[2048];        // the last 2048 bytes appended to the output
  int16_t ringPosition = 0;  // place of the next byte in ring
  int32_t mode;              // 1: LZO1X form; anything else: own form

  // A state is small (the own form's dictionary comes with its first Pack), so it may live on
  // the stack; Create puts one on the heap.
  explicit PackerState(int32_t mode_) : mode(mode_) {}
  static std::unique_ptr<PackerState> Create(int32_t mode);
  ~PackerState() {
    Reset();
    delete[] dictionary;
  }
  PackerState(const PackerState&) = delete;
  PackerState& operator=(const PackerState&) = delete;

  // Unpacks n bytes into output; the result is outputLength. A damaged or truncated stream of
  // either form gives 0.
  int32_t Unpack(const void* data, int32_t n);
  // Packs n bytes into output; the result is outputLength (0 when no room can be had).
  int32_t Pack(const uint8_t* data, int32_t n);
  // Frees output; outputLength and ringPosition := 0. The ring and the dictionary stay.
  void Reset();
  // Appends one byte to output and to the ring. The output block grows geometrically, from
  // 1032 bytes on.
  void AppendOutput(uint8_t value);
  // Makes position the newest entry of the bucket of the pair (a, b); nothing without a
  // dictionary.
  void InsertPosition(uint8_t a, uint8_t b, int32_t position);
  // Hands output over to the caller (free it with std::free); the state keeps nothing.
  uint8_t* TakeOutput();

 private:
  int32_t UnpackLzo(const uint8_t* data, int32_t n);
  int32_t UnpackOwn(const uint8_t* data, int32_t n);
  int32_t PackLzo(const uint8_t* data, int32_t n);
  int32_t PackOwn(const uint8_t* data, int32_t n);
  bool failed_ = false;  // an output buffer could not be had
  int32_t outputRoom_ = 0;  // bytes allocated for output by AppendOutput
};
