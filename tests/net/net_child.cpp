// A program with the runtime's network session, for the tests that watch how it ends.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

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
  if (argc == 4 && std::strcmp(argv[1], "join-and-count") == 0) {
    // Joins, makes a player and takes its texts as they come until the host's end has ended the
    // session, and then what is left; with "chat" it sends a text to every player after each
    // text it takes. Prints how many of the host's burst (texts "t0", "t1", ...) came, and how
    // many of them in order.
    CreateNetSession();
    if (NetJoinSession(RtString("127.0.0.1"), std::atoi(argv[2])) != 1) return 1;
    const int id = NetCreatePlayer(RtString("Ann"));
    const bool chat = std::strcmp(argv[3], "chat") == 0;
    std::printf("joined %d\n", id);
    std::fflush(stdout);
    int got = 0, inOrder = 0;
    for (bool running = true;;) {
      const RtString text = NetFetchText(id);
      if (text.length == 0) {
        if (!running) break;
        // One more look once the session has ended: what came before its end is there.
        running = NetIsRunning() != 0;
        if (running) std::this_thread::yield();
        continue;
      }
      if (text.data[0] == 't' && std::atoi(text.data + 1) == got) ++inOrder;
      if (text.data[0] == 't') ++got;
      if (chat) NetSendText(id, 0, RtString("chat"));
    }
    std::printf("got %d in order %d\n", got, inOrder);
    return 0;
  }
  return 2;
}
