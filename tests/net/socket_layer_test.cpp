/*
 * Exercises the socket layer under the commands: a table of kSocketSlots slots addressed by int,
 * opened and closed by a counted start and release. Each open, connect or accept claims a free
 * slot. Send and receive calls answer -1 on error, -2 when they would block and 0 on a closed
 * peer, and the cause is kept as a numbered error with a text. Connected sets up a TCP pair
 * through the layer for most TEST_F cases. The plain TEST cases manage the start count themselves,
 * and several cases swap in a list of local addresses through plat::SetLocalIPv4Override.
 */
#include "net/socket_layer.h"

#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "net/net.h"
#include "tests/net/net_test_util.h"

using namespace nettest;

namespace {

// A connected pair of slots over a layer listener: client and the accepted server side.
struct TcpPair {
  // Each slot stays -1 until its step succeeds. peer is filled by the accept with the client's
  // address.
  int listener = -1, client = -1, server = -1;
  SocketAddress peer;
};

// Uses EXPECT rather than ASSERT so the pair is returned even on failure; callers then assert on
// server themselves.
TcpPair Connected() {
  TcpPair p;
  p.listener = OpenTcpListener(0);
  EXPECT_GE(p.listener, 0);
  p.client = ConnectSocket(LoopbackAddress(SlotPort(p.listener)), 1000);
  EXPECT_GE(p.client, 0);
  p.server = AcceptWithin(p.listener, &p.peer);
  EXPECT_GE(p.server, 0);
  return p;
}

using SocketLayer = SocketLayerTest;

}  // namespace

TEST(SocketLayerStart, OpeningNeedsAStartAndTheCountDecidesTheCleanUp) {
  // Before any start, opening fails with 10093 and resolving gives address 0.
  EXPECT_EQ(OpenTcpListener(0), -1);
  EXPECT_EQ(GetSocketError(), 10093);
  EXPECT_EQ(ResolveHost("127.0.0.1", 1).ip, 0u);

  ASSERT_EQ(InitSocketLayer(), 1);
  int listener = OpenTcpListener(0);
  int udp = OpenUdpSocket(0);
  ASSERT_GE(listener, 0);
  ASSERT_GE(udp, 0);
  // A second start leaves the open slots as they are; one release of two only counts down.
  EXPECT_EQ(InitSocketLayer(), 1);
  EXPECT_NE(GetSocketRemoteAddress(listener).port, 0);
  EXPECT_EQ(ShutdownSocketLayer(), 1);
  EXPECT_NE(GetSocketRemoteAddress(listener).port, 0);
  // The last release closes every slot and stops the interface; one more repeats the clean-up.
  EXPECT_EQ(ShutdownSocketLayer(), 0);
  EXPECT_EQ(GetSocketRemoteAddress(listener).port, 0);
  // After the last release the table is empty, so slot 0 is free. Opening is still refused,
  // though, because the layer is stopped.
  EXPECT_EQ(FindFreeSocketSlot(), 0);
  EXPECT_EQ(OpenUdpSocket(0), -1);
  // Every release past the last only reports 10093 and changes nothing.
  EXPECT_EQ(ShutdownSocketLayer(), 10093);
  EXPECT_EQ(ShutdownSocketLayer(), 10093);
  // The next cycle starts with a clear table.
  ASSERT_EQ(InitSocketLayer(), 1);
  EXPECT_EQ(OpenUdpSocket(0), 0);
  EXPECT_EQ(ShutdownSocketLayer(), 0);
}

TEST_F(SocketLayer, TcpListenConnectAcceptSendAndReceive) {
  TcpPair p = Connected();
  ASSERT_GE(p.server, 0);
  EXPECT_EQ(FormatIPv4(p.peer), std::string("127.0.0.1"));
  EXPECT_EQ(GetSocketRemoteAddress(p.server).ip, p.peer.ip);
  EXPECT_EQ(GetSocketRemoteAddress(p.server).port, p.peer.port);
  EXPECT_EQ(FormatIPv4(GetSocketRemoteAddress(p.client)), std::string("127.0.0.1"));
  // Nothing more pending: would block.
  EXPECT_EQ(AcceptSocket(p.listener, nullptr), -1);
  EXPECT_EQ(GetSocketError(), kErrWouldBlock);

  char buffer[64] = {};
  // Nothing pending gives -2 in both receive modes, and PollSocketReadable reports the same -2.
  EXPECT_EQ(ReceiveSocketData(p.server, buffer, sizeof buffer, false), -2);
  EXPECT_EQ(ReceiveSocketData(p.server, buffer, sizeof buffer, true), -2);
  EXPECT_EQ(PollSocketReadable(p.server), -2);
  // A zero-length send returns 0 without touching the connection. The next send keeps its embedded
  // NUL, giving 3.
  EXPECT_EQ(SendSocketData(p.client, "abc", 0, nullptr), 0);
  EXPECT_EQ(SendSocketData(p.client, "a\0c", 3, nullptr), 3);
  ASSERT_EQ(Within(kHangMs, [&] { return PollSocketReadable(p.server); }), 1);
  ASSERT_EQ(ReceiveSocketData(p.server, buffer, sizeof buffer, false), 3);
  EXPECT_EQ(std::string(buffer, 3), std::string("a\0c", 3));

  // Wait-for-all: the block arrives in parts, the first before the call.
  EXPECT_EQ(SendSocketData(p.server, "0123", 4, nullptr), 4);
  std::thread later([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    SendSocketData(p.server, "456789", 6, nullptr);
  });
  ASSERT_EQ(Within(kHangMs, [&] { return PollSocketReadable(p.client); }), 1);
  // The 10-byte wait-for-all receive joins the 4 bytes already queued with the 6 sent 30 ms later,
  // returning only when all 10 are in the buffer.
  EXPECT_EQ(ReceiveSocketData(p.client, buffer, 10, true), 10);
  later.join();
  EXPECT_EQ(std::string(buffer, 10), "0123456789");
  // A zero size asks for nothing and returns 0.
  EXPECT_EQ(ReceiveSocketData(p.client, buffer, 0, true), 0);
  EXPECT_EQ(ReceiveSocketData(p.client, buffer, -3, true), -3);

  // An orderly close reads as 0 on the other side, and the slot is free again.
  EXPECT_EQ(CloseSocketSlot(p.client), 0);
  EXPECT_EQ(ReceiveWithin(p.server, buffer, sizeof buffer), 0);
  // Closing released the slot, so the next free slot found is the former client's.
  EXPECT_EQ(FindFreeSocketSlot(), p.client);
}

TEST_F(SocketLayer, AResetConnectionReadsAsClosedAndIsToldApart) {
  int listener = OpenTcpListener(0);
  int raw = RawConnect(SlotPort(listener));
  ASSERT_GE(raw, 0);
  int server = AcceptWithin(listener);
  ASSERT_GE(server, 0);
  ASSERT_EQ(write(raw, "xy", 2), 2);
  char buffer[8];
  // Draining the 2 bytes first leaves nothing queued, so the next receive meets the reset itself
  // rather than data.
  EXPECT_EQ(ReceiveWithin(server, buffer, 2, true), 2);
  RawReset(raw);
  bool reset = false;
  // A reset reads as 0, like an orderly close. Only the reset flag and kErrReset, with text 10054,
  // tell the two apart.
  int n = Within(kHangMs,
                 [&] { return ReceiveSocketData(server, buffer, sizeof buffer, false, &reset); });
  EXPECT_EQ(n, 0);
  EXPECT_TRUE(reset);
  EXPECT_EQ(GetSocketError(), kErrReset);
  EXPECT_EQ(FormatSocketError(), std::string("10054 Connection reset by peer"));
}

TEST_F(SocketLayer, ConnectFailsAtOnceWhenRefusedAndWithinItsTimeOutWhenUnanswered) {
  uint16_t closedPort;
  int bound = RawListener(&closedPort, -1);  // bound, not listening: connections are refused
  int before = FindFreeSocketSlot();
  // Refused, not waited out.
  EXPECT_EQ(ConnectSocket(LoopbackAddress(closedPort), 30000), -1);
  EXPECT_EQ(GetSocketError(), 10061);
  EXPECT_EQ(FormatSocketError(), std::string("10061 Connection refused"));
  EXPECT_EQ(FindFreeSocketSlot(), before);
  close(bound);

  // A listener whose queue is full drops the handshake: the connect waits out its time.
  uint16_t fullPort;
  int full = RawListener(&fullPort, 0);
  // With a backlog of 0, the first connect still gets through while the second handshake is
  // dropped. The second connect gives up after its 150 ms with kErrInProgress. Its slot is
  // released, so the next free slot is queued + 1.
  int queued = ConnectSocket(LoopbackAddress(fullPort), 1000);
  ASSERT_GE(queued, 0);
  EXPECT_EQ(ConnectSocket(LoopbackAddress(fullPort), 150), -1);
  EXPECT_EQ(GetSocketError(), kErrInProgress);
  EXPECT_EQ(FindFreeSocketSlot(), queued + 1);
  close(full);

  // No address: refused before anything is touched.
  SetSocketError(1234);
  EXPECT_EQ(ConnectSocket(SocketAddress(), 100), -1);
  EXPECT_EQ(GetSocketError(), 1234);
}

TEST_F(SocketLayer, UdpSendsToATargetAndRecordsTheSender) {
  uint16_t portA = FreeUdpPort();
  int a = OpenUdpSocket(portA);
  uint16_t portB = FreeUdpPort();
  int b = OpenUdpSocket(portB);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  // Before any datagram arrives, SlotPort gives the bound port and the recorded sender address is
  // 0.
  EXPECT_EQ(SlotPort(a), portA);
  EXPECT_EQ(GetSocketRemoteAddress(a).ip, 0u);

  SocketAddress none;
  SocketAddress toA = LoopbackAddress(portA);
  // With no target, or with an empty target, a UDP send is refused with -1. A zero-length send to
  // a real target returns 0.
  EXPECT_EQ(SendSocketData(b, "hi", 2, nullptr), -1);
  EXPECT_EQ(SendSocketData(b, "hi", 2, &none), -1);
  EXPECT_EQ(SendSocketData(b, "hi", 0, &toA), 0);
  // Accepting on a UDP slot fails with -1 but leaves the error at 0.
  EXPECT_EQ(AcceptSocket(a, nullptr), -1);
  EXPECT_EQ(GetSocketError(), 0);

  char buffer[16];
  EXPECT_EQ(ReceiveSocketData(a, buffer, sizeof buffer, false), -2);
  EXPECT_EQ(GetSocketRemoteAddress(a).ip, 0u);
  EXPECT_EQ(GetSocketRemoteAddress(a).port, 0);
  EXPECT_EQ(SendSocketData(b, "hello", 5, &toA), 5);
  ASSERT_EQ(ReceiveWithin(a, buffer, sizeof buffer), 5);
  EXPECT_EQ(std::string(buffer, 5), "hello");
  EXPECT_EQ(FormatIPv4(GetSocketRemoteAddress(a)), std::string("127.0.0.1"));
  // After a receive, SlotPort reports the sender's port rather than the slot's bound one.
  EXPECT_EQ(SlotPort(a), portB);
  // The next receive that gets nothing clears the sender again.
  EXPECT_EQ(ReceiveSocketData(a, buffer, sizeof buffer, false), -2);
  EXPECT_EQ(GetSocketRemoteAddress(a).port, 0);

  // Broadcast is allowed: a plain socket is refused the loopback broadcast address, ours not.
  SocketAddress broadcast = MakeSocketAddress(255, 255, 255, 127, portA);
  EXPECT_EQ(SendSocketData(b, "all", 3, &broadcast), 3);
  // A plain socket made directly, without the layer, fails the same broadcast send. That failure
  // shows the layer's own sockets carry broadcast permission.
  int plain = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in to = Loopback(portA);
  to.sin_addr.s_addr = broadcast.ip;
  EXPECT_EQ(sendto(plain, "all", 3, 0, reinterpret_cast<sockaddr*>(&to), sizeof to), -1);
  close(plain);
}

TEST_F(SocketLayer, AFullTableRefusesTheNextSocketAndTheNextAcceptedConnection) {
  int listener = OpenTcpListener(0);
  ASSERT_EQ(listener, 0);
  // The listener takes slot 0 and UDP sockets fill slots 1 through kSocketSlots - 1. After that,
  // each kind of open, and a connect, is refused with kErrNoFreeSlot.
  for (int i = 1; i < kSocketSlots; ++i) ASSERT_EQ(OpenUdpSocket(0), i);
  EXPECT_EQ(FindFreeSocketSlot(), -1);
  EXPECT_EQ(GetSocketError(), kErrNoFreeSlot);
  EXPECT_EQ(OpenUdpSocket(0), -1);
  EXPECT_EQ(OpenTcpListener(0), -1);
  EXPECT_EQ(ConnectSocket(LoopbackAddress(SlotPort(listener)), 100), -1);
  EXPECT_EQ(GetSocketError(), kErrNoFreeSlot);

  int raw = RawConnect(SlotPort(listener));
  ASSERT_GE(raw, 0);
  // The system still completes the incoming handshake. With no slot to hold it, the layer refuses
  // the accept and closes the connection, and the raw side reads that as an end.
  EXPECT_EQ(Within(kHangMs, [&] { return AcceptSocket(listener, nullptr); }), -1);
  EXPECT_EQ(GetSocketError(), kErrNoFreeSlot);
  char c;
  EXPECT_LE(read(raw, &c, 1), 0);  // closed at once
  close(raw);

  // Closing any slot in the middle frees exactly that slot, and the next open claims 517.
  EXPECT_EQ(CloseSocketSlot(517), 0);
  EXPECT_EQ(OpenUdpSocket(0), 517);
}

TEST_F(SocketLayer, StaleAndOutOfRangeSlotsAreRefused) {
  int closed = OpenUdpSocket(0);
  ASSERT_GE(closed, 0);
  ASSERT_EQ(CloseSocketSlot(closed), 0);
  char buffer[4];
  SocketAddress target = LoopbackAddress(9);
  // The same refusals hold for a closed slot, negative numbers, the first number past the table
  // and far-out values.
  for (int slot : {closed, -1, kSocketSlots, 5000, -100000}) {
    SCOPED_TRACE(slot);
    EXPECT_EQ(SendSocketData(slot, "x", 1, &target), -1);
    EXPECT_EQ(ReceiveSocketData(slot, buffer, sizeof buffer, false), -1);
    EXPECT_EQ(ReceiveSocketData(slot, buffer, sizeof buffer, true), -1);
    EXPECT_EQ(AcceptSocket(slot, nullptr), -1);
    EXPECT_EQ(PollSocketReadable(slot), -1);
    EXPECT_EQ(CloseSocketSlot(slot), -1);
    // SetSocketBlocking's result is not checked here.
    SetSocketBlocking(slot, true);
    EXPECT_FALSE(SetSocketNoDelay(slot));
    EXPECT_FALSE(SetSocketUnsentLimit(slot, 4096));
    EXPECT_EQ(GetSocketRemoteAddress(slot).ip, 0u);
    EXPECT_EQ(GetSocketRemoteAddress(slot).port, 0);
  }
}

TEST_F(SocketLayer, TwoThreadsNeverClaimTheSameSlot) {
  constexpr int kEach = 400;
  std::vector<int> first, second;
  auto open = [](std::vector<int>* got) {
    for (int i = 0; i < kEach; ++i) got->push_back(OpenUdpSocket(0));
  };
  std::thread a(open, &first);
  std::thread b(open, &second);
  a.join();
  b.join();
  std::set<int> all(first.begin(), first.end());
  all.insert(second.begin(), second.end());
  // 800 distinct numbers running from 0 to 799 mean the two threads got no duplicate and left no
  // gap.
  EXPECT_EQ(all.size(), size_t(2 * kEach));
  EXPECT_EQ(*all.begin(), 0);
  EXPECT_EQ(*all.rbegin(), 2 * kEach - 1);
}

TEST_F(SocketLayer, SendsAndBlockReceivesGiveUpAfterTheWaitLimit) {
  // SetSocketWaitLimit returns the old limit, which is restored at the end for later tests.
  int previous = SetSocketWaitLimit(100);
  TcpPair p = Connected();
  ASSERT_GE(p.server, 0);
  // Nobody reads: the buffers fill and the send stops making progress.
  std::vector<char> big(48 << 20, 'x');
  EXPECT_EQ(SendSocketData(p.client, big.data(), int(big.size()), nullptr), -1);
  EXPECT_EQ(GetSocketError(), kErrTimedOut);

  // Half a block, then silence.
  EXPECT_EQ(SendSocketData(p.server, "abc", 3, nullptr), 3);
  char buffer[8];
  ASSERT_EQ(Within(kHangMs, [&] { return PollSocketReadable(p.client); }), 1);
  // Only 3 of the 8 bytes arrive, so the wait-for-all receive gives -1 with kErrTimedOut once the
  // 100 ms limit passes without progress.
  EXPECT_EQ(ReceiveSocketData(p.client, buffer, 8, true), -1);
  EXPECT_EQ(GetSocketError(), kErrTimedOut);
  SetSocketWaitLimit(previous);
}

TEST_F(SocketLayer, EachCallDecidesByItsOwnErrorWhileAnotherThreadWorks) {
  TcpPair p = Connected();
  ASSERT_GE(p.server, 0);
  std::atomic<bool> done{false};
  // This thread keeps clearing the error, so a receive that judged would-block from the shared
  // error value could see 0 and return something other than -2.
  std::thread other([&] {
    while (!done) SetSocketError(0);
  });
  int wrong = 0;
  char c;
  // 20000 rounds in each mode give the racing thread many chances to land between a receive's
  // failure and its check.
  for (int i = 0; i < 20000; ++i) {
    if (ReceiveSocketData(p.client, &c, 1, false) != -2) ++wrong;
    if (ReceiveSocketData(p.client, &c, 1, true) != -2) ++wrong;
  }
  done = true;
  other.join();
  EXPECT_EQ(wrong, 0);
}

TEST_F(SocketLayer, BlockingModeMakesReceivesWait) {
  TcpPair p = Connected();
  ASSERT_GE(p.server, 0);
  // In blocking mode the 4-byte receive waits the 30 ms for the late send. Switching back to
  // non-blocking makes the next empty receive give -2 again.
  EXPECT_EQ(SetSocketBlocking(p.client, true), 0);
  std::thread later([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    SendSocketData(p.server, "late", 4, nullptr);
  });
  char buffer[8];
  EXPECT_EQ(ReceiveSocketData(p.client, buffer, 4, false), 4);
  later.join();
  EXPECT_EQ(SetSocketBlocking(p.client, false), 0);
  EXPECT_EQ(ReceiveSocketData(p.client, buffer, 4, false), -2);
}

TEST(SocketAddresses, ByteOrderAndDottedText) {
  // MakeSocketAddress takes the four octets last first, followed by the port: (1, 0, 0, 10)
  // formats as 10.0.0.1.
  SocketAddress a = MakeSocketAddress(1, 0, 0, 10, 8080);
  EXPECT_EQ(FormatIPv4(a), std::string("10.0.0.1"));
  EXPECT_EQ(SocketAddressHostIp(a), 0x0A000001u);
  EXPECT_EQ(SocketAddressHostPort(a), 8080);
  // The ip is stored in network order: its first byte is 10 and its last is 1. The
  // SocketAddressHost functions give the host-order values.
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&a.ip);
  EXPECT_EQ(bytes[0], 10);
  EXPECT_EQ(bytes[3], 1);
  EXPECT_EQ(FormatIPv4(MakeSocketAddress(255, 255, 255, 255, 0)), std::string("255.255.255.255"));
  EXPECT_EQ(FormatIPv4(MakeSocketAddress(300, 0, 0, 0, 0)), std::string("0.0.0.44"));
}

TEST_F(SocketLayer, ResolvesNamesAndFallsBackToThisMachine) {
  SocketAddress a = ResolveHost("127.0.0.1", 80);
  EXPECT_EQ(SocketAddressHostIp(a), 0x7F000001u);
  EXPECT_EQ(SocketAddressHostPort(a), 80);
  EXPECT_EQ(SocketAddressHostIp(ResolveHost("localhost", 1)), 0x7F000001u);
  // A failed lookup gives address 0 and port 0, sets a nonzero error and has a non-empty text for
  // it.
  SocketAddress none = ResolveHost("no..such..host", 80);
  EXPECT_EQ(none.ip, 0u);
  EXPECT_EQ(none.port, 0);
  EXPECT_NE(GetSocketError(), 0);
  EXPECT_NE(std::string(FormatSocketError()), "");

  std::vector<uint32_t> machine = {MakeSocketAddress(5, 1, 168, 192, 0).ip,
                                   MakeSocketAddress(1, 0, 0, 127, 0).ip};
  plat::SetLocalIPv4Override(&machine);
  // An empty name resolves to the first non-loopback local address. A null name does the same and
  // keeps the port it was given.
  EXPECT_EQ(FormatIPv4(ResolveHost("", 0)), std::string("192.168.1.5"));
  EXPECT_EQ(SocketAddressHostPort(ResolveHost(nullptr, 27910)), 27910);
  std::vector<uint32_t> loopbackOnly = {MakeSocketAddress(1, 0, 0, 127, 0).ip};
  plat::SetLocalIPv4Override(&loopbackOnly);
  // When only the loopback address is listed, and also when the list is empty, the fallback is
  // 127.0.0.1.
  EXPECT_EQ(FormatIPv4(ResolveHost("", 0)), std::string("127.0.0.1"));
  std::vector<uint32_t> nothing;
  plat::SetLocalIPv4Override(&nothing);
  EXPECT_EQ(FormatIPv4(ResolveHost("", 0)), std::string("127.0.0.1"));
  plat::SetLocalIPv4Override(nullptr);
}

TEST_F(SocketLayer, LocalAddressListPutsTheLoopbackAddressLast) {
  uint32_t lan = MakeSocketAddress(5, 1, 168, 192, 0).ip;
  uint32_t loopback = MakeSocketAddress(1, 0, 0, 127, 0).ip;
  for (std::vector<uint32_t> machine : {std::vector<uint32_t>{lan, loopback},
                                        std::vector<uint32_t>{loopback, lan}}) {
    plat::SetLocalIPv4Override(&machine);
    int count = -1;
    // Whichever order the addresses come in, loopback is written last, and the separator follows
    // every entry, the last one included.
    EXPECT_EQ(ListLocalIPv4(&count, "|"), std::string("192.168.1.5|127.0.0.1|"));
    EXPECT_EQ(count, 2);
  }
  // The text stops before it would pass 2047 characters.
  std::vector<uint32_t> many(300, MakeSocketAddress(5, 1, 168, 192, 0).ip);
  many.push_back(loopback);
  plat::SetLocalIPv4Override(&many);
  int count = 0;
  std::string list = ListLocalIPv4(&count, ", ");
  EXPECT_EQ(count, 2047 / 13);
  EXPECT_EQ(list.size(), size_t(count) * 13);
  plat::SetLocalIPv4Override(nullptr);

  // The machine itself: its loopback interface comes last.
  list = ListLocalIPv4(&count, "\n");
  EXPECT_GE(count, 1);
  ASSERT_GE(list.size(), 10u);
  EXPECT_EQ(list.substr(list.size() - 10), "127.0.0.1\n");
}

TEST(SocketErrors, TextOfTheLastErrorOrNothing) {
  SetSocketError(10061);
  EXPECT_EQ(FormatSocketError(), std::string("10061 Connection refused"));
  // SetSocketError returns the code it set. Known codes format as the number followed by the
  // system's text; an unknown code like 12345 gives an empty string.
  EXPECT_EQ(SetSocketError(10035), 10035);
  EXPECT_EQ(GetSocketError(), 10035);
  EXPECT_EQ(FormatSocketError(), std::string("10035 Resource temporarily unavailable"));
  SetSocketError(8);
  EXPECT_EQ(FormatSocketError(), std::string("8 Cannot allocate memory"));
  SetSocketError(12345);
  EXPECT_EQ(FormatSocketError(), std::string(""));
}

TEST(NetShutdown, TheShellsTeardownClosesEverySocketWhateverReferencesAreHeld) {
  for (int i = 0; i < 16; ++i) ASSERT_EQ(InitSocketLayer(), 1);
  int listener = OpenTcpListener(0);
  ASSERT_GE(listener, 0);
  // Even after 16 starts, TeardownNetSession closes the listener and leaves the layer stopped, so
  // the next open fails with 10093.
  TeardownNetSession();
  EXPECT_EQ(GetSocketRemoteAddress(listener).port, 0);
  EXPECT_EQ(OpenUdpSocket(0), -1);
  EXPECT_EQ(GetSocketError(), 10093);
}
