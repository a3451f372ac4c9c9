// A connection's end, both ways, checked against a model of the socket and its peer: seeded
// random sequences of what the peer does (sends, ends, resets, acknowledges or holds back, takes
// nothing), of our own stop (also one that counts from an earlier stop, as a host's connections
// end in turn), of sends of ours that fail outside a look, of give-ups and of time, with the
// worker's looks between any two of them. The rule of the type is checked after every step.
#include <cstdint>
#include <random>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "net/connection_end.h"

namespace {

using End = NetConnectionEnd;
using Action = End::Action;

constexpr int kLimitMs = 10000;

// One connection as the worker and the system see it, and what the peer did.
struct Model {
  // Ours.
  int outbox = 0;        // messages waiting in our outbox
  int unacked = 0;       // bytes sent that the peer's system has not acknowledged
  bool endSent = false;  // our sending side ended (its end counts one until acknowledged)
  bool endAcked = false;
  int ends = 0;
  bool stopped = false;
  bool toldBroken = false;  // the type was told a send failed
  bool givenUp = false;
  bool closed = false;
  bool timedOut = false;
  int64_t limitFrom = -1;  // when the limit started to run (-1: not yet)
  bool breakPending = false;
  // A send of the program's own thread failed on a reset: the worker tells it at the start of
  // every look from then on, also after the stop.
  bool lost = false;
  // The peer's.
  bool deaf = false;         // takes nothing and acknowledges nothing
  bool holdsEndAck = false;  // acknowledges our data but not our end
  bool ended = false;        // its end stands behind what it sent
  bool reset = false;        // broke: our sends fail, what came stays readable
  int arrived = 0;           // messages of the peer in our system
  int read = 0;
  int held = 0;
  int delivered = 0;
  bool endRead = false;
  int64_t now = 100000;

  int Unacknowledged() const {
    if (reset) return 0;
    return unacked + (endSent && !endAcked ? 1 : 0);
  }
};

class Sequence {
 public:
  Sequence(uint32_t seed, int steps) : random_(seed), steps_(steps) {
    std::uniform_int_distribution<int> coin(0, 3);
    m_.deaf = coin(random_) == 0;
    m_.holdsEndAck = coin(random_) == 0;
    drain_ = coin(random_) < 2;           // a connection to a host drains; accepted ones not
    ackUnknown_ = coin(random_) == 0;     // a host's program connection while it relays
    log_ << "seed " << seed << (m_.deaf ? " deaf" : "") << (m_.holdsEndAck ? " holds" : "")
         << (drain_ ? " drain" : "") << (ackUnknown_ ? " noack" : "") << ":";
  }

  // False (with a message) at the first step that breaks the rule.
  bool Go(std::string* why) {
    for (int i = 0; i < steps_ && !m_.closed; ++i) {
      Step();
      if (!failure_.empty()) break;
    }
    // The limit closes whatever has begun to end.
    if (failure_.empty() && !m_.closed && (m_.stopped || m_.toldBroken || m_.breakPending)) {
      Look();  // a break's limit runs from the look after it
      m_.now += kLimitMs + 1;
      log_ << " T";
      Look();
      Look();
      if (failure_.empty() && !m_.closed) failure_ = "not closed by the limit";
    }
    if (failure_.empty()) return true;
    *why = failure_ + "\n" + log_.str();
    return false;
  }

 private:
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

  void Step() {
    switch (Pick(12)) {
      case 0:
      case 1:
        if (!m_.ended && !m_.reset) {
          const int n = 1 + Pick(3);
          m_.arrived += n;
          log_ << " p" << n;
        }
        break;
      case 2:
        if (!m_.ended && !m_.reset && Pick(3) == 0) {
          m_.ended = true;
          log_ << " pE";
        }
        break;
      case 3:
        if (!m_.reset && Pick(4) == 0) {
          m_.reset = true;
          log_ << " pR";
        }
        break;
      case 4:
        if (!m_.deaf) {
          m_.unacked = Pick(2) ? 0 : m_.unacked / 2;
          if (m_.endSent && !m_.holdsEndAck) m_.endAcked = true;
          log_ << " ack";
        }
        break;
      case 5:
        m_.now += Pick(3) ? 1 + Pick(20) : Pick(kLimitMs / 2);
        log_ << " t" << m_.now;
        break;
      case 6:
        // The program or a relay queues a message: only while the type lets it.
        if (end_.MaySend()) {
          ++m_.outbox;
          log_ << " q";
        }
        break;
      case 7:
        if (!m_.stopped && Pick(3) == 0) {
          // Our end; a host ends its connections in turn, all from its stop.
          const int64_t since = Pick(2) ? m_.now : m_.now - Pick(kLimitMs);
          end_.Stop(since);
          m_.stopped = true;
          if (m_.limitFrom < 0 || since < m_.limitFrom) m_.limitFrom = since;
          log_ << " S" << since;
        }
        break;
      case 8:
        // A relay outside a look fails: the peer reset, or it cannot take it.
        if (end_.MaySend() && (m_.reset || (m_.deaf && Pick(4) == 0))) {
          TellSent(m_.reset ? End::Sending::kBroken : End::Sending::kGivenUp);
          log_ << " F";
        } else if (m_.reset && m_.stopped && !m_.lost) {
          m_.lost = true;
          log_ << " M";
        }
        break;
      case 9:
        if (Pick(20) == 0 && !m_.closed) {
          end_.GiveUp();
          m_.givenUp = true;
          log_ << " G";
        }
        break;
      default:
        Look();
    }
  }

  void TellSent(End::Sending result) {
    end_.Sent(result);
    if (result == End::Sending::kBroken && !m_.toldBroken) {
      m_.toldBroken = true;
      if (m_.limitFrom < 0) m_.breakPending = true;
    }
    if (result == End::Sending::kGivenUp) m_.givenUp = true;
  }

  void Check(bool holds, const char* what) {
    if (!holds && failure_.empty()) failure_ = what;
  }

  bool PastLimit() const { return m_.limitFrom >= 0 && m_.now - m_.limitFrom >= kLimitMs; }

  // One look of the worker at the connection, then the pass's delivery.
  void Look() {
    if (m_.closed) return;
    if (m_.breakPending) {
      m_.breakPending = false;
      if (m_.limitFrom < 0) m_.limitFrom = m_.now;
    }
    End::Look look;
    if (end_.WantsTime()) {
      look.now = m_.now;
      look.limitMs = kLimitMs;
    }
    if (!ackUnknown_ && end_.WantsAcknowledgement()) look.unacknowledged = m_.Unacknowledged();
    end_.Begin(look);
    if (m_.lost) TellSent(End::Sending::kBroken);
    const bool pastLimit = PastLimit();
    log_ << " L[";
    bool first = true;
    for (int actions = 0;; ++actions) {
      if (actions > 8) {
        Check(false, "a look that never ends");
        break;
      }
      const Action a = end_.Next();
      if (first && pastLimit) Check(a == Action::kClose, "a look past the limit did not close");
      first = false;
      if (a == Action::kSend) {
        log_ << "s";
        Check(m_.ends == 0, "a send after our end");
        Check(!m_.toldBroken, "a send after a break");
        if (m_.reset) {
          TellSent(End::Sending::kBroken);
        } else if (m_.deaf && m_.outbox > 0) {
          TellSent(Pick(6) == 0 ? End::Sending::kGivenUp : End::Sending::kWaiting);
        } else {
          const int n = Pick(2) ? m_.outbox : Pick(m_.outbox + 1);
          m_.outbox -= n;
          m_.unacked += n * 100;
          TellSent(m_.outbox == 0 ? End::Sending::kEmpty : End::Sending::kWaiting);
        }
      } else if (a == Action::kEndOurSide) {
        log_ << "e";
        Check(m_.outbox == 0, "our end before the outbox emptied");
        Check(m_.ends == 0, "our end twice");
        Check(m_.stopped, "our end without a stop");
        if (m_.reset) {
          end_.EndedOurSide(false);
          if (!m_.toldBroken) {
            m_.toldBroken = true;
            if (m_.limitFrom < 0) m_.breakPending = true;
          }
        } else {
          ++m_.ends;
          m_.endSent = true;
          end_.EndedOurSide(true);
        }
      } else if (a == Action::kRead) {
        log_ << "r";
        ReadOn();
      } else if (a == Action::kClose) {
        log_ << "C";
        CheckClose(pastLimit);
        m_.closed = true;
        end_.Closed();
        break;
      } else if (a == Action::kDeliver && Pick(2) == 0) {
        // A pass that delivers at once and asks again.
        log_ << "D";
        m_.delivered += m_.held;
        m_.held = 0;
        end_.Delivered();
      } else {
        log_ << (a == Action::kDeliver ? "d" : "n");
        break;
      }
    }
    log_ << "]";
    if (!m_.closed) {
      // The pass takes what was read.
      m_.delivered += m_.held;
      m_.held = 0;
      end_.Delivered();
    }
  }

  // As many reads as the connection's rule allows; one may find nothing though messages wait
  // (a message still on its way in pieces).
  void ReadOn() {
    const int most = drain_ ? 1 + Pick(8) : 1;
    for (int i = 0; i < most; ++i) {
      // Once the peer has ended or broken, everything it sent is here whole.
      const bool piecesOnTheWay = !m_.ended && !m_.reset && Pick(8) == 0;
      if (m_.read < m_.arrived && !piecesOnTheWay) {
        ++m_.read;
        ++m_.held;
        end_.Read(End::Reading::kMessage);
        continue;
      }
      if (m_.read == m_.arrived && (m_.ended || m_.reset)) {
        m_.endRead = true;
        end_.Read(End::Reading::kEnd);
      } else {
        end_.Read(End::Reading::kNothing);
      }
      return;
    }
  }

  void CheckClose(bool pastLimit) {
    if (pastLimit || m_.givenUp) return;
    Check(m_.held == 0, "closed with messages read but not delivered");
    if (m_.ended || m_.reset)
      Check(m_.delivered == m_.arrived, "closed before what the peer sent before its end was read");
    if (!m_.endRead && !m_.toldBroken) {
      Check(m_.stopped, "an open connection closed");
      Check(m_.ends == 1 && m_.Unacknowledged() <= 1, "closed while our bytes are unacknowledged");
    }
  }

  std::mt19937 random_;
  int steps_;
  bool drain_ = false;
  bool ackUnknown_ = false;
  Model m_;
  End end_;
  std::ostringstream log_;
  std::string failure_;
};

}  // namespace

TEST(ConnectionEnd, RandomSequencesKeepTheRule) {
  struct Batch {
    int runs;
    int steps;
  };
  for (const Batch b : {Batch{40000, 40}, Batch{4000, 300}}) {
    for (int i = 0; i < b.runs; ++i) {
      const uint32_t seed = uint32_t(i * 7919 + b.steps);
      std::string why;
      Sequence run(seed, b.steps);
      ASSERT_TRUE(run.Go(&why)) << why;
    }
  }
}

// A few orders by hand, with the actions the type asks for.
TEST(ConnectionEnd, OrdersOfAnEnd) {
  auto look = [](End& e, int64_t now, int unacknowledged = -1) {
    End::Look l;
    l.now = now;
    l.limitMs = kLimitMs;
    l.unacknowledged = unacknowledged;
    e.Begin(l);
  };
  {
    SCOPED_TRACE("our end: flush, end, read on, close once acknowledged and nothing waits");
    End e;
    e.Stop(0);
    look(e, 1);
    ASSERT_EQ(e.Next(), Action::kSend);
    e.Sent(End::Sending::kWaiting);
    EXPECT_EQ(e.Next(), Action::kRead);
    e.Read(End::Reading::kNothing);
    EXPECT_EQ(e.Next(), Action::kNone);
    look(e, 2);
    ASSERT_EQ(e.Next(), Action::kSend);
    e.Sent(End::Sending::kEmpty);
    ASSERT_EQ(e.Next(), Action::kEndOurSide);
    e.EndedOurSide(true);
    EXPECT_FALSE(e.MaySend());
    EXPECT_EQ(e.Next(), Action::kRead);
    e.Read(End::Reading::kMessage);
    EXPECT_EQ(e.Next(), Action::kDeliver);
    e.Delivered();
    look(e, 3, 1);
    EXPECT_EQ(e.Next(), Action::kRead);
    e.Read(End::Reading::kMessage);
    EXPECT_EQ(e.Next(), Action::kDeliver);
    e.Delivered();
    EXPECT_EQ(e.Next(), Action::kNone);  // more may wait behind it
    look(e, 4, 1);
    EXPECT_EQ(e.Next(), Action::kRead);
    e.Read(End::Reading::kNothing);
    EXPECT_EQ(e.Next(), Action::kClose);
  }
  {
    SCOPED_TRACE("a break: read on to the end, deliver, then close");
    End e;
    look(e, 0);
    ASSERT_EQ(e.Next(), Action::kSend);
    e.Sent(End::Sending::kBroken);
    EXPECT_EQ(e.state(), End::State::kBroken);
    EXPECT_EQ(e.Next(), Action::kRead);
    e.Read(End::Reading::kMessage);
    e.Read(End::Reading::kMessage);
    e.Read(End::Reading::kEnd);
    EXPECT_EQ(e.Next(), Action::kDeliver);
    e.Delivered();
    look(e, 5);
    EXPECT_EQ(e.Next(), Action::kClose);
  }
  {
    SCOPED_TRACE("the limit closes, from the earliest start");
    End e;
    e.Stop(100);
    look(e, 100 + kLimitMs - 1, 500);
    EXPECT_EQ(e.Next(), Action::kSend);
    look(e, 100 + kLimitMs, 500);
    EXPECT_EQ(e.Next(), Action::kClose);
    EXPECT_EQ(e.state(), End::State::kTimedOut);
  }
}
