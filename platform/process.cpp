/*
 * Linux process services for a runtime whose text is Windows-1252, so every string crossing to or
 * from the system goes through the cp1252.h converters. Console output bypasses stdio: the stream
 * is flushed first, then WriteAll writes straight to descriptor 1 or 2, so text already buffered
 * through stdio comes out ahead of it. Exit steps collect in a list that is never destroyed, and
 * ExitProcess runs them once, newest first, before std::exit. Debugger detection and debug output
 * each have a test override kept in a file global.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/cp1252.h"

extern char** environ;

namespace plat {
namespace {
int g_forceDebugger = -1;
DebugOutputFn g_debugHook = nullptr;

// Allocated and never freed, so the list still exists when AddExitStep or ExitProcess is reached
// during static construction or destruction.
std::vector<ExitStepFn>& ExitSteps() {
  static std::vector<ExitStepFn>* steps = new std::vector<ExitStepFn>();
  return *steps;
}

// write may take only part of the buffer, so it loops; EINTR retries, and any other error silently
// drops the rest.
void WriteAll(int fd, const char* data, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, data, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += w;
    n -= size_t(w);
  }
}

// Windows quoting. Example: the argument a\"b has one backslash before its quote, so that becomes
// three backslashes and the quote, giving "a\\\"b". An empty argument becomes "".
void AppendArgument(std::string& line, const char* arg) {
  bool quote = *arg == 0 || std::strpbrk(arg, " \t\"\n\v") != nullptr;
  if (!quote) {
    line += arg;
    return;
  }
  line += '"';
  // Backslashes are counted, not copied, until the next character shows whether they stand before
  // a quote.
  size_t backslashes = 0;
  for (const char* p = arg; *p; ++p) {
    if (*p == '\\') {
      ++backslashes;
      continue;
    }
    if (*p == '"') {
      line.append(backslashes * 2 + 1, '\\');
    } else {
      // Backslashes not followed by a quote stay as they are.
      line.append(backslashes, '\\');
    }
    backslashes = 0;
    line += *p;
  }
  line.append(backslashes * 2, '\\');  // they stand before the closing quote
  line += '"';
}
}  // namespace

std::string TempFolder() {
  const char* t = std::getenv("TMPDIR");
  struct stat st;
  if (t && *t && ::stat(t, &st) == 0 && S_ISDIR(st.st_mode)) {
    std::string s = Utf8ToCp1252(t);
    // A folder whose name the runtime's text cannot spell would take nothing written to it.
    if (Cp1252ToUtf8(s) == t) {
      // s is not empty here: t was non-empty and converted back to itself unchanged.
      if (s.back() != '/') s += '/';
      return s;
    }
  }
  return "/tmp/";
}

std::string ExecutablePath() {
  std::string buf(4096, '\0');
  // readlink writes no terminator; only the n bytes it returns are kept.
  ssize_t n = ::readlink("/proc/self/exe", &buf[0], buf.size() - 1);
  if (n <= 0) return std::string();
  buf.resize(size_t(n));
  return Utf8ToCp1252(buf);
}

std::string BuildCommandLine(int argc, const char* const* argv) {
  std::string line;
  // Stops at the first null entry even before argc is reached.
  for (int i = 0; i < argc && argv && argv[i]; ++i) {
    if (i > 0) line += ' ';
    AppendArgument(line, Utf8ToCp1252(argv[i]).c_str());
  }
  return line;
}

std::string EnvironmentValue(const char* name) {
  if (!name || !*name) return std::string();
  const char* v = std::getenv(Cp1252ToUtf8(name).c_str());
  return v ? Utf8ToCp1252(v) : std::string();
}

std::string EnvironmentEntries() {
  std::string all;
  for (char** e = environ; e && *e; ++e) {
    all += Utf8ToCp1252(*e);
    all += '\n';
  }
  return all;
}

void SetEnvironmentValue(const char* name, const char* value) {
  if (!name || !*name || std::strchr(name, '=')) return;
  const std::string key = Cp1252ToUtf8(name);
  if (!value || !*value) ::unsetenv(key.c_str());
  else ::setenv(key.c_str(), Cp1252ToUtf8(value).c_str(), 1);
}

bool IsDebuggerPresent() {
  if (g_forceDebugger >= 0) return g_forceDebugger != 0;
  // The 'e' mode flag opens the file close-on-exec. TracerPid is 0 when nothing traces the
  // process.
  FILE* f = std::fopen("/proc/self/status", "re");
  if (!f) return false;
  char line[256];
  bool attached = false;
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, "TracerPid:", 10) == 0) {
      attached = std::atoi(line + 10) != 0;
      break;
    }
  }
  std::fclose(f);
  return attached;
}

void ForceDebugger(int mode) { g_forceDebugger = mode; }

void OutputDebugString(const char* text) {
  if (!text) return;
  if (g_debugHook) {
    g_debugHook(text);
    return;
  }
  WriteAll(2, text, std::strlen(text));
}

void SetDebugOutputHook(DebugOutputFn fn) { g_debugHook = fn; }

void WriteStdout(const char* data, size_t n) {
  std::fflush(stdout);
  WriteAll(1, data, n);
}

void WriteStderr(const char* data, size_t n) {
  std::fflush(stderr);
  WriteAll(2, data, n);
}

void WriteStdoutLine(const char* text) {
  std::string s(text ? text : "");
  s += '\n';
  WriteStdout(s.data(), s.size());
}

bool ReadStdin(char* buf, int size) {
  if (!buf || size <= 0) return false;
  return std::fgets(buf, size, stdin) != nullptr;
}

bool AttachStdioToTerminal() {
  int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  std::fflush(stdout);
  __fpurge(stdin);  // input buffered from the old stream belongs to it
  bool ok = ::dup2(fd, 0) >= 0 && ::dup2(fd, 1) >= 0;
  ::close(fd);
  // Clears the end-of-file or error state left by the old input, so the next fgets reads the
  // terminal.
  std::clearerr(stdin);
  return ok;
}

void AddExitStep(ExitStepFn fn) {
  if (fn) ExitSteps().push_back(fn);
}

void ExitProcess(int code) {
  static std::once_flag once;
  // call_once runs the steps at most once, even when ExitProcess is called again; reverse order
  // runs the most recently added step first.
  std::call_once(once, [] {
    auto& steps = ExitSteps();
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) (*it)();
  });
  // std::exit then runs the atexit handlers and static destructors.
  std::exit(code);
}

}  // namespace plat
