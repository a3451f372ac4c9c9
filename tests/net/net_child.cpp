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
  if (argc == 6 && std::strcmp(argv[1], "burst-then-exit") == 0) {
    // Joins, makes a player, sends a burst of texts to every player, leaves a mark file, ends
    // its session by a close or the shutdown, and exits at once.
    CreateNetSession();
    if (NetJoinSession(RtString("127.0.0.1"), std::atoi(argv[2])) != 1) return 1;
    const int id = NetCreatePlayer(RtString("Ann"));
    const int texts = std::atoi(argv[3]);
    for (int i = 0; i < texts; ++i) {
      std::string text = "t" + std::to_string(i);
      text.resize(1024, '.');
      if (NetSendText(id, 0, RtString(text.c_str())) != 1) return 4;
    }
    if (std::FILE* mark = std::fopen(argv[5], "w")) std::fclose(mark);
    if (std::strcmp(argv[4], "shutdown") == 0) TeardownNetSession();
    else NetCloseSession();
    std::exit(0);
  }
  return 2;
}
