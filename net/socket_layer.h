// The runtime's socket layer: 1024 socket slots named by index, one last socket error, and a
// start-up count. Every socket is non-blocking; both the main thread and a session's worker use
// the layer at the same time.
#pragma once
#include <cstdint>

#include "platform/socket.h"

// An index outside 0 to 1023 is taken as a free slot; an operation on a free slot fails with
// last error 10038 (not a socket).

// IPv4 address and port, both in network byte order; 0:0 means no address.
using SocketAddress = plat::SocketAddress;

inline constexpr int kSocketSlots = 1024;

// Last-error values of the layer's own and the platform's numbers it tests.
inline constexpr int kErrNoFreeSlot = 8;
inline constexpr int kErrWouldBlock = 10035;
inline constexpr int kErrInProgress = 10036;  // also: a connect whose time ran out
inline constexpr int kErrReset = 10054;
inline constexpr int kErrTimedOut = 10060;

// 1, or 0 when the platform interface cannot be started. The first start of a cycle clears
// the table; later ones only count.
int InitSocketLayer();
// Drops one start; at 0 (or below) closes every slot and stops the platform interface. The
// remaining count, or after a full clean-up the platform's last socket error.
int ShutdownSocketLayer();

// Lowest free index, or -1 (last error 8).
int FindFreeSocketSlot();
// Slot listening on every local address at port (0: a port the system picks, which the slot
// then records), or -1.
int OpenTcpListener(uint16_t port);
// A pending connection in a new slot, or -1 (10035 when none is pending, 0 for a UDP slot).
// peer (may be null) receives the peer's address.
int AcceptSocket(int slot, SocketAddress* peer);
// port 0: not bound.
int OpenUdpSocket(uint16_t port);
// Waits at most ms (30000 for 0 or less or more than 30000); an expired wait gives last error
// 10036. A slot, or -1.
int ConnectSocket(SocketAddress target, int ms);
// The platform close result: 0, or -1 (also for a free slot).
int CloseSocketSlot(int slot);
// The platform's last socket error afterwards.
int SetSocketBlocking(int slot, bool blocking);
// A TCP slot's small sends go out at once, not held back while earlier bytes wait for their
// acknowledgement. False for a free or UDP slot, or when the platform refuses.
bool SetSocketNoDelay(int slot);
// A TCP slot takes more to send only while less than bytes of what it took waits to go out (what
// is on its way to the peer does not count); sends beyond that take nothing. False for a free or
// UDP slot, or when the platform refuses.
bool SetSocketUnsentLimit(int slot, int bytes);
// Ends a TCP slot's sending side: its peer reads an end after the last byte sent. False for a
// free or UDP slot, or when the platform refuses.
bool ShutdownSocketSend(int slot);
// The bytes a TCP slot has sent that its peer has not acknowledged yet (its end counts one); -1
// for a free or UDP slot, or when the platform cannot tell. A look of the session's own: the last
// error stays as it was.
int SocketUnacknowledged(int slot);
// True while the slot holds a socket.
bool SocketSlotOpen(int slot);
// 1 readable, -2 not readable, -1 error.
int PollSocketReadable(int slot);
// Every byte (the count), 0 for a length of 0 or less, -1 on a failure. A UDP slot needs a
// target other than 0:0; TCP ignores it. A send that cannot go on waits for room, at most the
// wait limit without progress (then -1, last error 10060).
int SendSocketData(int slot, const void* data, int length, const SocketAddress* target);
// One send on a TCP slot that never waits: the bytes the socket took (0 when it has no room),
// or -1 on a failure.
int SendSocketDataNow(int slot, const void* data, int length);
// Bytes received; 0 closed or reset; -1 error; -2 nothing yet. waitAll receives size bytes once
// the first has come (at most the wait limit without progress, then -1 with 10060).
// reset (may be null) tells a 0 that came from a reset connection.
int ReceiveSocketData(int slot, void* buffer, int size, bool waitAll, bool* reset = nullptr);
// The slot's address: a listener's local one, a connection's peer, a UDP slot's last sender;
// 0:0 for a free slot.
SocketAddress GetSocketRemoteAddress(int slot);
// The address the slot's socket is bound to; 0:0 for a free slot.
SocketAddress GetSocketLocalAddress(int slot);

// The longest time a send or a wait-for-all receive waits without progress; the previous one.
int SetSocketWaitLimit(int ms);

uint32_t SocketAddressHostIp(SocketAddress address);
uint16_t SocketAddressHostPort(SocketAddress address);
// o1 | o2 << 8 | o3 << 16 | o4 << 24 in network order: the dotted form reads o4.o3.o2.o1.
SocketAddress MakeSocketAddress(int o1, int o2, int o3, int o4, uint16_t port);
// "%d.%d.%d.%d" in a buffer of this thread that the next call overwrites.
const char* FormatIPv4(SocketAddress address);
// The machine's IPv4 addresses, each followed by separator, 127.0.0.1 last (at most 2047
// characters); count receives their number. Null when they cannot be listed. The text lies in a
// buffer of this thread that the next call overwrites.
const char* ListLocalIPv4(int* count, const char* separator);
// The first address of name (null or empty: this machine's first address); 0:0 when unresolved.
SocketAddress ResolveHost(const char* name, uint16_t port);
// "%d %s" with the last error and its text, or "" (a buffer of this thread).
const char* FormatSocketError();

int GetSocketError();
int SetSocketError(int code);
