/*
 * Lists the current folder and runs the desktop's file dialog through the external zenity helper.
 * ListDirectory reads the entries, keeps every folder but only the files matching the pattern,
 * sorts each group case-insensitively and moves them into out, folders first. FileRequester builds
 * the helper's arguments with FileRequesterArguments and hides the window while the helper runs.
 * It then enters the starting folder again, restores the window and checks the captured path
 * before returning it.
 */
#include "files/directory_listing.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/grow_array.h"
#include "files/file_stream.h"
#include "files/file_system.h"
#include "files/hooks.h"
#include "platform/folder.h"
#include "platform/spawn.h"

namespace {

void SortNames(GrowArray<RtString>& names) {
  // The sort takes the first and last element as an inclusive range, so fewer than two names are
  // left as they are.
  if (names.count > 1) SortStringRange(&names[0], &names[names.count - 1], CompareNoCase);
}

std::string TrimBlanks(const std::string& s) {
  // Only spaces are trimmed, not tabs; a part of nothing but spaces becomes empty.
  size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return std::string();
  size_t b = s.find_last_not_of(' ');
  return s.substr(a, b - a + 1);
}

}  // namespace

double ListDirectory(const RtString& pattern, RtArray<RtString>& out) {
  GrowArray<RtString> folders(128, 512);
  GrowArray<RtString> files(128, 512);
  std::vector<plat::FolderEntry> entries;
  plat::ReadFolder(".", &entries);
  for (const auto& e : entries) {
    if (e.isFolder) folders.Append(RtString(e.name.c_str()));
    else if (MatchWildcard(pattern.c_str(), e.name.c_str())) files.Append(RtString(e.name.c_str()));
  }
  SortNames(folders);
  SortNames(files);
  // If allocation fails the function returns 0 and out is not filled.
  if (!out.Allocate(folders.count + files.count, 0, 0, 0)) return 0;
  int32_t k = 0;
  for (auto& f : folders) out.data[k++] = std::move(f);
  for (auto& f : files) out.data[k++] = std::move(f);
  // For 3 files and 2 folders the result is 3 + 65536 * 2 = 131075; the sum is taken in unsigned
  // 32-bit arithmetic.
  return double(uint32_t(files.count) + 65536u * uint32_t(folders.count));
}

std::vector<std::string> FileRequesterArguments(bool open, const RtString& filter, const std::string& folder) {
  std::vector<std::string> argv{"zenity", "--file-selection"};
  if (!open) argv.push_back("--save");
  std::string start = folder;
  // An empty folder becomes "/", and "/home/a" becomes "/home/a/".
  if (start.empty() || start.back() != '/') start += '/';
  argv.push_back("--filename=" + start);

  // The pairs as the system's dialogs take them: the text split at every '|', ending at the
  // first empty part.
  std::vector<std::string> parts;
  const std::string text(filter.c_str());  // up to a zero byte, as the system reads it
  size_t from = 0;
  // "Images|*.png;*.jpg|All|*.*" splits into four parts; a trailing '|' or "||" stops the split
  // because the next part would be empty.
  while (from <= text.size()) {
    size_t bar = text.find('|', from);
    if (bar == std::string::npos) bar = text.size();
    if (bar == from) break;
    parts.push_back(text.substr(from, bar - from));
    from = bar + 1;
  }
  // Parts are taken in pairs, and an odd last part is dropped.
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    std::string patterns;
    size_t p = 0;
    const std::string& list = parts[i + 1];
    for (;;) {
      size_t semi = list.find(';', p);
      // "*.png; *.jpg" gives "--file-filter=Images | *.png *.jpg".
      std::string one = TrimBlanks(list.substr(p, semi == std::string::npos ? std::string::npos : semi - p));
      if (!one.empty()) patterns += (patterns.empty() ? "" : " ") + one;
      if (semi == std::string::npos) break;
      p = semi + 1;
    }
    if (patterns.empty()) continue;
    argv.push_back("--file-filter=" + parts[i] + " | " + patterns);
  }
  return argv;
}

RtString FileRequester(bool open, const RtString& filter) {
  if (filter.length > 1022) return RtString("NO_FILE");
  const std::string folder = plat::CurrentFolder();
  const plat::HeldFolder start;  // entered again by itself, as its name may not lead back
  const FilesHooks& hooks = g_filesHooks;

  if (hooks.hideWindow) hooks.hideWindow();
  std::string chosen;
  // The exit code starts non-zero, so the answer is rejected unless the run reports 0.
  uint32_t exitCode = 1;
  bool ran = plat::RunProgramCaptured(FileRequesterArguments(open, filter, folder), &chosen, &exitCode);
  start.Enter();
  if (hooks.restoreWindow) hooks.restoreWindow();

  // Only one trailing line feed is stripped.
  if (!chosen.empty() && chosen.back() == '\n') chosen.pop_back();
  if (!ran || exitCode != 0 || chosen.empty() || chosen.size() >= size_t(kMaxPath) ||
      chosen.find('\0') != std::string::npos)
    return RtString("NO_FILE");
  return RtString::FromBytes(chosen.data(), chosen.size());
}
