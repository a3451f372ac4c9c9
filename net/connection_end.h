// How one session connection ends, both ways: our own end (what waits in the outbox goes out,
// then our sending side ends, and what comes meanwhile is read on) and the peer's (its end read,
// or a break: what it sent before the break still waits to be read). Pure: the worker tells it
// what a look at the connection saw and what came of each action, and asks what to do next.
//
// The rule, after every step:
//  1. What the peer sent before its end or its break is read and delivered before the
//     connection is closed, unless the send limit has passed or the connection was given up.
//  2. Nothing read is dropped: a close comes only once every message read has been delivered
//     (again unless the limit has passed or it was given up).
//  3. Our sending side is ended once, only after the outbox has emptied; nothing is sent after
//     it, nor after a break.
//  4. A connection closes only in one of four ways: it was given up; the send limit passed
//     (5); the peer's end has been read and everything read delivered (1, 2); or, while the
//     peer has neither ended nor broken, our end has been acknowledged and a read after that
//     found nothing waiting. In the last way the peer's end is not waited for, and what the peer
//     sends after that read is not read.
//  5. Closed by the send limit: a look at or past the limit from our end or the break closes.
#pragma once
#include <cstdint>

class NetConnectionEnd {
 public:
  enum class State {
    kOpen,          // both ways open
    kFlushing,      // our end asked: what waits in the outbox goes first
    kOurSideEnded,  // our sending side ended: waiting for the acknowledgement or the peer's end
    kBroken,        // a send failed: what the peer sent before is read on
    kPeerEnded,     // the peer's end has been read: what was read goes out of the pass first
    kTimedOut,      // the send limit passed: to be closed
    kGivenUp,       // the worker gives it up (it floods, or took nothing for the limit)
    kClosed,
  };
  enum class Action {
    kSend,        // flush the outbox, then tell Sent
    kEndOurSide,  // end our sending side, then tell EndedOurSide
    kRead,        // read as the connection's rule allows, telling Read each result
    kDeliver,     // the pass delivers what was read, then tells Delivered
    kClose,       // close it, then tell Closed
    kNone,        // nothing more in this look
  };
  enum class Sending { kEmpty, kWaiting, kBroken, kGivenUp };
  enum class Reading { kNothing, kMessage, kEnd };

  // What a look at the connection saw.
  struct Look {
    int64_t now = 0;  // ms on the send limit's clock
    int limitMs = 0;  // the send limit
    // Bytes our system has sent that the peer's has not acknowledged (our end counts one);
    // -1 when not looked at (see WantsAcknowledgement).
    int unacknowledged = -1;
  };

  // Our side is to end; the limit runs from since (a host ends its connections in turn, all
  // within one limit from its stop). Only the first call counts.
  void Stop(int64_t since);
  // A new look; every action is offered at most once in it.
  void Begin(const Look& look);
  Action Next();

  void Sent(Sending result);
  void EndedOurSide(bool ok);
  void Read(Reading result);
  void Delivered() { held_ = 0; }
  void GiveUp();
  void Closed() { closed_ = true; }

  State state() const;
  // New messages may be queued for the peer.
  bool MaySend() const;
  bool Stopping() const { return stopped_; }
  bool PeerEnded() const { return peer_ == Peer::kEnded; }
  bool IsClosed() const { return closed_; }
  bool GivenUp() const { return givenUp_; }
  // The next look should tell the time: the limit runs.
  bool WantsTime() const { return timing_ || startTiming_; }
  // The next look should count the unacknowledged bytes: only then may they let it close.
  bool WantsAcknowledgement() const;

 private:
  enum class Ours { kOpen, kFlushing, kEnded };
  enum class Peer { kOpen, kEnded, kBroke };

  bool PastLimit() const;

  Ours ours_ = Ours::kOpen;
  Peer peer_ = Peer::kOpen;
  bool stopped_ = false;
  bool givenUp_ = false;
  bool timedOut_ = false;
  bool closed_ = false;
  bool outboxEmpty_ = false;  // as the last flush left it
  int held_ = 0;  // messages read that the pass has not delivered yet
  bool moreWaiting_ = false;  // the last read took a message: more may wait behind it
  bool timing_ = false;
  bool startTiming_ = false;  // a break: the limit runs from the next look
  int64_t since_ = 0;
  Look look_;
  bool sentInLook_ = false;
  bool readInLook_ = false;
};
