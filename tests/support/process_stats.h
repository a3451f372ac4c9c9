// The test process's own memory and reading, from /proc.
#pragma once
#include <cstdint>
#include <fstream>
#include <string>

namespace testsupport {

// A field of /proc/self/status in bytes ("VmRSS:", "VmHWM:"), -1 when missing.
inline int64_t StatusBytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == field) {
      int64_t kb = -1;
      status >> kb;
      return kb * 1024;
    }
  }
  return -1;
}

// Makes the peak resident size (VmHWM) the present one.
inline bool ResetPeakMemory() { return bool(std::ofstream("/proc/self/clear_refs") << "5"); }

// Bytes the process has read through read() and its kin so far.
inline int64_t BytesRead() {
  std::ifstream io("/proc/self/io");
  std::string key;
  int64_t value = -1;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return -1;
}

}  // namespace testsupport
