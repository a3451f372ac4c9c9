/*
 * Keeps the command line and the application name in function-local statics made on first use, and
 * passes environment reads and writes to the platform layer.
 */
#include "files/process_strings.h"

#include <string>
#include <utility>

#include "platform/process.h"

RtString& GetCommandLineRef() {
  static RtString commandLine;
  return commandLine;
}

void SetCommandLineString(const char* text) {
  // The new text is built before the swap, so the old value is released only when fresh leaves
  // scope.
  RtString fresh(text);
  std::swap(GetCommandLineRef(), fresh);
}

RtString GetCommandLineCopy() { return GetCommandLineRef(); }

RtString& GetAppName() {
  static RtString appName;
  return appName;
}

RtString GetEnvironmentVar(RtString name) {
  const std::string text =
      name.length > 0 ? plat::EnvironmentValue(name.c_str()) : plat::EnvironmentEntries();
  return RtString::FromBytes(text.data(), text.size());
}

void SetEnvironmentVar(RtString name, const RtString& value) {
  // The one setting "name=value", split at its first '='.
  std::string setting = std::string(name.c_str()) + "=" + value.c_str();
  size_t eq = setting.find('=');
  // An '=' is always inserted, so eq is never npos; 0 means no name, and a name holding '=' splits
  // at its own '='.
  if (eq == 0) return;
  plat::SetEnvironmentValue(setting.substr(0, eq).c_str(), setting.c_str() + eq + 1);
}
