// The session's worker thread: sends the join requests of new local players, reads the
// connection to the host and, on the host, accepts connections, checks and forwards what the
// players send, answers their questions and registers who joins and leaves.
#include <cstring>
#include <memory>
#include <vector>

#include "net/session.h"
#include "net/socket_layer.h"

namespace {

constexpr int kIdleSleepMs = 10;
// Messages taken from the connection to the host in one pass at most, so that a flood from it
// never keeps a stop waiting.
constexpr int kHostDrainMax = 1024;

// A connection the host accepted.
struct Connection {
  explicit Connection(int s) : slot(s) {}
  int slot;
  bool failed = false;  // it cannot take what is sent to it: closed in the next pass
  NetFrameReader reader;
};

class Worker {
 public:
  explicit Worker(NetSession& session) : s_(session) {}
  void Run();

 private:
  bool SendJoinRequests();
  bool ReadHostConnection(bool* activity);
  bool ServeConnections();
  void DropConnection(int slot);
  void Receive(const NetMessage& message, int source);
  bool SpeaksForOwnPlayer(const NetMessageNode& node) const;
  void DropUntrusted();
  void DeliverLocalTexts();
  void ServeReceived(NetSessionLock& lock);
  void Forward(const NetMessage& text, NetSessionLock& lock);
  void Join(const NetMessageNode& node, NetSessionLock& lock);
  void Leave(uint16_t id);
  void RemovePeer(NetPlayer* peer);
  void Answer(const NetMessage& question, NetSessionLock& lock);
  void TakeAnswers();
  void SendTo(int slot, const NetMessage& message, NetSessionLock& lock);
  uint16_t TakePeerId();
  NetPlayer* PeerWithId(uint16_t id) const;
  void End();

  NetSession& s_;
  NetFrameReader hostReader_;
  std::vector<std::unique_ptr<Connection>> connections_;
  // The peer of each id (ids are never shared).
  std::vector<NetPlayer*> peerById_ = std::vector<NetPlayer*>(65536, nullptr);
  NetMessage message_;
};

// The command that starts the worker has set running and cleared stopRequest already: a stop
// asked before the thread is under way is never lost.
void Worker::Run() {
  for (;;) {
    {
      NetSessionLock lock(s_);
      if (s_.stopRequest) break;
    }
    bool activity = SendJoinRequests();
    if (!ReadHostConnection(&activity)) break;
    const bool host = s_.listenSlot.load() != -1;
    if (host && ServeConnections()) activity = true;
    {
      NetSessionLock lock(s_);
      if (host) DropUntrusted();
      DeliverLocalTexts();
      if (host) {
        if (s_.received.first) activity = true;
        ServeReceived(lock);
      }
      TakeAnswers();
      s_.received.Clear();
    }
    if (!activity) SleepThread(kIdleSleepMs);
  }
  End();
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

// False when the connection to the host is gone.
bool Worker::ReadHostConnection(bool* activity) {
  const int slot = s_.connectionSlot.load();
  if (!FlushNetSlot(slot)) return false;
  for (int i = 0; i < kHostDrainMax; ++i) {
    if (s_.connectionLost.load()) return false;
    NetRead r = ReadNetMessage(slot, hostReader_, &message_);
    if (r == NetRead::kClosed) return false;
    if (r != NetRead::kMessage) break;
    Receive(message_, slot);
    *activity = true;
  }
  return true;
}

bool Worker::ServeConnections() {
  bool activity = false;
  bool accept;
  {
    NetSessionLock lock(s_);
    accept = s_.acceptJoins != 0;
  }
  if (accept) {
    int slot = AcceptSocket(s_.listenSlot.load(), nullptr);
    if (slot >= 0) {
      activity = true;
      AdoptNetSlot(slot);
      if (connections_.size() < size_t(kNetMaxConnections))
        connections_.push_back(std::make_unique<Connection>(slot));
      else
        CloseNetSlot(slot);
    }
  }
  size_t end = connections_.size();
  for (size_t i = 0; i < end; ++i) {
    Connection& c = *connections_[i];
    if (!c.failed && !FlushNetSlot(c.slot)) c.failed = true;
    NetRead r = c.failed ? NetRead::kClosed : ReadNetMessage(c.slot, c.reader, &message_);
    if (r == NetRead::kMessage) {
      Receive(message_, c.slot);
      activity = true;
    } else if (r == NetRead::kClosed) {
      DropConnection(c.slot);
      // The last connection takes its place and is read in the next pass.
      connections_[i] = std::move(connections_.back());
      connections_.pop_back();
      --end;
      activity = true;
    }
  }
  return activity;
}

// Every player of a closed connection leaves.
void Worker::DropConnection(int slot) {
  {
    NetSessionLock lock(s_);
    for (NetPlayer* p = s_.peers.first; p;) {
      NetPlayer* next = p->next;
      if (p->slot == slot) RemovePeer(p);
      p = next;
    }
  }
  CloseNetSlot(slot);
}

void Worker::Receive(const NetMessage& message, int source) {
  NetMessageNode* node = new NetMessageNode;
  node->message = message;
  node->source = source;
  NetSessionLock lock(s_);
  s_.received.Append(node);
}

// A player of the connection the message came from is its sender.
bool Worker::SpeaksForOwnPlayer(const NetMessageNode& node) const {
  NetPlayer* p = PeerWithId(node.message.from);
  return p && p->slot == node.source;
}

// What came over an accepted connection must be a join request of the right size or come from
// a player of that connection; what only the host sends is never taken from a player.
void Worker::DropUntrusted() {
  const int own = s_.connectionSlot.load();
  for (NetMessageNode* node = s_.received.first; node;) {
    const NetMessage& m = node->message;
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

void Worker::DeliverLocalTexts() {
  for (NetMessageNode* node = s_.received.first; node;) {
    NetPlayer* player = nullptr;
    if (node->message.kind == kNetText) {
      for (NetPlayer* p = s_.localPlayers.first; p && !player; p = p->next)
        if (p->id == node->message.to) player = p;
    }
    if (!player) {
      node = node->next;
      continue;
    }
    NetMessageNode* next = s_.received.Unlink(node);
    player->texts.Append(node);
    node = next;
  }
}

// Host: the players' messages, all of them checked by DropUntrusted.
void Worker::ServeReceived(NetSessionLock& lock) {
  const int own = s_.connectionSlot.load();
  for (NetMessageNode* node = s_.received.first; node;) {
    if (node->source == own) {
      node = node->next;
      continue;
    }
    const NetMessage& m = node->message;
    switch (m.kind) {
      case kNetText:
        Forward(m, lock);
        break;
      case kNetJoin:
        Join(*node, lock);
        break;
      case kNetLeave:
        Leave(m.from);
        break;
      default:
        Answer(m, lock);
    }
    node = s_.received.Remove(node);
  }
}

void Worker::Forward(const NetMessage& text, NetSessionLock& lock) {
  if (text.to != kNetEveryone) {
    if (NetPlayer* p = PeerWithId(text.to)) SendTo(p->slot, text, lock);
    return;
  }
  NetMessage copy = text;
  for (NetPlayer* p = s_.peers.first; p; p = p->next) {
    if (p->queryOnly || p->id == text.from) continue;
    copy.to = p->id;
    SendTo(p->slot, copy, lock);
  }
}

void Worker::Join(const NetMessageNode& node, NetSessionLock& lock) {
  if (!s_.acceptJoins) return;
  const uint16_t id = TakePeerId();
  if (!id) return;
  const uint8_t* record = node.message.payload;
  NetPlayer* peer = new NetPlayer;
  peer->slot = node.source;
  peer->id = id;
  peer->queryOnly = record[6] ? 1 : 0;
  peer->eventFlag = 0;
  const char* name = reinterpret_cast<const char*>(record + 8);
  std::memcpy(peer->name, name, strnlen(name, kNetNameMax));
  s_.peers.Append(peer);
  peerById_[id] = peer;
  NetMessage answer;
  answer.kind = kNetJoinAnswer;
  answer.to = id;
  answer.from = kNetHostId;
  SendTo(peer->slot, answer, lock);
}

void Worker::Leave(uint16_t id) {
  if (NetPlayer* p = PeerWithId(id)) RemovePeer(p);
}

// Records the leave (on a host) and frees the peer with its texts; the lock is held.
void Worker::RemovePeer(NetPlayer* peer) {
  if (s_.isHost) {
    NetLeaveEvent* event = new NetLeaveEvent;
    event->id = peer->id;
    s_.leaveEvents.Append(event);
  }
  peerById_[peer->id] = nullptr;
  s_.peers.Remove(peer);
}

void Worker::Answer(const NetMessage& question, NetSessionLock& lock) {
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
    const NetMessage& m = node->message;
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
      s_.replies.Append(node);
      node = next;
    }
  }
}

// A send without the lock; a connection that cannot take it is given up.
void Worker::SendTo(int slot, const NetMessage& message, NetSessionLock& lock) {
  Connection* connection = nullptr;
  for (auto& c : connections_)
    if (c->slot == slot) connection = c.get();
  if (!connection || connection->failed) return;
  lock.Unlock();
  const bool sent = SendNetMessage(slot, message) != 0;
  lock.Lock();
  if (!sent) connection->failed = true;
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

void Worker::End() {
  NetSessionLock lock(s_);
  for (auto& c : connections_) CloseNetSlot(c->slot);
  connections_.clear();
  CloseNetSlot(s_.listenSlot);
  CloseNetSlot(s_.connectionSlot);
  s_.received.Clear();
  ResetNetSession(s_);
  s_.running = 0;
}

}  // namespace

uint32_t RunNetSessionWorker(void* session) {
  // The worker's state holds a reader per connection: kept off the thread's stack.
  auto worker = std::make_unique<Worker>(*static_cast<NetSession*>(session));
  worker->Run();
  return 0;
}
