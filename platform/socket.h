// IPv4 sockets over POSIX with the error numbers and start-up of the WinSock interface the
// networking layer was written for. Sockets are descriptors, -1 = none; every function accepts
// -1 and fails. Each call leaves its outcome in this thread's last socket error: 0 after a
// success, else the WinSock number of the failure (10035 would block, 10036 in progress,
// 10054 reset, 10061 refused, 10093 not started, ...).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace plat {

// An IPv4 address and port, both in network byte order; 0:0 is no address.
struct SocketAddress {
  uint32_t ip = 0;
  uint16_t port = 0;
};

// The interface is counted like WSAStartup: sockets and name look-ups fail with 10093 while no
// start is held. The first start lets the process hold enough descriptors for a full socket
// table. StopSockets without a start held fails (10093).
bool StartSockets();
bool StopSockets();

int LastSocketError();
// The system's text for a WinSock number; "" when there is none.
std::string SocketErrorText(int code);

// An IPv4 TCP stream (udp false) or UDP datagram socket, closed on exec.
int OpenSocket(bool udp);
bool SetReuseAddress(int fd);
bool SetBroadcast(int fd);
// Close at once, without lingering over unsent data.
bool SetLingerOff(int fd);
// Small writes of a TCP socket go out at once instead of waiting while earlier bytes are
// unacknowledged.
bool SetNoDelay(int fd);
// A TCP socket takes more to send only while less than bytes of what it holds has not gone out
// yet; what it holds in flight to the peer is not counted.
bool SetUnsentLimit(int fd, int bytes);
bool SetNonBlocking(int fd, bool on);
bool Bind(int fd, SocketAddress local);
bool Listen(int fd, int backlog);
// The address the socket is bound to.
bool LocalAddress(int fd, SocketAddress* local);
// A pending connection (10035 when none); peer (may be null) receives its address.
int Accept(int fd, SocketAddress* peer);
// Starts a connection; on a non-blocking socket one that is under way fails with 10036.
bool Connect(int fd, SocketAddress target);
// Waits up to ms for a started connection: 1 it stands, 0 the time ran out, -1 it failed.
int WaitConnected(int fd, int ms);
// Waits up to ms (0: a look) for data or a close (forWrite false) or for room to send (true):
// 1 ready, 0 not ready in time, -1 an error.
int WaitReady(int fd, bool forWrite, int ms);
// Never raises SIGPIPE. Bytes sent or received, -1 on a failure; Recv gives 0 for a close.
int Send(int fd, const void* data, int n);
int SendTo(int fd, const void* data, int n, SocketAddress target);
int Recv(int fd, void* buffer, int n);
// sender (may be null) receives the datagram's source.
int RecvFrom(int fd, void* buffer, int n, SocketAddress* sender);
bool ShutdownBoth(int fd);
// Ends the sending side only: the peer reads an end after the last byte sent.
bool ShutdownSend(int fd);
// Bytes sent that the peer has not acknowledged yet (an end sent counts one), -1 on a failure;
// the thread's last socket error stays as it was.
int UnacknowledgedBytes(int fd);
// 0, or -1.
int CloseSocket(int fd);

// The first IPv4 address of a host name or dotted text.
bool ResolveIPv4(const char* name, uint32_t* ip);
// The IPv4 addresses of the machine's interfaces that are up, in the system's order.
bool LocalIPv4Addresses(std::vector<uint32_t>* out);

// Test seam: the list LocalIPv4Addresses gives (network order); null restores the system's.
void SetLocalIPv4Override(const std::vector<uint32_t>* addresses);

}  // namespace plat
