// How a session ends after a burst, how a question waits behind one, and a worker whose socket
// goes away under it. The host's lag is played by hand: a host that reads nothing for a while.
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "net/net.h"
#include "net/session.h"
#include "net/session_commands.h"
#include "tests/net/session_test_util.h"

using namespace nettest;

namespace {

// The wire bytes of that burst as the host or a player reads them.
std::string BurstFrames(int texts, uint16_t to, uint16_t from) {
  std::string out;
  for (int i = 0; i < texts; ++i) out += Frame(kNetText, to, from, BurstText(i));
  return out;
}

// A host played by hand at a listener of its own: it serves a program's join and gives "Ann" the
// id 102.
struct HandHost {
  uint16_t port = 0;
  int listener = RawListener(&port);
  ~HandHost() { close(listener); }
  std::unique_ptr<RawPeer> Accept() {
    auto h = std::make_unique<RawPeer>(RawPeer::Accepted{listener});
    h->ServeUpToAnnsJoin();
    h->Send(Frame(kNetJoinAnswer, 102, 0));
    return h;
  }
};

// How the program ends its session.
enum class End { kClose, kShutdown };

// The program's session: the runtime's own for the shutdown, else one of the test's.
NetSession& ProgramSession(End end, const std::function<NetSession&()>& own) {
  if (end == End::kShutdown) {
    CreateNetSession();
    return *g_netSession;
  }
  return own();
}

void EndSession(End end) {
  if (end == End::kShutdown) TeardownNetSession();
  else NetCloseSession();
}

class SessionClose : public SessionTest {};

}  // namespace

// A joined program sends a burst and ends its session while its host reads nothing and sends to
// its player: the host goes on so for 60 texts (5 ms apart) after the end began, then reads.
// Every text arrives, in order, before the connection ends (the shutdown's leave messages
// after them); then the program hosts a session of its own again.
TEST_F(SessionClose, AJoinedProgramsBurstBeforeItsEndArrivesWholeThoughItsHostLags) {
  constexpr int kTexts = 600;  // far more than a host that reads nothing takes
  for (const End end : {End::kClose, End::kShutdown}) {
    SCOPED_TRACE(end == End::kClose ? "NetCloseSession" : "the shutdown");
    HandHost hand;
    std::atomic<bool> ending{false};
    std::string got;
    std::thread host([&] {
      std::unique_ptr<RawPeer> h = hand.Accept();
      for (int after = 0; after < 60;) {
        h->Send(Frame(kNetText, 102, 7, "busy"));
        if (ending) ++after;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      got = h->Read(std::string::npos);
    });
    NetSession& s = ProgramSession(end, [this]() -> NetSession& {
      return Use(NewSession());
    });
    ASSERT_EQ(NetJoinSession(RtString("127.0.0.1"), hand.port), 1);
    ASSERT_EQ(NetCreatePlayer(RtString("Ann")), 102);
    SendBurst(kTexts, 102, 0);
    ending = true;
    EndSession(end);
    host.join();
    std::string expected = BurstFrames(kTexts, kNetEveryone, 102);
    if (end == End::kShutdown) expected += Frame(kNetLeave, 0, 101) + Frame(kNetLeave, 0, 102);
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected) << "texts arrived whole: " << got.size() / 1031;
    if (end == End::kClose) {
      EXPECT_EQ(s.connectionSlot.load(), -1);
      ASSERT_EQ(NetHostSession(FreeTcpPort()), 1);
      EXPECT_EQ(NetCreatePlayer(RtString("Again")), 101);
      EXPECT_EQ(NetPlayerCount(), 1);
      NetCloseSession();
    }
  }
}

// The same from a whole program that exits right after its close or its shutdown.
TEST_F(SessionClose, AJoinedProgramThatExitsAfterItsEndHasSentItsBurstWhole) {
  constexpr int kTexts = 600;
  for (const char* end : {"close", "shutdown"}) {
    SCOPED_TRACE(end);
    HandHost hand;
    const std::string mark = tmpdir_->path() + "/ending-" + end;
    std::string got;
    std::thread host([&] {
      std::unique_ptr<RawPeer> h = hand.Accept();
      for (int after = 0; after < 60;) {
        h->Send(Frame(kNetText, 102, 7, "busy"));
        if (access(mark.c_str(), F_OK) == 0) ++after;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      got = h->Read(std::string::npos);
    });
    const testsupport::ChildResult r = testsupport::RunChild(
        NET_CHILD,
        {"burst-then-exit", std::to_string(hand.port), std::to_string(kTexts), end, mark});
    host.join();
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
    std::string expected = BurstFrames(kTexts, kNetEveryone, 102);
    if (std::string(end) == "shutdown")
      expected += Frame(kNetLeave, 0, 101) + Frame(kNetLeave, 0, 102);
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected) << "texts arrived whole: " << got.size() / 1031;
  }
}

// A hosting program sends a burst to the one player of another program, which reads fast, and
// ends its session before its worker has relayed any of it (its lock is held for the burst):
// every text reaches the player, in order, before the connection ends.
TEST_F(SessionClose, AHostingProgramsBurstBeforeItsEndReachesItsPlayerWhole) {
  constexpr int kTexts = 300;  // what may wait for one player holds them all
  for (const End end : {End::kClose, End::kShutdown}) {
    SCOPED_TRACE(end == End::kClose ? "NetCloseSession" : "the shutdown");
    port_ = FreeTcpPort();
    NetSession& s = ProgramSession(end, [this]() -> NetSession& {
      return Use(NewSession());
    });
    ASSERT_EQ(NetHostSession(port_), 1);
    const int hana = NetCreatePlayer(RtString("Hana"));
    ASSERT_EQ(hana, 101);
    RawPeer player(port_);
    const uint16_t id = player.Join("fast");
    ASSERT_NE(id, 0);
    std::string got;
    std::thread reader([&] { got = player.Read(std::string::npos); });
    {
      NetSessionLock held(s);
      SendBurst(kTexts, hana, id);
    }
    EndSession(end);
    reader.join();
    const std::string expected = BurstFrames(kTexts, id, uint16_t(hana));
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected) << "texts arrived whole: " << got.size() / 1031;
    if (end == End::kClose) {
      ASSERT_EQ(NetHostSession(FreeTcpPort()), 1);
      EXPECT_EQ(NetCreatePlayer(RtString("Again")), 101);
      EXPECT_EQ(NetPlayerCount(), 1);
      NetCloseSession();
    }
  }
}

// A clock of the send limit that moves a tenth of a second each time it is read: waits on it
// last as many of their own looks as the limit allows.
struct SteppingSendClock {
  static constexpr int64_t kStep = 100;
  static inline std::atomic<int64_t> now{0};
  static int64_t Read() { return now += kStep; }
  SteppingSendClock() : previous(SetNetSendClock(&Read)) {}
  ~SteppingSendClock() { SetNetSendClock(previous); }
  NetSendClock previous;
};

// Beside a host that reads nothing at all, the end after a burst and a question after one wait
// as long as the send limit allows on its clock, and no longer: the end for the limit (the
// shutdown's leave messages may each wait the limit too, when the system takes no more), the
// question for the limit before its looks for the answer, which it then does not get.
TEST_F(SessionClose, BesideAHostThatReadsNothingAnEndAndAQuestionWaitOnlyTheSendLimit) {
  struct Case {
    const char* name;
    std::function<int()> command;
    int limits;  // how many times the limit it may wait at most
  };
  const Case cases[] = {
      {"NetCloseSession", [] { return NetCloseSession(); }, 1},
      {"the shutdown", [] {
         TeardownNetSession();
         return 0;
       }, 3},
      {"NetPlayerCount", [] { return NetPlayerCount(); }, 1},
  };
  SteppingSendClock clock;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HandHost hand;
    std::atomic<bool> done{false};
    // It goes only once the command is over.
    std::thread host([&] {
      std::unique_ptr<RawPeer> h = hand.Accept();
      Eventually([&] { return done.load(); });
    });
    if (std::string(c.name) == "the shutdown") CreateNetSession();
    else Use(NewSession());
    ASSERT_EQ(NetJoinSession(RtString("127.0.0.1"), hand.port), 1);
    ASSERT_EQ(NetCreatePlayer(RtString("Ann")), 102);
    SendBurst(600, 102, 0);
    const int64_t before = SteppingSendClock::now.load();
    EXPECT_EQ(c.command(), 0);
    const int64_t waited = SteppingSendClock::now.load() - before;
    done = true;
    host.join();
    EXPECT_GE(waited, kNetSendLimitMs);
    EXPECT_LE(waited, c.limits * (kNetSendLimitMs + 10 * SteppingSendClock::kStep));
    if (std::string(c.name) == "NetPlayerCount") NetCloseSession();
  }
}

// A question right after a burst is answered, though the host reads nothing until the program
// has waited longer than the whole answer wait (more sleeps than its 250 looks, which pass
// quickly meanwhile): the looks for the answer count once the host has taken the question. So
// does a new player's request for its id.
TEST_F(SessionClose, AQuestionRightAfterABurstGetsTheHostsAnswer) {
  struct Case {
    const char* name;
    std::function<std::string()> ask;
    std::string question;  // what the host reads after the burst
    std::string answer;    // and sends back
    std::string result;
  };
  const Case cases[] = {
      {"NetPlayerCount", [] { return std::to_string(NetPlayerCount()); }, Frame(101, 0, 101),
       Frame(101, 101, 0, Number(65)), "65"},
      {"NetPlayerIdAt", [] { return std::to_string(NetPlayerIdAt(1)); },
       Frame(102, 0, 101, Number(1)), Frame(102, 101, 0, Number(102)), "102"},
      {"NetPlayerName", [] { return NetPlayerName(102).str(); }, Frame(103, 0, 101, Number(102)),
       Frame(103, 101, 0, "Ann"), "Ann"},
      {"NetCreatePlayer", [] { return std::to_string(NetCreatePlayer(RtString("Bob"))); },
       Frame(kNetJoin, 0, 0, JoinRecord("Bob")), Frame(kNetJoinAnswer, 103, 0), "103"},
  };
  constexpr int kTexts = 600;
  DrivenSendClock clock;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HandHost hand;
    std::atomic<bool> asking{false}, answered{false};
    std::atomic<int> before{0};
    CountedSleeps sleeps;
    std::string read;
    std::thread host([&] {
      std::unique_ptr<RawPeer> h = hand.Accept();
      Eventually([&] { return answered || (asking && CountedSleeps::Own() - before > 250); });
      CountedSleeps::Quick(false);
      read = h->Read(BurstFrames(kTexts, kNetEveryone, 102).size() + c.question.size());
      h->Send(c.answer);
      pollfd p{h->fd(), POLLRDHUP, 0};
      poll(&p, 1, kHangMs);
    });
    Use(NewSession());
    ASSERT_EQ(NetJoinSession(RtString("127.0.0.1"), hand.port), 1);
    ASSERT_EQ(NetCreatePlayer(RtString("Ann")), 102);
    SendBurst(kTexts, 102, 0);
    before = CountedSleeps::Own();
    CountedSleeps::Quick(true);
    asking = true;
    EXPECT_EQ(c.ask(), c.result);
    answered = true;
    NetCloseSession();
    host.join();
    EXPECT_TRUE(read == BurstFrames(kTexts, kNetEveryone, 102) + c.question);
  }
}

// A worker whose connection's socket is closed under it (as a shutdown of the socket layer does)
// ends within a few of its passes, joined and hosting.
TEST_F(SessionClose, AWorkerWhoseSocketIsClosedUnderItEnds) {
  for (const bool hosting : {false, true}) {
    SCOPED_TRACE(hosting ? "hosting" : "joined");
    HandHost hand;
    std::thread host;
    NetSession& s = Use(NewSession());
    if (hosting) {
      ASSERT_EQ(NetHostSession(FreeTcpPort()), 1);
    } else {
      host = std::thread([&] {
        std::unique_ptr<RawPeer> h = hand.Accept();
        pollfd p{h->fd(), POLLRDHUP, 0};
        poll(&p, 1, kHangMs);
      });
      ASSERT_EQ(NetJoinSession(RtString("127.0.0.1"), hand.port), 1);
    }
    ASSERT_NE(NetCreatePlayer(RtString("Ann")), 0);
    CountedSleeps sleeps;
    CloseSocketSlot(s.connectionSlot.load());
    // Counted in the worker's idle passes: one that goes on runs through them.
    EXPECT_TRUE(Eventually([] { return NetIsRunning() == 0 || CountedSleeps::Others() > 200; }));
    EXPECT_EQ(NetIsRunning(), 0);
    NetCloseSession();
    if (host.joinable()) host.join();
  }
}
