/*
 * Keeps a fixed table of socket slots over the platform socket calls and hands out slot numbers in
 * place of descriptors. Slots are claimed and released under the table lock, while the descriptor
 * in each slot is atomic, so sends, receives and queries read it without locking. InitSocketLayer
 * must run first; it and ShutdownSocketLayer keep a start count, and the final shutdown closes
 * every held slot before stopping the platform. Sockets are non-blocking, so sends and waiting
 * receives loop and wait for readiness up to a shared limit, and most calls record their outcome
 * in one shared last error.
 */
#include "net/socket_layer.h"

#include <arpa/inet.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr int kErrNotSocket = 10038;
constexpr int kErrInvalid = 10022;
constexpr int kListenBacklog = 10;
// This is the upper bound on a connect wait, also used when the caller gives 0 or less.
constexpr int kMaxConnectMs = 30000;
// This is the capacity of the local address list, not counting its terminator.
constexpr size_t kLocalListMax = 2047;

// For a TCP slot, address is the connect target, the accepted peer or the listener's own address;
// for a UDP slot, it is the last sender.
struct SocketSlot {
  std::atomic<int> socket{-1};  // -1: free
  SocketAddress address;
  uint8_t isUdp = 0;
};

// Every slot starts free.
SocketSlot g_slots[kSocketSlots];
// Claims and releases of slots and the start-up count.
std::mutex g_tableMutex;
// This counts InitSocketLayer calls not yet matched by ShutdownSocketLayer, and it is guarded by
// g_tableMutex.
int g_startCount = 0;
std::atomic<int> g_lastError{0};
// This is the wait limit for AwaitProgress, replaced by SetSocketWaitLimit.
std::atomic<int> g_waitLimitMs{30000};

// Stores this thread's last platform error as the last socket error and gives it: decisions use
// the value given, since the other thread may overwrite the shared one at any time.
int Refresh() {
  const int error = plat::LastSocketError();
  g_lastError.store(error);
  return error;
}

// A zero address and port is the value for "no address"; ResolveHost and GetSocketRemoteAddress
// return it on failure.
bool IsNone(SocketAddress a) { return a.ip == 0 && a.port == 0; }

// The slot when it holds a socket; else null with the error of a call on no socket.
SocketSlot* UsedSlot(int slot) {
  if (slot >= 0 && slot < kSocketSlots && g_slots[slot].socket.load() >= 0) return &g_slots[slot];
  g_lastError.store(kErrNotSocket);
  return nullptr;
}

// The caller must hold g_tableMutex. The lowest index wins, so a freed slot 0 is reused before any
// higher free slot.
int LowestFreeLocked() {
  for (int i = 0; i < kSocketSlots; ++i)
    if (g_slots[i].socket.load() < 0) return i;
  return -1;
}

// The claim of a free slot and the storing of its socket, in one step under the table lock.
// -1 and last error 8 when the table is full; the caller still owns fd then.
int ClaimSlot(int fd, SocketAddress address, bool udp) {
  std::lock_guard<std::mutex> hold(g_tableMutex);
  int i = LowestFreeLocked();
  if (i < 0) {
    g_lastError.store(kErrNoFreeSlot);
    return -1;
  }
  g_slots[i].address = address;
  g_slots[i].isUdp = udp ? 1 : 0;
  // The descriptor is stored last, so a thread that loads it without the lock already sees the
  // address and isUdp written here.
  g_slots[i].socket.store(fd);
  return i;
}

// Closes a socket that never reached a slot, keeping the reason of the failure.
int DiscardSocket(int fd, int error) {
  plat::CloseSocket(fd);
  g_lastError.store(error);
  return -1;
}

// The close of a socket taken out of its slot; a free slot's -1 fails like any bad socket.
int CloseTakenSocket(int fd) {
  // A -1 skips the linger and shutdown steps and fails inside CloseSocket, so that failure becomes
  // the last error.
  if (fd >= 0) {
    plat::SetLingerOff(fd);
    plat::ShutdownBoth(fd);
  }
  int rc = plat::CloseSocket(fd);
  Refresh();
  return rc;
}

// The exchange takes the descriptor exactly once, so a second close of the same slot gets -1.
int CloseSlotLocked(int slot) { return CloseTakenSocket(g_slots[slot].socket.exchange(-1)); }

// After a would-block answer: 1 when the socket can go on, else -1 with the reason.
int AwaitProgress(int fd, bool forWrite) {
  // A positive result means ready, 0 means the wait limit passed, and a negative result means a
  // platform error.
  int rc = plat::WaitReady(fd, forWrite, g_waitLimitMs.load());
  if (rc > 0) return 1;
  if (rc == 0) g_lastError.store(kErrTimedOut);
  else Refresh();
  return -1;
}

}  // namespace

int InitSocketLayer() {
  std::lock_guard<std::mutex> hold(g_tableMutex);
  // Later starts only raise the count; the table is reset only by the first start.
  if (g_startCount != 0) {
    ++g_startCount;
    Refresh();
    return 1;
  }
  if (!plat::StartSockets()) {
    Refresh();
    return 0;
  }
  for (SocketSlot& s : g_slots) {
    s.socket.store(-1);
    s.address = SocketAddress();
    s.isUdp = 0;
  }
  g_startCount = 1;
  Refresh();
  return 1;
}

int ShutdownSocketLayer() {
  std::lock_guard<std::mutex> hold(g_tableMutex);
  // Only the call that brings the count to zero closes the open slots and stops the platform; it
  // returns the last error from that step.
  if (--g_startCount > 0) return g_startCount;
  for (int i = 0; i < kSocketSlots; ++i)
    if (g_slots[i].socket.load() >= 0) CloseSlotLocked(i);
  g_startCount = 0;
  plat::StopSockets();
  return Refresh();
}

// This is only a check: the slot is not reserved, so callers still handle a later ClaimSlot
// failure.
int FindFreeSocketSlot() {
  std::lock_guard<std::mutex> hold(g_tableMutex);
  int i = LowestFreeLocked();
  if (i < 0) g_lastError.store(kErrNoFreeSlot);
  return i;
}

int OpenTcpListener(uint16_t port) {
  // The early check avoids creating a socket when the table is already full.
  if (FindFreeSocketSlot() < 0) return -1;
  int fd = plat::OpenSocket(false);
  if (fd < 0) {
    Refresh();
    return -1;
  }
  plat::SetReuseAddress(fd);
  SocketAddress local;
  local.port = htons(port);
  if (!plat::Bind(fd, local) || !plat::Listen(fd, kListenBacklog))
    return DiscardSocket(fd, plat::LastSocketError());
  // Port 0 lets the system choose a port, so the bound address is read back before it is stored.
  if (port == 0) plat::LocalAddress(fd, &local);
  plat::SetNonBlocking(fd, true);
  int slot = ClaimSlot(fd, local, false);
  if (slot < 0) return DiscardSocket(fd, kErrNoFreeSlot);
  Refresh();
  return slot;
}

int AcceptSocket(int slot, SocketAddress* peer) {
  SocketSlot* s = UsedSlot(slot);
  if (!s) return -1;
  if (s->isUdp) {
    // Accepting on a UDP slot fails with a last error of 0.
    g_lastError.store(0);
    return -1;
  }
  SocketAddress from;
  int fd = plat::Accept(s->socket.load(), &from);
  if (fd < 0) {
    Refresh();
    return -1;
  }
  plat::SetNonBlocking(fd, true);
  // The platform error read after switching to non-blocking becomes the last error on success,
  // because ClaimSlot leaves it alone.
  int error = plat::LastSocketError();
  int index = ClaimSlot(fd, from, false);
  if (index < 0) return DiscardSocket(fd, kErrNoFreeSlot);
  if (peer) *peer = from;
  g_lastError.store(error);
  return index;
}

int OpenUdpSocket(uint16_t port) {
  if (FindFreeSocketSlot() < 0) return -1;
  int fd = plat::OpenSocket(true);
  Refresh();
  if (fd < 0) return -1;
  plat::SetReuseAddress(fd);
  SocketAddress local;
  local.port = htons(port);
  // Port 0 leaves the UDP socket unbound.
  if (port != 0 && !plat::Bind(fd, local)) return DiscardSocket(fd, plat::LastSocketError());
  plat::SetBroadcast(fd);
  plat::SetNonBlocking(fd, true);
  int slot = ClaimSlot(fd, local, true);
  if (slot < 0) return DiscardSocket(fd, kErrNoFreeSlot);
  Refresh();
  return slot;
}

int ConnectSocket(SocketAddress target, int ms) {
  if (IsNone(target)) return -1;
  if (FindFreeSocketSlot() < 0) return -1;
  int fd = plat::OpenSocket(false);
  if (fd < 0) {
    Refresh();
    return -1;
  }
  // The slot is claimed before connecting, so a failed connect is cleaned up through
  // CloseSocketSlot, which frees it.
  int slot = ClaimSlot(fd, target, false);
  if (slot < 0) return DiscardSocket(fd, kErrNoFreeSlot);
  plat::SetNonBlocking(fd, true);
  if (!plat::Connect(fd, target)) {
    int error = plat::LastSocketError();
    int waited = 0;
    if (error == kErrWouldBlock || error == kErrInProgress) {
      // For example, 0 or 45000 ms becomes 30000, while 5000 stays 5000.
      int t = ms <= 0 || ms > kMaxConnectMs ? kMaxConnectMs : ms;
      waited = plat::WaitConnected(fd, t);
      // WaitConnected gives 1 when connected and 0 on timeout; a timeout keeps kErrInProgress as
      // the reason.
      error = waited == 0 ? kErrInProgress : plat::LastSocketError();
    }
    // An immediate failure that is neither would-block nor in-progress leaves waited at 0, so it
    // also closes, keeping the connect error.
    if (waited != 1) {
      CloseSocketSlot(slot);
      // The error is stored after the close, because the close's Refresh would otherwise replace
      // the connect reason.
      g_lastError.store(error);
      return -1;
    }
  }
  Refresh();
  return slot;
}

int CloseSocketSlot(int slot) {
  int fd = -1;
  // An out-of-range slot keeps fd at -1, so the close fails and sets the last error.
  if (slot >= 0 && slot < kSocketSlots) {
    std::lock_guard<std::mutex> hold(g_tableMutex);
    fd = g_slots[slot].socket.exchange(-1);
  }
  return CloseTakenSocket(fd);
}

int SetSocketBlocking(int slot, bool blocking) {
  if (slot >= 0 && slot < kSocketSlots) {
    int fd = g_slots[slot].socket.load();
    // The platform call takes a non-blocking flag, hence the inversion; a free or out-of-range
    // slot changes nothing.
    if (fd >= 0) plat::SetNonBlocking(fd, !blocking);
  }
  return Refresh();
}

bool SetSocketNoDelay(int slot) {
  SocketSlot* s = UsedSlot(slot);
  if (!s || s->isUdp) return false;
  const bool done = plat::SetNoDelay(s->socket.load());
  Refresh();
  return done;
}

bool SetSocketUnsentLimit(int slot, int bytes) {
  SocketSlot* s = UsedSlot(slot);
  if (!s || s->isUdp) return false;
  const bool done = plat::SetUnsentLimit(s->socket.load(), bytes);
  Refresh();
  return done;
}

bool ShutdownSocketSend(int slot) {
  SocketSlot* s = UsedSlot(slot);
  if (!s || s->isUdp) return false;
  const bool done = plat::ShutdownSend(s->socket.load());
  Refresh();
  return done;
}

int SocketUnacknowledged(int slot) {
  // This returns -1 for an out-of-range, free or UDP slot without touching the last error.
  if (slot < 0 || slot >= kSocketSlots) return -1;
  const int fd = g_slots[slot].socket.load();
  if (fd < 0 || g_slots[slot].isUdp) return -1;
  return plat::UnacknowledgedBytes(fd);
}

bool SocketSlotOpen(int slot) {
  return slot >= 0 && slot < kSocketSlots && g_slots[slot].socket.load() >= 0;
}

int PollSocketReadable(int slot) {
  SocketSlot* s = UsedSlot(slot);
  if (!s) return -1;
  // A zero wait is a poll: 1 when readable, -2 when nothing is waiting yet.
  int rc = plat::WaitReady(s->socket.load(), false, 0);
  if (rc < 0) {
    Refresh();
    return -1;
  }
  return rc > 0 ? 1 : -2;
}

int SendSocketData(int slot, const void* data, int length, const SocketAddress* target) {
  int fd = slot >= 0 && slot < kSocketSlots ? g_slots[slot].socket.load() : -1;
  bool udp = fd >= 0 && g_slots[slot].isUdp;
  // A UDP send without a usable target fails before any other check and leaves the last error as
  // it was.
  if (udp && (!target || IsNone(*target))) return -1;
  // A length of 0 or less returns 0 even for a free slot.
  if (length <= 0) return 0;
  if (fd < 0) {
    g_lastError.store(kErrNotSocket);
    return -1;
  }
  const char* bytes = static_cast<const char*>(data);
  int sent = 0;
  // Partial sends continue from where they stopped. For example, with 100 bytes, a send of 60,
  // then would-block, a wait and a send of 40 returns 100.
  while (sent < length) {
    int n = udp ? plat::SendTo(fd, bytes + sent, length - sent, *target)
                : plat::Send(fd, bytes + sent, length - sent);
    const int error = Refresh();
    if (n >= 0) {
      sent += n;
    } else if (error != kErrWouldBlock || AwaitProgress(fd, true) < 0) {
      return -1;
    }
  }
  return sent;
}

// This makes one send attempt with no waiting; would-block gives 0 so the caller can try again.
int SendSocketDataNow(int slot, const void* data, int length) {
  SocketSlot* s = UsedSlot(slot);
  if (!s || s->isUdp) return -1;
  if (length <= 0) return 0;
  int n = plat::Send(s->socket.load(), data, length);
  const int error = Refresh();
  if (n >= 0) return n;
  return error == kErrWouldBlock ? 0 : -1;
}

int ReceiveSocketData(int slot, void* buffer, int size, bool waitAll, bool* reset) {
  if (reset) *reset = false;
  SocketSlot* s = UsedSlot(slot);
  if (!s) return -1;
  // Without waitAll a negative size is refused; with waitAll, any size of 0 or less is returned as
  // given.
  if (size < 0 && !waitAll) {
    g_lastError.store(kErrInvalid);
    return -1;
  }
  if (waitAll && size <= 0) return size;
  int fd = s->socket.load();
  bool udp = s->isUdp;
  // The sender is cleared first, so a receive that gets nothing leaves no stale sender behind.
  if (udp) s->address = SocketAddress();
  char* bytes = static_cast<char*>(buffer);
  int got = 0;
  for (;;) {
    SocketAddress from;
    int n = udp ? plat::RecvFrom(fd, bytes + got, size - got, &from)
                : plat::Recv(fd, bytes + got, size - got);
    const int error = Refresh();
    if (n >= 0 && udp) s->address = from;
    // Without waitAll the first result of 0 or more is returned as it is.
    if (!waitAll && n >= 0) return n;
    if (n > 0) {
      got += n;
      // With waitAll, reading goes on until exactly size bytes have arrived.
      if (got == size) return size;
      continue;
    }
    // A zero count from the platform means the peer closed the connection.
    if (n == 0) return 0;
    if (error == kErrReset) {
      if (reset) *reset = true;
      return 0;
    }
    if (error != kErrWouldBlock) return -1;
    // Would-block gives -2 unless waitAll already has some bytes; then it waits for more, and a
    // timeout or error gives -1.
    if (!waitAll || got == 0) return -2;
    if (AwaitProgress(fd, false) < 0) return -1;
  }
}

SocketAddress GetSocketRemoteAddress(int slot) {
  // An out-of-range or free slot gives the zero address.
  if (slot < 0 || slot >= kSocketSlots || g_slots[slot].socket.load() < 0) return SocketAddress();
  return g_slots[slot].address;
}

SocketAddress GetSocketLocalAddress(int slot) {
  SocketAddress local;
  if (slot < 0 || slot >= kSocketSlots) return local;
  const int fd = g_slots[slot].socket.load();
  if (fd < 0 || !plat::LocalAddress(fd, &local)) return SocketAddress();
  return local;
}

// This returns the previous limit; every negative value is stored as -1.
int SetSocketWaitLimit(int ms) { return g_waitLimitMs.exchange(ms < 0 ? -1 : ms); }

uint32_t SocketAddressHostIp(SocketAddress address) { return ntohl(address.ip); }

uint16_t SocketAddressHostPort(SocketAddress address) { return ntohs(address.port); }

SocketAddress MakeSocketAddress(int o1, int o2, int o3, int o4, uint16_t port) {
  // Each octet keeps its low 8 bits (300 becomes 44); o1 fills the lowest byte and o4 the highest
  // before htonl.
  uint32_t v = uint32_t(o1 & 255) | uint32_t(o2 & 255) << 8 | uint32_t(o3 & 255) << 16 |
               uint32_t(o4 & 255) << 24;
  SocketAddress a;
  a.ip = htonl(v);
  a.port = htons(port);
  return a;
}

const char* FormatIPv4(SocketAddress address) {
  thread_local char text[16];
  uint32_t h = ntohl(address.ip);
  std::snprintf(text, sizeof text, "%d.%d.%d.%d", int(h >> 24), int((h >> 16) & 255),
                int((h >> 8) & 255), int(h & 255));
  return text;
}

const char* ListLocalIPv4(int* count, const char* separator) {
  thread_local char list[kLocalListMax + 1];
  if (count) *count = 0;
  list[0] = '\0';
  std::vector<uint32_t> addresses;
  bool listed = plat::LocalIPv4Addresses(&addresses);
  Refresh();
  if (!listed) return nullptr;
  if (!separator) separator = "";
  const size_t separatorLength = std::strlen(separator);
  size_t total = 0;
  size_t used = 0;
  bool loopback = false;
  // Every entry is followed by the separator, so a non-empty list ends with one.
  auto append = [&](const char* text, size_t n) {
    std::memcpy(list + used, text, n);
    std::memcpy(list + used + n, separator, separatorLength);
    used += n + separatorLength;
    list[used] = '\0';
    if (count) ++*count;
  };
  for (uint32_t ip : addresses) {
    SocketAddress a;
    a.ip = ip;
    const char* text = FormatIPv4(a);
    size_t n = std::strlen(text);
    // Listing stops at the first address that would overflow. The loopback address is counted in
    // total before it is appended, so room for it is kept.
    if (n + separatorLength + total > kLocalListMax) break;
    total += n + separatorLength;
    // The loopback address is held back and added last.
    if (std::strcmp(text, "127.0.0.1") == 0) loopback = true;
    else append(text, n);
  }
  if (loopback) append("127.0.0.1", 9);
  return list;
}

SocketAddress ResolveHost(const char* name, uint16_t port) {
  SocketAddress a;
  uint32_t ip = 0;
  bool found = false;
  // A null or empty name resolves to the first local address, falling back to the loopback
  // address.
  if (!name || !*name) {
    int count = 0;
    const char* list = ListLocalIPv4(&count, "\n");
    if (list && count > 0)
      found = plat::ResolveIPv4(std::string(list, std::strcspn(list, "\n")).c_str(), &ip);
    if (!found) found = plat::ResolveIPv4("127.0.0.1", &ip);
    name = "localhost";
  }
  // When found is already set, ip holds the local address and no further lookup is made.
  if (!found && !plat::ResolveIPv4(name, &ip)) {
    Refresh();
    return a;
  }
  a.ip = ip;
  a.port = htons(port);
  return a;
}

const char* FormatSocketError() {
  thread_local char text[512 + 16];
  int code = g_lastError.load();
  std::string message = plat::SocketErrorText(code);
  // An error code with no platform message text gives "".
  if (message.empty()) return "";
  std::snprintf(text, sizeof text, "%d %s", code, message.c_str());
  return text;
}

int GetSocketError() { return g_lastError.load(); }

int SetSocketError(int code) {
  g_lastError.store(code);
  return code;
}
