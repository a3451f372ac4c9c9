/*
 * Wraps dlopen, dlsym and dlclose, converting the Windows-1252 name to UTF-8 before loading.
 */
#include "platform/library.h"

#include <dlfcn.h>

#include <string>

#include "platform/cp1252.h"

namespace plat {

LibraryHandle LoadLibrary(const char* name) {
  // A null or empty name loads nothing.
  if (!name || !*name) return nullptr;
  return ::dlopen(Cp1252ToUtf8(name).c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* GetProcAddress(LibraryHandle library, const char* name) {
  if (!library || !name) return nullptr;
  return ::dlsym(library, name);
}

void FreeLibrary(LibraryHandle library) {
  if (library) ::dlclose(library);
}

}  // namespace plat
