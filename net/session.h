// The network session: a star of TCP connections to a host, players with 16-bit ids, and the
// messages they exchange. On the wire every message is a 7-byte header (kind, length, to,
// from; the 16-bit fields little-endian) followed by length payload bytes.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <set>
#include <unordered_map>
#include <utility>

#include "net/connection_end.h"
#include "net/socket_layer.h"
#include "net/threads.h"

inline constexpr uint16_t kNetDefaultPort = 27910;
inline constexpr int kNetHeaderSize = 7;
inline constexpr int kNetPayloadMax = 1024;
inline constexpr int kNetJoinRecordSize = 136;
inline constexpr int kNetNameMax = 127;

// Ids: 0 the host, 0xFFFF every player, 1 to 65279 players; from 0xFF00 up, player states.
inline constexpr uint16_t kNetHostId = 0;
inline constexpr uint16_t kNetEveryone = 0xFFFF;
inline constexpr uint16_t kNetLastPlayerId = 0xFEFF;
inline constexpr uint16_t kNetStateNew = 0xFF00;
inline constexpr uint16_t kNetStateJoinWaiting = 0xFFFE;
inline constexpr uint16_t kNetStateJoinSent = 0xFFFC;

inline bool IsNetPlayerId(uint32_t id) { return id >= 1 && id <= kNetLastPlayerId; }

enum NetKind : uint8_t {
  kNetJoin = 1,
  kNetJoinAnswer = 2,
  kNetText = 3,
  kNetLeave = 4,
  kNetAskCount = 101,
  kNetAskIdAt = 102,
  kNetAskName = 103,
  kNetAskConfirm = 104,
};

// Bytes (as held in memory) that may wait for one connection: past them, whole waiting texts
// give way, the oldest of the source that has the most waiting. A connection whose peer takes no
// byte for the send limit is given up, however much waits; a send to the host that waits for its
// bytes to go fails when they have not all gone within the send limit.
inline constexpr int kNetOutboxMax = 1 << 20;
inline constexpr int kNetSendLimitMs = 10000;
// A host's socket to another program's players takes more only while less than this has not
// gone out yet (Linux checks when a new segment starts, so it holds about 36 KB): what such a
// peer does not take waits in the outbox, where the rule above applies. A program's own
// connection to its host has the system's buffers, so a burst goes to the kernel at once
// instead of waiting for the host to read it.
inline constexpr int kNetSocketUnsentMax = 16 << 10;
// Connections a host keeps at most (its own connection to itself included).
inline constexpr int kNetMaxConnections = 128;
// A host closes a connection over which no player has joined this long after it was accepted,
// and one that has stayed inside one message this long; a player that is merely quiet keeps its
// connection. The host's own connection to itself is exempt from both.
inline constexpr int kNetJoinLimitMs = 10000;
inline constexpr int kNetFrameLimitMs = 10000;
// The limits in force (tests shorten them); each gives the previous one.
int SetNetJoinLimit(int ms);
int SetNetFrameLimit(int ms);
int SetNetSendLimit(int ms);
// The clock of the send limit, in ms (tests drive one of their own); null: the system's steady
// clock. The previous one.
using NetSendClock = int64_t (*)();
NetSendClock SetNetSendClock(NetSendClock clock);
// Players a host lets join over one connection (a program's query player included); further
// join requests on it go unanswered, as while joins are refused.
inline constexpr int kNetPlayersPerConnection = 64;
// Bytes of texts (as held in memory) that one sender may have waiting in a program, and bytes
// of answers that may wait. Past them, a host gives up a player connection; what comes from
// this program's own connection to its host pushes out the oldest instead: of the texts, the
// oldest of the player (as the host names the sender) that has the most bytes waiting.
inline constexpr int64_t kNetQueueMax = 1 << 20;
// Leave events a host keeps at most; past them the oldest goes.
inline constexpr int kNetLeaveEventsMax = 4096;

// A message as it is held in memory, fields in host order. A zero byte follows the payload.
struct NetMessage {
  uint8_t kind = 0;
  uint16_t length = 0;
  uint16_t to = 0;
  uint16_t from = 0;
  uint8_t payload[kNetPayloadMax + 1] = {};
};

// Writes the message in wire order (7 + length bytes, length at most 1024); the count.
int EncodeNetMessage(const NetMessage& message, uint8_t* out);
// The first 16-bit number of a payload; bytes the payload lacks count as 0.
uint16_t NetPayloadNumber(const NetMessage& message);
// Sets a 16-bit payload.
void SetNetPayloadNumber(NetMessage& message, uint16_t value);

// Reassembles the messages of one connection from its bytes, whatever pieces they come in.
class NetFrameReader {
 public:
  enum Result { kNone, kMessage, kOversize };
  // The next whole message from the bytes taken so far. kOversize for a header that announces
  // more than 1024 payload bytes: the stream cannot go on, and the reader says so from then on.
  Result Next(NetMessage* out);
  // Where the next bytes go; size receives how many fit (once Next has found no whole message,
  // a whole message always fits).
  uint8_t* Room(int* size);
  // After n bytes were written at Room().
  void Took(int n) { end_ += n; }
  // Bytes taken that Next has not given out yet.
  int Pending() const { return end_ - begin_; }

 private:
  uint8_t buffer_[4096];
  int begin_ = 0;
  int end_ = 0;
  bool broken_ = false;
};

// One result of reading a connection.
enum class NetRead { kNothing, kMessage, kClosed, kError };
// The next message of a slot without waiting: what has arrived is kept in the reader until its
// message is whole. A closed or reset connection, a slot that holds no socket (closed under the
// reader) and an oversize header give kClosed.
NetRead ReadNetMessage(int slot, NetFrameReader& reader, NetMessage* out);

struct NetPlayer;

// A message as a list holds it: the header fields and exactly its payload, followed by a zero
// byte, in one allocation (Make and Copy make nodes; delete frees them).
struct NetMessageNode {
  NetMessageNode* previous = nullptr;
  NetMessageNode* next = nullptr;
  // A text waiting for a local player: its neighbours in its sender's queue, and the player.
  NetMessageNode* senderPrevious = nullptr;
  NetMessageNode* senderNext = nullptr;
  NetPlayer* holder = nullptr;
  int32_t source = -1;  // the slot it was read from (-1: none)
  int32_t sender = -1;  // the queue it counts in while it waits for a player
  uint8_t kind = 0;
  uint16_t length = 0;
  uint16_t to = 0;
  uint16_t from = 0;

  static NetMessageNode* Make(const NetMessage& message, int32_t source);
  // The same message for another addressee.
  static NetMessageNode* Copy(const NetMessageNode& node, uint16_t to);
  const uint8_t* payload() const { return reinterpret_cast<const uint8_t*>(this + 1); }
  void CopyTo(NetMessage* out) const;
  // What the node takes in memory.
  int64_t Bytes() const { return int64_t(sizeof(NetMessageNode)) + length + 1; }
  static void operator delete(void* node) { ::operator delete(node); }

 private:
  NetMessageNode() = default;
};

template <typename Node>
int64_t NetNodeBytes(const Node&) {
  return int64_t(sizeof(Node));
}
inline int64_t NetNodeBytes(const NetMessageNode& node) { return node.Bytes(); }

// A doubly linked list of nodes that begin with their previous and next links; it owns them,
// and counts them and the bytes they take.
template <typename Node>
struct NetList {
  Node* first = nullptr;
  Node* last = nullptr;
  int32_t count = 0;
  int64_t bytes = 0;

  NetList() = default;
  NetList(const NetList&) = delete;
  NetList& operator=(const NetList&) = delete;
  ~NetList() { Clear(); }

  void Append(Node* node) {
    node->previous = last;
    node->next = nullptr;
    if (last) last->next = node;
    else first = node;
    last = node;
    ++count;
    bytes += NetNodeBytes(*node);
  }
  // Takes the node out without freeing it; the one that followed it.
  Node* Unlink(Node* node) {
    Node* after = node->next;
    if (node->previous) node->previous->next = after;
    else first = after;
    if (after) after->previous = node->previous;
    else last = node->previous;
    node->previous = node->next = nullptr;
    --count;
    bytes -= NetNodeBytes(*node);
    return after;
  }
  // Unlinks and frees the node; the one that followed it.
  Node* Remove(Node* node) {
    Node* after = Unlink(node);
    delete node;
    return after;
  }
  void Clear() {
    while (first) Remove(first);
  }
};

// A queue of nodes in the order added, through their senderPrevious and senderNext links (the
// nodes stay owned by a list of their own), with the bytes they take.
template <typename Node>
struct NetQueue {
  Node* oldest = nullptr;
  Node* newest = nullptr;
  int64_t bytes = 0;

  void Append(Node* node) {
    node->senderPrevious = newest;
    node->senderNext = nullptr;
    if (newest) newest->senderNext = node;
    else oldest = node;
    newest = node;
    bytes += NetNodeBytes(*node);
  }
  void Unlink(Node* node) {
    if (node->senderPrevious) node->senderPrevious->senderNext = node->senderNext;
    else oldest = node->senderNext;
    if (node->senderNext) node->senderNext->senderPrevious = node->senderPrevious;
    else newest = node->senderPrevious;
    node->senderPrevious = node->senderNext = nullptr;
    bytes -= NetNodeBytes(*node);
  }
};

// Nodes queued by the source they count against, and which source holds the most bytes: where
// a bound is reached, the oldest of that source gives way, so that one who sends a little loses
// nothing to one who floods.
template <typename Node, typename Source>
class NetSourceQueues {
 public:
  void Add(Node* node, Source source) {
    NetQueue<Node>& q = queues_[source];
    const int64_t before = q.bytes;
    q.Append(node);
    Reweigh(source, before, q.bytes);
  }
  void Remove(Node* node, Source source) {
    NetQueue<Node>& q = queues_.at(source);
    const int64_t before = q.bytes;
    q.Unlink(node);
    Reweigh(source, before, q.bytes);
  }
  // The bytes of every queue.
  int64_t Bytes() const { return bytes_; }
  // The oldest node of the source that has the most bytes; null when all are empty.
  Node* OldestOfLargest() const {
    return bySize_.empty() ? nullptr : queues_.at(bySize_.rbegin()->second).oldest;
  }
  void Clear() {
    queues_.clear();
    bySize_.clear();
    bytes_ = 0;
  }

 private:
  void Reweigh(Source source, int64_t before, int64_t after) {
    bytes_ += after - before;
    if (before > 0) bySize_.erase({before, source});
    if (after > 0) bySize_.emplace(after, source);
    else queues_.erase(source);
  }

  std::unordered_map<Source, NetQueue<Node>> queues_;
  std::set<std::pair<int64_t, Source>> bySize_;
  int64_t bytes_ = 0;
};

struct NetPlayer {
  NetPlayer* previous = nullptr;
  NetPlayer* next = nullptr;
  // On the host: the connection the player joined through; -1 for a local player.
  int32_t slot = -1;
  uint16_t id = kNetStateNew;
  // Made only to ask the host: not counted, not listed, sent no texts for every player.
  uint8_t queryOnly = 0;
  uint8_t eventFlag = 0;
  char name[kNetNameMax + 1] = {};
  NetList<NetMessageNode> texts;
};

struct NetLeaveEvent {
  NetLeaveEvent* previous = nullptr;
  NetLeaveEvent* next = nullptr;
  uint16_t id = 0;
};

// Which of the host's answers a question takes. The host answers every question once, in order,
// so while questions of a kind have given up, the next answers of that kind are theirs, the
// oldest first, and are passed by; of the others, the first well-formed answer of the kind the
// waiting question asked is taken and the rest are dropped.
class NetAnswerSorter {
 public:
  enum Verdict { kPassBy, kTake, kDrop };
  // A question of the kind waits for its answer from now on (0: none does).
  void Ask(uint8_t kind) { asking_ = kind; }
  // For each answer as it leaves those waiting, oldest first; a number that lacks its 16 bits is
  // not well-formed. Once an answer is taken (also one pushed out unseen), the question waits no
  // more.
  Verdict Sort(uint8_t kind, bool wellFormed);
  // The waiting question gave up before its answer was taken: that answer may still come.
  void GaveUp();
  // Answers still due to questions of the kind that gave up.
  int Due(uint8_t kind) const;
  // A new session: none is due, none waits.
  void Reset();

 private:
  static bool IsQuestion(uint8_t kind) { return kind >= kNetAskCount && kind <= kNetAskConfirm; }
  int32_t due_[kNetAskConfirm - kNetAskCount + 1] = {};
  uint8_t asking_ = 0;
};

// Numbers answer in 16 bits.
inline bool NetAnswerWellFormed(const NetMessageNode& answer) {
  return answer.kind == kNetAskName || answer.length >= 2;
}

// The texts waiting for this program's players, each also in the queue of what it counts
// against, oldest first: the slot it came by (its sender), or, once that connection has closed,
// the queue of departed senders. The texts that came from the host count together, each in
// the queue of the player the host names as its sender. Guarded by the session's lock.
class NetSenderQueues {
 public:
  static constexpr int kDeparted = kSocketSlots;
  static constexpr int kFromHost = kSocketSlots + 1;

  NetSenderQueues() = default;
  NetSenderQueues(const NetSenderQueues&) = delete;
  NetSenderQueues& operator=(const NetSenderQueues&) = delete;

  // Appends the text to the player's texts and to the sender's queue (0 to 1023, departed, or
  // from the host).
  void Add(NetPlayer& player, NetMessageNode* node, int sender);
  // Takes a waiting text out of its player's texts and its sender's queue, and frees it.
  void Remove(NetMessageNode* node);
  // From the host: the bytes of all its texts.
  int64_t Bytes(int sender) const {
    return sender == kFromHost ? fromHost_.Bytes() : queues_[sender].bytes;
  }
  // From the host: the oldest text of the player that has the most bytes waiting.
  NetMessageNode* Oldest(int sender) const;
  // The texts of a closed connection go to the end of the departed queue.
  void Retire(int sender);
  // Every queue empty, for players that are freed with their texts.
  void Forget();

 private:
  NetQueue<NetMessageNode> queues_[kSocketSlots + 1];
  // Texts from the host by the player that sent them.
  NetSourceQueues<NetMessageNode, uint16_t> fromHost_;
};

// The runtime's one session. The lists and the flags stopRequest, running and acceptJoins
// change only under mutex, which no thread holds while it sleeps or sends.
struct NetSession {
  NetSession();
  // Sends a leave for every local player with an id, stops the session, frees everything.
  ~NetSession();
  NetSession(const NetSession&) = delete;
  NetSession& operator=(const NetSession&) = delete;

  uint16_t nextPeerId = 101;
  uint16_t ownId = 0;  // the query player's id; under the lock
  std::atomic<int32_t> listenSlot{-1};
  std::atomic<int32_t> connectionSlot{-1};
  NetList<NetPlayer> localPlayers;
  NetList<NetPlayer> peers;  // on the host: every player that joined it
  NetSenderQueues senderQueues;  // the local players' texts by sender
  uint8_t isHost = 0;
  uint8_t stopRequest = 1;
  uint8_t running = 0;
  uint8_t acceptJoins = 1;
  ThreadMutex* mutex = nullptr;
  NetList<NetMessageNode> received;  // read during the worker's current pass
  NetList<NetMessageNode> replies;   // the host's answers to this program's questions
  NetAnswerSorter answers;  // for the replies; under the lock
  NetList<NetLeaveEvent> leaveEvents;
  // The socket-layer reference this session holds (one at most).
  bool holdsSocketLayer = false;
  // Set when a send to the host failed: the connection cannot carry whole messages any more.
  std::atomic<bool> connectionLost{false};
};

// The session the commands work on, never its owner: the runtime's own, which CreateNetSession
// makes at start-up and TeardownNetSession frees (tests point it at sessions of their own).
extern NetSession* g_netSession;

// Holds the session's lock while it lives; Unlock and Lock release and take it again.
class NetSessionLock {
 public:
  explicit NetSessionLock(NetSession& session) : session_(session) { Lock(); }
  ~NetSessionLock() {
    if (held_) Unlock();
  }
  NetSessionLock(const NetSessionLock&) = delete;
  NetSessionLock& operator=(const NetSessionLock&) = delete;
  void Lock() {
    LockThreadMutex(&session_.mutex);
    held_ = true;
  }
  void Unlock() {
    UnlockThreadMutex(&session_.mutex);
    held_ = false;
  }

 private:
  NetSession& session_;
  bool held_ = false;
};

// What sends a message that may not give way at an outbox's bound.
inline constexpr int kNetNoSource = -1;
// Sends 7 + length bytes on a slot. What the socket does not take at once waits in the slot's
// outbox, ahead of later messages; sends of both threads never interleave. A text relayed from
// a connection names that slot as its source: at the outbox's bound it may give way. 1 sent,
// waiting or given way; 0 when the connection must be given up (a failed send, a peer that took
// no byte for the send limit, or more than the bound waiting that cannot give way).
int SendNetMessage(int slot, const NetMessage& message, int source = kNetNoSource);
// Sends what waits for the slot as far as the socket takes it; false when the connection must
// be given up.
bool FlushNetSlot(int slot);
// The bytes, as held in memory, waiting in the slot's outbox.
int64_t NetSlotWaiting(int slot);
// A new connection of a session starts with an empty outbox, and each message goes out as it is
// sent, never held back to be gathered with the next. Where the host serves another program's
// players over it (toPlayers), its socket also holds little unsent.
void AdoptNetSlot(int slot, bool toPlayers = false);
// Sends on the session's connection to the host while it is still the session's; with wait,
// until every byte has gone, at most the send limit. A failure marks the connection lost.
int SendToHost(NetSession& session, const NetMessage& message, bool wait);
// The time on the send limit's clock, in ms, and whether the limit has passed since such a time.
int64_t NetSendTime();
bool NetSendLimitPassed(int64_t since);
// The send limit in force, in ms.
int NetSendLimit();
// The host's system has acknowledged every byte the session sent it (or the connection is
// gone): a wait for the host's answer counts its looks from then on.
bool NetHostTookAll(NetSession& session);
// Looks for the host's answer to what the program sent it at asked (on the send limit's clock):
// answered runs under the session's lock and tells whether the answer has come. The looks are
// 20 ms apart and count once the host has taken everything sent to it (behind whatever went
// before) or the send limit has passed since asked; the wait gives up after 250 counted looks,
// or once a look finds the worker stopped. True when answered.
bool AwaitHostAnswer(NetSession& session, int64_t asked, const std::function<bool()>& answered);
// Sends what waits for the slot as far as the socket takes it: everything has gone, some still
// waits, the connection broke (a send failed; what its peer sent before may still be read), or it
// is given up (its peer took no byte for the send limit).
NetConnectionEnd::Sending FlushNetSlotOutbox(int slot);
// A send on the slot has failed since it was adopted: the connection is gone.
bool NetSlotBroken(int slot);
// Ends a session slot's sending side when nothing waits in its outbox (its peer then reads an
// end after the last byte): 1 ended; 0 not yet, something waits; -1 the connection failed.
int EndNetSlotSending(int slot);
// Closes a session slot once no send on it is under way, dropping what waits for it; the
// atomic form then holds -1.
void CloseNetSlot(int slot);
void CloseNetSlot(std::atomic<int32_t>& slot);
// Fills a join request (kind 1) from a local player's fields.
void BuildJoinRequest(const NetPlayer& player, NetMessage* out);

// Appends a local player waiting for an id (no name: the query player "query") and waits for
// the host's answer as AwaitHostAnswer does. The id, or 0 (the player is then removed).
uint16_t RequestPlayerId(NetSession& session, const char* name);
// Asks a running worker to end and waits for it, closes both slots, gives up the socket-layer
// reference and resets the session. The result of that release (0 when none was held).
int StopNetSession(NetSession& session);
// Frees every player, leave event and answer for a new session; no worker may run.
void ClearNetSession(NetSession& session);
// stopRequest 1, running 0, acceptJoins 1, nextPeerId 101, ownId 0; the caller holds the lock.
void ResetNetSession(NetSession& session);

// The worker thread's procedure (argument: the NetSession); always 0.
uint32_t RunNetSessionWorker(void* session);
