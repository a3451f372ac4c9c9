/*
 * Answers GetPlatformInfo's keys by comparing the upper-cased key with fixed texts and calling one
 * helper per key. Each helper turns a platform query into text and answers "NO_DATA" when the
 * query fails or its answer is too long for kMaxPath. The one shared state is g_clock, set by
 * SetInfoClock and read only by the time keys. LocaleAnswer scans kLocales, where one row stands
 * for a run of identifiers spaced 0x400 apart.
 */
#include "files/platform_info.h"

#include <cstdio>
#include <ctime>
#include <string>

#include "core/string_funcs.h"
#include "files/file_stream.h"
#include "files/hooks.h"
#include "platform/folder.h"
#include "platform/gl.h"
#include "platform/process.h"
#include "platform/sysinfo.h"

namespace {

// Null means the system clock; otherwise its seconds replace std::time for TIME and UTCTIME.
InfoClockFn g_clock = nullptr;

// One row covers count identifiers: first, first + 0x400, first + 0x800 and so on; e.g. {"de",
// 0x0407, 5} answers 0x0407, 0x0807, 0x0C07, 0x1007 and 0x1407.
struct LocaleRow {
  const char* answer;
  uint16_t first;  // first identifier
  uint8_t count;   // identifiers first, first + 0x400, ...
};

// Some answers appear in several rows because their identifiers do not form one run; LocaleAnswer
// returns the first row that matches.
const LocaleRow kLocales[] = {
    {"ar", 0x0401, 16}, {"bg", 0x0402, 1}, {"ca", 0x0403, 1},  {"ch", 0x0404, 2}, {"zh", 0x0C04, 3},
    {"cs", 0x0405, 1},  {"da", 0x0406, 1}, {"de", 0x0407, 5},  {"gr", 0x0408, 1}, {"uk", 0x0409, 1},
    {"uk", 0x0422, 1},  {"us", 0x0809, 12}, {"es", 0x040A, 20}, {"fi", 0x040B, 1}, {"fr", 0x040C, 6},
    {"he", 0x040D, 1},  {"hu", 0x040E, 1}, {"is", 0x040F, 1},  {"it", 0x0410, 2}, {"jp", 0x0411, 1},
    {"ko", 0x0412, 1},  {"nl", 0x0413, 2}, {"no", 0x0414, 2},  {"pl", 0x0415, 1}, {"pt", 0x0416, 2},
    {"ro", 0x0418, 1},  {"ru", 0x0419, 1}, {"hr", 0x041A, 1},  {"sr", 0x081A, 2}, {"sk", 0x041B, 1},
    {"sq", 0x041C, 1},  {"sv", 0x041D, 2}, {"th", 0x041E, 1},  {"tr", 0x041F, 1}, {"ur", 0x0420, 2},
    {"in", 0x0421, 1},  {"be", 0x0423, 1}, {"be", 0x0445, 1},  {"sl", 0x0424, 1}, {"et", 0x0425, 1},
    {"lv", 0x0426, 1},  {"lt", 0x0427, 2}, {"fa", 0x0429, 1},  {"vi", 0x042A, 1}, {"hy", 0x042B, 1},
    {"az", 0x042C, 2},  {"eu", 0x042D, 1}, {"mk", 0x042F, 1},  {"af", 0x0436, 1}, {"ka", 0x0437, 1},
    {"ka", 0x044B, 1},  {"fo", 0x0438, 1}, {"hi", 0x0439, 1},  {"ms", 0x043E, 2}, {"kk", 0x043F, 1},
    {"ky", 0x0440, 1},  {"sw", 0x0441, 1}, {"uz", 0x0443, 2},  {"tt", 0x0444, 1}, {"pa", 0x0446, 1},
    {"gu", 0x0447, 1},  {"or", 0x0448, 1}, {"ta", 0x0449, 1},  {"te", 0x044A, 1}, {"ma", 0x044C, 1},
    {"ma", 0x044E, 1},  {"as", 0x044D, 1}, {"sa", 0x044F, 1},  {"mo", 0x0450, 1}, {"gl", 0x0456, 1},
    {"kn", 0x0457, 1},  {"sy", 0x045A, 1}, {"di", 0x0465, 1},
};

RtString Text(const std::string& s) { return RtString::FromBytes(s.data(), s.size()); }

RtString TimeText(bool utc) {
  time_t t = g_clock ? time_t(g_clock()) : std::time(nullptr);
  struct tm parts;
  tzset();  // a TZ the program changed counts at once
  // gmtime_r and localtime_r return null when they fail, e.g. for a time outside the range of
  // struct tm, and the key then answers NO_DATA.
  if (!(utc ? gmtime_r(&t, &parts) : localtime_r(&t, &parts))) return RtString("NO_DATA");
  char buf[64];
  // tm_year counts from 1900 and tm_mon from 0, hence the corrections; %.2d pads with zeros,
  // giving the form YYYY-MM-DD hh:mm:ss for a four-digit year.
  std::snprintf(buf, sizeof buf, "%.4d-%.2d-%.2d %.2d:%.2d:%.2d", parts.tm_year + 1900, parts.tm_mon + 1,
                parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
  return RtString(buf);
}

RtString MachineIdText() {
  uint32_t v = kMachineIdPreset;
  uint32_t serial;
  if (plat::MachineSerial(&serial)) v = serial;
  v ^= kMachineIdMix;
  // Low byte first: v = 0x11223344 reaches HexEncode as 44 33 22 11.
  const unsigned char bytes[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  return HexEncode(bytes, 4, true);
}

RtString BatteryText() {
  int percent = plat::BatteryPercent();
  if (percent < 0) return RtString("NO_DATA");
  // Readings above 100 are shown as 100.
  return RtString(percent < 100 ? percent : 100);
}

// A folder answer; one that would not fit the runtime's path buffer is refused.
RtString FolderText(const std::string& folder) {
  if (folder.empty() || folder.size() >= size_t(kMaxPath)) return RtString("NO_DATA");
  return Text(folder);
}

RtString AppDataText() {
  std::string base = plat::LocalDataFolder();
  if (base.empty()) return RtString("NO_DATA");
  std::string dir = base + "/Quenvar";
  // The length is checked after the subfolder name is added, so a base that fits can still be
  // refused.
  if (dir.size() >= size_t(kMaxPath)) return RtString("NO_DATA");
  plat::MakeFolderTree(dir);  // made when missing; a failure is not reported
  return Text(dir);
}

// COMPILED, HOSTID and VERSION come from hooks the host sets; an unset hook answers NO_DATA.
RtString BuildText(RtString (*fn)()) { return fn ? fn() : RtString("NO_DATA"); }

}  // namespace

const char* LocaleAnswer(uint16_t languageId) {
  for (const auto& row : kLocales)
    for (unsigned i = 0; i < row.count; ++i)
      if (uint16_t(row.first + i * 0x400) == languageId) return row.answer;
  return "us";
}

void SetInfoClock(InfoClockFn fn) { g_clock = fn; }

RtString GetPlatformInfo(RtString key) {
  // given keeps the caller's case, because the GLEXT name is looked up as written while key is
  // upper-cased in place.
  const RtString given = key;
  MakeUpperCase(key);
  const std::string_view k = key.view();
  const FilesHooks& hooks = g_filesHooks;

  if (k.empty()) return RtString("WIN32");
  if (k == "DEVICE") return RtString("DESKTOP");
  // substr on a key shorter than 6 yields the whole key, so short keys simply fail this test.
  if (k.substr(0, 6) == "GLEXT:") {
    const char* name = given.c_str() + 6;
    // An empty name answers 0 without a lookup.
    return RtString(*name && plat::GetProcAddress(name) ? "1" : "0");
  }
  if (k == "ID") return MachineIdText();
  if (k == "TIME") return TimeText(false);
  if (k == "UTCTIME") return TimeText(true);
  if (k == "BATTERY") return BatteryText();
  if (k == "COMPILED") return BuildText(hooks.compiledStamp);
  if (k == "HOSTID") return BuildText(hooks.hostId);
  if (k == "VERSION") return BuildText(hooks.projectVersion);
  if (k == "LOCALE") return RtString(LocaleAnswer(plat::UiLanguageId()));
  if (k == "DOCUMENTS") return FolderText(plat::DocumentsFolder());
  if (k == "APPDATA") return AppDataText();
  if (k == "TEMP") {
    std::string temp = plat::TempFolder();
    // An over-long temp folder falls back to /tmp/ instead of NO_DATA; an empty one is returned as
    // it is.
    return Text(temp.size() < size_t(kMaxPath) ? temp : std::string("/tmp/"));
  }
  return RtString("NO_DATA");
}
