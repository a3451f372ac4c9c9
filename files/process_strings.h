// The process's command line, the application name and the environment.
#pragma once
#include "core/rt_string.h"

void SetCommandLineString(const char* text);
RtString& GetCommandLineRef();
RtString GetCommandLineCopy();
RtString& GetAppName();

// A variable's value (empty when not set); the empty name gives every NAME=VALUE entry, each
// followed by "\n".
RtString GetEnvironmentVar(RtString name);
// name=value as one setting: added or replaced, removed for an empty value. The text up to its
// first '=' is the name; no name, no change.
void SetEnvironmentVar(RtString name, const RtString& value);
