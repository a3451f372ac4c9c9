// Round trip of a 64-byte message over loopback TCP to an echoing thread: through the socket
// commands against plain POSIX sockets, both blocking, in one run. Every reply is checked
// against the message; the ratio of the two times is printed at the end.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>

#include "net/socket_commands.h"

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

void BM_RoundTrip_PosixSockets(benchmark::State& st) {
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a;
  std::memset(&a, 0, sizeof a);
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
  listen(listener, 1);
  getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
  int client = socket(AF_INET, SOCK_STREAM, 0);
  connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a);
  int server = accept(listener, nullptr, nullptr);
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
  close(listener);
}

BENCHMARK(BM_RoundTrip_SocketCommands)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_RoundTrip_PosixSockets)->Unit(benchmark::kMicrosecond)->UseRealTime();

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
  benchmark::Shutdown();
  return 0;
}
