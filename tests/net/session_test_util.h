// Network sessions in one test process: each session object stands for one program, and the
// commands act on the one g_netSession points at. Raw sockets speak the wire format by hand.
#pragma once
#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "net/session.h"
#include "net/session_commands.h"
#include "files/error_log.h"
#include "platform/clock.h"
#include "tests/net/net_test_util.h"
#include "tests/support/child_process.h"
#include "tests/support/le_bytes.h"

namespace nettest {

using Clock = std::chrono::steady_clock;

// Waits until done() holds, at most ms.
template <typename Done>
bool Eventually(Done done, int ms = kHangMs) {
  auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

using lebytes::Put16;

// The i-th text of a burst: 1 KB, numbered.
inline std::string BurstText(int i) {
  std::string text = "t" + std::to_string(i);
  text.resize(kNetPayloadMax, '.');
  return text;
}

// Sends a burst from one player to another (0: every player); every send must give 1.
inline void SendBurst(int texts, int from, int to = 0) {
  for (int i = 0; i < texts; ++i)
    ASSERT_EQ(NetSendText(from, to, RtString(BurstText(i).c_str())), 1) << i;
}

// One message in wire order, written field by field.
inline std::string Frame(int kind, uint16_t to, uint16_t from, const std::string& payload = "",
                         int length = -1) {
  std::string out(1, char(kind));
  Put16(out, uint16_t(length < 0 ? payload.size() : size_t(length)));
  Put16(out, to);
  Put16(out, from);
  return out + payload;
}

inline std::string Number(uint16_t v) {
  std::string out;
  Put16(out, v);
  return out;
}

// The 136-byte join record: slot -1, state 0xFFFE, query-only flag, event flag 0, the name
// zero-padded in 128 bytes (never more than 127 of its characters).
inline std::string JoinRecord(const std::string& name, bool queryOnly = false) {
  std::string record("\xFF\xFF\xFF\xFF\xFE\xFF", 6);
  record += char(queryOnly ? 1 : 0);
  record += '\0';
  std::string field = name.substr(0, 127);
  field.resize(128, '\0');
  return record + field;
}

// A player program spoken by hand over a raw socket.
class RawPeer {
 public:
  // The far side of a connection taken from a raw listener.
  struct Accepted {
    int listener;
  };
  explicit RawPeer(Accepted from) : fd_(accept4(from.listener, nullptr, nullptr, SOCK_CLOEXEC)) {}
  explicit RawPeer(uint16_t port, int receiveBuffer = 0) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (receiveBuffer > 0)
      setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in a = Loopback(port);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~RawPeer() {
    if (fd_ >= 0) close(fd_);
  }
  RawPeer(const RawPeer&) = delete;
  RawPeer& operator=(const RawPeer&) = delete;

  int fd() const { return fd_; }
  bool Send(const std::string& bytes) {
    return send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
  }
  // Exactly n bytes, or what came before the connection ended or ms passed without a byte.
  std::string Read(size_t n, int ms = kHangMs) {
    std::string out;
    while (out.size() < n) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, ms) <= 0) break;
      char buffer[4096];
      ssize_t r = recv(fd_, buffer, std::min(sizeof buffer, n - out.size()), 0);
      if (r <= 0) break;
      out.append(buffer, size_t(r));
    }
    return out;
  }
  // True when nothing arrives within ms.
  bool Silent(int ms) {
    pollfd p{fd_, POLLIN, 0};
    return poll(&p, 1, ms) == 0;
  }
  // True when the other side ends the connection within ms (data before the end is skipped).
  bool ClosedWithin(int ms) {
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      char buffer[4096];
      if (recv(fd_, buffer, sizeof buffer, 0) <= 0) return true;
    }
    return false;
  }
  // Asks the host for an id; 0 when no well-formed answer comes.
  uint16_t Join(const std::string& name, bool queryOnly = false) {
    Send(Frame(kNetJoin, 0, 0, JoinRecord(name, queryOnly)));
    std::string answer = Read(7);
    if (answer.size() != 7 || answer[0] != kNetJoinAnswer || answer.substr(1, 2) != Number(0) ||
        answer.substr(5, 2) != Number(0))
      return 0;
    return uint16_t(uint8_t(answer[3]) | uint8_t(answer[4]) << 8);
  }  // Playing a host by hand: takes and answers what a program sends as it joins (its query
  // player gets 101, and one player is counted) and reads the join request of "Ann", which the
  // caller answers.
  void ServeUpToAnnsJoin() {
    auto expect = [this](const std::string& bytes) { EXPECT_EQ(Read(bytes.size()), bytes); };
    expect(Frame(kNetJoin, 0, 0, JoinRecord("query", true)));
    Send(Frame(kNetJoinAnswer, 101, 0));
    expect(Frame(104, 0, 101));
    Send(Frame(104, 101, 0, Number(1)));
    expect(Frame(kNetJoin, 0, 0, JoinRecord("Ann")));
  }


 private:
  int fd_ = -1;
};

// The clock of the send limit while it lives: it stands still unless the test moves it.
struct DrivenSendClock {
  static inline std::atomic<int64_t> now{0};
  static int64_t Read() { return now.load(); }
  DrivenSendClock() : previous(SetNetSendClock(&Read)) {}
  ~DrivenSendClock() { SetNetSendClock(previous); }
  NetSendClock previous;
};

// Counts the sleeps of the thread that makes it, and those of every other thread, while it
// lives. Every sleep sleeps as asked, except the counted thread's while they are quick: those
// only yield.
class CountedSleeps {
 public:
  CountedSleeps() {
    counted_ = std::this_thread::get_id();
    own_ = 0;
    others_ = 0;
    quick_ = false;
    plat::SetSleepHook(&Sleep);
  }
  ~CountedSleeps() { plat::SetSleepHook(nullptr); }
  CountedSleeps(const CountedSleeps&) = delete;
  CountedSleeps& operator=(const CountedSleeps&) = delete;
  static int Own() { return own_.load(); }
  static int Others() { return others_.load(); }
  static void Quick(bool quick) { quick_ = quick; }

 private:
  static void Sleep(int ms) {
    const bool own = std::this_thread::get_id() == counted_;
    ++(own ? own_ : others_);
    if (ms <= 0 || (own && quick_)) std::this_thread::yield();
    else std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
  static inline std::thread::id counted_;
  static inline std::atomic<int> own_{0};
  static inline std::atomic<int> others_{0};
  static inline std::atomic<bool> quick_{false};
};

// Sessions on loopback: the machine's own address is 127.0.0.1, and every session that a test
// makes is stopped and freed at its end. The runtime's log goes to a folder of the test's own.
class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tmpdir_ = std::make_unique<testsupport::TempFolderAsTmpdir>();
    loopbackOnly_ = {htonl(INADDR_LOOPBACK)};
    plat::SetLocalIPv4Override(&loopbackOnly_);
    port_ = FreeTcpPort();
  }
  void TearDown() override {
    g_netSession = nullptr;
    sessions_.clear();
    SetNetJoinLimit(kNetJoinLimitMs);
    SetNetFrameLimit(kNetFrameLimitMs);
    SetNetSendLimit(kNetSendLimitMs);
    plat::SetLocalIPv4Override(nullptr);
    for (int i = 0; i < 16; ++i) ShutdownSocketLayer();
    tmpdir_.reset();
  }

  // A new program's session.
  NetSession& NewSession() {
    sessions_.push_back(std::make_unique<NetSession>());
    return *sessions_.back();
  }
  // Makes the commands act on the session.
  static NetSession& Use(NetSession& s) {
    g_netSession = &s;
    return s;
  }
  // A program that hosts at port_.
  NetSession& Host() {
    NetSession& s = Use(NewSession());
    EXPECT_EQ(NetHostSession(port_), 1);
    return s;
  }
  // A program that joined the host at port_.
  NetSession& Joiner() {
    NetSession& s = Use(NewSession());
    EXPECT_EQ(NetJoinSession(RtString("127.0.0.1"), port_), 1);
    return s;
  }
  // The next text of a local player, waiting for it; "" when none comes.
  static std::string NextText(NetSession& s, int player, int ms = kHangMs) {
    Use(s);
    std::string text;
    Eventually([&] { return !(text = NetFetchText(player).str()).empty(); }, ms);
    return text;
  }
  // Fetches every text waiting for a local player; how many there were.
  static int TakeAll(NetSession& s, int player) {
    Use(s);
    int taken = 0;
    for (;;) {
      {
        NetSessionLock lock(s);
        const NetPlayer* p = s.localPlayers.first;
        while (p && p->id != player) p = p->next;
        if (!p || !p->texts.first) return taken;
      }
      NetFetchText(player);
      ++taken;
    }
  }
  static std::string Log() { return testsupport::ReadFile(ErrorLogPath()); }
  // How often a line stands in the log.
  static int LogLines(const std::string& line) {
    const std::string log = Log();
    int n = 0;
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
    return n;
  }
  static int NextLeave(NetSession& s, int ms = kHangMs) {
    Use(s);
    int id = 0;
    Eventually([&] { return (id = NetNextLeaveEvent()) != 0; }, ms);
    return id;
  }

  std::unique_ptr<testsupport::TempFolderAsTmpdir> tmpdir_;
  std::vector<uint32_t> loopbackOnly_;
  std::vector<std::unique_ptr<NetSession>> sessions_;
  uint16_t port_ = 0;
};

}  // namespace nettest
