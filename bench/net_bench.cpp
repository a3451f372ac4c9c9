// Round trip of a 64-byte message over loopback TCP to an echoing thread: through the socket
// commands against plain POSIX sockets, both blocking, in one run. Every reply is checked
// against the message; the ratio of the two times is printed at the end.
//
// Texts of 64 bytes and of 1 KB from one player to another through a hosting program, all three
// programs on loopback with their worker threads: against a plain relay thread that forwards the
// same framed messages between two POSIX connections. Every text is checked on arrival; the
// messages per second of both are printed at the end.
//
// Round trips of a session on loopback: a short text answered by one or two short texts (with the
// 99th percentile of the round trips, p99_ms), a question to the host, and four questions that a
// raw peer puts in one send.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/session.h"
#include "net/session_commands.h"
#include "net/socket_commands.h"
#include "net/socket_layer.h"

namespace {

constexpr int kMessage = 64;

std::string Message(int size = kMessage) {
  std::string m(size_t(size), '\0');
  for (int i = 0; i < size; ++i) m[size_t(i)] = char('A' + i % 26);
  return m;
}

// Receives exactly n bytes through the commands; false when the connection ends.
bool ReceiveAll(int slot, RtString& part, std::string& out, int n) {
  out.clear();
  while (int(out.size()) < n) {
    int got = SockReceive(slot, part, n - int(out.size()));
    if (got <= 0) return false;
    out.append(part.data, size_t(got));
  }
  return true;
}

void BM_RoundTrip_SocketCommands(benchmark::State& st) {
  SockStart();
  int listener = SockTcpListen(0);
  int client = SockTcpConnect(RtString("127.0.0.1"), SockRemotePort(listener), 1000);
  int ip = 0, server = -1;
  while (client >= 0 && (server = SockTcpAccept(listener, ip)) < 0) std::this_thread::yield();
  SockSetBlocking(client, 1);
  SockSetBlocking(server, 1);
  std::thread echo([server] {
    RtString part;
    std::string block;
    while (ReceiveAll(server, part, block, kMessage))
      if (SockSend(server, RtString::FromBytes(block.data(), block.size())) != kMessage) break;
  });
  const RtString message = RtString::FromBytes(Message().data(), kMessage);
  RtString part;
  std::string reply;
  for (auto _ : st) {
    if (SockSend(client, message) != kMessage || !ReceiveAll(client, part, reply, kMessage) ||
        reply != message.view()) {
      st.SkipWithError("reply differs from the message");
      break;
    }
  }
  SockClose(client);
  echo.join();
  SockShutdown();
}

bool PosixReceiveAll(int fd, char* out, int n) {
  for (int got = 0; got < n;) {
    ssize_t r = recv(fd, out + got, size_t(n - got), 0);
    if (r <= 0) return false;
    got += int(r);
  }
  return true;
}

// The loopback address at a port the system picks.
sockaddr_in Loopback() {
  sockaddr_in a;
  std::memset(&a, 0, sizeof a);
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// A connected pair of blocking loopback sockets.
void PosixPair(int* a, int* b) {
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr = Loopback();
  socklen_t len = sizeof addr;
  bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  listen(listener, 1);
  getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  *a = socket(AF_INET, SOCK_STREAM, 0);
  connect(*a, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  *b = accept(listener, nullptr, nullptr);
  close(listener);
}

void BM_RoundTrip_PosixSockets(benchmark::State& st) {
  int client, server;
  PosixPair(&client, &server);
  std::thread echo([server] {
    char block[kMessage];
    while (PosixReceiveAll(server, block, kMessage))
      if (send(server, block, kMessage, MSG_NOSIGNAL) != kMessage) break;
  });
  const std::string message = Message();
  char reply[kMessage];
  for (auto _ : st) {
    if (send(client, message.data(), kMessage, MSG_NOSIGNAL) != kMessage ||
        !PosixReceiveAll(client, reply, kMessage) || std::memcmp(reply, message.data(), kMessage) != 0) {
      st.SkipWithError("reply differs from the message");
      break;
    }
  }
  close(client);
  echo.join();
  close(server);
}

constexpr int kBatch = 1000;

// A free loopback port.
uint16_t FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = Loopback();
  socklen_t len = sizeof a;
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);
  return ntohs(a.sin_port);
}

// A hosting program without players and two programs that joined it, with the players Ann and
// Bob, all on loopback; the commands act on whichever g_netSession points at.
struct ThreePrograms {
  ThreePrograms() {
    plat::SetLocalIPv4Override(&loopback);
    const uint16_t port = FreePort();
    g_netSession = host.get();
    ready = NetHostSession(port) == 1;
    g_netSession = sender.get();
    ready = ready && NetJoinSession(RtString("127.0.0.1"), port) == 1;
    ann = NetCreatePlayer(RtString("Ann"));
    g_netSession = receiver.get();
    ready = ready && NetJoinSession(RtString("127.0.0.1"), port) == 1;
    bob = NetCreatePlayer(RtString("Bob"));
    ready = ready && ann && bob;
  }
  ~ThreePrograms() {
    receiver.reset();
    sender.reset();
    host.reset();
    g_netSession = nullptr;
    plat::SetLocalIPv4Override(nullptr);
    for (int i = 0; i < 16; ++i) ShutdownSocketLayer();
  }
  // The next text of a local player of the program, waiting for it.
  static RtString Next(NetSession& program, int player) {
    g_netSession = &program;
    for (;;) {
      RtString t = NetFetchText(player);
      if (!t.Empty()) return t;
      std::this_thread::yield();
    }
  }

  const std::vector<uint32_t> loopback = {htonl(INADDR_LOOPBACK)};
  std::unique_ptr<NetSession> host = std::make_unique<NetSession>();
  std::unique_ptr<NetSession> sender = std::make_unique<NetSession>();
  std::unique_ptr<NetSession> receiver = std::make_unique<NetSession>();
  bool ready = false;
  int ann = 0;
  int bob = 0;
};

void BM_Texts_ThroughTheHost(benchmark::State& st) {
  ThreePrograms p;
  if (!p.ready) st.SkipWithError("the session did not start");
  bool ready = p.ready;
  const int size = int(st.range(0)), batch = int(st.range(1));
  const RtString text = RtString::FromBytes(Message(size).data(), size_t(size));
  for (auto _ : st) {
    if (!ready) break;
    g_netSession = p.sender.get();
    for (int i = 0; i < batch; ++i) NetSendText(p.ann, p.bob, text);
    g_netSession = p.receiver.get();
    auto last = std::chrono::steady_clock::now();
    for (int got = 0; got < batch;) {
      RtString t = NetFetchText(p.bob);
      if (t.Empty()) {
        if (std::chrono::steady_clock::now() - last > std::chrono::seconds(5)) {
          st.SkipWithError("a text did not arrive");
          ready = false;
          break;
        }
        std::this_thread::yield();
        continue;
      }
      last = std::chrono::steady_clock::now();
      if (!(t == text)) {
        st.SkipWithError("a text arrived changed");
        ready = false;
        break;
      }
      ++got;
    }
  }
  st.SetItemsProcessed(int64_t(st.iterations()) * batch);
}

// A short text from Ann to Bob, answered by one or more short texts from Bob to Ann: the time
// until Ann has every answer.
void BM_RoundTrip_TextAndAnswer(benchmark::State& st) {
  ThreePrograms p;
  if (!p.ready) st.SkipWithError("the session did not start");
  const int answers = int(st.range(0));
  const RtString ping("ping"), pong("pong");
  std::vector<double> trips;
  for (auto _ : st) {
    if (!p.ready) break;
    const auto start = std::chrono::steady_clock::now();
    g_netSession = p.sender.get();
    NetSendText(p.ann, p.bob, ping);
    if (!(ThreePrograms::Next(*p.receiver, p.bob) == ping)) {
      st.SkipWithError("the text arrived changed");
      break;
    }
    for (int i = 0; i < answers; ++i) NetSendText(p.bob, p.ann, pong);
    bool same = true;
    for (int i = 0; i < answers; ++i) same = same && ThreePrograms::Next(*p.sender, p.ann) == pong;
    if (!same) {
      st.SkipWithError("an answer arrived changed");
      break;
    }
    trips.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
  }
  if (!trips.empty()) {
    std::sort(trips.begin(), trips.end());
    st.counters["p99_ms"] = trips[std::min(trips.size() - 1, trips.size() * 99 / 100)];
  }
}

// A question to the host (the number of players) and its answer, from a joined program.
void BM_RoundTrip_AskTheHost(benchmark::State& st) {
  ThreePrograms p;
  if (!p.ready) st.SkipWithError("the session did not start");
  g_netSession = p.sender.get();
  for (auto _ : st) {
    if (!p.ready) break;
    if (NetPlayerCount() != 2) {
      st.SkipWithError("the answer is not the number of players");
      break;
    }
  }
}

// One framed message: the 7-byte header and its payload, or false when the connection ends.
bool PosixReceiveFrame(int fd, char* frame, int* size) {
  if (!PosixReceiveAll(fd, frame, kNetHeaderSize)) return false;
  const int length = uint8_t(frame[1]) | uint8_t(frame[2]) << 8;
  *size = kNetHeaderSize + length;
  return PosixReceiveAll(fd, frame + kNetHeaderSize, length);
}

// A program spoken by hand over a plain POSIX connection joins the host, then puts four questions
// (the number of players) in one send: the time until all four answers are in.
void BM_RoundTrip_FourQuestionsFromARawPeer(benchmark::State& st) {
  ThreePrograms p;
  if (!p.ready) st.SkipWithError("the session did not start");
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr = Loopback();
  addr.sin_port = htons(SocketAddressHostPort(GetSocketRemoteAddress(p.host->listenSlot.load())));
  bool ready = p.ready && connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  std::string join = std::string("\x01\x88\x00\x00\x00\x00\x00", 7) +
                     std::string("\xFF\xFF\xFF\xFF\xFE\xFF\x00\x00", 8) + "raw" +
                     std::string(125, '\0');
  char frame[kNetHeaderSize + kNetPayloadMax];
  int size = 0;
  ready = ready && send(fd, join.data(), join.size(), MSG_NOSIGNAL) == ssize_t(join.size()) &&
          PosixReceiveFrame(fd, frame, &size) && size == kNetHeaderSize && frame[0] == 2;
  if (!ready) st.SkipWithError("the raw peer did not join");
  std::string questions;
  for (int i = 0; i < 4; ++i) questions += std::string("\x65\x00\x00\x00\x00", 5) + frame[3] + frame[4];
  for (auto _ : st) {
    if (!ready) break;
    send(fd, questions.data(), questions.size(), MSG_NOSIGNAL);
    for (int i = 0; i < 4 && ready; ++i)
      ready = PosixReceiveFrame(fd, frame, &size) && size == kNetHeaderSize + 2 && frame[0] == 101;
    if (!ready) st.SkipWithError("an answer is missing");
  }
  close(fd);
}

void BM_Texts_PlainRelay(benchmark::State& st) {
  int sender, relayIn, relayOut, receiver;
  PosixPair(&sender, &relayIn);
  PosixPair(&relayOut, &receiver);
  std::thread relay([relayIn, relayOut] {
    char frame[kNetHeaderSize + kNetPayloadMax];
    int size = 0;
    while (PosixReceiveFrame(relayIn, frame, &size))
      if (send(relayOut, frame, size_t(size), MSG_NOSIGNAL) != size) break;
  });
  const int size = int(st.range(0)), batch = int(st.range(1));
  std::string frame = std::string("\x03", 1) + char(size & 255) + char(size >> 8) +
                      std::string("\x02\x00\x01\x00", 4) + Message(size);
  char got[kNetHeaderSize + kNetPayloadMax];
  for (auto _ : st) {
    for (int i = 0; i < batch; ++i) send(sender, frame.data(), frame.size(), MSG_NOSIGNAL);
    for (int i = 0; i < batch; ++i) {
      int size = 0;
      if (!PosixReceiveFrame(receiver, got, &size) || std::string(got, size_t(size)) != frame) {
        st.SkipWithError("a message arrived changed");
        break;
      }
    }
  }
  st.SetItemsProcessed(int64_t(st.iterations()) * batch);
  close(sender);
  relay.join();
  close(relayIn);
  close(relayOut);
  close(receiver);
}

// Text size and texts in a batch: 1 KB texts come 500 at a time, well under what may wait for
// the receiving player (past it the oldest give way, and the batch would never be whole).
void TextSizes(benchmark::internal::Benchmark* b) {
  b->Args({kMessage, kBatch})->Args({1024, kBatch / 2});
}

BENCHMARK(BM_RoundTrip_SocketCommands)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_RoundTrip_PosixSockets)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Texts_ThroughTheHost)->Apply(TextSizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RoundTrip_TextAndAnswer)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RoundTrip_AskTheHost)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RoundTrip_FourQuestionsFromARawPeer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Texts_PlainRelay)->Apply(TextSizes)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps the time per round trip of each benchmark (by name; "_median" with repetitions).
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs)
      if (!r.error_occurred) perIteration[r.benchmark_name()] = r.GetAdjustedRealTime();
  }
  double Time(const std::string& name) const {
    auto median = perIteration.find(name + "_median");
    if (median != perIteration.end()) return median->second;
    auto plain = perIteration.find(name);
    return plain != perIteration.end() ? plain->second : 0;
  }
  std::map<std::string, double> perIteration;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double commands = reporter.Time("BM_RoundTrip_SocketCommands/real_time");
  double posix = reporter.Time("BM_RoundTrip_PosixSockets/real_time");
  if (commands > 0 && posix > 0)
    std::printf("round trip, socket commands / plain POSIX sockets: %.3f\n", commands / posix);
  // Times per batch, in milliseconds.
  for (const int size : {kMessage, 1024}) {
    const int batch = size == kMessage ? kBatch : kBatch / 2;
    const std::string args = "/" + std::to_string(size) + "/" + std::to_string(batch);
    double session = reporter.Time("BM_Texts_ThroughTheHost" + args + "/real_time");
    double relay = reporter.Time("BM_Texts_PlainRelay" + args + "/real_time");
    if (session > 0 && relay > 0)
      std::printf("texts of %d bytes between two players through the host: %.0f messages/s; "
                  "plain relay: %.0f messages/s; session time / relay time: %.3f\n",
                  size, batch * 1000 / session, batch * 1000 / relay, session / relay);
  }
  benchmark::Shutdown();
  return 0;
}
