// Little-endian fields appended to a byte string, as the binary file forms and the wire store
// them.
#pragma once
#include <cstdint>
#include <string>

namespace lebytes {

inline void Put16(std::string& s, uint32_t v) {
  s += char(v & 0xFF);
  s += char((v >> 8) & 0xFF);
}
inline void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

}  // namespace lebytes
