/*
 * Packs each input with PackerState mode 1 and checks its name, keeping a running total of the
 * final file size. Then it lays out the stored entries, the directory records, a zero end byte,
 * "sbX" and the directory offset behind the file's bytes. With positive false every offset is
 * moved by minus the total, so it counts back from the end of the finished file. For example, a
 * 10-byte file with one entry "a" stored in 20 bytes gives a total of 48, so the entry lies at 10
 * − 48 = −38 and the directory at 30 − 48 = −18.
 */
#include "files/pack_writer.h"

#include <cstdint>

#include "files/packer.h"

namespace {

void PutInt32(std::string& out, int64_t v) {
  // Negative offsets are written in two's complement through the int32_t cast.
  uint32_t u = uint32_t(int32_t(v));
  for (int i = 0; i < 4; ++i) out += char(uint8_t(u >> (8 * i)));
}

bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

}  // namespace

bool AppendPack(std::string& file, const std::vector<PackInput>& inputs, bool positive, std::string* error) {
  std::unique_ptr<PackerState> packer = PackerState::Create(1);
  if (!packer) return Fail(error, "out of memory");
  std::vector<std::string> stored;
  // The start covers the directory's zero end byte and the 7-byte trailer, and each entry adds its
  // stored bytes, 1 length byte, its name and two 4-byte fields.
  int64_t total = int64_t(file.size()) + 1 + 7;
  for (size_t i = 0; i < inputs.size(); ++i) {
    const PackInput& in = inputs[i];
    if (in.name.empty() || in.name.size() > 255 || in.name.find_first_of("/\\") != std::string::npos)
      return Fail(error, "the name \"" + in.name + "\" must have 1 to 255 bytes and no folders");
    for (size_t j = 0; j < i; ++j)
      if (SameNameIgnoringCase(inputs[j].name, in.name))
        return Fail(error, "\"" + in.name + "\" is given twice (names ignore case)");
    // Keeps the int32_t cast exact and PackLzo's worst-case room of n + n/16 + 71 below INT32_MAX.
    if (in.data.size() > size_t(INT32_MAX) / 2) return Fail(error, "\"" + in.name + "\" is too large");
    int32_t n = packer->Pack(reinterpret_cast<const uint8_t*>(in.data.data()), int32_t(in.data.size()));
    if (n <= 0) return Fail(error, "cannot pack \"" + in.name + "\"");
    // The bytes are copied out because the next Pack call frees output.
    stored.emplace_back(reinterpret_cast<const char*>(packer->output), size_t(n));
    total += int64_t(n) + 1 + int64_t(in.name.size()) + 8;
    if (total > int64_t(INT32_MAX)) return Fail(error, "the output would pass the reach of 32-bit offsets");
  }
  const int64_t shift = positive ? 0 : -total;
  std::string out;
  std::vector<int64_t> positions;
  for (const std::string& s : stored) {
    positions.push_back(int64_t(file.size() + out.size()));
    out += s;
  }
  const int64_t directory = int64_t(file.size() + out.size());
  for (size_t i = 0; i < inputs.size(); ++i) {
    out += char(uint8_t(inputs[i].name.size()));
    out += inputs[i].name;
    PutInt32(out, positions[i] + shift);
    PutInt32(out, int64_t(stored[i].size()));
  }
  out += '\0';
  out += "sbX";
  PutInt32(out, directory + shift);
  // Every failure returns before this point, so file changes only here, in one piece.
  file += out;
  return true;
}
