// Round trip of a 64-byte message over loopback TCP to an echoing thread: through the socket
// commands against plain POSIX sockets, both blocking, in one run. Every reply is checked
// against the message; the ratio of the two times is printed at the end.
//
// Texts of 64 bytes from one player to another through a hosting program, all three programs
// on loopback with their worker threads: against a plain relay thread that forwards the same
// framed messages between two POSIX connections. Every text is checked on arrival; the
// messages per second of both are printed at the end.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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

std::string Message() {
  std::string m(kMessage, '\0');
  for (int i = 0; i < kMessage; ++i) m[size_t(i)] = char('A' + i % 26);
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

void BM_Texts_ThroughTheHost(benchmark::State& st) {
  const std::vector<uint32_t> loopback = {htonl(INADDR_LOOPBACK)};
  plat::SetLocalIPv4Override(&loopback);
  const uint16_t port = FreePort();
  auto host = std::make_unique<NetSession>();
  auto sender = std::make_unique<NetSession>();
  auto receiver = std::make_unique<NetSession>();
  g_netSession = host.get();
  bool ready = NetHostSession(port) == 1;
  g_netSession = sender.get();
  ready = ready && NetJoinSession(RtString("127.0.0.1"), port) == 1;
  const int ann = NetCreatePlayer(RtString("Ann"));
  g_netSession = receiver.get();
  ready = ready && NetJoinSession(RtString("127.0.0.1"), port) == 1;
  const int bob = NetCreatePlayer(RtString("Bob"));
  if (!ready || !ann || !bob) st.SkipWithError("the session did not start");
  const RtString text = RtString::FromBytes(Message().data(), kMessage);
  for (auto _ : st) {
    if (!ready) break;
    g_netSession = sender.get();
    for (int i = 0; i < kBatch; ++i) NetSendText(ann, bob, text);
    g_netSession = receiver.get();
    for (int got = 0; got < kBatch;) {
      RtString t = NetFetchText(bob);
      if (t.Empty()) {
        std::this_thread::yield();
        continue;
      }
      if (!(t == text)) {
        st.SkipWithError("a text arrived changed");
        ready = false;
        break;
      }
      ++got;
    }
  }
  st.SetItemsProcessed(int64_t(st.iterations()) * kBatch);
  receiver.reset();
  sender.reset();
  host.reset();
  g_netSession = nullptr;
  plat::SetLocalIPv4Override(nullptr);
  for (int i = 0; i < 16; ++i) ShutdownSocketLayer();
}

// One framed message: the 7-byte header and its payload, or false when the connection ends.
bool PosixReceiveFrame(int fd, char* frame, int* size) {
  if (!PosixReceiveAll(fd, frame, kNetHeaderSize)) return false;
  const int length = uint8_t(frame[1]) | uint8_t(frame[2]) << 8;
  *size = kNetHeaderSize + length;
  return PosixReceiveAll(fd, frame + kNetHeaderSize, length);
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
  std::string frame = std::string("\x03\x40\x00\x02\x00\x01\x00", 7) + Message();
  char got[kNetHeaderSize + kNetPayloadMax];
  for (auto _ : st) {
    for (int i = 0; i < kBatch; ++i) send(sender, frame.data(), frame.size(), MSG_NOSIGNAL);
    for (int i = 0; i < kBatch; ++i) {
      int size = 0;
      if (!PosixReceiveFrame(receiver, got, &size) || std::string(got, size_t(size)) != frame) {
        st.SkipWithError("a message arrived changed");
        break;
      }
    }
  }
  st.SetItemsProcessed(int64_t(st.iterations()) * kBatch);
  close(sender);
  relay.join();
  close(relayIn);
  close(relayOut);
  close(receiver);
}

BENCHMARK(BM_RoundTrip_SocketCommands)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_RoundTrip_PosixSockets)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Texts_ThroughTheHost)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Texts_PlainRelay)->Unit(benchmark::kMillisecond)->UseRealTime();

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
  double session = reporter.Time("BM_Texts_ThroughTheHost/real_time");
  double relay = reporter.Time("BM_Texts_PlainRelay/real_time");
  if (session > 0 && relay > 0)
    std::printf("texts between two players through the host: %.0f messages/s; plain relay: %.0f "
                "messages/s; session time / relay time: %.3f\n",
                kBatch * 1000 / session, kBatch * 1000 / relay, session / relay);
  benchmark::Shutdown();
  return 0;
}
