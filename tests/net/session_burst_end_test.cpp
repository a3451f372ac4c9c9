// A burst right before a session's end, with both ends the runtime's own: the joined program's
// burst reaches a chatting player through the runtime's host, and the hosting program's burst
// reaches a joined program of the runtime, quiet or chatting. Counted in messages.
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "net/session.h"
#include "net/session_commands.h"
#include "platform/socket.h"
#include "tests/net/session_test_util.h"

using namespace nettest;

namespace {

uint16_t Get16(const std::string& s, size_t at) {
  return uint16_t(uint8_t(s[at]) | uint8_t(s[at + 1]) << 8);
}

// A player played by hand that reads everything the host relays to it, and after each text of
// the burst's sender sends a short text to every player (as players of a game chat). Once asked,
// it puts a question to the host: its answer comes after everything the host relayed before. Its
// system has room for a whole burst, so however late its reader runs on a busy machine, the
// host's bound for a player that lags (its oldest texts give way) never comes into play.
class ChattingPlayer {
 public:
  ChattingPlayer(uint16_t port, const char* name) : peer_(port, kReceiveBuffer) {
    id_ = peer_.Join(name);
  }
  ~ChattingPlayer() {
    if (reader_.joinable()) reader_.join();
  }
  uint16_t id() const { return id_; }

  // Reads (in a thread of its own) until the question's answer, counting the texts of sender.
  void Listen(uint16_t sender) {
    reader_ = std::thread([this, sender] {
      for (;;) {
        const std::string header = peer_.Read(kNetHeaderSize);
        if (header.size() < size_t(kNetHeaderSize)) return;
        const std::string payload = peer_.Read(Get16(header, 1));
        const int kind = uint8_t(header[0]);
        if (kind == kNetAskCount) return;
        if (kind != kNetText || Get16(header, 5) != sender) continue;
        if (payload[0] == 't' && std::atoi(payload.c_str() + 1) == got_) ++inOrder_;
        ++got_;
        Send(Frame(kNetText, kNetEveryone, id_, "chat"));
      }
    });
  }
  void Ask() { Send(Frame(kNetAskCount, 0, id_)); }
  // After the answer.
  int Got() {
    reader_.join();
    return got_;
  }
  int InOrder() const { return inOrder_; }

 private:
  void Send(const std::string& frame) {
    std::lock_guard<std::mutex> hold(sending_);
    peer_.Send(frame);
  }

  static constexpr int kReceiveBuffer = 4 << 20;
  RawPeer peer_;
  uint16_t id_ = 0;
  std::mutex sending_;
  std::thread reader_;
  int got_ = 0;
  int inOrder_ = 0;
};

class SessionBurstEnd : public SessionTest {
 protected:
  // Waits until the host has recorded that the player left; false when it never does.
  bool Left(NetSession& host, int player) {
    for (int id; (id = NextLeave(host)) != 0;)
      if (id == player) return true;
    return false;
  }
  // Waits until a player of that name has joined the host.
  static bool Joined(NetSession& host, const char* name) {
    return Eventually([&] {
      NetSessionLock lock(host);
      for (const NetPlayer* p = host.peers.first; p; p = p->next)
        if (std::string(p->name) == name) return true;
      return false;
    });
  }
};

}  // namespace

// A joined program sends a burst to every player and ends its session at once, by its close or
// (a whole program that exits) by its shutdown, while a player of the runtime's own host chats:
// every text of the burst reaches that player, in order.
TEST_F(SessionBurstEnd, AJoinedProgramsBurstAndItsEndReachAChattingPlayerThroughTheRuntimesHost) {
  struct Case {
    const char* end;  // "close" in this process; "close" or "shutdown" of a child program
    bool child;
    int texts;
  };
  const Case cases[] = {{"close", false, 500},  {"close", false, 2000}, {"close", true, 500},
                        {"close", true, 2000},  {"shutdown", true, 500}, {"shutdown", true, 2000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.end) + (c.child ? " of a child program, " : ", ") +
                 std::to_string(c.texts) + " texts");
    port_ = FreeTcpPort();
    NetSession& host = Use(NewSession());
    ASSERT_EQ(NetHostSession(port_), 1);
    ChattingPlayer player(port_, "Cy");
    ASSERT_EQ(player.id(), 101);
    // The program's query player is 102, its player Ann 103.
    player.Listen(103);
    if (c.child) {
      const std::string mark = tmpdir_->path() + "/ending";
      const testsupport::ChildResult r = testsupport::RunChild(
          NET_CHILD, {"burst-then-exit", std::to_string(port_), std::to_string(c.texts), c.end,
                      mark});
      ASSERT_FALSE(r.timedOut);
      EXPECT_EQ(r.exitCode, 0) << r.err;
    } else {
      Use(NewSession());
      ASSERT_EQ(NetJoinSession(RtString("127.0.0.1"), port_), 1);
      ASSERT_EQ(NetCreatePlayer(RtString("Ann")), 103);
      SendBurst(c.texts, 103);
      NetCloseSession();
    }
    EXPECT_TRUE(Left(host, 103));
    player.Ask();
    EXPECT_EQ(player.Got(), c.texts);
    EXPECT_EQ(player.InOrder(), c.texts);
    Use(host);
    NetCloseSession();
  }
}

// A hosting program sends a burst to every player and closes its session at once; its player is
// a joined program of the runtime that takes its texts as they come, quiet or chatting back
// after each: every text reaches it, in order.
TEST_F(SessionBurstEnd, AHostingProgramsBurstAndItsCloseReachAJoinedProgramOfTheRuntime) {
  constexpr int kTexts = 800;  // they all fit in what may wait for a player
  for (const char* mode : {"quiet", "chat"}) {
    SCOPED_TRACE(mode);
    port_ = FreeTcpPort();
    Use(NewSession());
    ASSERT_EQ(NetHostSession(port_), 1);
    const int hana = NetCreatePlayer(RtString("Hana"));
    ASSERT_EQ(hana, 101);
    testsupport::ChildResult r;
    std::thread program([&] {
      r = testsupport::RunChild(NET_CHILD, {"join-and-count", std::to_string(port_), mode});
    });
    EXPECT_TRUE(Joined(*g_netSession, "Ann"));
    SendBurst(kTexts, hana);
    NetCloseSession();
    program.join();
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string count = std::to_string(kTexts);
    EXPECT_NE(r.out.find("got " + count + " in order " + count + "\n"), std::string::npos)
        << r.out;
  }
}

// The same in one process, while the joined program's worker waits at its lock until the host's
// close has ended: it then reads the whole burst and the host's end in one pass.
TEST_F(SessionBurstEnd, AHostingProgramsBurstAndItsEndReadInOnePassAllReachItsPlayer) {
  constexpr int kTexts = 100;
  NetSession& host = Use(NewSession());
  ASSERT_EQ(NetHostSession(port_), 1);
  const int hana = NetCreatePlayer(RtString("Hana"));
  NetSession& program = Use(NewSession());
  ASSERT_EQ(NetJoinSession(RtString("127.0.0.1"), port_), 1);
  const int ann = NetCreatePlayer(RtString("Ann"));
  ASSERT_EQ(ann, 103);
  {
    NetSessionLock held(program);
    Use(host);
    SendBurst(kTexts, hana);
    NetCloseSession();
  }
  Use(program);
  EXPECT_TRUE(Eventually([] { return NetIsRunning() == 0; }));
  for (int i = 0; i < kTexts; ++i) ASSERT_EQ(NetFetchText(ann).str(), BurstText(i)) << i;
  EXPECT_EQ(NetFetchText(ann).str(), "");
}

namespace {

// The send limit's clock standing still, which on the thread that stops the session's worker
// (not the test's own) closes the program's connection to its host part under the worker at
// its third reading once armed: past the stop, while the host still relays what its program
// sent over it.
struct ClosingSendClock {
  static inline std::thread::id main;
  static inline std::atomic<int> armed{-1};
  static inline std::atomic<int> reads{0};
  static int64_t Read() {
    if (std::this_thread::get_id() != main && armed.load() >= 0 && ++reads == 3)
      CloseSocketSlot(armed.load());
    return 0;
  }
  ClosingSendClock() : previous(SetNetSendClock(&Read)) {
    main = std::this_thread::get_id();
    armed = -1;
    reads = 0;
  }
  ~ClosingSendClock() { SetNetSendClock(previous); }
  NetSendClock previous;
};

}  // namespace

// A hosting program's burst waits unrelayed (its worker's lock is held for it), then the program
// closes its session, and its connection to its own host part goes away while the host relays:
// the host still relays the whole burst and ends its player's connection only after it, so the
// player reads every text in order.
TEST_F(SessionBurstEnd, AHostRelaysItsProgramsBurstThoughTheProgramsConnectionGoesWhileItEnds) {
  constexpr int kTexts = 300;
  ClosingSendClock clock;
  NetSession& host = Use(NewSession());
  ASSERT_EQ(NetHostSession(port_), 1);
  const int hana = NetCreatePlayer(RtString("Hana"));
  RawPeer player(port_);
  const uint16_t id = player.Join("fast");
  ASSERT_NE(id, 0);
  std::string got;
  std::thread reader([&] { got = player.Read(std::string::npos); });
  {
    NetSessionLock held(host);
    for (int i = 0; i < kTexts; ++i)
      ASSERT_EQ(NetSendText(hana, id, RtString(BurstText(i).c_str())), 1) << i;
    ClosingSendClock::armed = host.connectionSlot.load();
  }
  NetCloseSession();
  reader.join();
  EXPECT_GE(ClosingSendClock::reads.load(), 3);
  std::string expected;
  for (int i = 0; i < kTexts; ++i) expected += Frame(kNetText, id, uint16_t(hana), BurstText(i));
  EXPECT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected) << "texts arrived whole: " << got.size() / 1031;
}

// A joined program's worker whose socket is closed under it ends within a few of its passes also
// beside the runtime's own host, which then lets its players go.
TEST_F(SessionBurstEnd, AJoinedWorkerWhoseSocketIsClosedUnderItEndsBesideTheRuntimesHost) {
  NetSession& host = Use(NewSession());
  ASSERT_EQ(NetHostSession(port_), 1);
  NetSession& program = Use(NewSession());
  ASSERT_EQ(NetJoinSession(RtString("127.0.0.1"), port_), 1);
  ASSERT_EQ(NetCreatePlayer(RtString("Ann")), 102);
  CountedSleeps sleeps;
  CloseSocketSlot(program.connectionSlot.load());
  // Counted in the worker's idle passes: one that goes on runs through them.
  EXPECT_TRUE(Eventually([] { return NetIsRunning() == 0 || CountedSleeps::Others() > 400; }));
  EXPECT_EQ(NetIsRunning(), 0);
  NetCloseSession();
  EXPECT_TRUE(Left(host, 102));
}

namespace {

// The i-th text of a burst for the host's player: one to it alone ("h") and one to every
// player ("e"), short or of 1 KB.
std::string BurstTextFor(char to, int i, bool long_) {
  std::string text = to + std::to_string(i);
  if (long_) text.resize(kNetPayloadMax, '.');
  return text;
}

}  // namespace

// While a hosting program's worker waits at its lock, a player sends a burst to the program's
// player and to every player, and ends: by hand (its end after a leave message), or as a joined
// program of the runtime whose close has returned. Only once every byte is in the host's system
// does the host close. Every text is then there for the host's player, in the order sent, and
// the leave message is recorded.
TEST_F(SessionBurstEnd, APlayersBurstAndItsEndBeforeTheHostsCloseAllReachTheHostsPlayer) {
  struct Case {
    bool joined;  // a joined program of the runtime, else a player by hand
    bool long_;
    int texts;  // of each kind; all of them fit in what the host's system takes unread
  };
  const Case cases[] = {{false, false, 200}, {false, true, 15}, {true, false, 200},
                        {true, true, 15}};
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.joined ? "joined program, " : "by hand, ") +
                   (c.long_ ? "1 KB texts, round " : "short texts, round ") +
                   std::to_string(round));
      port_ = FreeTcpPort();
      NetSession& host = Use(NewSession());
      ASSERT_EQ(NetHostSession(port_), 1);
      const int hana = NetCreatePlayer(RtString("Hana"));
      ASSERT_EQ(hana, 101);
      std::unique_ptr<RawPeer> peer;
      uint16_t sender = 0;
      if (c.joined) {
        Use(NewSession());
        ASSERT_EQ(NetJoinSession(RtString("127.0.0.1"), port_), 1);
        sender = uint16_t(NetCreatePlayer(RtString("Ann")));
        ASSERT_NE(sender, 0);
      } else {
        peer = std::make_unique<RawPeer>(port_);
        sender = peer->Join("Raw");
        ASSERT_NE(sender, 0);
      }
      {
        NetSessionLock held(host);
        if (c.joined) {
          for (int i = 0; i < c.texts; ++i) {
            ASSERT_EQ(NetSendText(sender, hana, RtString(BurstTextFor('h', i, c.long_).c_str())), 1);
            ASSERT_EQ(NetSendText(sender, 0, RtString(BurstTextFor('e', i, c.long_).c_str())), 1);
          }
          NetCloseSession();
        } else {
          std::string burst;
          for (int i = 0; i < c.texts; ++i) {
            burst += Frame(kNetText, uint16_t(hana), sender, BurstTextFor('h', i, c.long_));
            burst += Frame(kNetText, kNetEveryone, sender, BurstTextFor('e', i, c.long_));
          }
          burst += Frame(kNetLeave, 0, sender);
          ASSERT_TRUE(peer->Send(burst));
          ASSERT_EQ(shutdown(peer->fd(), SHUT_WR), 0);
          ASSERT_TRUE(Eventually([&] { return plat::UnacknowledgedBytes(peer->fd()) == 0; }));
        }
        host.stopRequest = 1;
      }
      Use(host);
      NetCloseSession();
      std::string got;
      int taken = 0, inOrder = 0;
      for (int i = 0;; ++i) {
        const std::string text = NetFetchText(hana).str();
        if (text.empty()) break;
        ++taken;
        if (text == BurstTextFor(i % 2 ? 'e' : 'h', i / 2, c.long_)) ++inOrder;
      }
      EXPECT_EQ(taken, 2 * c.texts);
      EXPECT_EQ(inOrder, 2 * c.texts);
      // A connection that ends while the host ends records no leave.
      EXPECT_EQ(NetNextLeaveEvent(), c.joined ? 0 : sender);
    }
  }
}
