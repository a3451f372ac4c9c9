// Writes a pack (entries, directory, trailer) behind the bytes of a file; kzpack and tests use it.
#pragma once
#include <string>
#include <vector>

struct PackInput {
  std::string name;  // stored name: 1 to 255 bytes, no folders
  std::string data;  // unpacked bytes
};

// Appends the pack to file. positive: offsets from the start of the file; otherwise counted
// back from its end, so the pack works behind any file. Fails (file unchanged, error set) for
// bad or repeated names (case ignored) and outputs beyond 32-bit offsets.
bool AppendPack(std::string& file, const std::vector<PackInput>& inputs, bool positive, std::string* error);
