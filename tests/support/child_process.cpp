/*
 * Test helpers for temporary folders and for running a program as a child process. MakeTempDir and
 * RemoveTree make and delete the folders that RunChild and TempFolderAsTmpdir use as TMPDIR.
 * RunChild builds the child's arguments and environment, spawns it with its three standard streams
 * on pipes, writes its input, then polls standard output and error until both close. While polling
 * it can send a stop signal once ErrorLog.txt under that TMPDIR gains the wanted text, and it
 * kills the child after kHangSeconds. At the end it reaps the child, reads the log and removes the
 * folder if it made it.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <ftw.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

extern char** environ;

namespace testsupport {

std::string MakeTempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/marnovi-test-XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back(0);
  // mkdtemp fills in the six X characters in place, so it needs a writable copy; on failure the
  // result is an empty path, which RemoveTree ignores and TempFolderAsTmpdir does not set.
  if (!mkdtemp(buf.data())) return std::string();
  return std::string(buf.data());
}

void RemoveTree(const std::string& path) {
  if (path.empty()) return;
  // FTW_DEPTH removes each entry before the folder that holds it, and FTW_PHYS removes a symbolic
  // link itself instead of following it; the walk stops at the first remove that fails.
  nftw(
      path.c_str(),
      [](const char* p, const struct stat*, int, struct FTW*) { return ::remove(p); }, 16,
      FTW_DEPTH | FTW_PHYS);
}

std::string ReadFile(const std::string& path) {
  // A missing file gives an empty string, and no error is reported.
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

TempFolderAsTmpdir::TempFolderAsTmpdir() : path_(MakeTempDir()) {
  const char* old = std::getenv("TMPDIR");
  hadTmpdir_ = old != nullptr;
  if (old) oldTmpdir_ = old;
  // The old TMPDIR is saved so the destructor can restore it, or unset it when there was none;
  // when no folder could be made, TMPDIR is left as it was.
  if (!path_.empty()) setenv("TMPDIR", path_.c_str(), 1);
}

TempFolderAsTmpdir::~TempFolderAsTmpdir() {
  if (hadTmpdir_) setenv("TMPDIR", oldTmpdir_.c_str(), 1);
  else unsetenv("TMPDIR");
  // TMPDIR is restored before the folder is removed.
  RemoveTree(path_);
}

ChildResult RunChild(const std::string& exe, const std::vector<std::string>& args,
                     const ChildOptions& options) {
  ChildResult r;
  // A fresh temporary folder, unless the options name one (which then stays).
  std::string tmp;
  // When several TMPDIR entries are given, the last one wins; that folder is neither made nor
  // removed here.
  for (auto& e : options.env)
    if (e.compare(0, 7, "TMPDIR=") == 0) tmp = e.substr(7);
  const bool ownTmp = tmp.empty();
  if (ownTmp) tmp = MakeTempDir();

  // The parent's environment, with TMPDIR and every variable the options set replaced.
  auto replaced = [&](const char* entry) {
    // An inherited TMPDIR is always dropped, because exactly one is added below.
    if (std::strncmp(entry, "TMPDIR=", 7) == 0) return true;
    for (auto& e : options.env) {
      size_t eq = e.find('=');
      // The match includes the '=', so an option FOO=1 replaces FOO=x but not FOOBAR=x.
      if (eq != std::string::npos && std::strncmp(entry, e.c_str(), eq + 1) == 0) return true;
    }
    return false;
  };
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (!replaced(*e)) env.push_back(*e);
  env.push_back("TMPDIR=" + tmp);
  for (auto& e : options.env)
    if (e.compare(0, 7, "TMPDIR=") != 0) env.push_back(e);

  // argv and envp point into exe, args and env, which all outlive the spawn; the const_cast only
  // satisfies posix_spawn's signature.
  std::vector<char*> argv{const_cast<char*>(exe.c_str())};
  for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  // A log left in a given folder by an earlier run does not count for the stop signal.
  const std::string logPath = tmp + "/ErrorLog.txt";
  // The log is read before the spawn, so the stop signal waits until the log differs from what an
  // earlier run left.
  const std::string earlierLog = options.signalWhenLogHas.empty() ? std::string() : ReadFile(logPath);

  int outp[2], errp[2], inp[2];
  // O_CLOEXEC keeps the parent's pipe ends out of the child, and the dup2 actions give the child
  // flag-free copies on 0, 1 and 2. On failure, r comes back with exitCode -1.
  if (pipe2(outp, O_CLOEXEC) || pipe2(errp, O_CLOEXEC) || pipe2(inp, O_CLOEXEC)) return r;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, inp[0], 0);
  posix_spawn_file_actions_adddup2(&fa, outp[1], 1);
  posix_spawn_file_actions_adddup2(&fa, errp[1], 2);
  if (!options.cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, options.cwd.c_str());
  pid_t pid = -1;
  int rc = posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  // The parent closes the child's ends at once, so its own reads see end of file once no child
  // process holds the write ends.
  close(outp[1]);
  close(errp[1]);
  close(inp[0]);
  if (rc != 0) {
    close(outp[0]);
    close(errp[0]);
    close(inp[1]);
    r.err = std::string("spawn failed: ") + std::strerror(rc);
    if (ownTmp) RemoveTree(tmp);
    return r;
  }
  // With SIGPIPE ignored, a write to a child that has closed its standard input fails with an
  // error instead of ending the test process.
  signal(SIGPIPE, SIG_IGN);
  if (!options.input.empty()) {
    ssize_t w = write(inp[1], options.input.data(), options.input.size());
    (void)w;
  }
  close(inp[1]);

  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  pollfd fds[2] = {{outp[0], POLLIN, 0}, {errp[0], POLLIN, 0}};
  std::string* sinks[2] = {&r.out, &r.err};
  int open = 2;
  // With no text to wait for, the loop polls every 200 ms; while it waits for the log, it polls
  // every 10 ms.
  bool signalled = options.signalWhenLogHas.empty();
  while (open > 0) {
    if (!signalled) {
      std::string log = ReadFile(logPath);
      if (log != earlierLog && log.find(options.signalWhenLogHas) != std::string::npos) {
        kill(pid, options.stopSignal);
        signalled = true;
      }
    }
    int n = poll(fds, 2, signalled ? 200 : 10);
    if (n < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      // POLLHUP and POLLERR also lead to a read, whose 0 or error closes that stream; poll skips
      // entries with a negative fd.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[4096];
      ssize_t got = read(fds[i].fd, buf, sizeof buf);
      if (got > 0) {
        sinks[i]->append(buf, size_t(got));
      } else if (got == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Elapsed time is compared in whole seconds of the monotonic clock; on a timeout the child is
    // killed and its pipes are closed below.
    if (now.tv_sec - start.tv_sec > kHangSeconds) {
      r.timedOut = true;
      kill(pid, SIGKILL);
      break;
    }
  }
  for (auto& f : fds)
    if (f.fd >= 0) close(f.fd);
  int status = 0;
  // waitpid is retried when a signal interrupts it, so the child is also reaped after a timeout
  // kill.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
  else if (WIFSIGNALED(status)) r.exitCode = 128 + WTERMSIG(status);
  // The log is read before the folder is removed.
  r.errorLog = ReadFile(tmp + "/ErrorLog.txt");
  if (ownTmp) RemoveTree(tmp);
  return r;
}

}  // namespace testsupport
