/*
 * Gathers machine and user facts from files and the environment. The machine id is folded into a
 * 32-bit serial, battery charge is averaged over the kernel's power-supply folders, a POSIX locale
 * name is mapped to a Windows language identifier through two tables, and the documents and
 * local-data folders come from XDG settings. File reads go through ReadSmallFile and Trimmed. The
 * folder results pass through Utf8ToCp1252. While g_powerRoot or g_machineIdPath is non-empty, it
 * replaces the system path it stands for.
 */
#include "platform/sysinfo.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/cp1252.h"
#include "platform/folder.h"

namespace plat {
namespace {

// Empty means the system's path; only the Set functions at the end change these.
std::string g_powerRoot;
std::string g_machineIdPath;

// Returns false only when the file cannot be opened. Contents beyond 4096 bytes are dropped.
bool ReadSmallFile(const std::string& path, std::string* text) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::ostringstream s;
  s << f.rdbuf();
  *text = s.str();
  if (text->size() > 4096) text->resize(4096);
  return true;
}

// Strips newlines, carriage returns, spaces and tabs at the end, but only spaces and tabs at the
// start: "  1a\n" gives "1a".
std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '\t')) s.pop_back();
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return s.substr(i);
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Only the first 32 characters after trimming count, and anything after them is ignored. Each 8
// hex digits form one word, most significant digit first, and the four words are XORed. Words 1,
// 2, 4 and 8 give 0xF. A non-hex digit among the 32 fails.
bool ParseMachineId(const std::string& text, uint32_t* serial) {
  std::string id = Trimmed(text);
  if (id.size() < 32) return false;
  uint32_t folded = 0;
  for (int word = 0; word < 4; ++word) {
    uint32_t w = 0;
    for (int i = 0; i < 8; ++i) {
      int v = HexValue(id[size_t(word * 8 + i)]);
      if (v < 0) return false;
      w = w << 4 | uint32_t(v);
    }
    folded ^= w;
  }
  *serial = folded;
  return true;
}

// The whole trimmed text must be a decimal integer: "42\n" is read, but "42 %" fails because end
// stops short of the terminator.
bool ReadInt(const std::string& path, long long* value) {
  std::string text;
  if (!ReadSmallFile(path, &text)) return false;
  text = Trimmed(text);
  if (text.empty()) return false;
  char* end = nullptr;
  long long v = std::strtoll(text.c_str(), &end, 10);
  if (end == text.c_str() || *end) return false;
  *value = v;
  return true;
}

// The charge of one battery folder in percent, -1 when it cannot be told.
int BatteryCharge(const std::string& dir) {
  long long v = 0;
  // capacity takes precedence and is clamped, so 104 gives 100.
  if (ReadInt(dir + "/capacity", &v)) return int(std::clamp<long long>(v, 0, 100));
  long long now = 0, full = 0;
  // If the energy pair cannot be read, the charge pair is tried. Once the energy pair is read, the
  // charge pair is skipped even when energy_full is 0, and the result is -1. energy_now 30000000
  // with energy_full 40000000 gives 75.
  if ((ReadInt(dir + "/energy_now", &now) && ReadInt(dir + "/energy_full", &full)) ||
      (ReadInt(dir + "/charge_now", &now) && ReadInt(dir + "/charge_full", &full))) {
    if (full > 0) return int(std::clamp<long long>(now * 100 / full, 0, 100));
  }
  return -1;
}

// --- Languages -----------------------------------------------------------------------------

struct Language {
  const char* code;  // ISO 639 code as locale names carry it
  uint16_t primary;  // Windows primary language
  uint8_t sub;       // sublanguage without (or with an unknown) territory
};

// Searched front to back by code, and the first match wins. Some primaries appear under two codes.
const Language kLanguages[] = {
    {"ar", 0x01, 1},  {"bg", 0x02, 1},  {"ca", 0x03, 1},  {"zh", 0x04, 2},  {"cs", 0x05, 1},
    {"da", 0x06, 1},  {"de", 0x07, 1},  {"el", 0x08, 1},  {"en", 0x09, 1},  {"es", 0x0A, 1},
    {"fi", 0x0B, 1},  {"fr", 0x0C, 1},  {"he", 0x0D, 1},  {"iw", 0x0D, 1},  {"hu", 0x0E, 1},
    {"is", 0x0F, 1},  {"it", 0x10, 1},  {"ja", 0x11, 1},  {"ko", 0x12, 1},  {"nl", 0x13, 1},
    {"nb", 0x14, 1},  {"no", 0x14, 1},  {"nn", 0x14, 2},  {"pl", 0x15, 1},  {"pt", 0x16, 2},
    {"rm", 0x17, 1},  {"ro", 0x18, 1},  {"ru", 0x19, 1},  {"hr", 0x1A, 1},  {"sr", 0x1A, 3},
    {"bs", 0x1A, 5},  {"sk", 0x1B, 1},  {"sq", 0x1C, 1},  {"sv", 0x1D, 1},  {"th", 0x1E, 1},
    {"tr", 0x1F, 1},  {"ur", 0x20, 1},  {"id", 0x21, 1},  {"in", 0x21, 1},  {"uk", 0x22, 1},
    {"be", 0x23, 1},  {"sl", 0x24, 1},  {"et", 0x25, 1},  {"lv", 0x26, 1},  {"lt", 0x27, 1},
    {"tg", 0x28, 1},  {"fa", 0x29, 1},  {"vi", 0x2A, 1},  {"hy", 0x2B, 1},  {"az", 0x2C, 1},
    {"eu", 0x2D, 1},  {"hsb", 0x2E, 1}, {"mk", 0x2F, 1},  {"st", 0x30, 1},  {"ts", 0x31, 1},
    {"tn", 0x32, 1},  {"xh", 0x34, 1},  {"zu", 0x35, 1},  {"af", 0x36, 1},  {"ka", 0x37, 1},
    {"fo", 0x38, 1},  {"hi", 0x39, 1},  {"mt", 0x3A, 1},  {"se", 0x3B, 1},  {"ga", 0x3C, 2},
    {"ms", 0x3E, 1},  {"kk", 0x3F, 1},  {"ky", 0x40, 1},  {"sw", 0x41, 1},  {"tk", 0x42, 1},
    {"uz", 0x43, 1},  {"tt", 0x44, 1},  {"bn", 0x45, 1},  {"pa", 0x46, 1},  {"gu", 0x47, 1},
    {"or", 0x48, 1},  {"ta", 0x49, 1},  {"te", 0x4A, 1},  {"kn", 0x4B, 1},  {"ml", 0x4C, 1},
    {"as", 0x4D, 1},  {"mr", 0x4E, 1},  {"sa", 0x4F, 1},  {"mn", 0x50, 1},  {"bo", 0x51, 1},
    {"cy", 0x52, 1},  {"km", 0x53, 1},  {"lo", 0x54, 1},  {"gl", 0x56, 1},  {"kok", 0x57, 1},
    {"sd", 0x59, 2},  {"syr", 0x5A, 1}, {"si", 0x5B, 1},  {"iu", 0x5D, 2},  {"am", 0x5E, 1},
    {"ne", 0x61, 1},  {"fy", 0x62, 1},  {"ps", 0x63, 1},  {"fil", 0x64, 1}, {"tl", 0x64, 1},
    {"dv", 0x65, 1},  {"ha", 0x68, 1},  {"yo", 0x6A, 1},  {"lb", 0x6E, 1},  {"kl", 0x6F, 1},
    {"ig", 0x70, 1},  {"ii", 0x78, 1},  {"br", 0x7E, 1},  {"ug", 0x80, 1},  {"mi", 0x81, 1},
    {"oc", 0x82, 1},  {"co", 0x83, 1},  {"rw", 0x87, 1},  {"wo", 0x88, 1},  {"gd", 0x91, 1},
};

// Overrides the default sublanguage of a language for one territory, or for one locale modifier
// such as "@latin".
struct Territory {
  const char* code;       // language
  const char* territory;  // ISO 3166 code, or "@modifier"
  uint8_t sub;
};

const Territory kTerritories[] = {
    {"ar", "SA", 1},  {"ar", "IQ", 2},  {"ar", "EG", 3},  {"ar", "LY", 4},  {"ar", "DZ", 5},
    {"ar", "MA", 6},  {"ar", "TN", 7},  {"ar", "OM", 8},  {"ar", "YE", 9},  {"ar", "SY", 10},
    {"ar", "JO", 11}, {"ar", "LB", 12}, {"ar", "KW", 13}, {"ar", "AE", 14}, {"ar", "BH", 15},
    {"ar", "QA", 16}, {"zh", "TW", 1},  {"zh", "CN", 2},  {"zh", "HK", 3},  {"zh", "SG", 4},
    {"zh", "MO", 5},  {"de", "DE", 1},  {"de", "CH", 2},  {"de", "AT", 3},  {"de", "LU", 4},
    {"de", "LI", 5},  {"en", "US", 1},  {"en", "GB", 2},  {"en", "AU", 3},  {"en", "CA", 4},
    {"en", "NZ", 5},  {"en", "IE", 6},  {"en", "ZA", 7},  {"en", "JM", 8},  {"en", "BZ", 10},
    {"en", "TT", 11}, {"en", "ZW", 12}, {"en", "PH", 13}, {"en", "IN", 16}, {"en", "MY", 17},
    {"en", "SG", 18}, {"es", "ES", 3},  {"es", "MX", 2},  {"es", "GT", 4},  {"es", "CR", 5},
    {"es", "PA", 6},  {"es", "DO", 7},  {"es", "VE", 8},  {"es", "CO", 9},  {"es", "PE", 10},
    {"es", "AR", 11}, {"es", "EC", 12}, {"es", "CL", 13}, {"es", "UY", 14}, {"es", "PY", 15},
    {"es", "BO", 16}, {"es", "SV", 17}, {"es", "HN", 18}, {"es", "NI", 19}, {"es", "PR", 20},
    {"es", "US", 21}, {"fr", "FR", 1},  {"fr", "BE", 2},  {"fr", "CA", 3},  {"fr", "CH", 4},
    {"fr", "LU", 5},  {"fr", "MC", 6},  {"it", "IT", 1},  {"it", "CH", 2},  {"nl", "NL", 1},
    {"nl", "BE", 2},  {"pt", "BR", 1},  {"pt", "PT", 2},  {"hr", "BA", 4},  {"sr", "@latin", 2},
    {"sv", "SE", 1},  {"sv", "FI", 2},  {"ur", "PK", 1},  {"ur", "IN", 2},  {"az", "@cyrillic", 2},
    {"ms", "MY", 1},  {"ms", "BN", 2},  {"uz", "@cyrillic", 2}, {"bn", "BD", 2}, {"ga", "IE", 2},
};

}  // namespace

// The seam path replaces both system paths. A file that reads but does not parse falls through to
// the next path.
bool MachineSerial(uint32_t* serial) {
  std::vector<std::string> paths;
  if (!g_machineIdPath.empty()) paths.push_back(g_machineIdPath);
  else paths = {"/etc/machine-id", "/var/lib/dbus/machine-id"};
  for (const auto& p : paths) {
    std::string text;
    if (ReadSmallFile(p, &text) && ParseMachineId(text, serial)) return true;
  }
  return false;
}

int BatteryPercent() {
  std::string root = g_powerRoot.empty() ? "/sys/class/power_supply" : g_powerRoot;
  std::vector<FolderEntry> entries;
  // An unreadable folder reports the same as no battery.
  if (!ReadFolder(root.c_str(), &entries)) return 255;  // the kernel's names are plain ASCII
  std::vector<std::string> names;
  for (const auto& e : entries)
    if (e.name != "." && e.name != "..") names.push_back(e.name);
  std::sort(names.begin(), names.end());
  int batteries = 0, readable = 0, sum = 0;
  for (const auto& name : names) {
    std::string dir = root + "/" + name, type;
    if (!ReadSmallFile(dir + "/type", &type) || Trimmed(type) != "Battery") continue;
    long long present = 1;
    // A missing present file counts as present. A battery marked absent is not counted at all.
    if (ReadInt(dir + "/present", &present) && present == 0) continue;
    ++batteries;
    int charge = BatteryCharge(dir);
    if (charge < 0) continue;
    ++readable;
    sum += charge;
  }
  // Integer mean: two batteries at 80 and 45 give 125 / 2 = 62. Batteries whose charge cannot be
  // read count toward -1 but not toward the mean.
  if (batteries == 0) return 255;
  if (readable == 0) return -1;
  return sum / readable;
}

uint16_t LanguageIdFromLocale(const char* name) {
  std::string s = name ? name : "";
  std::string modifier;
  size_t at = s.find('@');
  if (at != std::string::npos) {
    // The modifier keeps its '@' so it compares directly with the "@modifier" entries of
    // kTerritories.
    modifier = s.substr(at);
    s.erase(at);
  }
  size_t dot = s.find('.');
  if (dot != std::string::npos) s.erase(dot);
  // The codeset is already gone here, so "C.UTF-8" also maps to 0x0409.
  if (s.empty() || s == "C" || s == "POSIX") return 0x0409;
  std::string lang = s, territory;
  size_t us = s.find('_');
  if (us != std::string::npos) {
    lang = s.substr(0, us);
    territory = s.substr(us + 1);
  }
  // The language is lowered and the territory raised, so "DE_ch" matches "de" and "CH".
  for (auto& c : lang) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  for (auto& c : territory) c = char(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  for (const auto& l : kLanguages) {
    if (lang != l.code) continue;
    uint16_t sub = l.sub;
    // Every entry of the language is checked, and a later match overwrites an earlier one.
    // "sr_RS@latin" gets sublanguage 2 through "@latin", giving 2 << 10 | 0x1A = 0x081A. "de_CH"
    // gives 0x0807. An unlisted territory keeps the default sublanguage.
    for (const auto& t : kTerritories) {
      if (lang != t.code) continue;
      if (territory == t.territory || (!modifier.empty() && modifier == t.territory)) sub = t.sub;
    }
    return uint16_t(sub << 10 | l.primary);
  }
  return 0;
}

uint16_t UiLanguageId() {
  // The first non-empty variable decides, even when its language is unknown (0); later variables
  // are not tried.
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v) return LanguageIdFromLocale(v);
  }
  return 0x0409;
}

namespace {

// $HOME, else the password database, as the system spells it; empty when neither names one.
std::string SystemHome() {
  const char* h = std::getenv("HOME");
  std::string home = h ? h : "";
  if (home.empty()) {
    // Used only when HOME is unset or empty. If the lookup fails or names no folder, home stays
    // empty.
    std::vector<char> buf(16384);
    passwd pw;
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir)
      home = found->pw_dir;
  }
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  return home;
}

bool IsFolder(const std::string& path) {
  struct stat st;
  // stat follows symbolic links, so a link to a folder counts as a folder.
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string DocumentsFolder() {
  std::string home = SystemHome();
  if (home.empty()) return home;
  const char* cfg = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored.
  std::string config = cfg && cfg[0] == '/' ? cfg : home + "/.config";
  std::ifstream f(config + "/user-dirs.dirs");
  std::string line, found;
  while (std::getline(f, line)) {
    line = Trimmed(line);
    const char key[] = "XDG_DOCUMENTS_DIR=\"";
    // sizeof key counts the terminator. The size test therefore needs at least one character past
    // the opening quote, so the closing quote is distinct from it.
    if (line.compare(0, sizeof key - 1, key) != 0 || line.size() < sizeof key || line.back() != '"') continue;
    // The length drops the prefix and the closing quote: XDG_DOCUMENTS_DIR="$HOME/Docs" gives
    // $HOME/Docs.
    std::string value = line.substr(sizeof key - 1, line.size() - sizeof key);
    // "$HOME" must stand alone or be followed by '/'. Values that are neither this nor absolute
    // are skipped, and among accepted lines the last one wins.
    if (value.compare(0, 5, "$HOME") == 0 && (value.size() == 5 || value[5] == '/')) found = home + value.substr(5);
    else if (!value.empty() && value[0] == '/') found = value;
  }
  // The fallback is taken when no usable line exists, including when the file cannot be opened.
  if (found.empty()) found = IsFolder(home + "/Documents") ? home + "/Documents" : home;
  while (found.size() > 1 && found.back() == '/') found.pop_back();
  return Utf8ToCp1252(found);
}

std::string LocalDataFolder() {
  const char* d = std::getenv("XDG_DATA_HOME");
  std::string data;
  // An absolute XDG_DATA_HOME is used without needing a home; a relative one is ignored.
  if (d && d[0] == '/') {
    data = d;
  } else {
    std::string home = SystemHome();
    if (home.empty()) return home;
    data = home + "/.local/share";
  }
  while (data.size() > 1 && data.back() == '/') data.pop_back();
  return Utf8ToCp1252(data);
}

void SetPowerSupplyRoot(const char* path) { g_powerRoot = path ? path : ""; }
void SetMachineIdPath(const char* path) { g_machineIdPath = path ? path : ""; }

}  // namespace plat
