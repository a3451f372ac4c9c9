// A program with the runtime's network session, for the tests that watch how it ends.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "net/net.h"
#include "net/session_commands.h"

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "exit-joined") == 0) {
    // Joins the host at the port and makes a player, then a library ends the process itself:
    // the session is still up.
    CreateNetSession();
    if (NetJoinSession(RtString("127.0.0.1"), std::atoi(argv[2])) != 1) return 1;
    const int id = NetCreatePlayer(RtString("Ann"));
    std::printf("joined %d\n", id);
    std::fflush(stdout);
    std::exit(3);
  }
  return 2;
}
