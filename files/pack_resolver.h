// File names to names that can be opened: a file on disk wins; otherwise an entry of the pack
// stored at the end of a file is unpacked and handed out as a "mem://" block or a temporary file.
//
// Pack layout (little-endian): entries, then a directory of records [name length (1 byte,
// 0 ends it), name, data offset (int32), stored size (int32)], then the trailer "sbX" and the
// directory offset (int32). A negative directory offset counts back from the end of the file,
// and then every data offset does too. Entry data: unpacked length (uint32) + LZO1X stream.
#pragma once
#include <cstdint>
#include <memory>

#include "core/rt_string.h"
#include "files/file_stream.h"

class PackResolver {
 public:
  bool enabled = true;        // missing files are looked up in the pack
  char packPath[kMaxPath] = {};  // the file whose end carries the pack (may be a "mem://" name)
  char tempPath[kMaxPath] = {};  // temporary file handed out last
  uint8_t* block = nullptr;   // block handed out last as a "mem://" name

  PackResolver() = default;
  PackResolver(const PackResolver&) = delete;
  PackResolver& operator=(const PackResolver&) = delete;
  ~PackResolver() { Reset(); }

  // out (kMaxPath bytes) receives a name that opens: the path itself, a "mem://" name
  // (allowMemory) or a temporary file; out may be the buffer that holds path. What the previous
  // call handed out is released first.
  // On failure out holds the empty text or the path unchanged.
  bool Resolve(const char* path, char* out, bool allowMemory);
  // enabled := true; what was handed out last is released; both paths emptied.
  void Reset();
  // Reset, then the pack path (a path too long for the work area leaves it empty).
  void SetPackPath(const char* path);

 private:
  void ReleaseHandedOut();
};

// The two resolvers: every loader uses DataResolver ("mem://" names), music and video use
// MediaResolver (temporary files). Null until CreatePackResolvers.
extern std::unique_ptr<PackResolver> DataResolver;
extern std::unique_ptr<PackResolver> MediaResolver;

// Makes both resolvers (enabled, no pack) unless they exist.
void CreatePackResolvers();
// Resets and frees both; pointers := null.
void DestroyPackResolvers();

// Reset of DataResolver, its pack := dataPack; the same for MediaResolver with mediaPack.
void SetPackFiles(const RtString& dataPack, const RtString& mediaPack);

// Resolve through a resolver that may be missing: without one, only a file on disk resolves.
bool ResolveFileName(PackResolver* resolver, const char* path, char* out, bool allowMemory);
inline bool ResolveFileName(const std::unique_ptr<PackResolver>& resolver, const char* path,
                            char* out, bool allowMemory) {
  return ResolveFileName(resolver.get(), path, out, allowMemory);
}
