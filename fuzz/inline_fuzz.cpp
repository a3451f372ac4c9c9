// Inline data: a table of text and number items cut from the input is read through to its end
// as texts, numbers and ints; each item reads as the conversions say, and one read past the end
// ends the program with "out of data" and leaves its output alone.
#include <cmath>
#include <cstring>

#include "core/error_state.h"
#include "core/inline_data.h"
#include "core/numeric.h"
#include "fuzz/fuzz_files.h"
#include "fuzz/fuzz_target.h"

namespace {

bool Same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzfiles::RecordEnds();
  // Items are separated by zero bytes; an item of 9 bytes beginning with '#' is a number whose
  // 8 bytes follow.
  std::vector<std::string> texts;
  std::vector<DataItem> items;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  for (size_t at = 0; at <= bytes.size();) {
    size_t end = bytes.find('\0', at);
    if (end == std::string::npos) end = bytes.size();
    texts.push_back(bytes.substr(at, end - at));
    at = end + 1;
  }
  for (const std::string& t : texts) {
    DataItem item{0.0, t.c_str()};
    if (t.size() == 9 && t[0] == '#') {
      std::memcpy(&item.number, t.data() + 1, 8);
      item.text = nullptr;
    }
    items.push_back(item);
  }
  DataTable table{items.data(), int32_t(items.size()), 0};
  fuzzfiles::g_ends = 0;
  g_errorState.code = 0;
  SelectDataTable(&table);
  for (const DataItem& item : items) {
    RtString s;
    ReadDataString(s);
    const std::string got(s.data, s.length);
    if (item.text) {
      FUZZ_CHECK(got == item.text);
    } else {
      char buf[32];
      FormatDouble(item.number, buf);
      FUZZ_CHECK(got == buf);
    }
  }
  SelectDataTable(&table);
  for (const DataItem& item : items) {
    double d = -1;
    ReadDataDouble(&d);
    FUZZ_CHECK(Same(d, item.text ? RtAtof(item.text) : item.number));
  }
  SelectDataTable(&table);
  for (const DataItem& item : items) {
    int i = -1;
    ReadDataInt(&i);
    FUZZ_CHECK(i == (item.text ? RtAtoi(item.text) : DoubleToInt(item.number)));
  }
  FUZZ_CHECK(fuzzfiles::g_ends == 0 && g_errorState.code == 0);
  int untouched = 12345;
  ReadDataInt(&untouched);
  FUZZ_CHECK(fuzzfiles::g_ends == 1 && g_errorState.code == 20 && untouched == 12345);
  SelectDataTable(nullptr);
  return 0;
}

std::vector<std::string> FuzzSeeds() {
  const double third = 1.0 / 3, tiny = 5e-324;
  std::string numbers = std::string("#") + std::string(reinterpret_cast<const char*>(&third), 8) +
                        std::string(1, '\0') + "#" + std::string(reinterpret_cast<const char*>(&tiny), 8);
  return {std::string("3.5\0" "7x\0abc\0-12e3\0\0  42", 22), numbers, "2147483648",
          std::string("\0\0", 2), "0.05"};
}
