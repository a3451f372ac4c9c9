/*
 * BSD sockets behind a WinSock-like interface: calls return a descriptor, a count, a bool or -1,
 * and store a WinSock-style code in a per-thread last error that LastSocketError reads.
 * StartSockets and StopSockets keep a start count; OpenSocket, ResolveIPv4 and LocalIPv4Addresses
 * refuse with kNotStarted while it is zero, and the other calls act on any descriptor. Errno
 * values are translated through kErrnoCodes, and blocking calls retry on EINTR. SocketAddress
 * holds ip and port in network byte order, copied straight into and out of sockaddr_in.
 */
#include "platform/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace plat {
namespace {

constexpr int kNotStarted = 10093;
constexpr int kInvalid = 10022;

// Per thread, so each thread reads the outcome of its own last call.
thread_local int t_lastError = 0;
std::atomic<int> g_starts{0};
std::mutex g_overrideMutex;
// Borrowed, not owned: the caller keeps the vector alive while it is installed. Guarded by
// g_overrideMutex.
const std::vector<uint32_t>* g_localOverride = nullptr;

// errno and resolver failures as WinSock numbers. The first row of a number gives its text.
struct ErrnoCode {
  int err;
  int code;
};
// Scanned in order both ways: an errno takes its first row, and a code shared by several errnos
// (EACCES and EPERM, ECONNRESET and EPIPE) gets its text from the first of them.
constexpr ErrnoCode kErrnoCodes[] = {
    {ENOMEM, 8},           {EINTR, 10004},        {EBADF, 10009},        {EACCES, 10013},
    {EPERM, 10013},        {EFAULT, 10014},       {EINVAL, 10022},       {EMFILE, 10024},
    {ENFILE, 10024},       {EWOULDBLOCK, 10035},  {EINPROGRESS, 10036},  {EALREADY, 10037},
    {ENOTSOCK, 10038},     {EDESTADDRREQ, 10039}, {EMSGSIZE, 10040},     {EPROTOTYPE, 10041},
    {ENOPROTOOPT, 10042},  {EPROTONOSUPPORT, 10043}, {ESOCKTNOSUPPORT, 10044},
    {EOPNOTSUPP, 10045},   {EPFNOSUPPORT, 10046}, {EAFNOSUPPORT, 10047}, {EADDRINUSE, 10048},
    {EADDRNOTAVAIL, 10049}, {ENETDOWN, 10050},    {ENETUNREACH, 10051},  {ENETRESET, 10052},
    {ECONNABORTED, 10053}, {ECONNRESET, 10054},   {EPIPE, 10054},        {ENOBUFS, 10055},
    {EISCONN, 10056},      {ENOTCONN, 10057},     {ESHUTDOWN, 10058},    {ETOOMANYREFS, 10059},
    {ETIMEDOUT, 10060},    {ECONNREFUSED, 10061}, {ELOOP, 10062},        {ENAMETOOLONG, 10063},
    {EHOSTDOWN, 10064},    {EHOSTUNREACH, 10065}, {ENOTEMPTY, 10066},    {EUSERS, 10068},
    {EDQUOT, 10069},       {ESTALE, 10070},       {EREMOTE, 10071},
};
constexpr ErrnoCode kResolverCodes[] = {
    {EAI_NONAME, 11001}, {EAI_AGAIN, 11002}, {EAI_FAIL, 11003}, {EAI_NODATA, 11004},
    {EAI_ADDRFAMILY, 11004}, {EAI_MEMORY, 8},
};

int CodeOfErrno(int err) {
  // Folds EAGAIN so that both spellings map through the EWOULDBLOCK row.
  if (err == EAGAIN) err = EWOULDBLOCK;
  for (const ErrnoCode& e : kErrnoCodes)
    if (e.err == err) return e.code;
  return kInvalid;  // nothing a socket call reports; told as an invalid argument
}

bool Fail(int err) {
  t_lastError = CodeOfErrno(err);
  return false;
}
int FailInt(int err) {
  t_lastError = CodeOfErrno(err);
  return -1;
}
// Done and DoneInt read errno, so each must be called straight after the system call whose result
// it is given.
bool Done(bool ok) {
  if (ok) t_lastError = 0;
  else Fail(errno);
  return ok;
}
int DoneInt(int result) {
  if (result >= 0) t_lastError = 0;
  else FailInt(errno);
  return result;
}

sockaddr_in ToSockaddr(SocketAddress a) {
  sockaddr_in sa;
  // Zeroing clears sin_zero; ip and port are taken as already in network byte order.
  std::memset(&sa, 0, sizeof sa);
  sa.sin_family = AF_INET;
  sa.sin_port = a.port;
  sa.sin_addr.s_addr = a.ip;
  return sa;
}

SocketAddress FromSockaddr(const sockaddr_in& sa) {
  SocketAddress a;
  a.ip = sa.sin_addr.s_addr;
  a.port = sa.sin_port;
  return a;
}

bool SetIntOption(int fd, int level, int name, int value) {
  return Done(::setsockopt(fd, level, name, &value, sizeof value) == 0);
}

// A full socket table needs more descriptors than the usual soft limit of 1024.
void RaiseDescriptorLimit() {
  // Example: soft limit 1024 and hard limit 4096 give 4096; a hard limit of one million, or
  // unlimited, gives 8192. A failed setrlimit is ignored.
  constexpr rlim_t kWanted = 8192;
  rlimit lim;
  if (::getrlimit(RLIMIT_NOFILE, &lim) != 0 || lim.rlim_cur >= kWanted) return;
  lim.rlim_cur = lim.rlim_max == RLIM_INFINITY || lim.rlim_max > kWanted ? kWanted : lim.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &lim);
}

bool Started() {
  // Success leaves the last error as it is; the caller's own Done or DoneInt clears it.
  if (g_starts.load() > 0) return true;
  t_lastError = kNotStarted;
  return false;
}

// Returns 0 on timeout, above 0 when ready, -1 on failure; revents is written only when poll
// succeeds. Each retry after EINTR starts the full wait again.
int PollOne(int fd, short events, int ms, short* revents) {
  pollfd p{fd, events, 0};
  int rc;
  do rc = ::poll(&p, 1, ms);
  while (rc < 0 && errno == EINTR);
  if (rc < 0) return FailInt(errno);
  *revents = p.revents;
  return rc;
}

}  // namespace

bool StartSockets() {
  static std::once_flag limitRaised;
  // The limit is raised once per process, however often sockets are stopped and started again.
  std::call_once(limitRaised, RaiseDescriptorLimit);
  ++g_starts;
  t_lastError = 0;
  return true;
}

bool StopSockets() {
  int n = g_starts.load();
  // Decrements only while the count is above zero, so an extra StopSockets never drives it
  // negative; a failed exchange reloads n and tries again.
  while (n > 0 && !g_starts.compare_exchange_weak(n, n - 1)) {
  }
  if (n <= 0) {
    t_lastError = kNotStarted;
    return false;
  }
  t_lastError = 0;
  return true;
}

int LastSocketError() { return t_lastError; }

std::string SocketErrorText(int code) {
  if (code == 0) return std::strerror(0);
  if (code == kNotStarted) return "Socket interface not started";
  for (const ErrnoCode& e : kErrnoCodes)
    if (e.code == code) return std::strerror(e.err);
  for (const ErrnoCode& e : kResolverCodes)
    if (e.code == code) return gai_strerror(e.err);
  // An unknown code gives an empty text.
  return "";
}

int OpenSocket(bool udp) {
  if (!Started()) return -1;
  return DoneInt(::socket(AF_INET, (udp ? SOCK_DGRAM : SOCK_STREAM) | SOCK_CLOEXEC, 0));
}

bool SetReuseAddress(int fd) { return SetIntOption(fd, SOL_SOCKET, SO_REUSEADDR, 1); }

bool SetBroadcast(int fd) { return SetIntOption(fd, SOL_SOCKET, SO_BROADCAST, 1); }

bool SetNoDelay(int fd) { return SetIntOption(fd, IPPROTO_TCP, TCP_NODELAY, 1); }

bool SetUnsentLimit(int fd, int bytes) {
  return SetIntOption(fd, IPPROTO_TCP, TCP_NOTSENT_LOWAT, bytes);
}

bool SetLingerOff(int fd) {
  // A linger of zero switches lingering off, so close returns at once.
  linger l{0, 0};
  return Done(::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l) == 0);
}

bool SetNonBlocking(int fd, bool on) {
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return Fail(errno);
  flags = on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK;
  return Done(::fcntl(fd, F_SETFL, flags) == 0);
}

bool Bind(int fd, SocketAddress local) {
  sockaddr_in sa = ToSockaddr(local);
  return Done(::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0);
}

bool Listen(int fd, int backlog) { return Done(::listen(fd, backlog) == 0); }

bool LocalAddress(int fd, SocketAddress* local) {
  sockaddr_in sa;
  socklen_t len = sizeof sa;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return Fail(errno);
  *local = FromSockaddr(sa);
  return Done(true);
}

int Accept(int fd, SocketAddress* peer) {
  sockaddr_in sa;
  std::memset(&sa, 0, sizeof sa);
  socklen_t len = sizeof sa;
  int s;
  do s = ::accept4(fd, reinterpret_cast<sockaddr*>(&sa), &len, SOCK_CLOEXEC);
  while (s < 0 && errno == EINTR);
  if (s >= 0 && peer) *peer = FromSockaddr(sa);
  return DoneInt(s);
}

bool Connect(int fd, SocketAddress target) {
  sockaddr_in sa = ToSockaddr(target);
  // On a non-blocking socket this fails with EINPROGRESS; WaitConnected then waits for the result.
  return Done(::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0);
}

// 1 when connected, 0 on timeout with the error cleared, -1 on failure.
int WaitConnected(int fd, int ms) {
  short revents = 0;
  int rc = PollOne(fd, POLLOUT, ms, &revents);
  if (rc <= 0) {
    if (rc == 0) t_lastError = 0;
    return rc;
  }
  // A failed connection also wakes the wait; its reason is the socket's pending error.
  int err = 0;
  socklen_t len = sizeof err;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return FailInt(errno);
  if (err != 0) return FailInt(err);
  // Woken without POLLOUT and with no pending error, for example by a hangup alone, counts as a
  // refused connection.
  if (!(revents & POLLOUT)) return FailInt(ECONNREFUSED);
  t_lastError = 0;
  return 1;
}

int WaitReady(int fd, bool forWrite, int ms) {
  short revents = 0;
  int rc = PollOne(fd, forWrite ? POLLOUT : POLLIN, ms, &revents);
  if (rc < 0) return -1;
  if (revents & POLLNVAL) return FailInt(EBADF);
  t_lastError = 0;
  // POLLERR and POLLHUP also count as ready, so the read or write that follows reports the
  // condition.
  return rc > 0 ? 1 : 0;
}

int Send(int fd, const void* data, int n) {
  ssize_t rc;
  // MSG_NOSIGNAL turns a broken pipe into EPIPE, reported as the ECONNRESET code, instead of a
  // SIGPIPE.
  do rc = ::send(fd, data, size_t(n), MSG_NOSIGNAL);
  while (rc < 0 && errno == EINTR);
  return DoneInt(int(rc));
}

int SendTo(int fd, const void* data, int n, SocketAddress target) {
  sockaddr_in sa = ToSockaddr(target);
  ssize_t rc;
  do rc = ::sendto(fd, data, size_t(n), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  while (rc < 0 && errno == EINTR);
  return DoneInt(int(rc));
}

int Recv(int fd, void* buffer, int n) {
  ssize_t rc;
  // A return of 0 is the peer's orderly close and clears the error like any success.
  do rc = ::recv(fd, buffer, size_t(n), 0);
  while (rc < 0 && errno == EINTR);
  return DoneInt(int(rc));
}

int RecvFrom(int fd, void* buffer, int n, SocketAddress* sender) {
  sockaddr_in sa;
  std::memset(&sa, 0, sizeof sa);
  socklen_t len = sizeof sa;
  ssize_t rc;
  do rc = ::recvfrom(fd, buffer, size_t(n), 0, reinterpret_cast<sockaddr*>(&sa), &len);
  while (rc < 0 && errno == EINTR);
  if (rc >= 0 && sender) *sender = FromSockaddr(sa);
  return DoneInt(int(rc));
}

bool ShutdownBoth(int fd) { return Done(::shutdown(fd, SHUT_RDWR) == 0); }

bool ShutdownSend(int fd) { return Done(::shutdown(fd, SHUT_WR) == 0); }

int UnacknowledgedBytes(int fd) {
  int bytes = 0;
  // Bytes still in the send queue, or -1 when ioctl fails; the last error is not touched.
  return ::ioctl(fd, TIOCOUTQ, &bytes) == 0 ? bytes : -1;
}

int CloseSocket(int fd) {
  // A negative descriptor is refused without calling close.
  if (fd < 0) return FailInt(ENOTSOCK);
  // The descriptor is gone even when close reports an interruption: never close it twice.
  int rc = ::close(fd);
  if (rc != 0 && errno == EINTR) rc = 0;
  return DoneInt(rc);
}

bool ResolveIPv4(const char* name, uint32_t* ip) {
  if (!Started()) return false;
  addrinfo hints;
  std::memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_INET;
  // The stream hint keeps each address from appearing once per socket type; only the first result
  // is used.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  int rc = ::getaddrinfo(name, nullptr, &hints, &found);
  if (rc != 0) {
    // EAI_SYSTEM leaves the cause in errno.
    if (rc == EAI_SYSTEM) return Fail(errno);
    // Resolver failures not in kResolverCodes take EAI_NONAME's code.
    t_lastError = 11001;
    for (const ErrnoCode& e : kResolverCodes)
      if (e.err == rc) t_lastError = e.code;
    return false;
  }
  *ip = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
  ::freeaddrinfo(found);
  return Done(true);
}

bool LocalIPv4Addresses(std::vector<uint32_t>* out) {
  out->clear();
  if (!Started()) return false;
  {
    std::lock_guard<std::mutex> hold(g_overrideMutex);
    // An installed override replaces the interface scan entirely, even when its list is empty.
    if (g_localOverride) {
      *out = *g_localOverride;
      return Done(true);
    }
  }
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return Fail(errno);
  for (ifaddrs* i = list; i; i = i->ifa_next) {
    // Skips entries without an address, with a non-IPv4 address, or on an interface that is down;
    // loopback is kept when it is up.
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP)) continue;
    out->push_back(reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr);
  }
  ::freeifaddrs(list);
  return Done(true);
}

void SetLocalIPv4Override(const std::vector<uint32_t>* addresses) {
  std::lock_guard<std::mutex> hold(g_overrideMutex);
  // Stores the pointer, not a copy; null brings the interface scan back.
  g_localOverride = addresses;
}

}  // namespace plat
