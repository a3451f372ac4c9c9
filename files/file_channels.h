// The eight numbered file channels of programs (0 to 7). A bad channel number sets error 7, a
// failed read or write error 3, and both end the program; only opening reports by its result.
// All values in files are little-endian.
#pragma once
#include <cstdint>

#include "core/rt_string.h"
#include "files/file_stream.h"

inline constexpr int kFileChannels = 8;
// The channel streams, for the runtime's own checks; programs use the functions below.
FileStream& FileChannel(uint32_t channel);

int32_t FindFreeFileChannel();
// mode >= 1 reads (through DataResolver), 0 writes (create always), < 0 appends.
bool OpenFileChannel(uint32_t channel, const RtString& path, int32_t mode);
void CloseFileChannel(uint32_t channel);
// Closes all eight, then calls the program's on_program_exit (g_filesHooks.onProgramExit).
void CloseAllFileChannels();
bool IsFileChannelAtEnd(uint32_t channel);
int32_t GetFileChannelPosition(uint32_t channel);
// origin < 0: from the size, 0: from the start, > 0: from the position.
void SeekFileChannel(uint32_t channel, int32_t offset, int32_t origin);

void ReadChannelInt8(uint32_t channel, int32_t& value);
void ReadChannelUInt8(uint32_t channel, int32_t& value);
void ReadChannelInt16(uint32_t channel, int32_t& value);
void ReadChannelUInt16(uint32_t channel, int32_t& value);
void ReadChannelInt32(uint32_t channel, int32_t& value);
void ReadChannelUInt32(uint32_t channel, int32_t& value);
void ReadChannelFloat(uint32_t channel, double& value);
void ReadChannelDouble(uint32_t channel, double& value);
void ReadChannelBytes(uint32_t channel, RtString& text, int32_t count);
void ReadChannelLine(uint32_t channel, RtString& text);
void ReadChannelLineNumber(uint32_t channel, double& value);
void ReadChannelLineInt(uint32_t channel, int32_t& value);

void WriteChannelInt8(uint32_t channel, int32_t value);
void WriteChannelUInt8(uint32_t channel, int32_t value);
void WriteChannelInt16(uint32_t channel, int32_t value);
void WriteChannelUInt16(uint32_t channel, int32_t value);
void WriteChannelInt32(uint32_t channel, int32_t value);
void WriteChannelUInt32(uint32_t channel, int32_t value);
void WriteChannelFloat(uint32_t channel, double value);
void WriteChannelDouble(uint32_t channel, double value);
void WriteChannelBytes(uint32_t channel, const RtString& text);
void WriteChannelLine(uint32_t channel, const RtString& text);

// Length of the named file (not resolved; a "mem://" name gives its block's size); 0 and error 3
// when it cannot be opened.
long long GetFileLength(const RtString& path);
// Last-write time as local time "YYYY-MM-DD hh:mm:ss"; empty for "mem://" names and files that
// cannot be opened.
RtString GetFileTimeText(const RtString& path);
