// INI documents: a text file of named sections with key/value pairs, held in memory. The INI
// commands work on one global document that is written back when another file is opened and at
// process exit; other parts of the runtime load local documents and only read them.
#pragma once
#include <cstdint>

#include "core/grow_array.h"
#include "core/rt_string.h"

struct IniPair {
  RtString key;
  RtString value;
};

// Moved, never copied: a growing document moves its sections with their pairs.
struct IniSection {
  RtString name;
  GrowArray<IniPair> pairs;  // step 128 from 512; 32 from 32 for a section read from a file
};

class IniDocument {
 public:
  GrowArray<IniSection> sections;  // file order, then order of creation
  RtString fileName;               // the file it came from and goes back to; empty: none
  uint8_t dirty = 0;               // 1 once changed since the last load or clear

  IniDocument() = default;
  IniDocument(const IniDocument&) = delete;
  IniDocument& operator=(const IniDocument&) = delete;

  // Replaces the contents with the file's: the name goes through DataResolver (disk first, then
  // the pack as a "mem://" name), else it is used as given; a "mem://" name is read as it is. A file that cannot be opened leaves
  // an empty, named, clean document.
  void Load(const RtString& path);
  // The value of the first pair named key (case ignored) in the first section named section
  // (case ignored), else a copy of fallback.
  RtString GetValue(const RtString& section, const RtString& key, const RtString& fallback) const;
  // An empty key deletes the first section of that name (the last section moves into its place);
  // otherwise an empty value deletes the key's first pair (the section's last pair moves into its
  // place) and any other value sets it, appending the pair, and the section, when missing.
  void Put(const RtString& section, const RtString& key, const RtString& value);
  // Writes every section to fileName, CR LF lines, replacing the file whole only once all of it
  // was written. A document without a name or with a "mem://" name is never written. False, with a line in the error log, when the
  // file could not be written; the old file is then unchanged.
  bool WriteBack();
  // No sections, no file name, not dirty.
  void Clear();
};

// The document of the INI commands; made on first use, which registers WriteIniAtExit.
IniDocument& GlobalIniDocument();
// Writes the global document back when dirty, then loads path into it; an empty path closes it.
void OpenIniFile(const RtString& path);
RtString GetIniValue(const RtString& section, const RtString& key, const RtString& fallback);
void PutIniValue(const RtString& section, const RtString& key, const RtString& value);
// The exit handler: writes the global document back when dirty and named, then destroys it.
void WriteIniAtExit();
