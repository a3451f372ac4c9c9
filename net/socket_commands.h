// Socket commands of programs: thin wrappers over the socket layer. Addresses are 32-bit
// integers in host order with the first octet in the top byte; ports are taken as their low 16
// bits. Failures show only in the results and the last socket error (SockErrorText).
#pragma once
#include <cstdint>

#include "core/rt_string.h"

// 1 started (or already started), 0 failed.
int SockStart();
// The remaining start count, or the platform's last socket error after a full clean-up.
int SockShutdown();
int SockTcpListen(int port);
// -1 at once for a name that does not resolve.
int SockTcpConnect(const RtString& host, int port, int timeoutMs);
// On success ip receives the peer's address; untouched on failure.
int SockTcpAccept(int slot, int& ip);
// -1 on a UDP slot (it needs a target).
int SockSend(int slot, const RtString& data);
int SockUdpOpen(int port);
int SockUdpSend(int slot, const RtString& data, int ip, int port);
// Up to size bytes into data: the count (zero bytes count), 0 closed or reset, -1 error,
// -2 nothing yet; data is empty unless bytes came. A size of 0 or less is refused (-1).
int SockReceive(int slot, RtString& data, int size);
// The address, or -1 when unresolved.
int SockResolve(const RtString& host);
RtString SockIpText(int ip);
// The slot's address (a UDP slot's last sender) and port; 0 for a free slot.
int SockRemoteIp(int slot);
int SockRemotePort(int slot);
// 1 when the close succeeded, else 0.
int SockClose(int slot);
// Blocking for a flag other than 0; the platform's last socket error afterwards.
int SockSetBlocking(int slot, int flag);
// The machine's IPv4 addresses joined by "|", the loopback address last; "" when none.
RtString SockLocalIpList();
// "%d %s" for the last socket error, or "".
RtString SockErrorText();
