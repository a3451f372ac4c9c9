// Choosing files: the listing of the current folder and the desktop's file requester.
#pragma once
#include <string>
#include <vector>

#include "core/rt_array.h"
#include "core/rt_string.h"

// Lists the current folder into out: every folder first ("." and ".." included), then every
// file whose name matches the pattern (MatchWildcard), each group sorted without regard to
// case. Returns files + 65536 * folders (an unsigned 32-bit count); 0 and an empty out when the
// folder cannot be read.
double ListDirectory(const RtString& pattern, RtArray<RtString>& out);

// Shows the open (open true) or save dialog, starting in the current folder, with the filter
// pairs "description|pattern;pattern|..." offered, and returns the chosen path, or "NO_FILE"
// when nothing was chosen, no dialog could be shown, the filter is longer than 1022 bytes or
// the path would be 1024 bytes or more. The program's window is hidden meanwhile and brought
// back afterwards (FilesHooks), and the current folder is kept.
RtString FileRequester(bool open, const RtString& filter);

// The helper's arguments for a dialog: "zenity --file-selection [--save] --filename=<folder>/"
// and one "--file-filter=<description> | <pattern> <pattern>" per pair (the helper gets them in
// UTF-8 from the platform layer, and its answer comes back in Windows-1252).
// The pairs end at the first empty description or pattern list.
std::vector<std::string> FileRequesterArguments(bool open, const RtString& filter, const std::string& folder);
