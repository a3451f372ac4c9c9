/*
 * Reads an INI file line by line through IniReader into sections of pairs, answers lookups by
 * linear case-insensitive search, and edits through Put. It writes the whole text back through
 * FileReplacer. The global document is made lazily and registers WriteIniAtExit once with atexit.
 * OpenIniFile writes a dirty document back before it loads the next. Pairs before any header land
 * in a section with an empty name.
 */
#include "files/ini_document.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "files/error_log.h"
#include "files/file_replacer.h"
#include "files/file_stream.h"
#include "files/file_system.h"
#include "files/memory_block.h"
#include "files/pack_resolver.h"

namespace {

// Names end at a blank, '=' or the end of the text, so "[My Section]" yields the section "My" and
// a key never holds a space.
bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool EndsName(char c) { return Blank(c) || c == '=' || c == 0; }
bool SameText(const RtString& a, const RtString& b) { return CompareNoCase(a, b) == 0; }

int32_t FindSection(const GrowArray<IniSection>& sections, const RtString& name) {
  for (int32_t i = 0; i < sections.count; ++i)
    if (SameText(sections[i].name, name)) return i;
  return -1;
}

int32_t FindPair(const GrowArray<IniPair>& pairs, const RtString& key) {
  for (int32_t i = 0; i < pairs.count; ++i)
    if (SameText(pairs[i].key, key)) return i;
  return -1;
}

// Appends a section named name that takes over the pairs; dropped when no room can be had.
void AppendSection(GrowArray<IniSection>& sections, const RtString& name, GrowArray<IniPair>&& pairs) {
  // When the array is full and cannot grow, the section is lost and the pairs stay with the
  // caller.
  if (sections.count >= sections.capacity && !sections.Reserve(sections.count + 1)) return;
  IniSection& s = sections[sections.count];
  s.name = name;
  s.pairs = std::move(pairs);
  ++sections.count;
}

// The parser's state across the lines of one file.
struct IniReader {
  GrowArray<IniSection>& sections;
  RtString current;                     // the current section name
  GrowArray<IniPair> collected{32, 32};  // pairs since the last header

  // A header followed by no pairs leaves no section, so the empty sections of a file do not
  // survive a load.
  void StoreCollected() {
    if (collected.count == 0) return;
    AppendSection(sections, current, std::move(collected));
    collected = GrowArray<IniPair>(32, 32);
  }

  void Line(const char* p) {
    while (Blank(*p)) ++p;
    if (!*p || *p == ';') return;
    if (*p == '[') {
      StoreCollected();
      ++p;
      while (Blank(*p)) ++p;
      const char* end = p;
      while (!EndsName(*end)) ++end;
      // For "[abc]" the scan stops at the zero byte after ']', which is then cut; "[]" gives an
      // empty name, and the previous section name stays current.
      if (end > p && end[-1] == ']') --end;
      if (end > p) current = RtString::FromBytes(p, size_t(end - p));
      return;
    }
    const char* keyEnd = p;
    while (!EndsName(*keyEnd)) ++keyEnd;
    if (!*keyEnd) return;  // the key runs to the end of the line
    const char* v = keyEnd;
    // Takes "key = value" as well as "key=value"; "key value" or a lone key is skipped.
    if (*v != '=') {
      while (Blank(*v)) ++v;
      if (*v != '=') return;
    }
    ++v;
    while (Blank(*v)) ++v;
    // Trailing control bytes are trimmed, so "width = 640\r" gives the pair width and 640.
    const char* vEnd = v + std::strlen(v);
    while (vEnd > v && static_cast<unsigned char>(vEnd[-1]) < 32) --vEnd;
    if (vEnd == v) return;  // no pair with an empty value, also after the trim
    collected.Append(IniPair{RtString::FromBytes(p, size_t(keyEnd - p)), RtString::FromBytes(v, size_t(vEnd - v))});
  }
};

std::unique_ptr<IniDocument> g_global;

}  // namespace

void IniDocument::Clear() {
  dirty = 0;
  fileName = RtString();
  sections.Clear(true);
}

void IniDocument::Load(const RtString& path) {
  Clear();
  char resolved[kMaxPath];
  // A "mem://" name is resolved already; resolving it again would release the very block a
  // resolver handed out for it.
  const char* name = !IsMemoryName(path.c_str()) &&
                             ResolveFileName(DataResolver, path.c_str(), resolved, true)
                         ? resolved
                         : path.c_str();
  sections.step = 16;
  sections.initial = 8;
  fileName = RtString(name);

  FileStream in;
  if (!in.Open(fileName.c_str())) return;
  IniReader reader{sections, RtString()};
  char line[1024];
  while (in.ReadLine(line, sizeof line)) reader.Line(line);
  // Without this, the pairs after the last header would be lost.
  reader.StoreCollected();
}

RtString IniDocument::GetValue(const RtString& section, const RtString& key, const RtString& fallback) const {
  int32_t s = FindSection(sections, section);
  if (s < 0) return fallback;
  int32_t k = FindPair(sections[s].pairs, key);
  return k < 0 ? fallback : sections[s].pairs[k].value;
}

void IniDocument::Put(const RtString& section, const RtString& key, const RtString& value) {
  int32_t s = FindSection(sections, section);
  if (key.Empty()) {
    if (s < 0) return;
    // Swap-with-last removal: deleting A from A, B, C leaves C, B; the emptied last slot is reset
    // so it holds no name and no pairs.
    const int32_t last = sections.count - 1;
    if (s != last) sections[s] = std::move(sections[last]);
    sections[last] = IniSection();
    --sections.count;
    dirty = 1;
    return;
  }
  if (s < 0) {
    AppendSection(sections, section, GrowArray<IniPair>());
    // Looked up again because AppendSection may have dropped it; since the name was absent, the
    // only match is the new slot.
    s = FindSection(sections, section);
    if (s < 0) return;  // no room for it
  }
  GrowArray<IniPair>& pairs = sections[s].pairs;
  int32_t k = FindPair(pairs, key);
  // Setting a value equal to the old one still marks the document changed.
  if (k >= 0) {
    dirty = 1;
    if (!value.Empty()) {
      pairs[k].value = value;
    } else {
      const int32_t last = pairs.count - 1;
      if (k != last) pairs[k] = std::move(pairs[last]);
      pairs[last] = IniPair();
      --pairs.count;
    }
    return;
  }
  // Deleting a key that is not there changes nothing and leaves dirty as it was.
  if (value.Empty()) return;
  dirty = 1;
  pairs.Append(IniPair{key, value});
}

bool IniDocument::WriteBack() {
  // No file, or one from the pack: the changes stay in memory.
  if (fileName.Empty() || IsMemoryName(fileName.c_str())) return true;
  // A section with an empty name comes out as "[]", and one without pairs as a lone header, which
  // the next load drops.
  std::string text;
  for (const IniSection& s : sections) {
    text += '[';
    text.append(s.name.data, s.name.length);
    text += "]\r\n";
    for (const IniPair& p : s.pairs) {
      text.append(p.key.data, p.key.length);
      text += '=';
      text.append(p.value.data, p.value.length);
      text += "\r\n";
    }
  }
  FileReplacer out;
  if (out.Open(fileName.c_str()) && out.Write(text.data(), text.size()) && out.Commit()) return true;
  AppendErrorLog((std::string("can't write ini file ") + fileName.c_str() + "\n").c_str());
  return false;
}

IniDocument& GlobalIniDocument() {
  if (!g_global) {
    g_global = std::make_unique<IniDocument>();
    std::atexit(WriteIniAtExit);
  }
  return *g_global;
}

void OpenIniFile(const RtString& path) {
  IniDocument& doc = GlobalIniDocument();
  // A failed write-back only logs, and the next file is loaded all the same.
  if (doc.dirty && !doc.fileName.Empty()) doc.WriteBack();
  if (!path.Empty()) doc.Load(path);
  else doc.Clear();
}

RtString GetIniValue(const RtString& section, const RtString& key, const RtString& fallback) {
  return GlobalIniDocument().GetValue(section, key, fallback);
}

void PutIniValue(const RtString& section, const RtString& key, const RtString& value) {
  GlobalIniDocument().Put(section, key, value);
}

void WriteIniAtExit() {
  if (!g_global) return;
  // Destroying the document after the write-back makes any later call do nothing.
  if (g_global->dirty && !g_global->fileName.Empty()) g_global->WriteBack();
  g_global.reset();
}
