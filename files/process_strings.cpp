#include "files/process_strings.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

extern char** environ;

namespace {

void AppendArgument(std::string& line, const char* arg) {
  bool quote = *arg == 0 || std::strpbrk(arg, " \t\"\n\v") != nullptr;
  if (!quote) {
    line += arg;
    return;
  }
  line += '"';
  size_t backslashes = 0;
  for (const char* p = arg; *p; ++p) {
    if (*p == '\\') {
      ++backslashes;
      continue;
    }
    if (*p == '"') {
      line.append(backslashes * 2 + 1, '\\');
    } else {
      line.append(backslashes, '\\');
    }
    backslashes = 0;
    line += *p;
  }
  line.append(backslashes * 2, '\\');  // they stand before the closing quote
  line += '"';
}

}  // namespace

RtString BuildCommandLine(int argc, const char* const* argv) {
  std::string line;
  for (int i = 0; i < argc && argv && argv[i]; ++i) {
    if (i > 0) line += ' ';
    AppendArgument(line, argv[i]);
  }
  return RtString::FromBytes(line.data(), line.size());
}

RtString& GetCommandLineRef() {
  static RtString commandLine;
  return commandLine;
}

void SetCommandLineString(const char* text) {
  RtString fresh(text);
  std::swap(GetCommandLineRef(), fresh);
}

RtString GetCommandLineCopy() { return GetCommandLineRef(); }

RtString& GetAppName() {
  static RtString appName;
  return appName;
}

RtString GetEnvironmentVar(RtString name) {
  if (name.length > 0) {
    const char* v = std::getenv(name.c_str());
    return RtString(v ? v : "");
  }
  std::string all;
  for (char** e = environ; e && *e; ++e) {
    all += *e;
    all += '\n';
  }
  return RtString::FromBytes(all.data(), all.size());
}

void SetEnvironmentVar(RtString name, const RtString& value) {
  // The one setting "name=value", split at its first '='.
  std::string setting = std::string(name.c_str()) + "=" + value.c_str();
  size_t eq = setting.find('=');
  if (eq == 0) return;
  std::string key = setting.substr(0, eq);
  std::string val = setting.substr(eq + 1);
  if (val.empty()) ::unsetenv(key.c_str());
  else ::setenv(key.c_str(), val.c_str(), 1);
}
