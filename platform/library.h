// Shared libraries loaded by name at run time.
#pragma once

namespace plat {

// An opaque handle; null = none.
using LibraryHandle = void*;

// Loads the library with all its symbols bound at once, kept to itself (its names do not serve
// other libraries). A name without '/' is searched in the system's library path; null when it
// cannot be loaded.
LibraryHandle LoadLibrary(const char* name);
// The address of an exported name; null when the library has none.
void* GetProcAddress(LibraryHandle library, const char* name);
void FreeLibrary(LibraryHandle library);

}  // namespace plat
