/*
 * Turns messages into and out of their 7-byte wire form, rebuilds them from a connection's bytes,
 * and stores each waiting message as a single block with its payload inline. Waiting texts are
 * tracked per sender, and the host's answers are matched to the questions asked. The rest runs the
 * session's lifecycle: a player waits for its id, the worker is stopped by setting stopRequest and
 * polling running, and everything is freed. The lists and flags are shared with the worker thread
 * and touched only under the session's mutex, which is never held while sleeping or sending.
 */
#include "net/session.h"

#include <cstring>
#include <new>
#include <vector>

#include "net/socket_layer.h"

NetSession* g_netSession = nullptr;

namespace {

// How often and how far apart a wait for the host's answer looks, once its looks count.
constexpr int kAnswerLooks = 250;
constexpr int kAnswerLookMs = 20;
// StopNetSession looks at the running flag this often while it waits for the worker to end.
constexpr int kStopPollMs = 50;

// Little-endian: 0x1234 is stored as 0x34, 0x12; Get16 reads it back the same way.
void Put16(uint8_t* at, uint16_t value) {
  at[0] = uint8_t(value);
  at[1] = uint8_t(value >> 8);
}

uint16_t Get16(const uint8_t* at) { return uint16_t(at[0] | at[1] << 8); }

}  // namespace

// The length is capped at 1024, so out needs up to 1031 bytes; a 5-byte payload writes 12. Header
// offsets: kind 0, length 1, to 3, from 5.
int EncodeNetMessage(const NetMessage& message, uint8_t* out) {
  const uint16_t length = message.length > kNetPayloadMax ? kNetPayloadMax : message.length;
  out[0] = message.kind;
  Put16(out + 1, length);
  Put16(out + 3, message.to);
  Put16(out + 5, message.from);
  std::memcpy(out + kNetHeaderSize, message.payload, length);
  return kNetHeaderSize + length;
}

// A single payload byte 0x07 gives 7; an empty payload gives 0.
uint16_t NetPayloadNumber(const NetMessage& message) {
  if (message.length >= 2) return Get16(message.payload);
  return message.length == 1 ? message.payload[0] : 0;
}

// Writing payload[2] keeps the zero byte that must follow the payload.
void SetNetPayloadNumber(NetMessage& message, uint16_t value) {
  Put16(message.payload, value);
  message.payload[2] = 0;
  message.length = 2;
}

// The length is checked as soon as the 7 header bytes are in, so an oversize announcement fails at
// once instead of waiting for bytes that could not fit. broken_ keeps that answer for every later
// call.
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
  // An emptied buffer restarts at 0, so Room has nothing to move.
  if (begin_ == end_) begin_ = end_ = 0;
  return kMessage;
}

// Room moves pending bytes to the front first. With 4096 bytes of room and a whole message at most
// 1031, a pending partial message always has room to complete.
uint8_t* NetFrameReader::Room(int* size) {
  if (begin_ > 0) {
    std::memmove(buffer_, buffer_ + begin_, size_t(end_ - begin_));
    end_ -= begin_;
    begin_ = 0;
  }
  *size = int(sizeof buffer_) - end_;
  return buffer_ + end_;
}

// At most one receive per call, and none while a whole message is already buffered, so callers
// loop until they get kNothing. A -2 from the receive counts as nothing yet.
NetRead ReadNetMessage(int slot, NetFrameReader& reader, NetMessage* out) {
  NetFrameReader::Result r = reader.Next(out);
  if (r == NetFrameReader::kNone) {
    int room = 0;
    uint8_t* at = reader.Room(&room);
    int n = ReceiveSocketData(slot, at, room, false);
    if (n == -2) return NetRead::kNothing;
    if (n == 0) return NetRead::kClosed;
    // A slot closed under its reader holds no socket any more: its connection is gone.
    if (n < 0) return SocketSlotOpen(slot) ? NetRead::kError : NetRead::kClosed;
    reader.Took(n);
    r = reader.Next(out);
  }
  if (r == NetFrameReader::kMessage) return NetRead::kMessage;
  return r == NetFrameReader::kOversize ? NetRead::kClosed : NetRead::kNothing;
}

NetMessageNode* NetMessageNode::Make(const NetMessage& message, int32_t source) {
  const uint16_t length = message.length > kNetPayloadMax ? kNetPayloadMax : message.length;
  // A single allocation holds the node, then length payload bytes, then a zero; payload() points
  // just past the node, and the class's operator delete frees the whole block.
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
  // Copies length + 1 bytes, so the trailing zero comes along.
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

// The node records its holder and sender so Remove can find both lists without searching. Host
// texts are keyed by the player the host names in from.
void NetSenderQueues::Add(NetPlayer& player, NetMessageNode* node, int sender) {
  node->holder = &player;
  node->sender = sender;
  if (sender == kFromHost) fromHost_.Add(node, node->from);
  else queues_[sender].Append(node);
  player.texts.Append(node);
}

// The node is unlinked from its queue before the texts list frees it, so no queue is left pointing
// at freed memory.
void NetSenderQueues::Remove(NetMessageNode* node) {
  if (node->sender == kFromHost) fromHost_.Remove(node, node->from);
  else queues_[node->sender].Unlink(node);
  node->holder->texts.Remove(node);
}

NetMessageNode* NetSenderQueues::Oldest(int sender) const {
  return sender == kFromHost ? fromHost_.OldestOfLargest() : queues_[sender].oldest;
}

// Relabels every node, then splices the whole chain and its bytes onto the end of departed.
// Example: departed holds A, slot 5 holds B, C; afterwards departed runs A, B, C and slot 5 is
// empty.
void NetSenderQueues::Retire(int sender) {
  NetQueue<NetMessageNode>& q = queues_[sender];
  if (sender == kDeparted || !q.oldest) return;
  NetQueue<NetMessageNode>& departed = queues_[kDeparted];
  for (NetMessageNode* node = q.oldest; node; node = node->senderNext) node->sender = kDeparted;
  q.oldest->senderPrevious = departed.newest;
  if (departed.newest) departed.newest->senderNext = q.oldest;
  else departed.oldest = q.oldest;
  departed.newest = q.newest;
  departed.bytes += q.bytes;
  q = NetQueue<NetMessageNode>();
}

// Only the links are dropped; the nodes belong to the players' texts lists, which must free them.
void NetSenderQueues::Forget() {
  for (NetQueue<NetMessageNode>& q : queues_) q = NetQueue<NetMessageNode>();
  fromHost_.Clear();
}

// Kinds 101–104 index due_ at kind - 101. Example: one name question gave up (due 1) and a new one
// asks; the first name answer passes by and the second is taken.
NetAnswerSorter::Verdict NetAnswerSorter::Sort(uint8_t kind, bool wellFormed) {
  if (IsQuestion(kind) && due_[kind - kNetAskCount] > 0) {
    --due_[kind - kNetAskCount];
    return kPassBy;
  }
  if (asking_ == 0 || kind != asking_ || !wellFormed) return kDrop;
  asking_ = 0;
  return kTake;
}

void NetAnswerSorter::GaveUp() {
  if (IsQuestion(asking_)) ++due_[asking_ - kNetAskCount];
  asking_ = 0;
}

int NetAnswerSorter::Due(uint8_t kind) const {
  return IsQuestion(kind) ? due_[kind - kNetAskCount] : 0;
}

void NetAnswerSorter::Reset() {
  for (int32_t& due : due_) due = 0;
  asking_ = 0;
}

// The record is 2 + 2 + 2 + 1 + 1 + 128 name bytes = 136; a name is cut at 127 bytes and always
// ends in zero.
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

bool NetHostTookAll(NetSession& session) {
  return SocketUnacknowledged(session.connectionSlot.load()) <= 0;
}

void ResetNetSession(NetSession& session) {
  session.stopRequest = 1;
  session.running = 0;
  session.acceptJoins = 1;
  session.nextPeerId = 101;
  session.ownId = 0;
}

// Looks are not counted until the host has taken everything or the send limit has passed, and once
// counting starts it never stops. After that the wait is at most 250 × 20 ms = 5 s. Because
// answered is checked before the running check, an answer that is already there still wins.
bool AwaitHostAnswer(NetSession& session, int64_t asked, const std::function<bool()>& answered) {
  bool taken = false;
  for (int looks = 0; looks < kAnswerLooks;) {
    bool running;
    {
      NetSessionLock lock(session);
      if (answered()) return true;
      running = session.running != 0;
    }
    SleepThread(kAnswerLookMs);
    if (!running) break;
    if (!taken) taken = NetHostTookAll(session) || NetSendLimitPassed(asked);
    if (taken) ++looks;
  }
  return false;
}

// The name starts zeroed, so copying at most 127 bytes leaves it terminated. The player is
// appended under the lock so the worker can see it.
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
  // The clock is read after the player is queued, so the send limit counts from the request.
  const int64_t asked = NetSendTime();
  AwaitHostAnswer(session, asked, [player] { return IsNetPlayerId(player->id); });
  NetSessionLock lock(session);
  // An id that came after the last look is the player's all the same.
  if (IsNetPlayerId(player->id)) return player->id;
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
    // Each poll takes the lock only to read the flag, so the worker can take it in between and
    // finish.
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
  session.replies.Clear();
  session.answers.Reset();
  session.listenSlot.store(-1);
  session.connectionSlot.store(-1);
  session.nextPeerId = 101;
  session.ownId = 0;
}

NetSession::NetSession() { CreateThreadMutex(&mutex); }

// The ids are gathered under the lock and the leaves are sent after releasing it, since no thread
// sends while holding the mutex; with wait set, each leave waits for its bytes to go out.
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
