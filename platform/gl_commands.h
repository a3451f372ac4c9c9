// The OpenGL commands of the Khronos registry, made into a table by tools/mkgltable at build
// time: for each command of the desktop API, the first GL version that has it and the
// extensions that carry it. Not for use outside platform/.
#pragma once
#include <cstdint>

namespace plat::detail {

struct GlCommand {
  const char* name;
  uint16_t version;         // major * 10 + minor; 0 = in no version
  uint32_t firstExtension;  // its extensions: kGlCommandExtensions[first, first + count)
  uint16_t extensionCount;
};
// Sorted by name (strcmp).
extern const GlCommand kGlCommands[];
extern const int kGlCommandCount;
// Indices into kGlExtensionNames.
extern const uint16_t kGlCommandExtensions[];
extern const char* const kGlExtensionNames[];

}  // namespace plat::detail
