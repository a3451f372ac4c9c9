// Questions to the host that gave up, and the questions after them. The host answers in order,
// so the answer to a question that gave up may still come, late: the next question of its kind
// gets its own answer or nothing, never that one. Lateness is counted in the program's looks:
// a question that is to give up makes its 250 looks quickly while the host holds its answer back.
#include <deque>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/net/session_test_util.h"

namespace nettest {
namespace {

using SessionQuestion = SessionTest;

// The sorting of answers in seeded random runs of a program that asks one question at a time
// (of any kind) and gives up on some, beside a host that answers every question once, in order,
// at any time, a bound that pushes out the oldest answers that came, and sessions that end and
// begin anew. After every step, each answer a question took was its own, each one passed by
// belonged to a question that gave up, none was dropped, and the answers due are those of the
// questions that gave up, before their answers were pushed out, whose answers have not been
// sorted yet.
TEST(NetAnswerSorterTest, AQuestionTakesOnlyItsOwnAnswerInEveryOrder) {
  struct Sent {
    int serial;
    uint8_t kind;
  };
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    auto chance = [&random](int percent) { return int(random() % 100) < percent; };
    NetAnswerSorter sorter;
    std::deque<Sent> unanswered;  // at the host, in the order asked
    std::deque<Sent> arrived;     // at the program, not sorted yet
    std::set<int> gaveUp;         // whose answers have not been sorted
    std::vector<uint8_t> kindOf;  // by serial
    int asking = -1;              // the serial of the question that waits
    bool lost = false;            // its answer was pushed out unseen
    bool failed = false;
    // Sorts what has arrived, oldest first, until the question asked takes its answer.
    // Pushed out: the oldest that came is sorted unseen.
    auto look = [&](bool pushOut) {
      while (!arrived.empty() && !failed) {
        const Sent a = arrived.front();
        arrived.pop_front();
        switch (sorter.Sort(a.kind, true)) {
          case NetAnswerSorter::kTake:
            failed = a.serial != asking;
            EXPECT_EQ(a.serial, asking);
            if (pushOut) lost = true;
            else asking = -1;
            return;
          case NetAnswerSorter::kPassBy:
            failed = gaveUp.erase(a.serial) != 1;
            EXPECT_FALSE(failed) << "passed by the answer of question " << a.serial;
            break;
          case NetAnswerSorter::kDrop:
            failed = true;
            ADD_FAILURE() << "dropped the answer of question " << a.serial;
        }
        if (pushOut) return;
      }
    };
    for (int step = 0; step < 400 && !failed; ++step) {
      const int what = int(random() % 100);
      if (what < 25 && asking < 0) {
        look(false);
        asking = int(kindOf.size());
        kindOf.push_back(uint8_t(kNetAskCount + random() % 4));
        sorter.Ask(kindOf.back());
        unanswered.push_back({asking, kindOf.back()});
      } else if (what < 50 && !unanswered.empty()) {
        arrived.push_back(unanswered.front());
        unanswered.pop_front();
      } else if (what < 60) {
        look(true);
      } else if (what < 80 && asking >= 0) {
        look(false);
      } else if (what < 97 && asking >= 0) {
        sorter.GaveUp();
        if (!lost) gaveUp.insert(asking);
        asking = -1;
        lost = false;
      } else if (chance(30)) {
        // The session ends; the next begins with nothing due.
        unanswered.clear();
        arrived.clear();
        gaveUp.clear();
        asking = -1;
        lost = false;
        sorter.Reset();
      }
      for (uint8_t kind = kNetAskCount; kind <= kNetAskConfirm; ++kind) {
        int due = 0;
        for (int serial : gaveUp) due += kindOf[size_t(serial)] == kind;
        EXPECT_EQ(sorter.Due(kind), due);
        failed = failed || sorter.Due(kind) != due;
      }
    }
  }
}

// Answers that nobody is due are dropped, also those too short to carry their number; a well-
// formed one of the kind asked is taken; kinds that are no question are never due.
TEST(NetAnswerSorterTest, AnswersNobodyIsDueAreDropped) {
  NetAnswerSorter sorter;
  EXPECT_EQ(sorter.Sort(kNetAskCount, true), NetAnswerSorter::kDrop);
  sorter.Ask(kNetAskIdAt);
  EXPECT_EQ(sorter.Sort(kNetAskCount, true), NetAnswerSorter::kDrop);
  EXPECT_EQ(sorter.Sort(kNetAskIdAt, false), NetAnswerSorter::kDrop);
  EXPECT_EQ(sorter.Sort(kNetAskIdAt, true), NetAnswerSorter::kTake);
  // Taken: the question waits no more, and a give-up after it leaves nothing due.
  EXPECT_EQ(sorter.Sort(kNetAskIdAt, true), NetAnswerSorter::kDrop);
  sorter.GaveUp();
  EXPECT_EQ(sorter.Due(kNetAskIdAt), 0);
  sorter.Ask(150);
  sorter.GaveUp();
  EXPECT_EQ(sorter.Due(150), 0);
  EXPECT_EQ(sorter.Sort(150, true), NetAnswerSorter::kDrop);
  // A late answer is passed by however it is formed.
  sorter.Ask(kNetAskIdAt);
  sorter.GaveUp();
  sorter.Ask(kNetAskIdAt);
  EXPECT_EQ(sorter.Sort(kNetAskIdAt, false), NetAnswerSorter::kPassBy);
  EXPECT_EQ(sorter.Sort(kNetAskIdAt, true), NetAnswerSorter::kTake);
}

// A question of a program whose query player is 101: how it is asked, what the host reads and
// sends back, and the result with that answer and without one.
struct Question {
  std::function<std::string()> ask;
  std::string read;
  std::string answer;
  std::string result;
  std::string failed;
};

Question IdAt(uint16_t index, uint16_t id) {
  return {[index] { return std::to_string(NetPlayerIdAt(index)); },
          Frame(kNetAskIdAt, 0, 101, Number(index)), Frame(kNetAskIdAt, 101, 0, Number(id)),
          std::to_string(id), "0"};
}

Question Count(uint16_t count) {
  return {[] { return std::to_string(NetPlayerCount()); }, Frame(kNetAskCount, 0, 101),
          Frame(kNetAskCount, 101, 0, Number(count)), std::to_string(count), "0"};
}

Question Name(uint16_t id, const std::string& name) {
  return {[id] { return NetPlayerName(id).str(); }, Frame(kNetAskName, 0, 101, Number(id)),
          Frame(kNetAskName, 101, 0, name), name, "NO_DATA"};
}

// The host's side of a program's join, played by hand: its query player gets 101 and the join
// is confirmed.
std::unique_ptr<RawPeer> AcceptProgram(int listener) {
  auto h = std::make_unique<RawPeer>(RawPeer::Accepted{listener});
  EXPECT_EQ(h->Read(kNetHeaderSize + kNetJoinRecordSize),
            Frame(kNetJoin, 0, 0, JoinRecord("query", true)));
  h->Send(Frame(kNetJoinAnswer, 101, 0));
  EXPECT_EQ(h->Read(kNetHeaderSize), Frame(kNetAskConfirm, 0, 101));
  h->Send(Frame(kNetAskConfirm, 101, 0, Number(1)));
  return h;
}

// One question of the program in its turn.
struct Ask {
  Question question;
  bool givesUp = false;
  // It is asked once the late answers the host sent have reached the program.
  bool afterLateAnswers = false;
  // It is asked in a new session, joined anew.
  bool anew = false;
  // It is asked once answers nobody asked for have pushed out every older answer waiting.
  bool afterFlood = false;
};

// What the hand host does in its turn, with the questions numbered in the program's order.
struct HostStep {
  enum What { kRead, kAnswer, kAfterReturns, kAcceptAnew, kFlood } what;
  int n;  // the question, or how many have returned
};

HostStep Read(int q) { return {HostStep::kRead, q}; }
HostStep Answer(int q) { return {HostStep::kAnswer, q}; }
HostStep AfterReturns(int n) { return {HostStep::kAfterReturns, n}; }

TEST_F(SessionQuestion, AQuestionAfterOneThatGaveUpGetsItsOwnAnswerNeverTheLateOne) {
  struct Case {
    const char* name;
    std::vector<Ask> asks;
    std::vector<HostStep> host;
  };
  const Case cases[] = {
      {"the late answer comes while the next question waits",
       {{IdAt(1, 201), true}, {IdAt(2, 202)}},
       {Read(0), AfterReturns(1), Read(1), Answer(0), Answer(1)}},
      {"a name", {{Name(201, "Al"), true}, {Name(202, "Bo")}},
       {Read(0), AfterReturns(1), Read(1), Answer(0), Answer(1)}},
      {"a count", {{Count(3), true}, {Count(4)}},
       {Read(0), AfterReturns(1), Read(1), Answer(0), Answer(1)}},
      {"the late answer reaches the program before the next question",
       {{IdAt(1, 201), true}, {IdAt(2, 202), false, true}},
       {Read(0), AfterReturns(1), Answer(0), Read(1), Answer(1)}},
      {"two give-ups in a row",
       {{IdAt(1, 201), true}, {IdAt(2, 202), true}, {IdAt(3, 203)}},
       {Read(0), Read(1), AfterReturns(2), Read(2), Answer(0), Answer(1), Answer(2)}},
      {"the first late answer comes while the second question waits, and it gives up too",
       {{IdAt(1, 201), true}, {IdAt(2, 202), true}, {IdAt(3, 203)}},
       {Read(0), AfterReturns(1), Read(1), Answer(0), AfterReturns(2), Read(2), Answer(1),
        Answer(2)}},
      {"a question of another kind between",
       {{IdAt(1, 201), true}, {Count(2)}, {IdAt(2, 202)}, {IdAt(3, 203)}},
       {Read(0), AfterReturns(1), Read(1), Answer(0), Answer(1), Read(2), Answer(2), Read(3),
        Answer(3)}},
      {"a late answer pushed out by a flood of answers nobody asked for",
       {{IdAt(1, 201), true}, {IdAt(2, 202), false, false, false, true}, {IdAt(3, 203)}},
       {Read(0), AfterReturns(1), Answer(0), {HostStep::kFlood, 0}, Read(1), Answer(1), Read(2),
        Answer(2)}},
      {"an answer that never comes, then a new session",
       {{IdAt(1, 201), true}, {IdAt(2, 202), false, false, true}},
       {Read(0), AfterReturns(1), {HostStep::kAcceptAnew, 0}, Read(1), Answer(1)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint16_t port = 0;
    const int listener = RawListener(&port);
    std::atomic<int> returned{0};
    std::thread host([&] {
      std::unique_ptr<RawPeer> h = AcceptProgram(listener);
      for (const HostStep& step : c.host) {
        const Question* q = step.n < int(c.asks.size()) ? &c.asks[size_t(step.n)].question : nullptr;
        switch (step.what) {
          case HostStep::kRead:
            EXPECT_EQ(h->Read(q->read.size()), q->read);
            break;
          case HostStep::kAnswer:
            h->Send(q->answer);
            break;
          case HostStep::kAfterReturns:
            Eventually([&] { return returned >= step.n; });
            break;
          case HostStep::kAcceptAnew:
            h = AcceptProgram(listener);
            break;
          case HostStep::kFlood: {
            // More than may wait: the oldest answers are pushed out.
            std::string flood;
            const std::string name = Frame(kNetAskName, 101, 0, std::string(1000, 'n'));
            while (flood.size() < size_t(kNetQueueMax) * 5 / 4) flood += name;
            h->Send(flood);
            break;
          }
        }
      }
      pollfd p{h->fd(), POLLRDHUP, 0};
      poll(&p, 1, kHangMs);
    });
    NetSession& s = Use(NewSession());
    ASSERT_EQ(NetJoinSession(RtString("127.0.0.1"), port), 1);
    CountedSleeps sleeps;
    for (const Ask& a : c.asks) {
      if (a.anew) {
        NetCloseSession();
        ASSERT_EQ(NetJoinSession(RtString("127.0.0.1"), port), 1);
      }
      if (a.afterLateAnswers) {
        EXPECT_TRUE(Eventually([&] {
          NetSessionLock lock(s);
          return s.replies.count > 0;
        }));
      }
      if (a.afterFlood) {
        EXPECT_TRUE(Eventually([&] {
          NetSessionLock lock(s);
          return s.replies.first && s.replies.first->kind == kNetAskName;
        }));
      }
      CountedSleeps::Quick(a.givesUp);
      const std::string result = a.question.ask();
      CountedSleeps::Quick(false);
      EXPECT_EQ(result, a.givesUp ? a.question.failed : a.question.result);
      ++returned;
    }
    NetCloseSession();
    host.join();
    close(listener);
  }
}

// A new player's id that comes while the wait for it makes its last look is the player's, as it
// is on the host: the hand host sends it once the program's looks, counted from the host's taking
// the request, have reached the last, and that look ends only once the worker has given the id.
struct LastLook {
  static inline NetSession* session = nullptr;
  static inline std::thread::id program;
  static inline std::atomic<int> looks{0};
  static inline std::atomic<bool> requestRead{false};
  static inline std::atomic<bool> sendId{false};
  static void Sleep(int ms) {
    if (std::this_thread::get_id() != program) {
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      return;
    }
    const int look = ++looks;
    if (look == 1) {
      // From here on every look counts.
      EXPECT_TRUE(Eventually([] {
        return requestRead && SocketUnacknowledged(session->connectionSlot.load()) <= 0;
      }));
    } else if (look == 250) {
      sendId = true;
      EXPECT_TRUE(Eventually([] {
        NetSessionLock lock(*session);
        return IsNetPlayerId(session->localPlayers.last->id);
      }));
    }
    std::this_thread::yield();
  }
};

TEST_F(SessionQuestion, AnIdThatComesDuringTheLastLookIsThePlayers) {
  LastLook::looks = 0;
  LastLook::requestRead = false;
  LastLook::sendId = false;
  uint16_t port = 0;
  const int listener = RawListener(&port);
  std::thread host([&] {
    std::unique_ptr<RawPeer> h = AcceptProgram(listener);
    EXPECT_EQ(h->Read(kNetHeaderSize + kNetJoinRecordSize),
              Frame(kNetJoin, 0, 0, JoinRecord("Ann")));
    LastLook::requestRead = true;
    Eventually([] { return LastLook::sendId.load(); });
    h->Send(Frame(kNetJoinAnswer, 102, 0));
    pollfd p{h->fd(), POLLRDHUP, 0};
    poll(&p, 1, kHangMs);
  });
  NetSession& s = Use(NewSession());
  ASSERT_EQ(NetJoinSession(RtString("127.0.0.1"), port), 1);
  LastLook::session = &s;
  LastLook::program = std::this_thread::get_id();
  plat::SetSleepHook(&LastLook::Sleep);
  const int id = NetCreatePlayer(RtString("Ann"));
  plat::SetSleepHook(nullptr);
  EXPECT_EQ(LastLook::looks, 250);
  EXPECT_EQ(id, 102);
  {
    NetSessionLock lock(s);
    EXPECT_EQ(s.localPlayers.count, 2);
    EXPECT_EQ(s.localPlayers.last->id, 102);
  }
  NetCloseSession();
  host.join();
  close(listener);
}

// A flood of answers nobody asked for pushes out the answer a question waits for before the
// question has looked at it: that question gets nothing, and the next of its kind its own answer.
// The hand host answers once the question has made its first look, and floods at once; that look
// ends once the answer has been pushed out, and the looks after it go by quickly.
struct FloodedLook {
  static inline NetSession* session = nullptr;
  static inline std::thread::id program;
  static inline std::atomic<int> looks{0};
  static void Sleep(int ms) {
    if (std::this_thread::get_id() != program) {
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      return;
    }
    if (++looks == 1) {
      EXPECT_TRUE(Eventually([] {
        NetSessionLock lock(*session);
        return session->replies.first && session->replies.first->kind == kNetAskName;
      }));
    }
    std::this_thread::yield();
  }
};

TEST_F(SessionQuestion, AnAnswerPushedOutWhileItsQuestionWaitsLeavesTheNextItsOwn) {
  FloodedLook::looks = 0;
  uint16_t port = 0;
  const int listener = RawListener(&port);
  std::thread host([&] {
    std::unique_ptr<RawPeer> h = AcceptProgram(listener);
    EXPECT_EQ(h->Read(kNetHeaderSize + 2), Frame(kNetAskIdAt, 0, 101, Number(1)));
    Eventually([] { return FloodedLook::looks > 0; });
    std::string flood = Frame(kNetAskIdAt, 101, 0, Number(201));
    const std::string name = Frame(kNetAskName, 101, 0, std::string(1000, 'n'));
    while (flood.size() < size_t(kNetQueueMax) * 5 / 4) flood += name;
    h->Send(flood);
    EXPECT_EQ(h->Read(kNetHeaderSize + 2), Frame(kNetAskIdAt, 0, 101, Number(2)));
    h->Send(Frame(kNetAskIdAt, 101, 0, Number(202)));
    pollfd p{h->fd(), POLLRDHUP, 0};
    poll(&p, 1, kHangMs);
  });
  NetSession& s = Use(NewSession());
  ASSERT_EQ(NetJoinSession(RtString("127.0.0.1"), port), 1);
  FloodedLook::session = &s;
  FloodedLook::program = std::this_thread::get_id();
  plat::SetSleepHook(&FloodedLook::Sleep);
  EXPECT_EQ(NetPlayerIdAt(1), 0);
  plat::SetSleepHook(nullptr);
  EXPECT_EQ(NetPlayerIdAt(2), 202);
  NetCloseSession();
  host.join();
  close(listener);
}

// The runtime's own host answers late while its worker cannot look at its session: the joined
// program's questions give up meanwhile, and those after them get their own answers, as does
// every question of a long run of them from both programs.
TEST_F(SessionQuestion, WithTheRuntimesOwnHostAnswersGoToTheirQuestions) {
  NetSession& host = Host();
  ASSERT_EQ(NetCreatePlayer(RtString("Hana")), 101);
  NetSession& joiner = Joiner();  // its query player is 102
  ASSERT_EQ(NetCreatePlayer(RtString("Jon")), 103);
  {
    CountedSleeps sleeps;
    NetSessionLock holdHost(host);
    CountedSleeps::Quick(true);
    EXPECT_EQ(NetPlayerIdAt(0), 0);
    EXPECT_EQ(NetPlayerName(101).str(), "NO_DATA");
    EXPECT_EQ(NetPlayerIdAt(1), 0);
  }
  EXPECT_EQ(NetPlayerIdAt(1), 103);
  EXPECT_EQ(NetPlayerName(103).str(), "Jon");
  for (int round = 0; round < 3; ++round) {
    for (NetSession* s : {&joiner, &host}) {
      SCOPED_TRACE(s == &host ? "the host's program" : "the joined program");
      Use(*s);
      EXPECT_EQ(NetPlayerCount(), 2);
      EXPECT_EQ(NetPlayerIdAt(0), 101);
      EXPECT_EQ(NetPlayerName(103).str(), "Jon");
      EXPECT_EQ(NetPlayerIdAt(1), 103);
      EXPECT_EQ(NetPlayerIdAt(2), 0);
      EXPECT_EQ(NetPlayerName(101).str(), "Hana");
      EXPECT_EQ(NetPlayerName(999).str(), "NO_DATA");
    }
  }
}

// A question after a burst that the host has not taken yet leaves the last socket error as it
// stands, answered or not: its looks at what the host has taken store none. The test plays the
// host's end with a raw socket and the worker of a program joined to it: once the question has
// gone into the socket behind the burst, the last error becomes 10061, and then the host reads
// everything; the answer comes a few looks later, or never.
TEST_F(SessionQuestion, AQuestionLeavesTheLastSocketError) {
  ASSERT_EQ(InitSocketLayer(), 1);
  for (const bool answered : {true, false}) {
    SCOPED_TRACE(answered ? "answered" : "given up");
    uint16_t port = 0;
    const int listener = RawListener(&port);
    const int slot = ConnectSocket(LoopbackAddress(port), 1000);
    const int far = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    close(listener);
    ASSERT_GE(slot, 0);
    ASSERT_GE(far, 0);
    AdoptNetSlot(slot);
    // The burst: as much as the socket takes while the host reads nothing.
    const std::string filler(1 << 16, 'f');
    size_t filled = 0;
    for (bool took = true; took;) {
      took = false;
      for (int n; (n = SendSocketDataNow(slot, filler.data(), int(filler.size()))) > 0;) {
        filled += size_t(n);
        took = true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    constexpr size_t kFirstRead = 4096;
    ASSERT_GT(filled, 4 * kFirstRead);
    NetSession s;
    s.connectionSlot.store(slot);
    {
      NetSessionLock lock(s);
      s.running = 1;
      s.ownId = 101;
    }
    g_netSession = &s;
    CountedSleeps sleeps;
    std::thread worker([&] {
      auto read = [far](size_t n) {
        std::string out;
        while (out.size() < n) {
          char buffer[1 << 16];
          const ssize_t r = recv(far, buffer, std::min(sizeof buffer, n - out.size()), 0);
          if (r <= 0) break;
          out.append(buffer, size_t(r));
        }
        return out;
      };
      // Room for the question behind the burst, which the host still holds unread.
      read(kFirstRead);
      EXPECT_TRUE(Eventually([&] { return CountedSleeps::Own() > 0 && NetSlotWaiting(slot) == 0; }));
      SetSocketError(10061);
      const std::string rest = read(filled - kFirstRead + kNetHeaderSize);
      EXPECT_EQ(rest.substr(rest.size() - kNetHeaderSize), Frame(kNetAskCount, 0, 101));
      const int looks = CountedSleeps::Own();
      // The looks that give up go by quickly from here on.
      if (!answered) return CountedSleeps::Quick(true);
      Eventually([&] { return CountedSleeps::Own() > looks + 3; });
      NetMessage answer;
      answer.kind = kNetAskCount;
      answer.to = 101;
      SetNetPayloadNumber(answer, 7);
      NetSessionLock lock(s);
      s.replies.Append(NetMessageNode::Make(answer, slot));
    });
    EXPECT_EQ(NetPlayerCount(), answered ? 7 : 0);
    worker.join();
    CountedSleeps::Quick(false);
    EXPECT_EQ(GetSocketError(), 10061);
    // The look itself leaves it, also on a free slot.
    EXPECT_GE(SocketUnacknowledged(slot), 0);
    EXPECT_EQ(SocketUnacknowledged(-1), -1);
    EXPECT_EQ(GetSocketError(), 10061);
    {
      NetSessionLock lock(s);
      s.running = 0;
    }
    g_netSession = nullptr;
    CloseNetSlot(s.connectionSlot);
    close(far);
  }
}

}  // namespace
}  // namespace nettest
