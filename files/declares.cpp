/*
 * Keeps one process-wide table of functions imported by name from shared libraries. Register
 * stores each request and nulls its variable, and ResolveAll passes every request to Resolve.
 * Resolve loads a module only when its lower-case name is not cached yet, keeps the handle and the
 * name at the same index, and writes the entry's address into the variable. GetDeclareTable
 * creates the table on first use and registers an exit handler that destroys it, which frees the
 * modules.
 */
#include "files/declares.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "core/console.h"
#include "core/string_funcs.h"
#include "files/error_log.h"

namespace {

// Made on first use; freed by the exit handler registered then (the owner is empty by the time
// its own destructor runs).
std::unique_ptr<DeclareTable> g_table;

void Report(const std::string& message) {
  std::string line = message + "\n";
  // Each message goes to the debugger output and to the error log, with one line end added.
  DebugPrint(RtString(line.c_str()));
  AppendErrorLog(line.c_str());
}

bool EndsWithNoCase(const std::string& s, const char* suffix) {
  size_t n = std::strlen(suffix);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = s[s.size() - n + i];
    // Only the text is lowered, so the suffix must be given in lower case; "LIBM.SO" matches
    // ".so".
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

plat::LibraryHandle LoadModule(const char* module) {
  plat::LibraryHandle h = plat::LoadLibrary(module);
  std::string name = module;
  // "libm" is retried as "libm.so"; "user32.dll", "x.SO" and an empty name get no second attempt.
  if (!h && !name.empty() && !EndsWithNoCase(name, ".so") && !EndsWithNoCase(name, ".dll"))
    h = plat::LoadLibrary((name + ".so").c_str());
  return h;
}

// Destroying the table runs its Release, so every module is freed at exit.
void ReleaseAtExit() { g_table.reset(); }

}  // namespace

void DeclareTable::Register(const char* module, const char* entry, void** slot) {
  // The variable is null from registration on, so it stays null if its module or entry is never
  // found.
  if (slot) *slot = nullptr;
  requests.Append(DeclareRequest{module, entry, slot});
}

void DeclareTable::Resolve(const char* module, const char* entry, void** slot) {
  if (!module) module = "";
  if (!entry) entry = "";
  RtString key(module);
  // Lowering the key lets "LibM" and "libm" share one handle; the spelling first seen is the one
  // loaded.
  MakeLowerCase(key);

  plat::LibraryHandle handle = nullptr;
  for (int32_t i = 0; i < names.count; ++i) {
    if (names[i] == key) {
      handle = modules[i];
      break;
    }
  }
  if (!handle) {
    handle = LoadModule(module);
    if (!handle) {
      Report(std::string("DECLARE module not found: ") + key.c_str());
      return;
    }
    // Both lists grow together or the module is not kept.
    if (!modules.Reserve(modules.count + 1) || !names.Reserve(names.count + 1)) {
      plat::FreeLibrary(handle);
      return;
    }
    modules.Append(handle);
    names.Append(key);
  }
  void* address = plat::GetProcAddress(handle, entry);
  // A failed lookup writes null, so a direct Resolve also clears the variable.
  if (slot) *slot = address;
  if (!address) Report(std::string("DECLARE entry not found: ") + entry);
}

void DeclareTable::ResolveAll() {
  if (requests.count == 0) return;
  AppendErrorLog("Delay load DLLs\n");
  for (int32_t i = 0; i < requests.count; ++i) {
    const DeclareRequest r = requests[i];
    Resolve(r.module, r.entry, r.slot);
  }
}

void DeclareTable::Release() {
  for (int32_t i = 0; i < modules.count; ++i) plat::FreeLibrary(modules[i]);
  modules.Clear(true);
  names.Clear(true);
  requests.Clear(true);
}

DeclareTable& GetDeclareTable() {
  // The exit handler is registered only when the table is created, so repeated calls never
  // register it twice.
  if (!g_table) {
    g_table.reset(new DeclareTable());
    std::atexit(ReleaseAtExit);
  }
  return *g_table;
}

void RegisterDeclare(const char* module, const char* entry, void** slot) {
  GetDeclareTable().Register(module, entry, slot);
}

void ResolveDeclare(const char* module, const char* entry, void** slot) {
  GetDeclareTable().Resolve(module, entry, slot);
}

void ResolveAllDeclares() { GetDeclareTable().ResolveAll(); }
