/*
 * Drives the program-facing socket commands over loopback under the SocketLayerTest fixture and
 * checks the values a program sees. Those values are slot numbers, 1 or 0 from start and shutdown,
 * -1 for a refused call, -2 when nothing is waiting, 0 for a closed peer, and numbered error
 * texts. Connect builds a listener, a client and the accepted side through the commands alone.
 * Connect and ReceiveText wrap the calls that may have nothing ready yet in Within, with kHangMs
 * as the bound.
 */
#include "net/socket_commands.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/net/net_test_util.h"

using namespace nettest;

namespace {

using SocketCommands = SocketLayerTest;

constexpr int kLoopbackIp = 0x7F000001;

// A listener, a connection to it and the accepted side, through the commands.
struct Pair {
  // peerIp stays 0 until SockTcpAccept writes the connecting side's address into it by reference.
  int listener, client, server, peerIp = 0;
};

// Listens on port 0 so the system picks the port, then reads that port back with SockRemotePort,
// which for a listener gives its own bound port.
Pair Connect() {
  Pair p;
  p.listener = SockTcpListen(0);
  p.client = SockTcpConnect(RtString("127.0.0.1"), SockRemotePort(p.listener), 1000);
  p.server = Within(kHangMs, [&] { return SockTcpAccept(p.listener, p.peerIp); });
  return p;
}

int ReceiveText(int slot, RtString& data, int size) {
  return Within(kHangMs, [&] { return SockReceive(slot, data, size); });
}

}  // namespace

TEST_F(SocketCommands, StartAndShutdownCount) {
  // The layer was already started before the test, so this start makes two and the first shutdown
  // only counts down, returning 1.
  EXPECT_EQ(SockStart(), 1);
  EXPECT_EQ(SockShutdown(), 1);
  EXPECT_EQ(SockShutdown(), 0);  // the full clean-up: the platform's last error
  // Once the count reaches zero, opening a listener is refused with -1 until the next start.
  EXPECT_EQ(SockTcpListen(0), -1);
  EXPECT_EQ(SockStart(), 1);
}

TEST_F(SocketCommands, TcpConversation) {
  Pair p = Connect();
  ASSERT_GE(p.server, 0);
  EXPECT_EQ(p.peerIp, kLoopbackIp);
  EXPECT_EQ(SockRemoteIp(p.server), kLoopbackIp);
  EXPECT_NE(SockRemotePort(p.client), 0);
  int untouched = 77;
  // With no further connection pending, the accept gives -1 and leaves its address argument as it
  // was (77).
  EXPECT_EQ(SockTcpAccept(p.listener, untouched), -1);
  EXPECT_EQ(untouched, 77);

  RtString data("left over");
  // Nothing waiting gives -2 and still empties the string.
  EXPECT_EQ(SockReceive(p.server, data, 100), -2);
  EXPECT_EQ(data.length, 0u);
  // FromBytes keeps the embedded NUL, so all 3 bytes travel, and the received string still ends in
  // a NUL just past its length.
  EXPECT_EQ(SockSend(p.client, RtString::FromBytes("a\0b", 3)), 3);
  ASSERT_EQ(ReceiveText(p.server, data, 100), 3);
  EXPECT_EQ(data.length, 3u);
  EXPECT_EQ(data.view(), std::string_view("a\0b", 3));
  EXPECT_EQ(data.data[3], '\0');

  // A size of 0 or less is refused and never taken for a closed connection.
  EXPECT_EQ(SockSend(p.client, RtString("more")), 4);
  // Each refused size sets 10022 and empties the string. The 4 pending bytes stay queued, as the
  // 2-byte read of "mo" after the loop shows.
  for (int size : {0, -1, -100}) {
    data = "x";
    EXPECT_EQ(SockReceive(p.server, data, size), -1);
    EXPECT_EQ(data.length, 0u);
    EXPECT_EQ(SockErrorText().str(), "10022 Invalid argument");
  }
  EXPECT_EQ(ReceiveText(p.server, data, 2), 2);
  EXPECT_EQ(data.str(), "mo");

  // A second close of the same slot gives 0. The peer can still read the leftover 2 bytes "re",
  // and only after that does it get 0 for the orderly close.
  EXPECT_EQ(SockClose(p.client), 1);
  EXPECT_EQ(SockClose(p.client), 0);
  EXPECT_EQ(ReceiveText(p.server, data, 100), 2);
  EXPECT_EQ(ReceiveText(p.server, data, 100), 0);
  EXPECT_EQ(data.length, 0u);
  // A closed slot reports address and port 0.
  EXPECT_EQ(SockRemoteIp(p.client), 0);
  EXPECT_EQ(SockRemotePort(p.client), 0);
}

TEST_F(SocketCommands, BlockingFlagMakesReceivesWait) {
  Pair p = Connect();
  ASSERT_GE(p.server, 0);
  // SockSetBlocking answers 0 on success. The receive then waits the 30 ms for the other thread's
  // 4 bytes instead of giving -2.
  EXPECT_EQ(SockSetBlocking(p.server, 1), 0);
  std::thread later([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    SockSend(p.client, RtString("wake"));
  });
  RtString data;
  EXPECT_EQ(SockReceive(p.server, data, 4), 4);
  later.join();
  EXPECT_EQ(data.str(), "wake");
}

TEST_F(SocketCommands, UdpNeedsATargetAndRecordsTheSender) {
  uint16_t portA = FreeUdpPort();
  int a = SockUdpOpen(portA);
  uint16_t portB = FreeUdpPort();
  int b = SockUdpOpen(portB);
  ASSERT_GE(b, 0);
  // A UDP slot has no fixed peer, so a plain send and a send to address 0, port 0 are both refused
  // with -1.
  EXPECT_EQ(SockSend(b, RtString("x")), -1);
  EXPECT_EQ(SockUdpSend(b, RtString("x"), 0, 0), -1);
  EXPECT_EQ(SockUdpSend(b, RtString("datagram"), kLoopbackIp, portA), 8);
  RtString data;
  ASSERT_EQ(ReceiveText(a, data, 64), 8);
  EXPECT_EQ(data.str(), "datagram");
  // A receive records the datagram's sender on the slot. The next receive that finds nothing gives
  // -2 and clears the sender back to 0.
  EXPECT_EQ(SockRemoteIp(a), kLoopbackIp);
  EXPECT_EQ(SockRemotePort(a), portB);
  EXPECT_EQ(SockReceive(a, data, 64), -2);
  EXPECT_EQ(SockRemoteIp(a), 0);
  EXPECT_EQ(SockRemotePort(a), 0);
}

TEST_F(SocketCommands, NamesAddressesAndErrorTexts) {
  EXPECT_EQ(SockResolve(RtString("127.0.0.1")), kLoopbackIp);
  EXPECT_EQ(SockResolve(RtString("no..such..host")), -1);
  int before = FindFreeSocketSlot();
  // The failed lookup takes no slot: the next free slot is the same before and after the connect.
  EXPECT_EQ(SockTcpConnect(RtString("no..such..host"), 80, 100), -1);
  EXPECT_EQ(FindFreeSocketSlot(), before);
  EXPECT_EQ(SockIpText(int(0xC0A80001u)).str(), "192.168.0.1");
  EXPECT_EQ(SockIpText(kLoopbackIp).str(), "127.0.0.1");

  uint16_t closedPort;
  // With -1 the port is bound but not listening, so the connect is refused at once with 10061
  // rather than waited out.
  int bound = RawListener(&closedPort, -1);
  EXPECT_EQ(SockTcpConnect(RtString("127.0.0.1"), closedPort, 500), -1);
  EXPECT_EQ(SockErrorText().str(), "10061 Connection refused");
  close(bound);
}

TEST_F(SocketCommands, LocalIpListJoinsTheAddressesAndKeepsTheProgramsReference) {
  std::vector<uint32_t> machine = {MakeSocketAddress(1, 0, 0, 127, 0).ip,
                                   MakeSocketAddress(2, 2, 0, 192, 0).ip};
  plat::SetLocalIPv4Override(&machine);
  int listener = SockTcpListen(0);
  ASSERT_GE(listener, 0);
  // The joined list puts the loopback address last, although the override lists it first. An empty
  // override gives an empty string.
  EXPECT_EQ(SockLocalIpList().str(), "192.0.2.2|127.0.0.1");
  std::vector<uint32_t> nothing;
  plat::SetLocalIPv4Override(&nothing);
  EXPECT_EQ(SockLocalIpList().str(), "");
  plat::SetLocalIPv4Override(nullptr);
  // The list took and gave back its own reference: the program's listener is still open.
  EXPECT_NE(SockRemotePort(listener), 0);
  // Shutdown returning 0 shows this was the last release, so the list's own start and release were
  // balanced. The listener closes with it, and its port then reads 0.
  EXPECT_EQ(SockShutdown(), 0);
  EXPECT_EQ(SockRemotePort(listener), 0);
}
