// Sending on session connections: what a socket does not take at once waits in the slot's
// outbox as whole messages, in order. A connection is given up when its peer takes no byte for
// the send limit; at the outbox's bound, whole waiting texts give way (the oldest of the source
// that has the most waiting), and only what cannot give way ends the connection. A send to the
// host that waits for its bytes to go breaks off when they have not gone within the limit.
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <new>

#include "core/lasting.h"
#include "net/session.h"
#include "net/socket_layer.h"

namespace {

std::atomic<int> g_sendLimitMs{kNetSendLimitMs};
std::atomic<NetSendClock> g_sendClock{nullptr};

// Milliseconds on the clock of the send limit.
int64_t NowMs() {
  if (const NetSendClock clock = g_sendClock.load()) return clock();
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
}

bool PastLimit(int64_t since) { return NowMs() - since >= g_sendLimitMs.load(); }

bool ValidSlot(int slot) { return slot >= 0 && slot < kSocketSlots; }

// One whole message waiting in an outbox, its wire bytes following it in one allocation.
struct OutboxEntry {
  OutboxEntry* previous = nullptr;
  OutboxEntry* next = nullptr;
  // Its neighbours among the texts of its source.
  OutboxEntry* senderPrevious = nullptr;
  OutboxEntry* senderNext = nullptr;
  int32_t source = kNetNoSource;
  uint16_t size = 0;

  static OutboxEntry* Make(const uint8_t* wire, int n, int source) {
    OutboxEntry* entry = new (::operator new(sizeof(OutboxEntry) + size_t(n))) OutboxEntry;
    entry->source = source;
    entry->size = uint16_t(n);
    std::memcpy(entry->bytes(), wire, size_t(n));
    return entry;
  }
  uint8_t* bytes() { return reinterpret_cast<uint8_t*>(this + 1); }
  static void operator delete(void* entry) { ::operator delete(entry); }

 private:
  OutboxEntry() = default;
};

int64_t NetNodeBytes(const OutboxEntry& entry) {
  return int64_t(sizeof(OutboxEntry)) + entry.size;
}

// What waits to go out on one socket slot, under its lock: sends on a connection never
// interleave, and a close waits for the send under way.
class Outbox {
 public:
  std::mutex mutex;

  bool Empty() const { return current_ == currentSize_ && !waiting_.first; }
  // What the outbox holds in memory.
  int64_t Bytes() const { return waiting_.bytes + (currentSize_ - current_); }

  // A send on the slot failed: the connection is gone.
  bool broken = false;

  void Clear() {
    waiting_.Clear();
    texts_.Clear();
    current_ = currentSize_ = 0;
    broken = false;
  }

  // Sends the message, or what the socket does not take of it after what waits. False when the
  // connection must be given up: a failed send, no byte taken for the limit, or more than the
  // bound waiting that cannot give way.
  bool Post(int slot, const uint8_t* wire, int n, int source) {
    if (!Empty() && !Flush(slot)) return false;
    int sent = 0;
    if (Empty()) {
      sent = SendSocketDataNow(slot, wire, n);
      if (sent < 0) {
        broken = true;
        return false;
      }
      if (sent == n) return true;
      // The rest is under way already: it never gives way.
      std::memcpy(currentBytes_, wire, size_t(n));
      current_ = sent;
      currentSize_ = n;
      progress_ = NowMs();
      return true;
    }
    OutboxEntry* entry = OutboxEntry::Make(wire, n, source);
    waiting_.Append(entry);
    if (source != kNetNoSource) texts_.Add(entry, source);
    return GiveWay();
  }

  // Sends what waits as far as the socket takes it; false on a failure or when the peer has
  // taken no byte for the limit.
  bool Flush(int slot) {
    while (!Empty()) {
      if (current_ == currentSize_) TakeNext();
      const int n = SendSocketDataNow(slot, currentBytes_ + current_, currentSize_ - current_);
      if (n < 0) {
        broken = true;
        return false;
      }
      if (n == 0) return !PastLimit(progress_);
      current_ += n;
      progress_ = NowMs();
    }
    return true;
  }

 private:
  // Past the bound, the oldest text of the source with the most waiting goes, until the rest
  // fits; false when what cannot give way is too much alone.
  bool GiveWay() {
    while (Bytes() > kNetOutboxMax) {
      OutboxEntry* oldest = texts_.OldestOfLargest();
      if (!oldest) return false;
      texts_.Remove(oldest, oldest->source);
      waiting_.Remove(oldest);
    }
    return true;
  }

  // The oldest waiting message becomes the one under way.
  void TakeNext() {
    OutboxEntry* entry = waiting_.first;
    if (entry->source != kNetNoSource) texts_.Remove(entry, entry->source);
    std::memcpy(currentBytes_, entry->bytes(), entry->size);
    current_ = 0;
    currentSize_ = entry->size;
    waiting_.Remove(entry);
  }

  NetList<OutboxEntry> waiting_;
  NetSourceQueues<OutboxEntry, int32_t> texts_;
  // The message under way: part of it may have gone.
  uint8_t currentBytes_[kNetHeaderSize + kNetPayloadMax];
  int current_ = 0;
  int currentSize_ = 0;
  // When the peer last took bytes (or they began to wait), in ms.
  int64_t progress_ = 0;
};

// The outboxes of the socket slots, in storage that is never destroyed: a worker may still send
// while an exit that skips the shutdown runs the destructors of static objects.
Outbox& OutboxOf(int slot) {
  static Lasting<std::array<Outbox, kSocketSlots>> outboxes;
  return (*outboxes)[size_t(slot)];
}

bool PostLocked(int slot, Outbox& box, const NetMessage& message, int source) {
  uint8_t wire[kNetHeaderSize + kNetPayloadMax];
  const int n = EncodeNetMessage(message, wire);
  return box.Post(slot, wire, n, source);
}

}  // namespace

int SetNetSendLimit(int ms) { return g_sendLimitMs.exchange(ms); }

int64_t NetSendTime() { return NowMs(); }

bool NetSendLimitPassed(int64_t since) { return PastLimit(since); }

int NetSendLimit() { return g_sendLimitMs.load(); }

NetSendClock SetNetSendClock(NetSendClock clock) { return g_sendClock.exchange(clock); }

int SendNetMessage(int slot, const NetMessage& message, int source) {
  if (!ValidSlot(slot)) return 0;
  Outbox& box = OutboxOf(slot);
  std::lock_guard<std::mutex> hold(box.mutex);
  return PostLocked(slot, box, message, source) ? 1 : 0;
}

bool FlushNetSlot(int slot) {
  if (!ValidSlot(slot)) return false;
  Outbox& box = OutboxOf(slot);
  std::lock_guard<std::mutex> hold(box.mutex);
  return box.Flush(slot);
}

int64_t NetSlotWaiting(int slot) {
  if (!ValidSlot(slot)) return 0;
  Outbox& box = OutboxOf(slot);
  std::lock_guard<std::mutex> hold(box.mutex);
  return box.Bytes();
}

void AdoptNetSlot(int slot, bool toPlayers) {
  if (!ValidSlot(slot)) return;
  Outbox& box = OutboxOf(slot);
  std::lock_guard<std::mutex> hold(box.mutex);
  box.Clear();
  if (toPlayers) SetSocketUnsentLimit(slot, kNetSocketUnsentMax);
  SetSocketNoDelay(slot);
}

int SendToHost(NetSession& session, const NetMessage& message, bool wait) {
  const int slot = session.connectionSlot.load();
  if (!ValidSlot(slot)) return 0;
  Outbox& box = OutboxOf(slot);
  const int64_t start = NowMs();
  for (bool first = true;; first = false) {
    {
      std::lock_guard<std::mutex> hold(box.mutex);
      if (session.connectionSlot.load() != slot) return 0;
      const bool ok = first ? PostLocked(slot, box, message, kNetNoSource) : box.Flush(slot);
      if (ok && (!wait || box.Empty())) return 1;
      // Not gone within the limit, however much trickled out meanwhile: the send broke off.
      if (!ok || PastLimit(start)) break;
    }
    SleepThread(1);
  }
  session.connectionLost.store(true);
  return 0;
}

NetConnectionEnd::Sending FlushNetSlotOutbox(int slot) {
  using Sending = NetConnectionEnd::Sending;
  if (!ValidSlot(slot)) return Sending::kBroken;
  Outbox& box = OutboxOf(slot);
  std::lock_guard<std::mutex> hold(box.mutex);
  if (!box.Flush(slot)) return box.broken ? Sending::kBroken : Sending::kGivenUp;
  return box.Empty() ? Sending::kEmpty : Sending::kWaiting;
}

bool NetSlotBroken(int slot) {
  if (!ValidSlot(slot)) return true;
  Outbox& box = OutboxOf(slot);
  std::lock_guard<std::mutex> hold(box.mutex);
  return box.broken;
}

int EndNetSlotSending(int slot) {
  if (!ValidSlot(slot)) return -1;
  Outbox& box = OutboxOf(slot);
  std::lock_guard<std::mutex> hold(box.mutex);
  if (!box.Empty()) return 0;
  if (ShutdownSocketSend(slot)) return 1;
  box.broken = true;
  return -1;
}

namespace {

// Closes the slot under its outbox's lock, after a send under way; holder (may be null) is set to
// -1 under the same lock.
void CloseSlot(int slot, std::atomic<int32_t>* holder) {
  if (!ValidSlot(slot)) return;
  Outbox& box = OutboxOf(slot);
  std::lock_guard<std::mutex> hold(box.mutex);
  if (holder) holder->store(-1);
  box.Clear();
  CloseSocketSlot(slot);
}

}  // namespace

void CloseNetSlot(int slot) { CloseSlot(slot, nullptr); }

void CloseNetSlot(std::atomic<int32_t>& slot) { CloseSlot(slot.load(), &slot); }
