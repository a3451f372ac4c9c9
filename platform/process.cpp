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

namespace plat {
namespace {
int g_forceDebugger = -1;
DebugOutputFn g_debugHook = nullptr;

std::vector<ExitStepFn>& ExitSteps() {
  static std::vector<ExitStepFn>* steps = new std::vector<ExitStepFn>();
  return *steps;
}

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
}  // namespace

std::string TempFolder() {
  const char* t = std::getenv("TMPDIR");
  struct stat st;
  if (t && *t && ::stat(t, &st) == 0 && S_ISDIR(st.st_mode)) {
    std::string s(t);
    if (s.back() != '/') s += '/';
    return s;
  }
  return "/tmp/";
}

std::string ExecutablePath() {
  std::string buf(4096, '\0');
  ssize_t n = ::readlink("/proc/self/exe", &buf[0], buf.size() - 1);
  if (n <= 0) return std::string();
  buf.resize(size_t(n));
  return buf;
}

bool IsDebuggerPresent() {
  if (g_forceDebugger >= 0) return g_forceDebugger != 0;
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
  std::clearerr(stdin);
  return ok;
}

void AddExitStep(ExitStepFn fn) {
  if (fn) ExitSteps().push_back(fn);
}

void ExitProcess(int code) {
  static std::once_flag once;
  std::call_once(once, [] {
    auto& steps = ExitSteps();
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) (*it)();
  });
  std::exit(code);
}

}  // namespace plat
