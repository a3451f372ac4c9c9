// Loopback helpers of the network tests: plain POSIX sockets for the far side of a connection,
// and waits on the socket layer that give up after a short time.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include "net/socket_layer.h"
#include "tests/support/waits.h"

namespace nettest {

inline sockaddr_in Loopback(uint16_t port) {
  sockaddr_in a;
  std::memset(&a, 0, sizeof a);
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  return a;
}

inline uint16_t BoundPort(int fd) {
  sockaddr_in a;
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  return ntohs(a.sin_port);
}

// A TCP socket bound to a loopback port the system picks; listening unless backlog < 0.
inline int RawListener(uint16_t* port, int backlog = 16) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = Loopback(0);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  if (backlog >= 0) listen(fd, backlog);
  *port = BoundPort(fd);
  return fd;
}

// A blocking connection to a loopback port, -1 when refused.
inline int RawConnect(uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = Loopback(port);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Closes with a reset instead of an orderly end.
inline void RawReset(int fd) {
  linger l{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  close(fd);
}

// A UDP port that was free a moment ago.
inline uint16_t FreeUdpPort() {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = Loopback(0);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  uint16_t port = BoundPort(fd);
  close(fd);
  return port;
}

// A TCP port that was free a moment ago.
inline uint16_t FreeTcpPort() {
  uint16_t port = 0;
  int fd = RawListener(&port, -1);
  close(fd);
  return port;
}

inline SocketAddress LoopbackAddress(uint16_t port) {
  return MakeSocketAddress(1, 0, 0, 127, port);
}

inline uint16_t SlotPort(int slot) { return SocketAddressHostPort(GetSocketRemoteAddress(slot)); }

// What must come is waited for until the test takes the wait for a hang.
constexpr int kHangMs = testsupport::kHangSeconds * 1000;

// Retries a non-blocking step that answers -1 with 10035 or -2 until it gives something else.
template <typename Step>
int Within(int ms, Step step) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    int r = step();
    bool pending = r == -2 || (r == -1 && GetSocketError() == kErrWouldBlock);
    if (!pending || std::chrono::steady_clock::now() > end) return r;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

inline int AcceptWithin(int listener, SocketAddress* peer = nullptr, int ms = kHangMs) {
  return Within(ms, [&] { return AcceptSocket(listener, peer); });
}

inline int ReceiveWithin(int slot, void* buffer, int size, bool waitAll = false,
                         int ms = kHangMs) {
  return Within(ms, [&] { return ReceiveSocketData(slot, buffer, size, waitAll); });
}

// Every test starts the layer once and ends with the shutdown's releases, which close whatever
// the test left open.
class SocketLayerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(InitSocketLayer(), 1); }
  void TearDown() override {
    for (int i = 0; i < 16; ++i) ShutdownSocketLayer();
  }
};

}  // namespace nettest
