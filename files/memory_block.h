// In-memory files: blocks named "mem://<size>.<address>" that every reader can open.
// Only blocks the runtime registered open; a name with any other address fails, so a forged
// name can never make a reader touch memory it does not own.
#pragma once
#include <cstddef>
#include <cstdint>

using MemoryBlockFree = void (*)(void* block);

// Makes the block openable under its name. freeFn (may be null) frees it once it is released
// and no stream reads it any more. Fails for a null block or one already registered.
bool RegisterMemoryBlock(const void* block, uint64_t size, MemoryBlockFree freeFn = nullptr);
// Its name no longer opens; the block is freed when the last stream attached to it detaches.
void ReleaseMemoryBlock(const void* block);
// True while the block's name opens.
bool IsMemoryBlockRegistered(const void* block);

// The stream side: attaches the block a name designates (null when it designates none) and
// detaches it again.
const uint8_t* AttachMemoryBlock(const char* name, int64_t* size);
void DetachMemoryBlock(const void* block);

// True when the name's first six bytes are "mem://".
bool IsMemoryName(const char* name);
// "mem://%8x.%8x": size then address, lower-case hexadecimal, blank-padded to at least 8
// characters each (64-bit addresses take more). Fails when out is too small or the size does not
// fit 32 bits.
bool FormatMemoryName(char* out, size_t outSize, const void* block, uint64_t size);
// Reads the size from byte 6 and the address from byte 15 (leading blanks skipped, hexadecimal
// digits up to the first other byte). Names shorter than 23 bytes cannot hold an address.
bool ParseMemoryName(const char* name, uint64_t* size, uint64_t* address);
