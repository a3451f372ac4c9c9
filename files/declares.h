// Functions a program imports from shared libraries by name: the program registers a
// function-pointer variable for each, the start-up fills them all (ResolveAllDeclares), and the
// libraries stay loaded until process exit. Failures are reported in the error log (and to an
// attached debugger) as "DECLARE module not found: " / "DECLARE entry not found: " lines; the
// variable then stays null.
//
// A module is loaded by its name as written (a path, or a bare name searched in the system's
// library path); when that fails and the name does not end in ".so" or ".dll", the name with
// ".so" appended is tried. Windows library names therefore fail and are reported.
#pragma once
#include "core/grow_array.h"
#include "core/rt_string.h"
#include "platform/library.h"

struct DeclareRequest {
  const char* module;  // as the program wrote it; not copied
  const char* entry;
  void** slot;         // the program's variable
};

class DeclareTable {
 public:
  GrowArray<plat::LibraryHandle> modules;  // in load order
  GrowArray<RtString> names;               // the lower-case name of each, at the same index
  GrowArray<DeclareRequest> requests;      // in registration order

  DeclareTable() = default;
  DeclareTable(const DeclareTable&) = delete;
  DeclareTable& operator=(const DeclareTable&) = delete;
  ~DeclareTable() { Release(); }

  // The variable := null; the request is kept for ResolveAll.
  void Register(const char* module, const char* entry, void** slot);
  // Loads the module unless one of the same name (case ignored) is loaded, and fills the
  // variable with the entry's address.
  void Resolve(const char* module, const char* entry, void** slot);
  // "Delay load DLLs" to the log, then Resolve for every request; nothing without requests.
  void ResolveAll();
  // Frees every module in load order and empties the table.
  void Release();
};

// The program's table, made on first use; its release runs at process exit.
DeclareTable& GetDeclareTable();
void RegisterDeclare(const char* module, const char* entry, void** slot);
void ResolveDeclare(const char* module, const char* entry, void** slot);
// The start-up's step: resolves every registered import.
void ResolveAllDeclares();
