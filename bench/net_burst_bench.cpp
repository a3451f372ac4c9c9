// The main thread's time of a burst of NetSendText calls: texts of 1 KB to every player, sent
// back to back by a hosting program's player or by a joined program's player, while players on
// plain POSIX connections (one thread reads all of them, everything that has come, at once)
// take the relayed copies. The time is that of the calls alone; between bursts the copies are
// awaited, so bursts do not overlap. Counters: longest_call_ms, the longest single call;
// relayed_per_reader/s, the texts each reader had per second from a burst's start until its last
// copy came (over the bursts that came whole); lost_copies, copies that never came (past the
// host's outbox bound for a reader, the oldest texts give way).
//
// The close right after a burst: the main thread's time of NetCloseSession, against the close of
// an idle session in the same run.
//
// Baseline in the same run: the same framed texts written back to back on a plain blocking POSIX
// connection whose reader thread takes everything that has come.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/session.h"
#include "net/session_commands.h"
#include "net/socket_layer.h"

namespace {

using BurstClock = std::chrono::steady_clock;

constexpr int kText = 1024;
constexpr int kFrame = kNetHeaderSize + kText;

sockaddr_in LoopbackAt(uint16_t port) {
  sockaddr_in a;
  std::memset(&a, 0, sizeof a);
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  return a;
}

uint16_t UnusedPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = LoopbackAt(0);
  socklen_t len = sizeof a;
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);
  return ntohs(a.sin_port);
}

bool ReadExactly(int fd, char* out, size_t n) {
  for (size_t got = 0; got < n;) {
    const ssize_t r = recv(fd, out + got, n - got, 0);
    if (r <= 0) return false;
    got += size_t(r);
  }
  return true;
}

// A player on a plain connection to the host: joins, then only reads. Its receive buffer holds
// a whole burst, so that nothing waits for it in the host's outbox, where texts would give way.
// -1 when it did not join.
int JoinedReader(uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  const int wide = 16 << 20;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &wide, sizeof wide);
  sockaddr_in a = LoopbackAt(port);
  std::string join = std::string("\x01\x88\x00\x00\x00\x00\x00", 7) +
                     std::string("\xFF\xFF\xFF\xFF\xFE\xFF\x00\x00", 8) + "reader" +
                     std::string(122, '\0');
  char answer[kNetHeaderSize];
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      send(fd, join.data(), join.size(), MSG_NOSIGNAL) != ssize_t(join.size()) ||
      !ReadExactly(fd, answer, sizeof answer) || answer[0] != kNetJoinAnswer) {
    close(fd);
    return -1;
  }
  return fd;
}

// One thread that reads every descriptor as fast as bytes come, counting them.
class Readers {
 public:
  explicit Readers(std::vector<int> fds) : fds_(std::move(fds)), counts_(fds_.size()) {
    for (auto& c : counts_) c.store(0);
    thread_ = std::thread([this] { Run(); });
  }
  ~Readers() {
    stop_ = true;
    thread_.join();
    for (int fd : fds_) close(fd);
  }
  // The bytes each descriptor has had so far.
  std::vector<int64_t> Counts() const {
    std::vector<int64_t> out;
    for (const auto& c : counts_) out.push_back(c.load());
    return out;
  }
  // Waits until every descriptor has had bytes more than at base, or until no byte has come for
  // 3 s (copies that gave way in the host's outbox never come); the bytes missing in all.
  int64_t AwaitEach(const std::vector<int64_t>& base, int64_t bytes) {
    int64_t seen = -1;
    auto since = BurstClock::now();
    for (;;) {
      int64_t missing = 0, all = 0;
      for (size_t i = 0; i < counts_.size(); ++i) {
        const int64_t got = counts_[i].load() - base[i];
        missing += std::max<int64_t>(0, bytes - got);
        all += got;
      }
      if (missing == 0) return 0;
      if (all != seen) {
        seen = all;
        since = BurstClock::now();
      } else if (BurstClock::now() - since > std::chrono::seconds(3)) {
        return missing;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

 private:
  void Run() {
    std::vector<pollfd> polls;
    for (int fd : fds_) polls.push_back({fd, POLLIN, 0});
    std::vector<char> buffer(1 << 16);
    while (!stop_) {
      if (poll(polls.data(), polls.size(), 20) <= 0) continue;
      for (size_t i = 0; i < polls.size(); ++i) {
        if (!(polls[i].revents & POLLIN)) continue;
        for (ssize_t n; (n = recv(fds_[i], buffer.data(), buffer.size(), MSG_DONTWAIT)) > 0;)
          counts_[i] += n;
      }
    }
  }

  std::vector<int> fds_;
  std::vector<std::atomic<int64_t>> counts_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A hosting program with a player, or a hosting program without one and a program that joined
// it with a player; the readers joined the host over plain connections.
struct BurstSession {
  BurstSession(bool joinedSender, int readerCount) {
    plat::SetLocalIPv4Override(&loopback);
    const uint16_t port = UnusedPort();
    g_netSession = host.get();
    ready = NetHostSession(port) == 1;
    // The host's own player only when it sends: one that never fetches would have the joined
    // sender's connection given up once its texts fill what may wait for it.
    if (!joinedSender) from = NetCreatePlayer(RtString("Hana"));
    if (joinedSender) {
      joined = std::make_unique<NetSession>();
      g_netSession = joined.get();
      ready = ready && NetJoinSession(RtString("127.0.0.1"), port) == 1;
      from = NetCreatePlayer(RtString("Jo"));
    }
    std::vector<int> fds;
    for (int i = 0; i < readerCount && ready; ++i) {
      fds.push_back(JoinedReader(port));
      ready = fds.back() >= 0;
    }
    ready = ready && from != 0;
    readers = std::make_unique<Readers>(fds);
    g_netSession = joinedSender ? joined.get() : host.get();
  }
  ~BurstSession() {
    readers.reset();
    joined.reset();
    host.reset();
    g_netSession = nullptr;
    plat::SetLocalIPv4Override(nullptr);
    for (int i = 0; i < 16; ++i) ShutdownSocketLayer();
  }

  const std::vector<uint32_t> loopback = {htonl(INADDR_LOOPBACK)};
  std::unique_ptr<NetSession> host = std::make_unique<NetSession>();
  std::unique_ptr<NetSession> joined;
  std::unique_ptr<Readers> readers;
  bool ready = false;
  int from = 0;
};

// Arguments: readers, texts in a burst.
void Burst(benchmark::State& st, bool joinedSender) {
  const int readerCount = int(st.range(0)), texts = int(st.range(1));
  BurstSession s(joinedSender, readerCount);
  if (!s.ready) st.SkipWithError("the session did not start");
  const RtString text(std::string(kText, 'b').c_str());
  double longest = 0, relayed = 0;
  int64_t lost = 0, whole = 0;
  for (auto _ : st) {
    if (!s.ready) break;
    const std::vector<int64_t> base = s.readers->Counts();
    int sent = 0;
    const auto start = BurstClock::now();
    auto before = start;
    for (int i = 0; i < texts; ++i) {
      sent += NetSendText(s.from, 0, text);
      const auto after = BurstClock::now();
      longest = std::max(longest, std::chrono::duration<double, std::milli>(after - before).count());
      before = after;
    }
    st.SetIterationTime(std::chrono::duration<double>(before - start).count());
    if (sent != texts) {
      st.SkipWithError("a text was not sent");
      break;
    }
    const int64_t missing = s.readers->AwaitEach(base, texts * int64_t(kFrame));
    if (missing == 0) {
      relayed += std::chrono::duration<double>(BurstClock::now() - start).count();
      ++whole;
    }
    lost += missing / kFrame;
  }
  st.counters["longest_call_ms"] = longest;
  if (relayed > 0) st.counters["relayed_per_reader/s"] = double(whole) * texts / relayed;
  st.counters["lost_copies"] = double(lost);
  st.SetItemsProcessed(int64_t(st.iterations()) * texts);
}

void BM_Burst_HostSends(benchmark::State& st) { Burst(st, false); }
void BM_Burst_JoinedSends(benchmark::State& st) { Burst(st, true); }

// The same texts, framed, on a plain blocking connection read by a thread that takes everything.
void BM_Burst_PlainSocket(benchmark::State& st) {
  const int texts = int(st.range(1));
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = LoopbackAt(0);
  socklen_t len = sizeof a;
  bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
  listen(listener, 1);
  getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
  int client = socket(AF_INET, SOCK_STREAM, 0);
  connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a);
  Readers reader({accept(listener, nullptr, nullptr)});
  close(listener);
  const std::string frame = std::string("\x03\x00\x04\xFF\xFF\x65\x00", 7) + std::string(kText, 'b');
  double longest = 0;
  for (auto _ : st) {
    const std::vector<int64_t> base = reader.Counts();
    const auto start = BurstClock::now();
    auto before = start;
    for (int i = 0; i < texts; ++i) {
      send(client, frame.data(), frame.size(), MSG_NOSIGNAL);
      const auto after = BurstClock::now();
      longest = std::max(longest, std::chrono::duration<double, std::milli>(after - before).count());
      before = after;
    }
    st.SetIterationTime(std::chrono::duration<double>(before - start).count());
    if (reader.AwaitEach(base, texts * int64_t(kFrame)) != 0) {
      st.SkipWithError("the bytes did not arrive");
      break;
    }
  }
  close(client);
  st.counters["longest_call_ms"] = longest;
  st.SetItemsProcessed(int64_t(st.iterations()) * texts);
}

// The main thread's time of NetCloseSession right after a burst of texts to one reader (none: the
// close of an idle session), by a hosting program or a joined one; each close ends a session made
// for it. lost_copies: texts that never reached the reader.
void Close(benchmark::State& st, bool joinedSender) {
  const int texts = int(st.range(0));
  const RtString text(std::string(kText, 'c').c_str());
  int64_t lost = 0;
  for (auto _ : st) {
    BurstSession s(joinedSender, 1);
    if (!s.ready) {
      st.SkipWithError("the session did not start");
      break;
    }
    const std::vector<int64_t> base = s.readers->Counts();
    for (int i = 0; i < texts; ++i) NetSendText(s.from, 0, text);
    const auto start = BurstClock::now();
    NetCloseSession();
    st.SetIterationTime(std::chrono::duration<double>(BurstClock::now() - start).count());
    if (texts > 0) lost += s.readers->AwaitEach(base, texts * int64_t(kFrame)) / kFrame;
  }
  st.counters["lost_copies"] = double(lost);
}

void BM_Close_Host(benchmark::State& st) { Close(st, false); }
void BM_Close_Joined(benchmark::State& st) { Close(st, true); }

BENCHMARK(BM_Close_Host)->Arg(0)->Arg(300)->Iterations(8)->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Close_Joined)->Arg(0)->Arg(300)->Iterations(8)->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Burst_HostSends)->Args({64, 2000})->Iterations(8)->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Burst_JoinedSends)->Args({64, 2000})->Args({1, 5000})->Iterations(8)
    ->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Burst_PlainSocket)->Args({1, 2000})->Args({1, 5000})->Iterations(8)
    ->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
