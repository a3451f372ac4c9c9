#include "net/session.h"

#include <chrono>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "net/socket_layer.h"

NetSession* g_netSession = nullptr;

namespace {

constexpr int kIdTries = 250;
constexpr int kIdPollMs = 20;
constexpr int kStopPollMs = 50;

using SteadyClock = std::chrono::steady_clock;

constexpr size_t kKeptCapacity = 1 << 16;

// What waits to go out on one socket slot, under its lock: sends on a connection never
// interleave, and a close waits for the send under way.
struct Outbox {
  std::mutex mutex;
  std::vector<uint8_t> bytes;
  size_t done = 0;
  SteadyClock::time_point since;  // when the bytes began to wait

  bool Empty() const { return done == bytes.size(); }
  void Clear() {
    bytes.clear();
    if (bytes.capacity() > kKeptCapacity) bytes.shrink_to_fit();
    done = 0;
  }
  // Drops the bytes that went once they are most of the buffer.
  void Compact() {
    if (done < bytes.size() / 2) return;
    bytes.erase(bytes.begin(), bytes.begin() + std::ptrdiff_t(done));
    done = 0;
  }
};
Outbox g_outboxes[kSocketSlots];

void Put16(uint8_t* at, uint16_t value) {
  at[0] = uint8_t(value);
  at[1] = uint8_t(value >> 8);
}

uint16_t Get16(const uint8_t* at) { return uint16_t(at[0] | at[1] << 8); }

bool ValidSlot(int slot) { return slot >= 0 && slot < kSocketSlots; }

bool Stalled(const Outbox& box) {
  return SteadyClock::now() - box.since >= std::chrono::milliseconds(kNetSendLimitMs);
}

// Sends what the socket takes; false on a failure or when bytes have waited for the limit.
bool FlushLocked(int slot, Outbox& box) {
  while (!box.Empty()) {
    int n = SendSocketDataNow(slot, box.bytes.data() + box.done, int(box.bytes.size() - box.done));
    if (n < 0) return false;
    if (n == 0) {
      box.Compact();
      return !Stalled(box);
    }
    box.done += size_t(n);
  }
  box.Clear();
  return true;
}

bool PostLocked(int slot, Outbox& box, const NetMessage& message) {
  uint8_t wire[kNetHeaderSize + kNetPayloadMax];
  const int n = EncodeNetMessage(message, wire);
  if (!box.Empty() && !FlushLocked(slot, box)) return false;
  int sent = 0;
  if (box.Empty()) {
    sent = SendSocketDataNow(slot, wire, n);
    if (sent < 0) return false;
    if (sent == n) return true;
    box.Clear();
    box.since = SteadyClock::now();
  }
  if (box.bytes.size() - box.done + size_t(n - sent) > size_t(kNetOutboxMax)) return false;
  box.bytes.insert(box.bytes.end(), wire + sent, wire + n);
  return true;
}

}  // namespace

int EncodeNetMessage(const NetMessage& message, uint8_t* out) {
  const uint16_t length = message.length > kNetPayloadMax ? kNetPayloadMax : message.length;
  out[0] = message.kind;
  Put16(out + 1, length);
  Put16(out + 3, message.to);
  Put16(out + 5, message.from);
  std::memcpy(out + kNetHeaderSize, message.payload, length);
  return kNetHeaderSize + length;
}

uint16_t NetPayloadNumber(const NetMessage& message) {
  if (message.length >= 2) return Get16(message.payload);
  return message.length == 1 ? message.payload[0] : 0;
}

void SetNetPayloadNumber(NetMessage& message, uint16_t value) {
  Put16(message.payload, value);
  message.payload[2] = 0;
  message.length = 2;
}

NetFrameReader::Result NetFrameReader::Next(NetMessage* out) {
  if (broken_) return kOversize;
  const int have = end_ - begin_;
  if (have < kNetHeaderSize) return kNone;
  const uint8_t* header = buffer_ + begin_;
  const int length = Get16(header + 1);
  if (length > kNetPayloadMax) {
    broken_ = true;
    return kOversize;
  }
  if (have < kNetHeaderSize + length) return kNone;
  out->kind = header[0];
  out->length = uint16_t(length);
  out->to = Get16(header + 3);
  out->from = Get16(header + 5);
  std::memcpy(out->payload, header + kNetHeaderSize, size_t(length));
  out->payload[length] = 0;
  begin_ += kNetHeaderSize + length;
  if (begin_ == end_) begin_ = end_ = 0;
  return kMessage;
}

uint8_t* NetFrameReader::Room(int* size) {
  if (begin_ > 0) {
    std::memmove(buffer_, buffer_ + begin_, size_t(end_ - begin_));
    end_ -= begin_;
    begin_ = 0;
  }
  *size = int(sizeof buffer_) - end_;
  return buffer_ + end_;
}

NetRead ReadNetMessage(int slot, NetFrameReader& reader, NetMessage* out) {
  NetFrameReader::Result r = reader.Next(out);
  if (r == NetFrameReader::kNone) {
    int room = 0;
    uint8_t* at = reader.Room(&room);
    int n = ReceiveSocketData(slot, at, room, false);
    if (n == -2) return NetRead::kNothing;
    if (n == 0) return NetRead::kClosed;
    if (n < 0) return NetRead::kError;
    reader.Took(n);
    r = reader.Next(out);
  }
  if (r == NetFrameReader::kMessage) return NetRead::kMessage;
  return r == NetFrameReader::kOversize ? NetRead::kClosed : NetRead::kNothing;
}

NetMessageNode* NetMessageNode::Make(const NetMessage& message, int32_t source) {
  const uint16_t length = message.length > kNetPayloadMax ? kNetPayloadMax : message.length;
  NetMessageNode* node = new (::operator new(sizeof(NetMessageNode) + length + 1)) NetMessageNode;
  node->source = source;
  node->kind = message.kind;
  node->length = length;
  node->to = message.to;
  node->from = message.from;
  uint8_t* payload = reinterpret_cast<uint8_t*>(node + 1);
  std::memcpy(payload, message.payload, length);
  payload[length] = 0;
  return node;
}

NetMessageNode* NetMessageNode::Copy(const NetMessageNode& node, uint16_t to) {
  NetMessageNode* copy =
      new (::operator new(sizeof(NetMessageNode) + node.length + 1)) NetMessageNode;
  copy->source = node.source;
  copy->kind = node.kind;
  copy->length = node.length;
  copy->to = to;
  copy->from = node.from;
  std::memcpy(copy + 1, node.payload(), size_t(node.length) + 1);
  return copy;
}

void NetMessageNode::CopyTo(NetMessage* out) const {
  out->kind = kind;
  out->length = length;
  out->to = to;
  out->from = from;
  std::memcpy(out->payload, payload(), size_t(length) + 1);
}

void NetSenderQueues::Append(Queue& q, NetMessageNode* node) {
  node->senderPrevious = q.newest;
  node->senderNext = nullptr;
  if (q.newest) q.newest->senderNext = node;
  else q.oldest = node;
  q.newest = node;
  q.bytes += node->Bytes();
}

void NetSenderQueues::Unlink(Queue& q, NetMessageNode* node) {
  if (node->senderPrevious) node->senderPrevious->senderNext = node->senderNext;
  else q.oldest = node->senderNext;
  if (node->senderNext) node->senderNext->senderPrevious = node->senderPrevious;
  else q.newest = node->senderPrevious;
  q.bytes -= node->Bytes();
}

void NetSenderQueues::Reweigh(uint16_t player, Queue& q, int64_t delta) {
  const int64_t before = q.bytes - delta;
  fromHostBytes_ += delta;
  if (before == 0) {
    fromHostBySize_.emplace(q.bytes, player);
    return;
  }
  auto entry = fromHostBySize_.extract({before, player});
  if (q.bytes == 0) {
    fromHost_.erase(player);
    return;
  }
  entry.value().first = q.bytes;
  fromHostBySize_.insert(std::move(entry));
}

void NetSenderQueues::Add(NetPlayer& player, NetMessageNode* node, int sender) {
  node->holder = &player;
  node->sender = sender;
  if (sender == kFromHost) {
    Queue& q = fromHost_[node->from];
    Append(q, node);
    Reweigh(node->from, q, node->Bytes());
  } else {
    Append(queues_[sender], node);
  }
  player.texts.Append(node);
}

void NetSenderQueues::Remove(NetMessageNode* node) {
  if (node->sender == kFromHost) {
    Queue& q = fromHost_[node->from];
    Unlink(q, node);
    Reweigh(node->from, q, -node->Bytes());
  } else {
    Unlink(queues_[node->sender], node);
  }
  node->holder->texts.Remove(node);
}

NetMessageNode* NetSenderQueues::Oldest(int sender) const {
  if (sender != kFromHost) return queues_[sender].oldest;
  if (fromHostBySize_.empty()) return nullptr;
  return fromHost_.at(fromHostBySize_.rbegin()->second).oldest;
}

void NetSenderQueues::Retire(int sender) {
  Queue& q = queues_[sender];
  if (sender == kDeparted || !q.oldest) return;
  Queue& departed = queues_[kDeparted];
  for (NetMessageNode* node = q.oldest; node; node = node->senderNext) node->sender = kDeparted;
  q.oldest->senderPrevious = departed.newest;
  if (departed.newest) departed.newest->senderNext = q.oldest;
  else departed.oldest = q.oldest;
  departed.newest = q.newest;
  departed.bytes += q.bytes;
  q = Queue();
}

void NetSenderQueues::Forget() {
  for (Queue& q : queues_) q = Queue();
  fromHost_.clear();
  fromHostBySize_.clear();
  fromHostBytes_ = 0;
}

int SendNetMessage(int slot, const NetMessage& message) {
  if (!ValidSlot(slot)) return 0;
  Outbox& box = g_outboxes[slot];
  std::lock_guard<std::mutex> hold(box.mutex);
  return PostLocked(slot, box, message) ? 1 : 0;
}

bool FlushNetSlot(int slot) {
  if (!ValidSlot(slot)) return false;
  Outbox& box = g_outboxes[slot];
  std::lock_guard<std::mutex> hold(box.mutex);
  return FlushLocked(slot, box);
}

void AdoptNetSlot(int slot) {
  if (!ValidSlot(slot)) return;
  Outbox& box = g_outboxes[slot];
  std::lock_guard<std::mutex> hold(box.mutex);
  box.Clear();
  SetSocketNoDelay(slot);
}

int SendToHost(NetSession& session, const NetMessage& message, bool wait) {
  const int slot = session.connectionSlot.load();
  if (!ValidSlot(slot)) return 0;
  Outbox& box = g_outboxes[slot];
  const SteadyClock::time_point end = SteadyClock::now() + std::chrono::milliseconds(kNetSendLimitMs);
  for (bool first = true;; first = false) {
    {
      std::lock_guard<std::mutex> hold(box.mutex);
      if (session.connectionSlot.load() != slot) return 0;
      const bool ok = first ? PostLocked(slot, box, message) : FlushLocked(slot, box);
      if (ok && (!wait || box.Empty())) return 1;
      if (!ok || SteadyClock::now() >= end) break;
    }
    SleepThread(1);
  }
  session.connectionLost.store(true);
  return 0;
}

void CloseNetSlot(int slot) {
  if (!ValidSlot(slot)) return;
  Outbox& box = g_outboxes[slot];
  std::lock_guard<std::mutex> hold(box.mutex);
  box.Clear();
  CloseSocketSlot(slot);
}

void CloseNetSlot(std::atomic<int32_t>& slot) {
  const int index = slot.load();
  if (!ValidSlot(index)) return;
  Outbox& box = g_outboxes[index];
  std::lock_guard<std::mutex> hold(box.mutex);
  slot.store(-1);
  box.Clear();
  CloseSocketSlot(index);
}

void BuildJoinRequest(const NetPlayer& player, NetMessage* out) {
  out->kind = kNetJoin;
  out->length = kNetJoinRecordSize;
  out->to = kNetHostId;
  out->from = kNetHostId;
  uint8_t* record = out->payload;
  Put16(record, 0xFFFF);  // slot -1
  Put16(record + 2, 0xFFFF);
  Put16(record + 4, kNetStateJoinWaiting);
  record[6] = player.queryOnly;
  record[7] = 0;
  std::memset(record + 8, 0, kNetNameMax + 1);
  std::memcpy(record + 8, player.name, strnlen(player.name, kNetNameMax));
  out->payload[kNetJoinRecordSize] = 0;
}

void ResetNetSession(NetSession& session) {
  session.stopRequest = 1;
  session.running = 0;
  session.acceptJoins = 1;
  session.nextPeerId = 101;
  session.ownId = 0;
}

uint16_t RequestPlayerId(NetSession& session, const char* name) {
  NetPlayer* player = new NetPlayer;
  player->slot = -1;
  player->id = kNetStateJoinWaiting;
  player->eventFlag = 0;
  if (name) {
    std::memcpy(player->name, name, strnlen(name, kNetNameMax));
    player->queryOnly = 0;
  } else {
    std::memcpy(player->name, "query", 5);
    player->queryOnly = 1;
  }
  {
    NetSessionLock lock(session);
    session.localPlayers.Append(player);
  }
  for (int i = 0; i < kIdTries; ++i) {
    uint16_t id;
    bool running;
    {
      NetSessionLock lock(session);
      id = player->id;
      running = session.running != 0;
    }
    if (IsNetPlayerId(id)) return id;
    SleepThread(kIdPollMs);
    if (!running) break;
  }
  NetSessionLock lock(session);
  while (player->texts.first) session.senderQueues.Remove(player->texts.first);
  session.localPlayers.Remove(player);
  return 0;
}

int StopNetSession(NetSession& session) {
  bool running;
  {
    NetSessionLock lock(session);
    running = session.running != 0;
  }
  if (running) {
    {
      NetSessionLock lock(session);
      session.stopRequest = 1;
    }
    while (running) {
      SleepThread(kStopPollMs);
      NetSessionLock lock(session);
      running = session.running != 0;
    }
  }
  CloseNetSlot(session.listenSlot);
  CloseNetSlot(session.connectionSlot);
  int result = 0;
  if (session.holdsSocketLayer) {
    session.holdsSocketLayer = false;
    result = ShutdownSocketLayer();
  }
  session.connectionLost.store(false);
  NetSessionLock lock(session);
  ResetNetSession(session);
  return result;
}

void ClearNetSession(NetSession& session) {
  NetSessionLock lock(session);
  session.senderQueues.Forget();
  session.localPlayers.Clear();
  session.peers.Clear();
  session.leaveEvents.Clear();
  session.listenSlot.store(-1);
  session.connectionSlot.store(-1);
  session.nextPeerId = 101;
  session.ownId = 0;
}

NetSession::NetSession() { CreateThreadMutex(&mutex); }

NetSession::~NetSession() {
  if (connectionSlot.load() != -1) {
    std::vector<uint16_t> ids;
    {
      NetSessionLock lock(*this);
      for (NetPlayer* p = localPlayers.first; p; p = p->next)
        if (IsNetPlayerId(p->id)) ids.push_back(p->id);
    }
    for (uint16_t id : ids) {
      NetMessage leave;
      leave.kind = kNetLeave;
      leave.from = id;
      SendToHost(*this, leave, true);
    }
  }
  StopNetSession(*this);
  DestroyThreadMutex(&mutex);
  leaveEvents.Clear();
  replies.Clear();
  received.Clear();
  peers.Clear();
  senderQueues.Forget();
  localPlayers.Clear();
}
