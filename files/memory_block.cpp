#include "files/memory_block.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

struct Block {
  uintptr_t address;
  uint64_t size;
  MemoryBlockFree freeFn;
  int attached;     // streams reading the block
  bool registered;  // its name still opens
};

struct Registry {
  std::mutex mutex;
  std::vector<Block> blocks;

  Block* Find(uintptr_t address) {
    for (auto& b : blocks)
      if (b.address == address) return &b;
    return nullptr;
  }
  // Drops a block nobody can reach any more; returns the free to run outside the lock.
  void Sweep(Block* b, MemoryBlockFree* freeFn, void** ptr) {
    // Removal swaps the last record into b's place, so b is stale afterwards and the order of the
    // list is not kept.
    if (b->registered || b->attached > 0) return;
    *freeFn = b->freeFn;
    *ptr = reinterpret_cast<void*>(b->address);
    *b = blocks.back();
    blocks.pop_back();
  }
};

// Never destroyed: streams in static storage detach during process exit.
Registry& Blocks() {
  static Registry* r = new Registry();
  return *r;
}

bool ParseHex(const char* p, uint64_t* value) {
  while (*p == ' ' || *p == '\t') ++p;
  uint64_t v = 0;
  int digits = 0;
  for (;; ++p) {
    int d;
    if (*p >= '0' && *p <= '9') d = *p - '0';
    else if (*p >= 'a' && *p <= 'f') d = *p - 'a' + 10;
    else if (*p >= 'A' && *p <= 'F') d = *p - 'A' + 10;
    else break;
    // A 17th digit would shift bits out of 64, so such a field fails rather than wrapping.
    if (++digits > 16) return false;
    v = (v << 4) | uint64_t(d);
  }
  if (digits == 0) return false;
  *value = v;
  return true;
}

// Changes the block's record under the lock (change answers false to leave it be), then frees a
// block that nobody can reach any more, outside the lock.
template <typename Change>
void ChangeAndSweep(const void* block, Change change) {
  MemoryBlockFree freeFn = nullptr;
  void* ptr = nullptr;
  {
    Registry& r = Blocks();
    std::lock_guard<std::mutex> lock(r.mutex);
    Block* b = r.Find(reinterpret_cast<uintptr_t>(block));
    // Unknown blocks, and a refused change such as a detach at zero readers, leave the list
    // untouched and free nothing.
    if (!b || !change(*b)) return;
    r.Sweep(b, &freeFn, &ptr);
  }
  if (freeFn) freeFn(ptr);
}

}  // namespace

bool RegisterMemoryBlock(const void* block, uint64_t size, MemoryBlockFree freeFn) {
  if (!block) return false;
  Registry& r = Blocks();
  std::lock_guard<std::mutex> lock(r.mutex);
  uintptr_t a = reinterpret_cast<uintptr_t>(block);
  // A released block that a stream still reads keeps its record, so registering the same address
  // again fails until the last detach.
  if (r.Find(a)) return false;
  r.blocks.push_back(Block{a, size, freeFn, 0, true});
  return true;
}

void ReleaseMemoryBlock(const void* block) {
  ChangeAndSweep(block, [](Block& b) {
    b.registered = false;
    return true;
  });
}

bool IsMemoryBlockRegistered(const void* block) {
  Registry& r = Blocks();
  std::lock_guard<std::mutex> lock(r.mutex);
  Block* b = r.Find(reinterpret_cast<uintptr_t>(block));
  return b && b->registered;
}

const uint8_t* AttachMemoryBlock(const char* name, int64_t* size) {
  uint64_t n, address;
  if (!ParseMemoryName(name, &n, &address)) return nullptr;
  Registry& r = Blocks();
  std::lock_guard<std::mutex> lock(r.mutex);
  Block* b = r.Find(uintptr_t(address));
  if (!b || !b->registered || n > b->size || n > uint64_t(INT64_MAX)) return nullptr;
  ++b->attached;
  *size = int64_t(n);
  return reinterpret_cast<const uint8_t*>(b->address);
}

void DetachMemoryBlock(const void* block) {
  ChangeAndSweep(block, [](Block& b) {
    if (b.attached == 0) return false;
    --b.attached;
    return true;
  });
}

bool IsMemoryName(const char* name) { return name && std::strncmp(name, "mem://", 6) == 0; }

bool FormatMemoryName(char* out, size_t outSize, const void* block, uint64_t size) {
  if (!out || outSize == 0) return false;
  out[0] = 0;
  // The size is printed as a 32-bit value, so a larger one could not be read back from the name.
  if (size > 0xFFFFFFFFu) return false;
  int n = std::snprintf(out, outSize, "mem://%8" PRIx32 ".%8" PRIxPTR, uint32_t(size),
                        reinterpret_cast<uintptr_t>(block));
  if (n < 0 || size_t(n) >= outSize) {
    out[0] = 0;
    return false;
  }
  return true;
}

bool ParseMemoryName(const char* name, uint64_t* size, uint64_t* address) {
  if (!IsMemoryName(name) || std::strlen(name) < 23) return false;
  return ParseHex(name + 6, size) && ParseHex(name + 15, address);
}
