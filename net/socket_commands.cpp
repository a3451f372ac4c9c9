/*
 * Maps program socket commands onto the socket layer, converting between the host-order integer
 * addresses and ports that programs use and the network-order SocketAddress that the layer stores.
 * Slot numbers pass straight through. Results and the last socket error come back as the layer
 * gives them, apart from the few argument checks made here.
 */
#include "net/socket_commands.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "net/socket_layer.h"

namespace {

constexpr int kErrInvalid = 10022;
constexpr size_t kIpListMax = 4096;

SocketAddress FromHostOrder(int ip, int port) {
  SocketAddress a;
  a.ip = htonl(uint32_t(ip));
  a.port = htons(uint16_t(port));
  return a;
}

}  // namespace

int SockStart() { return InitSocketLayer(); }

int SockShutdown() { return ShutdownSocketLayer(); }

int SockTcpListen(int port) { return OpenTcpListener(uint16_t(port)); }

int SockTcpConnect(const RtString& host, int port, int timeoutMs) {
  SocketAddress target = ResolveHost(host.data, uint16_t(port));
  // ResolveHost reports failure as a zero address and port, so no connect is attempted.
  if (target.ip == 0 && target.port == 0) return -1;
  return ConnectSocket(target, timeoutMs);
}

int SockTcpAccept(int slot, int& ip) {
  SocketAddress peer;
  int accepted = AcceptSocket(slot, &peer);
  if (accepted >= 0) ip = int(SocketAddressHostIp(peer));
  return accepted;
}

int SockSend(int slot, const RtString& data) {
  return SendSocketData(slot, data.data, int(data.length), nullptr);
}

int SockUdpOpen(int port) { return OpenUdpSocket(uint16_t(port)); }

int SockUdpSend(int slot, const RtString& data, int ip, int port) {
  SocketAddress target = FromHostOrder(ip, port);
  return SendSocketData(slot, data.data, int(data.length), &target);
}

int SockReceive(int slot, RtString& data, int size) {
  // The size is refused before the buffer is touched, so a negative size never reaches Reserve as
  // a large unsigned value.
  if (size <= 0) {
    data.Truncate(0);
    SetSocketError(kErrInvalid);
    return -1;
  }
  try {
    data.Reserve(uint32_t(size), true);
  } catch (const std::bad_alloc&) {
    data.Truncate(0);
    SetSocketError(kErrNoFreeSlot);  // 8 is also the system's "not enough memory"
    return -1;
  }
  // This is a non-waiting receive of at most size bytes. On a positive count the length is set to
  // that count and the text is terminated, so data holds exactly the bytes received.
  int n = ReceiveSocketData(slot, data.data, size, false);
  if (n > 0) {
    data.data[n] = '\0';
    data.length = uint32_t(n);
  } else {
    data.Truncate(0);
  }
  return n;
}

int SockResolve(const RtString& host) {
  SocketAddress a = ResolveHost(host.data, 0);
  if (a.ip == 0 && a.port == 0) return -1;
  return int(SocketAddressHostIp(a));
}

RtString SockIpText(int ip) { return RtString(FormatIPv4(FromHostOrder(ip, 0))); }

int SockRemoteIp(int slot) { return int(SocketAddressHostIp(GetSocketRemoteAddress(slot))); }

int SockRemotePort(int slot) { return SocketAddressHostPort(GetSocketRemoteAddress(slot)); }

int SockClose(int slot) { return CloseSocketSlot(slot) == 0 ? 1 : 0; }

int SockSetBlocking(int slot, int flag) { return SetSocketBlocking(slot, flag != 0); }

RtString SockLocalIpList() {
  InitSocketLayer();
  int count = 0;
  const char* list = ListLocalIPv4(&count, "|");
  if (!list) return RtString();
  std::string text(list, std::min(std::strlen(list), kIpListMax));
  size_t cut = text.rfind('|');
  if (cut != std::string::npos) text.resize(cut);
  ShutdownSocketLayer();
  return count > 0 ? RtString(text.c_str()) : RtString();
}

RtString SockErrorText() { return RtString(FormatSocketError()); }
