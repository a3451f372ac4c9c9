// Starting other programs from an argument vector, never through a shell.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace plat {

// Splits a command line the way Windows programs split theirs. The program name (the first
// word) ends at the first blank or tab outside quotes, and its quotes only group. In the
// arguments, 2n backslashes before a quote give n backslashes and the quote groups; 2n + 1
// give n backslashes and a literal quote; "" inside quotes gives a literal quote; other
// backslashes are literal.
std::vector<std::string> SplitCommandLine(const char* line);

// A started program; 0 = none.
using ProgramId = int;

struct SpawnOptions {
  // -1: the standard stream is inherited; otherwise our descriptor that becomes it.
  int stdinFd = -1;
  int stdoutFd = -1;
  int stderrFd = -1;
  bool quietStreams = false;  // standard input from and error output to /dev/null
};

// Starts argv[0] (found through PATH when it holds no '/') with our environment and current
// folder. The arguments are the runtime's Windows-1252 text; the program gets them in UTF-8. The program gets no descriptor of ours beyond its three standard streams, and
// default signal handling. 0 when it cannot be started.
ProgramId SpawnProgram(const std::vector<std::string>& argv, const SpawnOptions& options = SpawnOptions());

// Waits without time limit for the program's end: its exit code, or 128 + the number of the
// signal that ended it.
uint32_t WaitProgram(ProgramId id);

// Lets the program run on; its end is collected in the background, so it leaves no zombie.
void ReleaseProgram(ProgramId id);

// Runs the program with its standard output collected (at most maxOutput bytes are kept, then
// turned from UTF-8 into Windows-1252) and its standard input and error on /dev/null, and waits
// for its end. False when it could not
// be started.
bool RunProgramCaptured(const std::vector<std::string>& argv, std::string* output, uint32_t* exitCode,
                        size_t maxOutput = 65536);

}  // namespace plat
