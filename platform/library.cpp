#include "platform/library.h"

#include <dlfcn.h>

namespace plat {

LibraryHandle LoadLibrary(const char* name) {
  if (!name || !*name) return nullptr;
  return ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
}

void* GetProcAddress(LibraryHandle library, const char* name) {
  if (!library || !name) return nullptr;
  return ::dlsym(library, name);
}

void FreeLibrary(LibraryHandle library) {
  if (library) ::dlclose(library);
}

}  // namespace plat
