// Process services: folders, debugger, console output and exit.
#pragma once
#include <string>

namespace plat {

// Texts to and from the system here are the runtime's Windows-1252 (UTF-8 on the system's side,
// cp1252.h): a character Windows-1252 lacks, or a byte that is not UTF-8, comes back as '?'.

// $TMPDIR when it is a directory whose name converts without a '?' of its own, else "/tmp",
// always with a trailing '/'.
std::string TempFolder();

// Full path of the running executable.
std::string ExecutablePath();

// The command line as the process would get it on Windows: argv joined by one blank; an empty
// argument, or one with a blank, tab or quote, is quoted, with backslashes before a quote
// doubled and the quote escaped.
std::string BuildCommandLine(int argc, const char* const* argv);

// The process environment: a variable's value (empty when not set); every NAME=VALUE entry in
// the environment's order, each followed by "\n"; setting a variable, or removing it for an
// empty value (a name that is empty or holds '=' changes nothing).
std::string EnvironmentValue(const char* name);
std::string EnvironmentEntries();
void SetEnvironmentValue(const char* name, const char* value);

// True when a tracer is attached (TracerPid in /proc/self/status is not 0).
bool IsDebuggerPresent();
// Test seam: -1 detects, 0 forces "no debugger", 1 forces "debugger attached".
void ForceDebugger(int mode);

// Debugger output: goes to stderr; a test hook can take it instead.
void OutputDebugString(const char* text);
using DebugOutputFn = void (*)(const char* text);
void SetDebugOutputHook(DebugOutputFn fn);

// Standard streams, unbuffered from the runtime's point of view (flushed at once).
void WriteStdout(const char* data, size_t n);
void WriteStderr(const char* data, size_t n);
void WriteStdoutLine(const char* text);  // the text and "\n"

// fgets from the standard input: at most size - 1 bytes, up to and including a line feed.
// False at the end of the input (buf is left as it was).
bool ReadStdin(char* buf, int size);

// Puts the controlling terminal in place of the standard input and output (the standard error
// stays). False, and nothing changed, when the process has no controlling terminal.
bool AttachStdioToTerminal();

// Steps run by ExitProcess before the process exits, last added first
// (stopping media threads, closing audio, quitting SDL).
using ExitStepFn = void (*)();
void AddExitStep(ExitStepFn fn);

// Runs the exit steps, then std::exit(code) so the atexit handlers run.
[[noreturn]] void ExitProcess(int code);

}  // namespace plat
