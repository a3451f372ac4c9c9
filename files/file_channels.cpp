/*
 * Keeps eight FileStream slots behind a numbered-channel interface for opening, closing, seeking
 * and typed or line-based transfer. Reads fetch raw bytes through ReadLe and reinterpret them;
 * writes lay values out with PutLe and send them through WriteBytes. Most failures go through
 * Fail, which sets an error code and calls EndProgram. OpenFileChannel only sets the error and
 * returns false, and IsFileChannelAtEnd and FileChannel accept any number without an error.
 * CloseAllFileChannels closes every slot and then calls the program's exit hook.
 */
#include "files/file_channels.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

#include "core/error_state.h"
#include "core/numeric.h"
#include "files/hooks.h"
#include "files/memory_block.h"
#include "files/pack_resolver.h"

namespace {

// Closed at exit from channel 7 down to 0 by the array's destruction.
FileStream g_channels[kFileChannels];

void Fail(int code) {
  SetError(code);
  EndProgram(EndKind::Fatal);
}

bool CheckChannel(uint32_t channel) {
  // Channel numbers are unsigned, so a caller's -1 arrives as 4294967295 and fails here.
  if (channel < uint32_t(kFileChannels)) return true;
  Fail(7);
  return false;
}

// A little-endian value of n bytes (at most 8); the caller has checked the channel. A failed
// read ends the program with error 3; the bytes that did not come count as zero.
uint64_t ReadLe(uint32_t channel, int n) {
  uint8_t b[8] = {};
  if (!g_channels[channel].Read(b, n)) Fail(3);
  uint64_t v = 0;
  // Bytes 01 02 read with n = 2 give 0x0201 = 513.
  for (int i = 0; i < n; ++i) v |= uint64_t(b[i]) << (8 * i);
  return v;
}

void PutLe(uint8_t* b, uint64_t v, int n) {
  for (int i = 0; i < n; ++i) b[i] = uint8_t(v >> (8 * i));
}

void WriteBytes(uint32_t channel, const void* src, int32_t n) {
  if (!CheckChannel(channel)) return;
  if (!g_channels[channel].Write(src, n)) Fail(3);
}

// One line into text (emptied first); the caller has checked the channel.
bool ReadLineInto(uint32_t channel, RtString& text) {
  try {
    // If Reserve throws bad_alloc, the program fails with error 7 instead of propagating the
    // exception.
    text.Reserve(1024, false);
  } catch (const std::bad_alloc&) {
    Fail(7);
    return false;
  }
  std::memset(text.data, 0, 1025);
  text.length = 0;
  // A max of 1025 limits a line to 1024 bytes; the rest of a longer line comes with the next read.
  if (!g_channels[channel].ReadLine(text.data, 1025)) {
    Fail(3);
    return false;
  }
  text.length = uint32_t(std::strlen(text.data));  // a zero byte inside the line ends the text
  return true;
}

}  // namespace

// Reduced modulo 8 instead of checked: channel 9 gives the stream of channel 1.
FileStream& FileChannel(uint32_t channel) { return g_channels[channel % kFileChannels]; }

// Returns the lowest closed channel, or -1 when all eight are open.
int32_t FindFreeFileChannel() {
  for (int32_t i = 0; i < kFileChannels; ++i)
    if (!g_channels[i].IsOpen()) return i;
  return -1;
}

bool OpenFileChannel(uint32_t channel, const RtString& path, int32_t mode) {
  ClearError();
  if (channel >= uint32_t(kFileChannels)) {
    SetError(7);
    return false;
  }
  FileStream& s = g_channels[channel];
  // The channel is closed first, so a failed open leaves it closed.
  s.Close();
  if (mode >= 1) {
    char resolved[kMaxPath];
    // Only reading resolves the name through DataResolver; writing and appending use the path as
    // given.
    if (!ResolveFileName(DataResolver, path.c_str(), resolved, true)) {
      SetError(3);
      return false;
    }
    bool held = false;
    if (s.Open(resolved, &held)) return true;
    if (!held) SetError(3);  // a file someone else holds fails without an error
    return false;
  }
  // Writing streams refuse "mem://" names themselves.
  bool ok = mode == 0 ? s.OpenWrite(path.c_str()) : s.OpenAppend(path.c_str());
  if (!ok) SetError(3);
  return ok;
}

void CloseFileChannel(uint32_t channel) {
  if (!CheckChannel(channel)) return;
  ClearError();
  g_channels[channel].Close();
}

void CloseAllFileChannels() {
  for (auto& s : g_channels) s.Close();
  if (g_filesHooks.onProgramExit) g_filesHooks.onProgramExit();
}

bool IsFileChannelAtEnd(uint32_t channel) {
  // An out-of-range channel counts as being at its end and sets no error.
  if (channel >= uint32_t(kFileChannels)) return true;
  return g_channels[channel].AtEnd();
}

int32_t GetFileChannelPosition(uint32_t channel) {
  if (!CheckChannel(channel)) return 0;
  // Keeps the low 32 bits: position 0x100000005 reads as 5, and positions from 2 GB up read as
  // negative.
  return int32_t(uint32_t(uint64_t(g_channels[channel].position)));
}

void SeekFileChannel(uint32_t channel, int32_t offset, int32_t origin) {
  if (!CheckChannel(channel)) return;
  FileStream& s = g_channels[channel];
  if (!s.IsOpen()) return;
  // origin -1 with offset -4 gives size - 4, the start of the last four bytes.
  int64_t base = origin < 0 ? s.size : origin == 0 ? 0 : s.position;
  // A refused seek leaves the position as it was, and no error is set.
  s.Seek(base + int64_t(offset));  // a negative position is refused
}

void ReadChannelInt8(uint32_t channel, int32_t& value) {
  if (!CheckChannel(channel)) return;
  // Byte 0xFF becomes -1 here and 255 in ReadChannelUInt8.
  value = int8_t(uint8_t(ReadLe(channel, 1)));
}

void ReadChannelUInt8(uint32_t channel, int32_t& value) {
  if (!CheckChannel(channel)) return;
  value = uint8_t(ReadLe(channel, 1));
}

void ReadChannelInt16(uint32_t channel, int32_t& value) {
  if (!CheckChannel(channel)) return;
  value = int16_t(uint16_t(ReadLe(channel, 2)));
}

void ReadChannelUInt16(uint32_t channel, int32_t& value) {
  if (!CheckChannel(channel)) return;
  value = uint16_t(ReadLe(channel, 2));
}

void ReadChannelInt32(uint32_t channel, int32_t& value) {
  if (!CheckChannel(channel)) return;
  value = int32_t(uint32_t(ReadLe(channel, 4)));
}

// The unsigned reader shares the signed path, so 0xFFFFFFFF comes back as -1 in the int32.
void ReadChannelUInt32(uint32_t channel, int32_t& value) { ReadChannelInt32(channel, value); }

void ReadChannelFloat(uint32_t channel, double& value) {
  if (!CheckChannel(channel)) return;
  const uint32_t bits = uint32_t(ReadLe(channel, 4));
  float f;
  // The bits are copied into a float, then widened to double.
  std::memcpy(&f, &bits, 4);
  value = f;
}

void ReadChannelDouble(uint32_t channel, double& value) {
  if (!CheckChannel(channel)) return;
  const uint64_t bits = ReadLe(channel, 8);
  std::memcpy(&value, &bits, 8);
}

void ReadChannelBytes(uint32_t channel, RtString& text, int32_t count) {
  // A non-positive count empties the text before the channel is checked.
  if (count <= 0) {
    text.Truncate(0);
    return;
  }
  if (!CheckChannel(channel)) return;
  FileStream& s = g_channels[channel];
  // A disk file shorter than the count cannot deliver it: fail before allocating for it.
  if (!s.IsOpen() || (s.file && int64_t(count) > s.QuerySize() - s.position)) {
    text.Truncate(0);
    Fail(3);
    return;
  }
  // Reserves count plus 32 bytes and zeroes one byte beyond that, so the text is always
  // zero-terminated.
  const int64_t room = int64_t(count) + 32;
  try {
    text.Reserve(uint32_t(room), false);
  } catch (const std::bad_alloc&) {
    Fail(7);
    return;
  }
  std::memset(text.data, 0, size_t(room) + 1);
  text.length = 0;
  if (!s.Read(text.data, count)) {
    Fail(3);
    return;
  }
  text.length = uint32_t(count);  // whatever came, zero bytes included
}

void ReadChannelLine(uint32_t channel, RtString& text) {
  if (!CheckChannel(channel)) return;
  ReadLineInto(channel, text);
}

void ReadChannelLineNumber(uint32_t channel, double& value) {
  if (!CheckChannel(channel)) return;
  RtString line;
  ReadLineInto(channel, line);
  // The line's text is parsed with RtAtof after the read.
  value = RtAtof(line.data);
}

void ReadChannelLineInt(uint32_t channel, int32_t& value) {
  if (!CheckChannel(channel)) return;
  RtString line;
  ReadLineInto(channel, line);
  value = RtAtoi(line.data);
}

void WriteChannelInt8(uint32_t channel, int32_t value) {
  // Only the low byte is written: 300 becomes 44. The signed and unsigned writers produce the same
  // bytes.
  uint8_t b = uint8_t(value);
  WriteBytes(channel, &b, 1);
}

void WriteChannelUInt8(uint32_t channel, int32_t value) { WriteChannelInt8(channel, value); }

void WriteChannelInt16(uint32_t channel, int32_t value) {
  uint8_t b[2];
  // Low byte first: 0x1234 is written as 34 12.
  PutLe(b, uint32_t(value), 2);
  WriteBytes(channel, b, 2);
}

void WriteChannelUInt16(uint32_t channel, int32_t value) { WriteChannelInt16(channel, value); }

void WriteChannelInt32(uint32_t channel, int32_t value) {
  uint8_t b[4];
  PutLe(b, uint32_t(value), 4);
  WriteBytes(channel, b, 4);
}

void WriteChannelUInt32(uint32_t channel, int32_t value) { WriteChannelInt32(channel, value); }

void WriteChannelFloat(uint32_t channel, double value) {
  // The double is narrowed to float first, so precision beyond float is lost.
  float f = float(value);
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  uint8_t b[4];
  PutLe(b, bits, 4);
  WriteBytes(channel, b, 4);
}

void WriteChannelDouble(uint32_t channel, double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, 8);
  uint8_t b[8];
  PutLe(b, bits, 8);
  WriteBytes(channel, b, 8);
}

void WriteChannelBytes(uint32_t channel, const RtString& text) {
  if (!CheckChannel(channel)) return;
  // Empty text writes nothing, but the channel number is still checked.
  if (text.length == 0) return;
  if (!g_channels[channel].Write(text.data, int32_t(text.length))) Fail(3);
}

void WriteChannelLine(uint32_t channel, const RtString& text) {
  if (!CheckChannel(channel)) return;
  FileStream& s = g_channels[channel];
  if (text.length > 0 && !s.Write(text.data, int32_t(text.length))) {
    Fail(3);
    return;
  }
  // Every line ends with "\r\n"; an empty text writes just that pair.
  if (!s.Write("\r\n", 2)) Fail(3);
}

long long GetFileLength(const RtString& path) {
  ClearError();
  FileStream s;
  // Opens with an exclusive read without DataResolver; an empty path counts as a failure with
  // error 3.
  if (path.length == 0 || !s.Open(path.c_str())) {
    SetError(3);
    return 0;
  }
  return s.QuerySize();
}

RtString GetFileTimeText(const RtString& path) {
  if (IsMemoryName(path.c_str())) return RtString();
  FileStream s;
  if (!s.Open(path.c_str())) return RtString();
  int64_t seconds = 0;
  bool known = plat::FileModifiedTime(s.file, &seconds);
  s.Close();
  // A modification time of 0 is treated as unknown, and the result is empty text.
  if (!known || seconds == 0) return RtString();
  // 64-bit time: dates from 2038 on print as they are.
  time_t t = time_t(seconds);
  struct tm local;
  if (!localtime_r(&t, &local)) return RtString();
  char buf[64];
  // The year is padded to four digits and every other field to two.
  std::snprintf(buf, sizeof buf, "%.4d-%.2d-%.2d %.2d:%.2d:%.2d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return RtString(buf);
}
