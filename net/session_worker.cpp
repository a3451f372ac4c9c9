// The session's worker thread: sends the join requests of new local players, reads the
// connection to the host and, on the host, accepts connections, checks and forwards what the
// players send, answers their questions and registers who joins and leaves.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "files/error_log.h"
#include "net/session.h"
#include "net/socket_layer.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

std::atomic<int> g_joinLimitMs{kNetJoinLimitMs};
std::atomic<int> g_frameLimitMs{kNetFrameLimitMs};

constexpr int kIdleSleepMs = 10;
// While the connections end, a pass without activity waits only this long.
constexpr int kEndingSleepMs = 1;
// Messages taken from the connection to the host in one pass at most, so that a flood from it
// never keeps a stop waiting.
constexpr int kHostDrainMax = 1024;
// Messages taken from an accepted connection in one pass at most while it ends (else one).
constexpr int kEndingReadsMax = 16;

// A connection the host accepted.
struct Connection {
  Connection(int s, bool o, SteadyClock::time_point at) : slot(s), own(o), accepted(at) {}
  int slot;
  // The far end of the host's own connection to itself: its players are this program's.
  bool own;
  // How it ends, both ways.
  NetConnectionEnd end;
  int players = 0;  // peers that joined over it
  bool joined = false;  // a player has joined over it
  SteadyClock::time_point accepted;
  // The reader holds the beginning of a message, since frameSince.
  bool inFrame = false;
  SteadyClock::time_point frameSince;
  NetFrameReader reader;

  // Past the time limits: it never had a player join, or it sits inside one message.
  bool Expired(SteadyClock::time_point now) const {
    if (own) return false;
    const auto joinLimit = std::chrono::milliseconds(g_joinLimitMs.load());
    if (!joined && now - accepted >= joinLimit) return true;
    return inFrame && now - frameSince >= std::chrono::milliseconds(g_frameLimitMs.load());
  }
};

// A queue that had to drop its oldest entries is logged once, and again only after it has
// emptied to half its bound.
class DropLog {
 public:
  DropLog(size_t queues, int64_t bound) : dropping_(queues, 0), bound_(bound) {}
  void Dropped(size_t queue) {
    if (!dropping_[queue]) due_ = true;
    dropping_[queue] = 1;
  }
  // What the queue holds (bytes or entries, as its bound counts them).
  void Holds(size_t queue, int64_t held) {
    if (held <= bound_ / 2) dropping_[queue] = 0;
  }
  // Writes the line when a queue began to drop; the session's lock must not be held.
  void Write(const char* line) {
    if (!due_) return;
    due_ = false;
    AppendErrorLog(line);
  }

 private:
  std::vector<uint8_t> dropping_;
  int64_t bound_;
  bool due_ = false;
};

// A host ends in order: first its own connection, until its host part has read and relayed all
// the program sent over it; then every connection, all within the send limit from the stop.
enum class HostEnd { kServing, kRelayingOwn, kEndingEach };

bool DropIncoming(int slot);

using EndAction = NetConnectionEnd::Action;
using Sending = NetConnectionEnd::Sending;
using Reading = NetConnectionEnd::Reading;

class Worker {
 public:
  explicit Worker(NetSession& session) : s_(session) {}
  void Run();

 private:
  bool Host() const { return s_.listenSlot.load() != -1; }
  void BeginEnd();
  void AdvanceHostEnd();
  bool Over() const;
  void Pass();
  void Delivered();
  NetConnectionEnd::Look LookOf(int slot, const NetConnectionEnd& end, bool acknowledgement);
  void EndSending(int slot, NetConnectionEnd& end);
  Connection* OwnConnection() const;
  bool SendJoinRequests();
  void LookAtProgram(bool* activity);
  void DrainProgram(int slot, bool* activity);
  bool ServeConnections();
  bool LookAtConnection(Connection& c, SteadyClock::time_point now, bool* activity);
  void ReadConnection(Connection& c, SteadyClock::time_point now, bool* activity);
  void CloseEnded(Connection& c);
  bool CloseExpired();
  void DropConnection(int slot);
  void Receive(const NetMessage& message, int source);
  bool SpeaksForOwnPlayer(const NetMessageNode& node) const;
  void DropUntrusted();
  NetPlayer* LocalRecipient(const NetMessageNode& node) const;
  void DeliverLocalTexts();
  void QueueForOwnPlayers(const NetMessageNode& text);
  void Queue(NetPlayer& player, NetMessageNode* node);
  void ServeReceived(NetSessionLock& lock);
  void Serve(const NetMessageNode& node, NetSessionLock& lock);
  void Forward(const NetMessageNode& text, NetSessionLock& lock);
  void Join(const NetMessageNode& node, NetSessionLock& lock);
  void Leave(uint16_t id);
  void RemovePeer(NetPlayer* peer);
  void Answer(const NetMessageNode& question, NetSessionLock& lock);
  void TakeAnswers();
  void SendTo(int slot, const NetMessage& message, NetSessionLock& lock,
              int source = kNetNoSource);
  uint16_t TakePeerId();
  NetPlayer* PeerWithId(uint16_t id) const;
  NetPlayer* LocalPlayerWithId(uint16_t id) const;
  bool OnOwnConnection(const NetPlayer& peer) const;
  void End();

  NetSession& s_;
  // The program's connection to its host (on a host, to its own host part).
  NetConnectionEnd programEnd_;
  HostEnd hostEnd_ = HostEnd::kServing;
  int64_t stopAt_ = 0;  // on the send limit's clock
  NetFrameReader hostReader_;
  // The host's own connection to itself as its listener sees it: the address it comes from.
  SocketAddress ownAddress_;
  std::vector<std::unique_ptr<Connection>> connections_;
  // The accepted connection at each slot; one closed while the host ends stays.
  std::vector<Connection*> connectionAt_ = std::vector<Connection*>(kSocketSlots, nullptr);
  // The peer of each id (ids are never shared).
  std::vector<NetPlayer*> peerById_ = std::vector<NetPlayer*>(65536, nullptr);
  NetMessage message_;
  NetMessage outgoing_;
  DropLog textDrops_{kSocketSlots + 2, kNetQueueMax};  // by sender
  DropLog answerDrops_{1, kNetQueueMax};
  DropLog leaveDrops_{1, kNetLeaveEventsMax};
};

// The command that starts the worker has set running and cleared stopRequest already: a stop
// asked before the thread is under way is never lost. The passes go on while the connections
// end; the worker ends once its connection to the host is closed (on a host that ends, once
// every connection is).
void Worker::Run() {
  if (Host()) ownAddress_ = GetSocketLocalAddress(s_.connectionSlot.load());
  for (;;) {
    bool stop;
    {
      NetSessionLock lock(s_);
      stop = s_.stopRequest != 0;
    }
    if (stop) BeginEnd();
    Pass();
    if (Over()) break;
  }
  End();
}

// Before the end, what the program sent goes out, at most the send limit after the stop: no new
// connection is taken and no join request sent; a host first ends the program's connection to
// its own host part, and every other connection once that part has read the end.
void Worker::BeginEnd() {
  if (programEnd_.Stopping()) return;
  stopAt_ = NetSendTime();
  programEnd_.Stop(stopAt_);
  if (Host()) hostEnd_ = HostEnd::kRelayingOwn;
}

// After a pass: the host part has read the program's end over its own connection (and the pass
// has relayed what came before it), or that cannot come any more. A program's connection that
// is gone meanwhile changes nothing: what it sent before is still read up to its end.
void Worker::AdvanceHostEnd() {
  if (hostEnd_ != HostEnd::kRelayingOwn) return;
  const Connection* own = OwnConnection();
  const bool relayed = !own || own->end.PeerEnded() || own->end.IsClosed() || own->end.GivenUp();
  if (!relayed && !NetSendLimitPassed(stopAt_)) return;
  hostEnd_ = HostEnd::kEndingEach;
  for (const auto& c : connections_) c->end.Stop(stopAt_);
}

bool Worker::Over() const {
  if (!programEnd_.IsClosed()) return false;
  if (hostEnd_ == HostEnd::kServing) return true;
  if (hostEnd_ == HostEnd::kRelayingOwn) return false;
  for (const auto& c : connections_)
    if (!c->end.IsClosed()) return false;
  return true;
}

void Worker::Pass() {
  bool activity = programEnd_.MaySend() && SendJoinRequests();
  LookAtProgram(&activity);
  const bool host = Host();
  if (host && ServeConnections()) activity = true;
  {
    NetSessionLock lock(s_);
    if (host) DropUntrusted();
    // Ids first: a text for a player whose id came in this pass is that player's.
    TakeAnswers();
    DeliverLocalTexts();
    if (host) {
      if (s_.received.first) activity = true;
      ServeReceived(lock);
    }
    s_.received.Clear();
  }
  Delivered();
  if (host && hostEnd_ != HostEnd::kEndingEach && CloseExpired()) activity = true;
  if (host) AdvanceHostEnd();
  textDrops_.Write("net: too many texts waiting, oldest dropped\n");
  answerDrops_.Write("net: too many answers waiting, oldest dropped\n");
  leaveDrops_.Write("net: too many leave events waiting, oldest dropped\n");
  if (!activity) SleepThread(programEnd_.Stopping() ? kEndingSleepMs : kIdleSleepMs);
}

// The pass has taken everything read in it.
void Worker::Delivered() {
  programEnd_.Delivered();
  for (const auto& c : connections_) c->end.Delivered();
}

// What a connection's end needs to know of it: the time once the limit runs, and the bytes its
// peer has not acknowledged once our side has ended (not while they may not close it).
NetConnectionEnd::Look Worker::LookOf(int slot, const NetConnectionEnd& end,
                                      bool acknowledgement) {
  NetConnectionEnd::Look look;
  if (end.WantsTime()) {
    look.now = NetSendTime();
    look.limitMs = NetSendLimit();
  }
  if (acknowledgement && end.WantsAcknowledgement()) look.unacknowledged = SocketUnacknowledged(slot);
  return look;
}

void Worker::EndSending(int slot, NetConnectionEnd& end) {
  const int r = EndNetSlotSending(slot);
  if (r == 0) end.Sent(Sending::kWaiting);
  else end.EndedOurSide(r > 0);
}

bool Worker::SendJoinRequests() {
  std::vector<NetMessage> requests;
  {
    NetSessionLock lock(s_);
    for (NetPlayer* p = s_.localPlayers.first; p; p = p->next) {
      if (p->id != kNetStateJoinWaiting) continue;
      requests.emplace_back();
      BuildJoinRequest(*p, &requests.back());
      p->id = kNetStateJoinSent;
    }
  }
  for (const NetMessage& request : requests) SendToHost(s_, request, false);
  return !requests.empty();
}

// One look at the connection to the host. A send of the main thread that failed has broken it
// (what the host sent before is still read) or given it up (the host took nothing for the send
// limit). A host's program ends its side while its host part relays: its acknowledgement does
// not close it then, the host part's end does.
void Worker::LookAtProgram(bool* activity) {
  NetConnectionEnd& end = programEnd_;
  if (end.IsClosed()) return;
  const int slot = s_.connectionSlot.load();
  const bool acknowledgement = hostEnd_ != HostEnd::kRelayingOwn;
  end.Begin(LookOf(slot, end, acknowledgement));
  if (s_.connectionLost.load()) end.Sent(NetSlotBroken(slot) ? Sending::kBroken : Sending::kGivenUp);
  for (;;) {
    switch (end.Next()) {
      case EndAction::kSend:
        end.Sent(FlushNetSlotOutbox(slot));
        break;
      case EndAction::kEndOurSide:
        EndSending(slot, end);
        break;
      case EndAction::kRead:
        DrainProgram(slot, activity);
        break;
      case EndAction::kClose:
        CloseNetSlot(s_.connectionSlot);
        end.Closed();
        *activity = true;
        return;
      case EndAction::kDeliver:
      case EndAction::kNone:
        return;
    }
  }
}

// What came from the host, as much as one pass takes.
void Worker::DrainProgram(int slot, bool* activity) {
  for (int i = 0; i < kHostDrainMax; ++i) {
    const NetRead r = ReadNetMessage(slot, hostReader_, &message_);
    if (r == NetRead::kMessage) {
      Receive(message_, slot);
      programEnd_.Read(Reading::kMessage);
      *activity = true;
      continue;
    }
    programEnd_.Read(r == NetRead::kClosed ? Reading::kEnd : Reading::kNothing);
    if (r == NetRead::kClosed) *activity = true;
    return;
  }
}

bool Worker::ServeConnections() {
  bool activity = false;
  bool accept;
  {
    NetSessionLock lock(s_);
    accept = s_.acceptJoins != 0;
  }
  const SteadyClock::time_point now = SteadyClock::now();
  if (accept && hostEnd_ == HostEnd::kServing) {
    SocketAddress from;
    int slot = AcceptSocket(s_.listenSlot.load(), &from);
    if (slot >= 0) {
      activity = true;
      if (connections_.size() < size_t(kNetMaxConnections)) {
        // The host's own connection carries no texts to relay: only answers to its players.
        const bool own = from.ip == ownAddress_.ip && from.port == ownAddress_.port;
        AdoptNetSlot(slot, !own);
        connections_.push_back(std::make_unique<Connection>(slot, own, now));
        connectionAt_[size_t(slot)] = connections_.back().get();
      } else {
        CloseNetSlot(slot);
      }
    }
  }
  size_t end = connections_.size();
  for (size_t i = 0; i < end; ++i) {
    Connection& c = *connections_[i];
    if (c.end.IsClosed() || !LookAtConnection(c, now, &activity)) continue;
    activity = true;
    if (hostEnd_ == HostEnd::kEndingEach) {
      CloseEnded(c);
      continue;
    }
    DropConnection(c.slot);
    // The last connection takes its place and is read in the next pass.
    connections_[i] = std::move(connections_.back());
    connections_.pop_back();
    --end;
  }
  return activity;
}

// One look at an accepted connection; true when it is to be closed. While the host relays what
// its program sent, the end of its own connection keeps that connection (and its players).
bool Worker::LookAtConnection(Connection& c, SteadyClock::time_point now, bool* activity) {
  NetConnectionEnd& end = c.end;
  end.Begin(LookOf(c.slot, end, true));
  for (;;) {
    switch (end.Next()) {
      case EndAction::kSend:
        end.Sent(FlushNetSlotOutbox(c.slot));
        break;
      case EndAction::kEndOurSide:
        EndSending(c.slot, end);
        break;
      case EndAction::kRead:
        ReadConnection(c, now, activity);
        break;
      case EndAction::kClose:
        return !(c.own && hostEnd_ == HostEnd::kRelayingOwn && end.PeerEnded());
      case EndAction::kDeliver:
      case EndAction::kNone:
        return false;
    }
  }
}

// At most one message of an accepted connection in a pass, a few while it ends. While the host
// ends, nothing that comes over a connection without players could be served: it is read and
// dropped (unread bytes would make the close a reset), and never keeps the close waiting.
void Worker::ReadConnection(Connection& c, SteadyClock::time_point now, bool* activity) {
  if (hostEnd_ == HostEnd::kEndingEach && c.players == 0) {
    c.end.Read(DropIncoming(c.slot) ? Reading::kEnd : Reading::kNothing);
    return;
  }
  const int most = c.end.Stopping() ? kEndingReadsMax : 1;
  NetRead r = NetRead::kNothing;
  for (int i = 0; i < most; ++i) {
    r = ReadNetMessage(c.slot, c.reader, &message_);
    if (r != NetRead::kMessage) break;
    Receive(message_, c.slot);
    c.end.Read(Reading::kMessage);
    *activity = true;
    c.inFrame = false;
  }
  if (r == NetRead::kMessage) return;
  if (r == NetRead::kClosed) {
    c.end.Read(Reading::kEnd);
    *activity = true;
    return;
  }
  c.end.Read(Reading::kNothing);
  // Nothing whole came: what the reader holds is the beginning of the next message.
  if (c.reader.Pending() == 0) {
    c.inFrame = false;
  } else if (!c.inFrame) {
    c.inFrame = true;
    c.frameSince = now;
  }
}

// Reads and drops what has come, a bounded amount; true at the peer's end (or when the
// connection is gone).
bool DropIncoming(int slot) {
  char dropped[4096];
  for (int reads = 0; reads < kEndingReadsMax; ++reads) {
    const int n = ReceiveSocketData(slot, dropped, int(sizeof dropped), false);
    if (n == -2) return false;
    if (n == 0 || (n < 0 && !SocketSlotOpen(slot))) return true;
    if (n < 0) return false;
  }
  return false;
}

// A connection that has ended while the host ends: closed, its players left as they are. It
// stays at its slot until the worker ends (no connection is taken any more), so that texts for
// the players of the host's own connection still reach them after it has closed.
void Worker::CloseEnded(Connection& c) {
  CloseNetSlot(c.slot);
  c.end.Closed();
}

// After the pass has served its joins: the connections past a time limit are closed.
bool Worker::CloseExpired() {
  bool activity = false;
  const SteadyClock::time_point now = SteadyClock::now();
  for (size_t i = 0; i < connections_.size();) {
    if (connections_[i]->end.IsClosed() || !connections_[i]->Expired(now)) {
      ++i;
      continue;
    }
    DropConnection(connections_[i]->slot);
    connections_[i] = std::move(connections_.back());
    connections_.pop_back();
    activity = true;
  }
  return activity;
}

// Every player of a closed connection leaves; the texts it brought stay for the local players,
// counted as departed.
void Worker::DropConnection(int slot) {
  {
    NetSessionLock lock(s_);
    for (NetPlayer* p = s_.peers.first; p;) {
      NetPlayer* next = p->next;
      if (p->slot == slot) RemovePeer(p);
      p = next;
    }
    NetSenderQueues& queues = s_.senderQueues;
    queues.Retire(slot);
    const int departed = NetSenderQueues::kDeparted;
    if (queues.Bytes(departed) > kNetQueueMax) {
      while (queues.Bytes(departed) > kNetQueueMax) queues.Remove(queues.Oldest(departed));
      textDrops_.Dropped(departed);
    } else {
      textDrops_.Holds(departed, queues.Bytes(departed));
    }
    textDrops_.Holds(size_t(slot), 0);
  }
  connectionAt_[size_t(slot)] = nullptr;
  CloseNetSlot(slot);
}

void Worker::Receive(const NetMessage& message, int source) {
  NetMessageNode* node = NetMessageNode::Make(message, source);
  NetSessionLock lock(s_);
  s_.received.Append(node);
}

// A player of the connection the message came from is its sender.
bool Worker::SpeaksForOwnPlayer(const NetMessageNode& node) const {
  NetPlayer* p = PeerWithId(node.from);
  return p && p->slot == node.source;
}

// What came over an accepted connection must be a join request of the right size or come from
// a player of that connection; what only the host sends is never taken from a player.
void Worker::DropUntrusted() {
  const int own = s_.connectionSlot.load();
  for (NetMessageNode* node = s_.received.first; node;) {
    const NetMessageNode& m = *node;
    bool keep = true;
    if (node->source != own) {
      switch (m.kind) {
        case kNetJoin:
          keep = m.to == kNetHostId && m.length == kNetJoinRecordSize;
          break;
        case kNetText:
          keep = SpeaksForOwnPlayer(*node);
          break;
        case kNetLeave:
        case kNetAskCount:
        case kNetAskIdAt:
        case kNetAskName:
        case kNetAskConfirm:
          keep = m.to == kNetHostId && SpeaksForOwnPlayer(*node);
          break;
        default:
          keep = false;
      }
    }
    node = keep ? node->next : s_.received.Remove(node);
  }
}

// The local player a text is for: on a host only when that id joined over the host's own
// connection (else the text goes on to the peer that has the id).
NetPlayer* Worker::LocalRecipient(const NetMessageNode& node) const {
  if (node.kind != kNetText) return nullptr;
  NetPlayer* player = LocalPlayerWithId(node.to);
  if (!player || node.source == s_.connectionSlot.load()) return player;
  NetPlayer* peer = PeerWithId(node.to);
  return peer && OnOwnConnection(*peer) ? player : nullptr;
}

// Texts for this program's players. On a host, those from its players are taken here, in the
// pass that reads them, whether sent to one player or to every player: the texts of one sender
// reach each player in the order sent, also when a pass reads several of them.
void Worker::DeliverLocalTexts() {
  const bool host = Host();
  for (NetMessageNode* node = s_.received.first; node;) {
    if (host && node->kind == kNetText && node->to == kNetEveryone) {
      QueueForOwnPlayers(*node);
      node = node->next;
      continue;
    }
    NetPlayer* player = LocalRecipient(*node);
    if (!player) {
      node = node->next;
      continue;
    }
    NetMessageNode* next = s_.received.Unlink(node);
    Queue(*player, node);
    node = next;
  }
}

// A copy of a text for every player for each of this program's own players but its sender (a
// few, walked instead of every peer); the text stays to be relayed to the other connections. A
// sender given up meanwhile gets no more.
void Worker::QueueForOwnPlayers(const NetMessageNode& text) {
  const Connection* sender = connectionAt_[size_t(text.source)];
  if (!sender) return;
  for (NetPlayer* local = s_.localPlayers.first; local && !sender->end.GivenUp();
       local = local->next) {
    const NetPlayer* peer = IsNetPlayerId(local->id) ? PeerWithId(local->id) : nullptr;
    if (!peer || peer->queryOnly || peer->id == text.from || !OnOwnConnection(*peer)) continue;
    Queue(*local, NetMessageNode::Copy(text, peer->id));
  }
}

// Queues a text for a local player against the connection it came by. A player connection that
// would pass the bound is given up; the program's own connections (to its host, and on a host
// the one of its own players) push out their oldest texts instead. What comes from the host
// pushes out the oldest of the player that has the most waiting: one who sends a little loses
// nothing to one who floods.
void Worker::Queue(NetPlayer& player, NetMessageNode* node) {
  NetSenderQueues& queues = s_.senderQueues;
  const int sender =
      node->source == s_.connectionSlot.load() ? NetSenderQueues::kFromHost : node->source;
  Connection* connection = connectionAt_[size_t(node->source)];
  if (connection && connection->end.GivenUp()) {
    delete node;
    return;
  }
  const int64_t bytes = node->Bytes();
  if (queues.Bytes(sender) + bytes > kNetQueueMax) {
    if (connection && !connection->own) {
      connection->end.GiveUp();
      delete node;
      return;
    }
    while (queues.Oldest(sender) && queues.Bytes(sender) + bytes > kNetQueueMax)
      queues.Remove(queues.Oldest(sender));
    textDrops_.Dropped(size_t(sender));
  } else {
    textDrops_.Holds(size_t(sender), queues.Bytes(sender));
  }
  queues.Add(player, node, sender);
}

// Host: the players' messages, all of them checked by DropUntrusted. A text for a player id that
// nobody has waits for the joins of the pass: the id may be given out in it.
void Worker::ServeReceived(NetSessionLock& lock) {
  const int own = s_.connectionSlot.load();
  bool waiting = false;
  for (int round = 0; round < 2; ++round) {
    for (NetMessageNode* node = s_.received.first; node;) {
      if (node->source == own) {
        node = node->next;
        continue;
      }
      // Nothing more is served from a connection that has been given up; one that broke is
      // served what it sent before.
      const Connection* connection = connectionAt_[size_t(node->source)];
      if (!connection || connection->end.GivenUp()) {
        node = s_.received.Remove(node);
        continue;
      }
      if (round == 0 && node->kind == kNetText && node->to != kNetEveryone &&
          !PeerWithId(node->to)) {
        waiting = true;
        node = node->next;
        continue;
      }
      Serve(*node, lock);
      node = s_.received.Remove(node);
    }
    if (!waiting) break;
  }
}

void Worker::Serve(const NetMessageNode& node, NetSessionLock& lock) {
  switch (node.kind) {
    case kNetText:
      Forward(node, lock);
      break;
    case kNetJoin:
      Join(node, lock);
      break;
    case kNetLeave:
      Leave(node.from);
      break;
    default:
      Answer(node, lock);
  }
}

// Texts for players of other connections go out on them; this program's own players have had
// their copies of a text for every player (DeliverLocalTexts). A sender given up meanwhile is
// served no further.
void Worker::Forward(const NetMessageNode& text, NetSessionLock& lock) {
  text.CopyTo(&outgoing_);
  if (text.to != kNetEveryone) {
    if (NetPlayer* p = PeerWithId(text.to)) SendTo(p->slot, outgoing_, lock, text.source);
    return;
  }
  const Connection* sender = connectionAt_[size_t(text.source)];
  for (NetPlayer* p = s_.peers.first; p && !sender->end.GivenUp(); p = p->next) {
    if (p->queryOnly || p->id == text.from) continue;
    if (OnOwnConnection(*p) && LocalPlayerWithId(p->id)) continue;
    outgoing_.to = p->id;
    SendTo(p->slot, outgoing_, lock, text.source);
  }
}

void Worker::Join(const NetMessageNode& node, NetSessionLock& lock) {
  if (!s_.acceptJoins || hostEnd_ == HostEnd::kEndingEach) return;
  Connection* connection = connectionAt_[size_t(node.source)];
  if (!connection || connection->players >= kNetPlayersPerConnection) return;
  const uint16_t id = TakePeerId();
  if (!id) return;
  const uint8_t* record = node.payload();
  NetPlayer* peer = new NetPlayer;
  peer->slot = node.source;
  peer->id = id;
  peer->queryOnly = record[6] ? 1 : 0;
  peer->eventFlag = 0;
  const char* name = reinterpret_cast<const char*>(record + 8);
  std::memcpy(peer->name, name, strnlen(name, kNetNameMax));
  s_.peers.Append(peer);
  peerById_[id] = peer;
  ++connection->players;
  connection->joined = true;
  NetMessage answer;
  answer.kind = kNetJoinAnswer;
  answer.to = id;
  answer.from = kNetHostId;
  SendTo(peer->slot, answer, lock);
}

void Worker::Leave(uint16_t id) {
  if (NetPlayer* p = PeerWithId(id)) RemovePeer(p);
}

// Records the leave (on a host; past the bound the oldest record goes) and frees the peer with
// its texts; the lock is held.
void Worker::RemovePeer(NetPlayer* peer) {
  if (s_.isHost) {
    NetLeaveEvent* event = new NetLeaveEvent;
    event->id = peer->id;
    s_.leaveEvents.Append(event);
    if (s_.leaveEvents.count > kNetLeaveEventsMax) {
      s_.leaveEvents.Remove(s_.leaveEvents.first);
      leaveDrops_.Dropped(0);
    } else {
      leaveDrops_.Holds(0, s_.leaveEvents.count);
    }
  }
  peerById_[peer->id] = nullptr;
  if (Connection* c = connectionAt_[size_t(peer->slot)]) --c->players;
  s_.peers.Remove(peer);
}

void Worker::Answer(const NetMessageNode& node, NetSessionLock& lock) {
  node.CopyTo(&outgoing_);
  const NetMessage& question = outgoing_;
  NetPlayer* asker = PeerWithId(question.from);
  if (!asker) return;
  NetMessage answer;
  answer.kind = question.kind;
  answer.to = question.from;
  answer.from = kNetHostId;
  switch (question.kind) {
    case kNetAskCount: {
      uint16_t count = 0;
      for (NetPlayer* p = s_.peers.first; p; p = p->next)
        if (!p->queryOnly && IsNetPlayerId(p->id)) ++count;
      SetNetPayloadNumber(answer, count);
      break;
    }
    case kNetAskIdAt: {
      int index = NetPayloadNumber(question);
      uint16_t id = 0;
      for (NetPlayer* p = s_.peers.first; p && !id; p = p->next)
        if (!p->queryOnly && index-- == 0) id = p->id;
      SetNetPayloadNumber(answer, id);
      break;
    }
    case kNetAskName: {
      NetPlayer* p = PeerWithId(NetPayloadNumber(question));
      const char* name = p && p->name[0] ? p->name : "NO_DATA";
      answer.length = uint16_t(std::strlen(name));
      std::memcpy(answer.payload, name, answer.length + 1);
      break;
    }
    default:
      SetNetPayloadNumber(answer, 1);
  }
  SendTo(asker->slot, answer, lock);
}

// What the host sent this program: answers to its questions and ids for its players.
void Worker::TakeAnswers() {
  const int own = s_.connectionSlot.load();
  for (NetMessageNode* node = s_.received.first; node;) {
    const NetMessageNode& m = *node;
    const bool answer = m.kind > 99;  // a question comes back with its own kind
    if (node->source != own || m.from != kNetHostId || (!answer && m.kind != kNetJoinAnswer)) {
      node = node->next;
      continue;
    }
    if (m.kind == kNetJoinAnswer) {
      if (IsNetPlayerId(m.to)) {
        for (NetPlayer* p = s_.localPlayers.first; p; p = p->next) {
          if (p->id != kNetStateJoinSent) continue;
          p->id = m.to;
          break;
        }
      }
      node = s_.received.Remove(node);
    } else {
      NetMessageNode* next = s_.received.Unlink(node);
      // Answers nobody asked for push out the oldest, each sorted as it goes: one due to a
      // question that gave up is passed by, and a question whose answer goes unseen no longer
      // waits for it.
      if (s_.replies.bytes + node->Bytes() > kNetQueueMax) {
        while (s_.replies.first && s_.replies.bytes + node->Bytes() > kNetQueueMax) {
          s_.answers.Sort(s_.replies.first->kind, NetAnswerWellFormed(*s_.replies.first));
          s_.replies.Remove(s_.replies.first);
        }
        answerDrops_.Dropped(0);
      } else {
        answerDrops_.Holds(0, s_.replies.bytes);
      }
      s_.replies.Append(node);
      node = next;
    }
  }
}

// A send without the lock, to a connection that may still be sent to. One whose send fails has
// broken (what its peer sent before is still read); one that cannot take it is given up. A text
// names the connection it came by as its source.
void Worker::SendTo(int slot, const NetMessage& message, NetSessionLock& lock, int source) {
  Connection* connection = connectionAt_[size_t(slot)];
  if (!connection || !connection->end.MaySend()) return;
  lock.Unlock();
  const bool sent = SendNetMessage(slot, message, source) != 0;
  const bool broken = !sent && NetSlotBroken(slot);
  lock.Lock();
  if (!sent) connection->end.Sent(broken ? Sending::kBroken : Sending::kGivenUp);
}

// The next player id from nextPeerId on that no peer has (after 65279 comes 1); 0 when every
// id is taken.
uint16_t Worker::TakePeerId() {
  if (s_.peers.count >= kNetLastPlayerId) return 0;
  for (;;) {
    const uint16_t id = s_.nextPeerId;
    s_.nextPeerId = id >= kNetLastPlayerId ? 1 : uint16_t(id + 1);
    if (IsNetPlayerId(id) && !peerById_[id]) return id;
  }
}

NetPlayer* Worker::PeerWithId(uint16_t id) const { return peerById_[id]; }

NetPlayer* Worker::LocalPlayerWithId(uint16_t id) const {
  if (!IsNetPlayerId(id)) return nullptr;
  for (NetPlayer* p = s_.localPlayers.first; p; p = p->next)
    if (p->id == id) return p;
  return nullptr;
}

Connection* Worker::OwnConnection() const {
  for (const auto& c : connections_)
    if (c->own) return c.get();
  return nullptr;
}

bool Worker::OnOwnConnection(const NetPlayer& peer) const {
  const Connection* c = connectionAt_[size_t(peer.slot)];
  return c && c->own;
}

void Worker::End() {
  NetSessionLock lock(s_);
  for (auto& c : connections_) {
    connectionAt_[size_t(c->slot)] = nullptr;
    if (!c->end.IsClosed()) CloseNetSlot(c->slot);
  }
  connections_.clear();
  CloseNetSlot(s_.listenSlot);
  CloseNetSlot(s_.connectionSlot);
  s_.received.Clear();
  ResetNetSession(s_);
  s_.running = 0;
}

}  // namespace

int SetNetJoinLimit(int ms) { return g_joinLimitMs.exchange(ms); }

int SetNetFrameLimit(int ms) { return g_frameLimitMs.exchange(ms); }

uint32_t RunNetSessionWorker(void* session) {
  // The worker's state holds a reader per connection: kept off the thread's stack.
  auto worker = std::make_unique<Worker>(*static_cast<NetSession*>(session));
  worker->Run();
  return 0;
}
