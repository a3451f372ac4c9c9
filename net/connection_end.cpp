#include "net/connection_end.h"

void NetConnectionEnd::Stop(int64_t since) {
  if (stopped_) return;
  stopped_ = true;
  if (ours_ == Ours::kOpen) ours_ = Ours::kFlushing;
  if (!timing_ || since < since_) since_ = since;
  timing_ = true;
}

void NetConnectionEnd::Begin(const Look& look) {
  look_ = look;
  if (startTiming_ && !timing_) {
    since_ = look.now;
    timing_ = true;
  }
  startTiming_ = false;
  sentInLook_ = false;
  readInLook_ = false;
}

// In a look: a flush while we may still send, our end once the outbox is empty, one read (as
// many messages as the connection's rule lets it take), the delivery of what came, and the
// close once nothing the peer sent before its end is left, or our end is acknowledged.
NetConnectionEnd::Action NetConnectionEnd::Next() {
  if (closed_) return Action::kNone;
  if (givenUp_) return Action::kClose;
  if (PastLimit()) {
    timedOut_ = true;
    return Action::kClose;
  }
  if (peer_ == Peer::kEnded) return held_ ? Action::kDeliver : Action::kClose;
  if (peer_ == Peer::kOpen && ours_ != Ours::kEnded && !sentInLook_) return Action::kSend;
  if (peer_ == Peer::kOpen && ours_ == Ours::kFlushing && outboxEmpty_)
    return Action::kEndOurSide;
  if (!readInLook_) return Action::kRead;
  if (held_) return Action::kDeliver;
  if (ours_ == Ours::kEnded && peer_ == Peer::kOpen && !moreWaiting_ &&
      look_.unacknowledged >= 0 && look_.unacknowledged <= 1)
    return Action::kClose;
  return Action::kNone;
}

void NetConnectionEnd::Sent(Sending result) {
  sentInLook_ = true;
  switch (result) {
    case Sending::kEmpty:
      outboxEmpty_ = true;
      break;
    case Sending::kWaiting:
      outboxEmpty_ = false;
      break;
    case Sending::kBroken:
      if (peer_ == Peer::kOpen) peer_ = Peer::kBroke;
      if (!timing_) startTiming_ = true;
      break;
    case Sending::kGivenUp:
      GiveUp();
      break;
  }
}

void NetConnectionEnd::EndedOurSide(bool ok) {
  if (ok) {
    ours_ = Ours::kEnded;
    return;
  }
  // The system refused: the connection is gone, and only what came before can still be read.
  Sent(Sending::kBroken);
}

void NetConnectionEnd::Read(Reading result) {
  readInLook_ = true;
  moreWaiting_ = result == Reading::kMessage;
  if (result == Reading::kMessage) ++held_;
  else if (result == Reading::kEnd) peer_ = Peer::kEnded;
}

void NetConnectionEnd::GiveUp() { givenUp_ = true; }

NetConnectionEnd::State NetConnectionEnd::state() const {
  if (closed_) return State::kClosed;
  if (givenUp_) return State::kGivenUp;
  if (timedOut_) return State::kTimedOut;
  if (peer_ == Peer::kEnded) return State::kPeerEnded;
  if (peer_ == Peer::kBroke) return State::kBroken;
  if (ours_ == Ours::kEnded) return State::kOurSideEnded;
  return ours_ == Ours::kFlushing ? State::kFlushing : State::kOpen;
}

bool NetConnectionEnd::MaySend() const {
  return !closed_ && !givenUp_ && !timedOut_ && ours_ == Ours::kOpen && peer_ == Peer::kOpen;
}

bool NetConnectionEnd::WantsAcknowledgement() const {
  return !closed_ && ours_ == Ours::kEnded && peer_ == Peer::kOpen;
}

bool NetConnectionEnd::PastLimit() const {
  return timing_ && look_.now - since_ >= look_.limitMs;
}
