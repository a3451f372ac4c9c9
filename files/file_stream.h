// The runtime's one record for file input and output: a disk file or a registered memory block
// named "mem://...". Unbuffered: every read is a platform read or a copy out of the block.
#pragma once
#include <cstdint>

#include "platform/file.h"

// Longest path (with its zero byte) the runtime's path work areas hold.
inline constexpr int kMaxPath = 1024;

class FileStream {
 public:
  plat::FileHandle file = 0;        // open disk file; 0 when none
  const uint8_t* memory = nullptr;  // attached block of a "mem://" stream; not owned
  int64_t size = 0;                 // bytes in the file or block when opened for reading
  int64_t position = 0;             // offset of the next byte to read

  FileStream() = default;
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;
  ~FileStream() { Close(); }

  // Opens for reading: a registered "mem://" block, or an existing regular file held
  // exclusively. lockConflict (may be null) tells whether the file failed only because someone
  // holds it.
  bool Open(const char* path, bool* lockConflict = nullptr);
  // Like Open, but a disk file is held shared (other shared readers may join).
  bool OpenShared(const char* path, bool* lockConflict = nullptr);
  // Create always: what stands at the path (a file, an empty directory) goes, the file is made
  // new and empty. privateFile: mode 0600.
  bool OpenWrite(const char* path, bool privateFile = false);
  // Open always, at the end of the file, for writing. privateFile: no symbolic link is
  // followed, mode 0600 when created.
  bool OpenAppend(const char* path, bool privateFile = false);
  // Closes the file or detaches the block; returns the block that was attached, or null.
  const uint8_t* Close();

  bool IsOpen() const { return file != 0 || memory != nullptr; }

  // n bytes. A disk file must deliver all of them (a read that fails leaves the position); a
  // block delivers what is left and fails only when nothing is left (a read of 0 bytes succeeds
  // on any open stream). Negative n fails.
  bool Read(void* dst, int32_t n);
  // 4 bytes stored little-endian, by the rules of Read.
  bool ReadInt32(void* dst);
  // One line up to '\n' (consumed) or the end of the data; a '\r' ending it is dropped. At most
  // max - 1 bytes are stored, then a zero byte. Fails at the end of the data.
  bool ReadLine(char* buffer, int32_t max);
  // All n bytes at the file pointer of a disk file; size and position stay.
  bool Write(const void* src, int32_t n);
  // position := offset (and the file pointer of a disk file). A negative offset is refused.
  bool Seek(int64_t offset);
  // The disk file's current size (0 when unknown), the block's size, 0 when closed.
  int64_t QuerySize() const;
  bool AtEnd() const { return position >= size; }

 private:
  bool OpenRead(const char* path, bool exclusive, bool* lockConflict);
  bool ReadLineFromFile(char* buffer, int32_t max);
  bool ReadLineFromBlock(char* buffer, int32_t max);
};
