/*
 * Splits command lines the Windows way and starts other programs through posix_spawnp, turning
 * each argument from Windows-1252 into UTF-8 and setting up the standard streams that SpawnOptions
 * names. A ProgramId is the child's process id. WaitProgram collects the child's end by blocking,
 * and ReleaseProgram collects it in the background. A program that is neither waited for nor
 * released is not collected here. RunProgramCaptured chains a pipe, SpawnProgram, a read to end of
 * file and WaitProgram.
 */
#include "platform/spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/cp1252.h"

// POSIX headers need not declare environ; it is passed to posix_spawnp so the child gets this
// process's environment.
extern char** environ;

namespace plat {
namespace {

bool Blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::vector<std::string> SplitCommandLine(const char* line) {
  std::vector<std::string> args;
  // A null line gives an empty vector, as does a line of only blanks.
  if (!line) return args;
  const char* p = line;
  while (Blank(*p)) ++p;
  if (!*p) return args;

  // The program name: quotes group and are dropped, backslashes are plain.
  std::string name;
  bool inQuotes = false;
  // Quotes only toggle grouping here, so "C:\Program Files\x.exe" -a gives the name C:\Program
  // Files\x.exe, backslashes kept.
  for (; *p; ++p) {
    if (*p == '"') {
      inQuotes = !inQuotes;
      continue;
    }
    if (!inQuotes && Blank(*p)) break;
    name += *p;
  }
  args.push_back(name);

  for (;;) {
    while (Blank(*p)) ++p;
    if (!*p) break;
    std::string arg;
    inQuotes = false;
    for (;;) {
      bool copy = true;
      size_t backslashes = 0;
      // Backslashes are counted first, because their meaning depends on whether a quote follows.
      while (*p == '\\') {
        ++p;
        ++backslashes;
      }
      if (*p == '"') {
        // An even count before a quote halves the backslashes and the quote groups. Tracing a\\"b
        // c" gives one backslash, then the quoted b c, so the result is a\b c. An odd count keeps
        // the quote as a literal character.
        if (backslashes % 2 == 0) {
          if (inQuotes && p[1] == '"') {
            // Moving p onto the second quote leaves copy true, so that quote is appended once and
            // inQuotes stays on.
            ++p;  // "" inside quotes: one literal quote
          } else {
            copy = false;
            inQuotes = !inQuotes;
          }
        }
        backslashes /= 2;
      }
      // Without a following quote, backslashes were not halved and are copied as counted.
      arg.append(backslashes, '\\');
      // A blank inside quotes is copied. The end of the text ends the argument even while a quote
      // is still open.
      if (!*p || (!inQuotes && Blank(*p))) break;
      if (copy) arg += *p;
      ++p;
    }
    args.push_back(arg);
  }
  return args;
}

ProgramId SpawnProgram(const std::vector<std::string>& argv, const SpawnOptions& options) {
  // An empty vector or an empty program name starts nothing.
  if (argv.empty() || argv[0].empty()) return 0;
  std::vector<std::string> texts;
  // texts holds the converted strings alive until posix_spawnp returns; args points into them and
  // must not outlive them.
  for (const auto& a : argv) texts.push_back(Cp1252ToUtf8(a));
  std::vector<char*> args;
  for (auto& t : texts) args.push_back(&t[0]);
  args.push_back(nullptr);

  posix_spawn_file_actions_t fa;
  posix_spawnattr_t attr;
  if (posix_spawn_file_actions_init(&fa) != 0) return 0;
  if (posix_spawnattr_init(&attr) != 0) {
    posix_spawn_file_actions_destroy(&fa);
    return 0;
  }
  // The /dev/null opens are queued before the dup2 actions. File actions run in order, so an
  // explicit stdinFd or stderrFd replaces the quiet stream.
  if (options.quietStreams) {
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  }
  if (options.stdinFd >= 0) posix_spawn_file_actions_adddup2(&fa, options.stdinFd, 0);
  if (options.stdoutFd >= 0) posix_spawn_file_actions_adddup2(&fa, options.stdoutFd, 1);
  if (options.stderrFd >= 0) posix_spawn_file_actions_adddup2(&fa, options.stderrFd, 2);
  // This action is added after the dup2s, so descriptors 3 and up, the dup2 sources included, are
  // closed only once they have been copied.
  posix_spawn_file_actions_addclosefrom_np(&fa, 3);  // no descriptor of ours leaks into it

  // Every signal goes back to its default and the mask is emptied. Without this, signals this
  // process ignores or blocks would stay ignored or blocked across exec.
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  pid_t pid = -1;
  int rc = posix_spawnp(&pid, args[0], &fa, &attr, args.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&fa);
  return rc == 0 && pid > 0 ? ProgramId(pid) : 0;
}

uint32_t WaitProgram(ProgramId id) {
  if (id <= 0) return 0;
  int status = 0;
  while (::waitpid(pid_t(id), &status, 0) < 0) {
    // Only EINTR is retried; any other failure, such as a child already collected, gives 0.
    if (errno != EINTR) return 0;
  }
  if (WIFEXITED(status)) return uint32_t(WEXITSTATUS(status));
  // A child ended by signal 9 gives 128 + 9 = 137.
  if (WIFSIGNALED(status)) return uint32_t(128 + WTERMSIG(status));
  return 0;
}

void ReleaseProgram(ProgramId id) {
  if (id <= 0) return;
  int status = 0;
  // A child that has already ended is collected now, and no thread is started.
  if (::waitpid(pid_t(id), &status, WNOHANG) == pid_t(id)) return;
  try {
    std::thread([id] { WaitProgram(id); }).detach();
  } catch (...) {
    // No thread to spare: the program is collected when we exit.
  }
}

bool RunProgramCaptured(const std::vector<std::string>& argv, std::string* output, uint32_t* exitCode,
                        size_t maxOutput) {
  output->clear();
  *exitCode = 0;
  int pipefd[2];
  // O_CLOEXEC keeps both ends out of the child, apart from the write end that dup2 installs as its
  // standard output.
  if (::pipe2(pipefd, O_CLOEXEC) != 0) return false;
  SpawnOptions o;
  o.quietStreams = true;
  o.stdoutFd = pipefd[1];
  ProgramId id = SpawnProgram(argv, o);
  ::close(pipefd[1]);
  if (!id) {
    ::close(pipefd[0]);
    return false;
  }
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(pipefd[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Reading continues past the limit and drops the extra bytes, so the child never blocks on a
    // full pipe. With maxOutput 65536, 65000 bytes held and 4096 read, 536 are kept.
    size_t room = maxOutput > output->size() ? maxOutput - output->size() : 0;
    output->append(buf, size_t(n) < room ? size_t(n) : room);
  }
  ::close(pipefd[0]);
  *output = Utf8ToCp1252(*output);
  *exitCode = WaitProgram(id);
  return true;
}

}  // namespace plat
