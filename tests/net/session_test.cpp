#include "net/session.h"

#include <netinet/tcp.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "net/net.h"
#include "net/session_commands.h"
#include "net/socket_commands.h"
#include "tests/net/session_test_util.h"

using namespace nettest;

namespace {

std::string Encoded(const NetMessage& m) {
  uint8_t wire[kNetHeaderSize + kNetPayloadMax];
  int n = EncodeNetMessage(m, wire);
  return std::string(reinterpret_cast<const char*>(wire), size_t(n));
}

NetMessage Text(uint16_t to, uint16_t from, const std::string& text) {
  NetMessage m;
  m.kind = kNetText;
  m.to = to;
  m.from = from;
  m.length = uint16_t(text.size());
  std::memcpy(m.payload, text.data(), text.size());
  return m;
}

// Feeds bytes to a reader in pieces of the given size; the messages, and whether the stream
// broke on an oversize header.
std::vector<NetMessage> Reassembled(const std::string& bytes, size_t piece, bool* broken) {
  NetFrameReader reader;
  std::vector<NetMessage> out;
  *broken = false;
  for (size_t at = 0; at < bytes.size() && !*broken;) {
    int room = 0;
    uint8_t* into = reader.Room(&room);
    size_t n = std::min({piece, bytes.size() - at, size_t(room)});
    std::memcpy(into, bytes.data() + at, n);
    reader.Took(int(n));
    at += n;
    NetMessage m;
    NetFrameReader::Result r;
    while ((r = reader.Next(&m)) == NetFrameReader::kMessage) out.push_back(m);
    *broken = r == NetFrameReader::kOversize;
  }
  return out;
}

}  // namespace

TEST(SessionRecords, ANewSessionIsIdleWithEmptyLists) {
  NetSession s;
  EXPECT_EQ(s.nextPeerId, 101);
  EXPECT_EQ(s.ownId, 0);
  EXPECT_EQ(s.listenSlot.load(), -1);
  EXPECT_EQ(s.connectionSlot.load(), -1);
  EXPECT_EQ(s.localPlayers.count + s.peers.count + s.received.count + s.replies.count +
                s.leaveEvents.count,
            0);
  EXPECT_EQ(s.isHost, 0);
  EXPECT_EQ(s.stopRequest, 1);
  EXPECT_EQ(s.running, 0);
  EXPECT_EQ(s.acceptJoins, 1);
  EXPECT_NE(s.mutex, nullptr);

  // Without a running session a request gives up after one wait and leaves no player behind.
  const int sleeps = ThreadSleepCount();
  EXPECT_EQ(RequestPlayerId(s, nullptr), 0);
  EXPECT_EQ(ThreadSleepCount() - sleeps, 1);
  EXPECT_EQ(s.localPlayers.count, 0);
}

TEST(SessionWire, HeadersAndJoinRecordsByteForByte) {
  EXPECT_EQ(Encoded(Text(102, 101, "hello")), std::string("\x03\x05\x00\x66\x00\x65\x00hello", 12));
  EXPECT_EQ(Encoded(Text(0xFFFF, 0x1234, "")), std::string("\x03\x00\x00\xFF\xFF\x34\x12", 7));

  NetPlayer named;
  std::string longName(200, 'n');
  std::memcpy(named.name, longName.data(), kNetNameMax);
  NetMessage join;
  BuildJoinRequest(named, &join);
  EXPECT_EQ(Encoded(join), std::string("\x01\x88\x00\x00\x00\x00\x00", 7) + JoinRecord(longName));
  named.queryOnly = 1;
  std::memcpy(named.name, "query", 6);
  BuildJoinRequest(named, &join);
  EXPECT_EQ(Encoded(join).substr(7), JoinRecord("query", true));

  NetMessage n;
  SetNetPayloadNumber(n, 0xBEEF);
  EXPECT_EQ(n.length, 2);
  EXPECT_EQ(NetPayloadNumber(n), 0xBEEF);
  n.length = 0;
  EXPECT_EQ(NetPayloadNumber(n), 0);
}

TEST(SessionWire, MessagesAreReassembledFromAnyPieces) {
  const std::string stream = Frame(3, 7, 9, "first") + Frame(101, 0, 9) +
                             Frame(3, 0xFFFF, 9, std::string(1024, 'x')) + Frame(4, 0, 9);
  for (size_t piece : {size_t(1), size_t(6), size_t(7), size_t(100), size_t(5000)}) {
    SCOPED_TRACE(piece);
    bool broken = true;
    std::vector<NetMessage> got = Reassembled(stream, piece, &broken);
    EXPECT_FALSE(broken);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].kind, 3);
    EXPECT_EQ(got[0].to, 7);
    EXPECT_EQ(got[0].from, 9);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(got[0].payload)), "first");
    EXPECT_EQ(got[1].kind, 101);
    EXPECT_EQ(got[1].length, 0);
    EXPECT_EQ(got[2].length, 1024);
    EXPECT_EQ(got[2].payload[1023], 'x');
    EXPECT_EQ(got[2].payload[1024], 0);
    EXPECT_EQ(got[3].kind, 4);
  }
  // A length past the payload area ends the stream, whatever follows.
  bool broken = false;
  std::vector<NetMessage> got =
      Reassembled(Frame(3, 1, 2, "ok") + Frame(3, 1, 2, "", 1025) + Frame(3, 1, 2, "x"), 3, &broken);
  EXPECT_TRUE(broken);
  EXPECT_EQ(got.size(), 1u);
}

TEST_F(SessionTest, TwoProgramsJoinTalkAskAndLeave) {
  NetSession& host = Host();
  EXPECT_EQ(NetIsRunning(), 1);
  const int hana = NetCreatePlayer(RtString("Hana"));
  EXPECT_EQ(hana, 101);

  NetSession& joiner = Joiner();  // its query player takes 102 for the confirmation
  const int jon = NetCreatePlayer(RtString("Jon"));
  EXPECT_EQ(jon, 103);
  EXPECT_EQ(NetPlayerCount(), 2);
  EXPECT_EQ(NetPlayerIdAt(0), hana);
  EXPECT_EQ(NetPlayerIdAt(1), jon);
  EXPECT_EQ(NetPlayerIdAt(2), 0);
  EXPECT_EQ(NetPlayerName(hana).str(), "Hana");
  EXPECT_EQ(NetPlayerName(102).str(), "query");
  EXPECT_EQ(NetPlayerName(999).str(), "NO_DATA");

  // Texts between the two, oldest first, and one for every player.
  EXPECT_EQ(NetSendText(jon, hana, RtString("one")), 1);
  EXPECT_EQ(NetSendText(jon, hana, RtString("two")), 1);
  EXPECT_EQ(NextText(host, hana), "one");
  EXPECT_EQ(NetLastSender(), jon);
  EXPECT_EQ(NextText(host, hana), "two");
  EXPECT_EQ(NetSendText(hana, 0, RtString("to all")), 1);
  EXPECT_EQ(NextText(joiner, jon), "to all");
  EXPECT_EQ(NetLastSender(), hana);
  EXPECT_EQ(NetFetchText(102).str(), "");  // query players get no texts for everyone
  Use(host);
  EXPECT_EQ(NetFetchText(hana).str(), "");  // nor does the sender
  EXPECT_EQ(NetFetchText(4242).str(), "");
  EXPECT_EQ(NetLastSender(), hana);
  // A text too long for one message is refused.
  EXPECT_EQ(NetSendText(hana, jon, RtString(std::string(1025, 'x').c_str())), 0);

  // A player leaves; then the joiner closes its connection and its last player goes too.
  Use(joiner);
  EXPECT_EQ(NetSendLeave(jon), 1);
  EXPECT_EQ(NetSendLeave(0), 0);
  EXPECT_EQ(NextLeave(host), jon);
  EXPECT_EQ(NetPlayerCount(), 1);
  Use(joiner);
  NetCloseSession();
  EXPECT_EQ(NetIsRunning(), 0);
  EXPECT_EQ(NextLeave(host), 102);
  EXPECT_EQ(NetNextLeaveEvent(), 0);
  EXPECT_EQ(NetIsRunning(), 1);
  NetCloseSession();
  EXPECT_EQ(NetIsRunning(), 0);
}

TEST_F(SessionTest, ThreeProgramsTextEachOtherThroughTheHostAndStopFromEitherSide) {
  NetSession& host = Host();
  const int hana = NetCreatePlayer(RtString("Hana"));
  NetSession& a = Joiner();
  const int ann = NetCreatePlayer(RtString("Ann"));
  NetSession& b = Joiner();
  const int bob = NetCreatePlayer(RtString("Bob"));
  const int bea = NetCreatePlayer(RtString("Bea"));
  EXPECT_EQ(NetPlayerCount(), 4);

  Use(a);
  EXPECT_EQ(NetSendText(ann, bob, RtString("for Bob")), 1);
  EXPECT_EQ(NetSendText(ann, 0, RtString("for all")), 1);
  EXPECT_EQ(NextText(b, bob), "for Bob");
  EXPECT_EQ(NextText(b, bob), "for all");
  EXPECT_EQ(NextText(b, bea), "for all");
  EXPECT_EQ(NextText(host, hana), "for all");
  EXPECT_EQ(NetLastSender(), ann);
  EXPECT_EQ(NextText(a, ann, 100), "");
  Use(b);
  EXPECT_EQ(NetSendText(bea, ann, RtString("back")), 1);
  EXPECT_EQ(NextText(a, ann), "back");

  // One joiner stops: the others go on; then the host stops and the last joiner's worker ends.
  Use(b);
  NetCloseSession();
  EXPECT_EQ(NetIsRunning(), 0);
  EXPECT_EQ(b.connectionSlot.load(), -1);
  // Every player of the closed connection leaves, newest event first.
  EXPECT_EQ(NextLeave(host), bea);
  EXPECT_EQ(NetNextLeaveEvent(), bob);
  EXPECT_EQ(NetNextLeaveEvent(), 104);
  Use(a);
  EXPECT_TRUE(Eventually([] { return NetPlayerCount() == 2; }));
  Use(host);
  NetCloseSession();
  EXPECT_EQ(NetIsRunning(), 0);
  EXPECT_EQ(host.listenSlot.load(), -1);
  Use(a);
  EXPECT_TRUE(Eventually([] { return NetIsRunning() == 0; }));
  EXPECT_EQ(NetSendText(ann, hana, RtString("nobody")), 0);
}

TEST_F(SessionTest, TextsFromOneSenderToOnePlayerArriveInTheOrderSent) {
  // Texts for one player and for every player, alternating: from a joined program and from the
  // host's own players to the host's player Hana, and from the host's player to a joined one.
  NetSession& host = Host();
  const int hana = NetCreatePlayer(RtString("Hana"));
  const int hal = NetCreatePlayer(RtString("Hal"));
  NetSession& joiner = Joiner();
  const int jon = NetCreatePlayer(RtString("Jon"));
  constexpr int kPairs = 200;
  auto send = [](int from, int to) {
    for (int i = 0; i < kPairs; ++i) {
      const std::string n = std::to_string(i);
      EXPECT_EQ(NetSendText(from, 0, RtString(("all " + n).c_str())), 1);
      EXPECT_EQ(NetSendText(from, to, RtString(("one " + n).c_str())), 1);
    }
  };
  send(jon, hana);
  Use(host);
  send(hal, hana);
  send(hana, jon);
  std::vector<std::string> expected;
  for (int i = 0; i < kPairs; ++i) {
    expected.push_back("all " + std::to_string(i));
    expected.push_back("one " + std::to_string(i));
  }
  std::map<int, std::vector<std::string>> toHana;
  for (size_t i = 0; i < 2 * expected.size(); ++i) {
    std::string text = NextText(host, hana);
    toHana[NetLastSender()].push_back(text);
  }
  EXPECT_EQ(toHana[jon], expected);
  EXPECT_EQ(toHana[hal], expected);
  // Jon got Hal's texts for every player too.
  std::map<int, std::vector<std::string>> toJon;
  for (size_t i = 0; i < expected.size() + kPairs; ++i) {
    std::string text = NextText(joiner, jon);
    toJon[NetLastSender()].push_back(text);
  }
  EXPECT_EQ(toJon[hana], expected);
  std::vector<std::string> everyone;
  for (size_t i = 0; i < expected.size(); i += 2) everyone.push_back(expected[i]);
  EXPECT_EQ(toJon[hal], everyone);
  EXPECT_EQ(NextText(joiner, jon, 50), "");
}

TEST_F(SessionTest, EveryByteOfAJoinedProgramsExchangeWithItsHost) {
  uint16_t port = 0;
  int listener = RawListener(&port);
  // The host, played by hand: it reads what the program sends and answers.
  std::thread host([listener] {
    RawPeer h(RawPeer::Accepted{listener});
    auto expect = [&h](const std::string& bytes) { EXPECT_EQ(h.Read(bytes.size()), bytes); };
    h.ServeUpToAnnsJoin();
    h.Send(Frame(2, 102, 0));
    expect(Frame(3, 101, 102, "hello"));
    h.Send(Frame(3, 102, 7, "hi"));
    // Answers too short, or of another kind, are not taken for the answer.
    expect(Frame(101, 0, 101));
    h.Send(Frame(101, 101, 0) + Frame(101, 101, 0, Number(5)));
    expect(Frame(102, 0, 101, Number(3)));
    h.Send(Frame(101, 101, 0, Number(9)) + Frame(102, 101, 0, Number(55)));
    expect(Frame(103, 0, 101, Number(102)));
    h.Send(Frame(103, 101, 0, "Ann"));
    expect(Frame(4, 0, 102));
    // A length past the payload area ends the session.
    h.Send(Frame(3, 102, 0, "", 1025));
    EXPECT_TRUE(h.ClosedWithin(kHangMs));
  });
  NetSession& s = Use(NewSession());
  ASSERT_EQ(NetJoinSession(RtString("127.0.0.1"), port), 1);
  EXPECT_EQ(s.isHost, 0);
  EXPECT_EQ(NetCreatePlayer(RtString("Ann")), 102);
  EXPECT_EQ(NetSendText(102, 101, RtString("hello")), 1);
  EXPECT_EQ(NextText(s, 102), "hi");
  EXPECT_EQ(NetLastSender(), 7);
  EXPECT_EQ(NetPlayerCount(), 5);
  EXPECT_EQ(NetPlayerIdAt(3), 55);
  EXPECT_EQ(NetPlayerName(102).str(), "Ann");
  EXPECT_EQ(NetSendLeave(102), 1);
  EXPECT_TRUE(Eventually([] { return NetIsRunning() == 0; }));
  host.join();
  close(listener);
  EXPECT_EQ(NetSendText(102, 101, RtString("gone")), 0);
}

// The host sends a player's id and at once a text for it: the program reads both in one pass,
// and the text is the new player's.
TEST_F(SessionTest, ATextThatComesWithTheJoinAnswerIsTheNewPlayers) {
  uint16_t port = 0;
  int listener = RawListener(&port);
  std::thread host([listener] {
    RawPeer h(RawPeer::Accepted{listener});
    auto expect = [&h](const std::string& bytes) { EXPECT_EQ(h.Read(bytes.size()), bytes); };
    h.ServeUpToAnnsJoin();
    h.Send(Frame(2, 102, 0) + Frame(3, 102, 7, "welcome") + Frame(3, 102, 8, "hello"));
    expect(Frame(4, 0, 102));
  });
  NetSession& s = Use(NewSession());
  ASSERT_EQ(NetJoinSession(RtString("127.0.0.1"), port), 1);
  EXPECT_EQ(NetCreatePlayer(RtString("Ann")), 102);
  EXPECT_EQ(NextText(s, 102), "welcome");
  EXPECT_EQ(NetLastSender(), 7);
  EXPECT_EQ(NextText(s, 102), "hello");
  EXPECT_EQ(NetLastSender(), 8);
  EXPECT_EQ(NetSendLeave(102), 1);
  host.join();
  close(listener);
}

TEST_F(SessionTest, AJoinThatTheHostNeverConfirmsFails) {
  uint16_t port = 0;
  int listener = RawListener(&port);
  std::thread host([listener] { RawPeer h(RawPeer::Accepted{listener}); });
  NetSession& s = Use(NewSession());
  EXPECT_EQ(NetJoinSession(RtString("127.0.0.1"), port), 0);
  EXPECT_EQ(NetIsRunning(), 0);
  EXPECT_EQ(s.connectionSlot.load(), -1);
  host.join();
  // Nobody listens any more.
  close(listener);
  EXPECT_EQ(NetJoinSession(RtString("127.0.0.1"), port), 0);
  EXPECT_EQ(NetJoinSession(RtString("no.such.host.invalid"), port), 0);
}

TEST_F(SessionTest, CommandsWithoutARunningSession) {
  g_netSession = nullptr;
  EXPECT_EQ(NetHostSession(port_), 0);
  EXPECT_EQ(NetJoinSession(RtString("127.0.0.1"), port_), 0);
  EXPECT_EQ(NetCreatePlayer(RtString("x")), 0);
  EXPECT_EQ(NetPlayerName(1).str(), "NO_DATA");
  EXPECT_EQ(NetSendText(1, 0, RtString("x")), 0);
  EXPECT_EQ(NetFetchText(1).str(), "");
  EXPECT_EQ(NetCloseSession(), 0);
  NetAllowJoins(0);

  NetSession& s = Use(NewSession());
  // Counted in the command's own waits: none, then one each.
  int sleeps = ThreadSleepCount();
  EXPECT_EQ(NetPlayerCount(), 0);
  EXPECT_EQ(ThreadSleepCount() - sleeps, 0);
  sleeps = ThreadSleepCount();
  EXPECT_EQ(NetPlayerIdAt(0), 0);
  EXPECT_EQ(NetPlayerName(101).str(), "NO_DATA");
  EXPECT_EQ(ThreadSleepCount() - sleeps, 2);
  EXPECT_EQ(s.localPlayers.count, 0);
  EXPECT_EQ(NetSendText(101, 0, RtString("")), 0);
  EXPECT_EQ(NetSendLeave(101), 0);
  EXPECT_EQ(NetNextLeaveEvent(), 0);
  EXPECT_EQ(NetIsRunning(), 0);
  EXPECT_EQ(NetCloseSession(), 0);
  NetAllowJoins(0);
  EXPECT_EQ(s.acceptJoins, 0);
  NetAllowJoins(-3);
  EXPECT_EQ(s.acceptJoins, 1);
}

TEST_F(SessionTest, DefaultPortAndThisMachinesOwnAddress) {
  uint16_t probePort = 0;
  int probe = RawListener(&probePort, -1);
  close(probe);
  probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int on = 1;
  setsockopt(probe, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in a = Loopback(kNetDefaultPort);
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  const bool free = bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(probe);
  if (!free) GTEST_SKIP() << "another program holds port 27910";

  NetSession& host = Use(NewSession());
  ASSERT_EQ(NetHostSession(-5), 1);
  EXPECT_EQ(host.isHost, 1);
  EXPECT_EQ(SlotPort(host.listenSlot.load()), kNetDefaultPort);
  NetSession& joiner = Use(NewSession());
  ASSERT_EQ(NetJoinSession(RtString(""), 0), 1);
  SocketAddress to = GetSocketRemoteAddress(joiner.connectionSlot.load());
  EXPECT_EQ(SocketAddressHostIp(to), 0x7F000001u);
  EXPECT_EQ(SocketAddressHostPort(to), kNetDefaultPort);
}

TEST_F(SessionTest, HostingAgainStopsAndClearsThePreviousSession) {
  NetSession& host = Host();
  const int hana = NetCreatePlayer(RtString("Hana"));
  NetSession& joiner = Joiner();
  NetCreatePlayer(RtString("Jon"));
  Use(joiner);
  NetCloseSession();
  EXPECT_TRUE(Eventually([&] {
    NetSessionLock lock(host);
    return host.leaveEvents.count == 2;
  }));
  Use(host);
  EXPECT_EQ(NetSendText(hana, 0, RtString("x")), 1);
  port_ = FreeTcpPort();
  ASSERT_EQ(NetHostSession(port_), 1);
  {
    NetSessionLock lock(host);
    EXPECT_EQ(host.localPlayers.count, 0);
    EXPECT_EQ(host.peers.count, 0);
    EXPECT_EQ(host.leaveEvents.count, 0);
  }
  EXPECT_EQ(NetNextLeaveEvent(), 0);
  EXPECT_EQ(NetCreatePlayer(RtString("Hana")), 101);
  EXPECT_EQ(NetPlayerCount(), 1);
}

TEST_F(SessionTest, ASessionTakesOneSocketLayerReferenceAndGivesBackOnlyThat) {
  ASSERT_EQ(SockStart(), 1);
  const int own = SockTcpListen(0);
  ASSERT_GE(own, 0);
  const int ownPort = SockRemotePort(own);
  Host();
  EXPECT_EQ(NetCloseSession(), 1);  // the program's own reference remains
  EXPECT_EQ(NetCloseSession(), 0);  // nothing more is given back
  EXPECT_EQ(NetHostSession(port_), 1);
  EXPECT_EQ(NetHostSession(FreeTcpPort()), 1);
  EXPECT_EQ(NetCloseSession(), 1);
  EXPECT_EQ(SockRemotePort(own), ownPort);
  EXPECT_EQ(SockShutdown(), 0);
  EXPECT_EQ(SockRemotePort(own), 0);
}

TEST_F(SessionTest, StartUpMakesTheSessionAndShutdownEndsIt) {
  CreateNetSession();
  NetSession* made = g_netSession;
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->nextPeerId, 101);
  EXPECT_EQ(made->running, 0);
  ASSERT_EQ(NetHostSession(port_), 1);
  EXPECT_EQ(NetCreatePlayer(RtString("Hana")), 101);
  NetSession& joiner = Joiner();
  Use(*made);
  TeardownNetSession();
  EXPECT_EQ(g_netSession, nullptr);
  // The host is gone for the joiner, and the socket layer is stopped.
  Use(joiner);
  EXPECT_TRUE(Eventually([] { return NetIsRunning() == 0; }));
  EXPECT_EQ(OpenUdpSocket(0), -1);
  EXPECT_EQ(GetSocketError(), 10093);
}

// The descriptor under a socket slot, found by its local address.
int DescriptorBoundTo(SocketAddress local) {
  for (int fd = 3; fd < 4096; ++fd) {
    sockaddr_in a;
    socklen_t len = sizeof a;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0 && a.sin_family == AF_INET &&
        a.sin_port == local.port && a.sin_addr.s_addr == local.ip)
      return fd;
  }
  return -1;
}

// The descriptor of a TCP connection, found by both of its ends' addresses; -1 when none.
int ConnectionDescriptor(SocketAddress local, SocketAddress peer) {
  for (int fd = 3; fd < 4096; ++fd) {
    sockaddr_in a, b;
    socklen_t la = sizeof a, lb = sizeof b;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &la) == 0 &&
        getpeername(fd, reinterpret_cast<sockaddr*>(&b), &lb) == 0 && a.sin_family == AF_INET &&
        a.sin_port == local.port && a.sin_addr.s_addr == local.ip && b.sin_port == peer.port &&
        b.sin_addr.s_addr == peer.ip)
      return fd;
  }
  return -1;
}

bool SendsAtOnce(int fd) {
  int on = 0;
  socklen_t len = sizeof on;
  return getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, &len) == 0 && on != 0;
}

// The socket takes more to send only while it holds at most the session's bound unsent.
bool HoldsLittleUnsent(int fd) {
  int bytes = 0;
  socklen_t len = sizeof bytes;
  return getsockopt(fd, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &bytes, &len) == 0 && bytes > 0 &&
         bytes <= kNetSocketUnsentMax;
}

// Small messages sent back to back are not held back until the first is acknowledged: so it is
// at both ends of every session connection. What a player of another program does not take
// waits in the host's outbox, not in the host's socket; a program's own end of its connection to
// its host, and the host's end of its connection to itself, let the kernel take what it will.
TEST_F(SessionTest, SessionConnectionsSendEachMessageAtOnceAndHoldLittleUnsent) {
  NetSession& host = Host();
  NetSession& joiner = Joiner();
  RawPeer raw(port_);
  ASSERT_NE(raw.Join("raw"), 0);
  for (NetSession* s : {&host, &joiner}) {
    SCOPED_TRACE(s == &host ? "the host's own connection" : "a joined program's connection");
    const int slot = s->connectionSlot.load();
    const SocketAddress near = GetSocketLocalAddress(slot), far = GetSocketRemoteAddress(slot);
    const int program = ConnectionDescriptor(near, far), hosts = ConnectionDescriptor(far, near);
    ASSERT_GE(program, 0);
    ASSERT_GE(hosts, 0);
    EXPECT_TRUE(SendsAtOnce(program));
    EXPECT_TRUE(SendsAtOnce(hosts));
    EXPECT_FALSE(HoldsLittleUnsent(program));
    EXPECT_EQ(HoldsLittleUnsent(hosts), s == &joiner);
  }
  sockaddr_in a, b;
  socklen_t la = sizeof a, lb = sizeof b;
  getsockname(raw.fd(), reinterpret_cast<sockaddr*>(&a), &la);
  getpeername(raw.fd(), reinterpret_cast<sockaddr*>(&b), &lb);
  const int accepted =
      ConnectionDescriptor({b.sin_addr.s_addr, b.sin_port}, {a.sin_addr.s_addr, a.sin_port});
  ASSERT_GE(accepted, 0);
  EXPECT_TRUE(SendsAtOnce(accepted));
  EXPECT_TRUE(HoldsLittleUnsent(accepted));
  EXPECT_FALSE(SendsAtOnce(raw.fd()));
  EXPECT_FALSE(HoldsLittleUnsent(raw.fd()));
}

// The bytes a plain loopback connection with the system's default buffers takes while its peer
// reads nothing, in sends of one whole text each.
int64_t PlainConnectionTakesUnread() {
  uint16_t port = 0;
  const int listener = RawListener(&port, 1);
  const int client = RawConnect(port);
  const int server = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  close(listener);
  const std::string text(kNetHeaderSize + kNetPayloadMax, 'p');
  int64_t taken = 0;
  for (int idle = 0; idle < 5;) {
    const ssize_t n = send(client, text.data(), text.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) {
      taken += n;
      idle = 0;
    } else {
      ++idle;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  close(client);
  close(server);
  return taken;
}

// A burst of texts goes to the kernel as a plain connection would take it: no send of it waits
// for the host's worker to read. The host's worker is held (its lock taken) for the whole burst,
// so a send that waited could only break off at the send limit; afterwards every text arrives,
// in order. The burst is half of what a plain connection takes in the same run, at most what may
// wait for one player.
TEST_F(SessionTest, ABurstOfTextsGoesOutWithoutWaitingForTheHostToRead) {
  const int64_t plain = PlainConnectionTakesUnread();
  const int texts = int(std::min<int64_t>(800, plain / 2 / (kNetHeaderSize + kNetPayloadMax)));
  ASSERT_GE(texts, 400) << "a plain connection took " << plain << " bytes unread";
  for (const bool fromHost : {true, false}) {
    SCOPED_TRACE(fromHost ? "the host sends" : "a joined program sends");
    NetSession& host = Host();
    const int hana = NetCreatePlayer(RtString("Hana"));
    NetSession& joiner = Joiner();
    const int jo = NetCreatePlayer(RtString("Jo"));
    ASSERT_NE(hana, 0);
    ASSERT_NE(jo, 0);
    NetSession& sender = fromHost ? host : joiner;
    NetSession& receiver = fromHost ? joiner : host;
    const int from = fromHost ? hana : jo, to = fromHost ? jo : hana;
    SetNetSendLimit(2000);
    std::vector<std::string> sent;
    int gone = 0;
    {
      NetSessionLock held(host);
      Use(sender);
      for (int i = 0; i < texts; ++i) {
        std::string text = "t" + std::to_string(i);
        text.resize(kNetPayloadMax, '.');
        sent.push_back(text);
        gone += NetSendText(from, to, RtString(text.c_str()));
      }
    }
    SetNetSendLimit(kNetSendLimitMs);
    EXPECT_EQ(gone, texts);
    std::vector<std::string> got;
    Use(receiver);
    Eventually([&] {
      for (std::string t; !(t = NetFetchText(to).str()).empty();) got.push_back(t);
      return got.size() >= sent.size() || NetIsRunning() == 0;
    });
    EXPECT_TRUE(got == sent) << got.size() << " of " << sent.size() << " texts arrived";
    NetCloseSession();
    Use(sender);
    NetCloseSession();
  }
}

// A connection whose sending side has a small fixed buffer; the peer reads nothing unless told.
struct SmallBufferPair {
  int client = -1, server = -1;
  SmallBufferPair() {
    int listener = OpenTcpListener(0);
    client = ConnectSocket(LoopbackAddress(SlotPort(listener)), 1000);
    SocketAddress clientAddress;
    server = AcceptWithin(listener, &clientAddress);
    CloseSocketSlot(listener);
    int fd = DescriptorBoundTo(clientAddress);
    int small = 4096;
    EXPECT_EQ(setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
    AdoptNetSlot(client);
  }
  // Sends filler until the socket has taken nothing more for a while; the bytes it took.
  int Fill() {
    std::string filler(1 << 16, 'f');
    int filled = 0;
    for (bool took = true; took;) {
      took = false;
      for (int n; (n = SendSocketDataNow(client, filler.data(), int(filler.size()))) > 0;) {
        filled += n;
        took = true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    return filled;
  }
};

// Shortens the send limit while it lives.
struct SendLimit {
  explicit SendLimit(int ms) : previous(SetNetSendLimit(ms)) {}
  ~SendLimit() { SetNetSendLimit(previous); }
  int previous;
};

TEST(SessionSend, WhatASocketCannotTakeWaitsInOrderAndAStalledConnectionIsGivenUp) {
  ASSERT_EQ(InitSocketLayer(), 1);
  EXPECT_EQ(kNetSendLimitMs, 10000);
  SendLimit limit(3000);
  SmallBufferPair p;
  ASSERT_GE(p.server, 0);
  const int filled = p.Fill();
  std::vector<NetMessage> waiting = {Text(1, 2, "first"), Text(3, 4, std::string(1024, 's'))};
  for (const NetMessage& m : waiting) EXPECT_EQ(SendNetMessage(p.client, m), 1);
  EXPECT_TRUE(FlushNetSlot(p.client));
  // Once the peer reads, the bytes that waited come whole and in order.
  std::string wire;
  for (const NetMessage& m : waiting) wire += Encoded(m);
  std::string got(size_t(filled) + wire.size(), '\0');
  std::atomic<bool> drained{false};
  std::thread drain([&] {
    ReceiveWithin(p.server, got.data(), int(got.size()), true);
    drained = true;
  });
  while (!drained) {
    EXPECT_TRUE(FlushNetSlot(p.client));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  drain.join();
  EXPECT_EQ(got.substr(size_t(filled)), wire);
  EXPECT_EQ(NetSlotWaiting(p.client), 0);

  // Nobody reads: once the peer has taken no byte for the limit, the connection is given up.
  SmallBufferPair deaf;
  deaf.Fill();
  for (int i = 0; i < 128; ++i) EXPECT_EQ(SendNetMessage(deaf.client, waiting[1]), 1);
  EXPECT_GT(NetSlotWaiting(deaf.client), 0);
  int flushes = 0;
  EXPECT_TRUE(Eventually([&] {
    ++flushes;
    return !FlushNetSlot(deaf.client);
  }));
  EXPECT_GT(flushes, 1);
  EXPECT_FALSE(FlushNetSlot(deaf.client));
  EXPECT_EQ(SendNetMessage(deaf.client, waiting[0]), 0);

  // At the bound, texts that wait give way; what cannot give way is refused past it.
  AdoptNetSlot(deaf.client);
  const int fit = kNetOutboxMax / 1031;
  for (int i = 0; i < 4 * fit; ++i) {
    ASSERT_EQ(SendNetMessage(deaf.client, waiting[1], 5), 1) << i;
    ASSERT_LE(NetSlotWaiting(deaf.client), kNetOutboxMax);
  }
  EXPECT_GT(NetSlotWaiting(deaf.client), kNetOutboxMax - 2048);
  int posted = 0;
  while (posted < 4 * fit && SendNetMessage(deaf.client, waiting[1])) ++posted;
  EXPECT_GE(posted, fit / 2);
  EXPECT_LT(posted, 2 * fit);
  EXPECT_EQ(SendNetMessage(-1, waiting[0]), 0);
  EXPECT_FALSE(FlushNetSlot(kSocketSlots));
  CloseNetSlot(deaf.client);
  EXPECT_EQ(SendNetMessage(deaf.client, waiting[0]), 0);
  for (int i = 0; i < 16; ++i) ShutdownSocketLayer();
}

// A send to the host that waits for its bytes fails once they have not all gone within the send
// limit, though the host takes some of them all the while: the command gives its failure and
// the connection is lost. The clock moves a quarter of the limit each time the socket has taken
// more, so it never stalls for the limit; with the clock standing, the send ends whole.
TEST(SessionSend, ASendToTheHostBreaksOffWhenItHasNotGoneWithinTheLimit) {
  struct Case {
    const char* name;
    std::function<int()> command;
    int64_t step;
    int result;
  };
  const int64_t quarter = kNetSendLimitMs / 4;
  const Case cases[] = {
      {"text", [] { return NetSendText(101, 0, RtString(std::string(1024, 't').c_str())); },
       quarter, 0},
      {"leave", [] { return NetSendLeave(101); }, quarter, 0},
      {"question", [] { return NetPlayerCount(); }, quarter, 0},
      {"text with the clock standing",
       [] { return NetSendText(101, 0, RtString(std::string(1024, 't').c_str())); }, 0, 1},
  };
  ASSERT_EQ(InitSocketLayer(), 1);
  DrivenSendClock clock;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SmallBufferPair p;
    ASSERT_GE(p.server, 0);
    // A program joined to the host at the server's end, without a worker.
    NetSession s;
    s.connectionSlot.store(p.client);
    // What waits ahead of the command's message: the socket is full, and 128 KB wait after it.
    p.Fill();
    const NetMessage ahead = Text(102, 101, std::string(1000, 'w'));
    for (int i = 0; i < 128; ++i) ASSERT_EQ(SendToHost(s, ahead, false), 1);
    {
      NetSessionLock lock(s);
      s.running = 1;
      s.ownId = 101;
    }
    g_netSession = &s;
    std::atomic<bool> done{false};
    int result = -1;
    std::thread command([&] {
      result = c.command();
      done = true;
    });
    // The host takes 512 bytes at a time; each time the outbox has shrunk, the clock moves on.
    int steps = 0;
    int64_t waiting = NetSlotWaiting(p.client);
    char buffer[512];
    const auto end = Clock::now() + testsupport::kHangBound;
    while (!done && Clock::now() < end) {
      ReceiveSocketData(p.server, buffer, sizeof buffer, false);
      const int64_t left = NetSlotWaiting(p.client);
      if (left < waiting) {
        ++steps;
        DrivenSendClock::now += c.step;
      }
      waiting = left;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A send that never ends is ended by the host's close.
    EXPECT_TRUE(done);
    if (!done) CloseSocketSlot(p.server);
    command.join();
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(s.connectionLost.load(), c.result == 0);
    EXPECT_GE(steps, 4);
    {
      NetSessionLock lock(s);
      s.running = 0;
    }
    g_netSession = nullptr;
  }
  for (int i = 0; i < 16; ++i) ShutdownSocketLayer();
}

// The messages of a stream of whole frames; false when it ends inside one.
bool SplitFrames(const std::string& bytes, std::vector<NetMessage>* out) {
  bool broken = false;
  NetFrameReader reader;
  size_t at = 0;
  for (;;) {
    NetMessage m;
    NetFrameReader::Result r = reader.Next(&m);
    if (r == NetFrameReader::kMessage) {
      out->push_back(m);
      continue;
    }
    if (r == NetFrameReader::kOversize) broken = true;
    if (broken || at == bytes.size()) break;
    int room = 0;
    uint8_t* to = reader.Room(&room);
    const size_t n = std::min(size_t(room), bytes.size() - at);
    std::memcpy(to, bytes.data() + at, n);
    reader.Took(int(n));
    at += n;
  }
  return !broken && reader.Pending() == 0;
}

// A peer that reads at a fixed slow rate while a flood waits for it keeps its connection: the
// clock runs from the last write that made progress, and at the bound the flood's oldest texts
// give way, never those of a sender that has little waiting.
TEST(SessionSend, ASlowSteadyReaderKeepsItsConnectionAndEveryTextOfAQuietSender) {
  ASSERT_EQ(InitSocketLayer(), 1);
  SendLimit limit(2000);
  SmallBufferPair p;
  ASSERT_GE(p.server, 0);
  constexpr int kRounds = 400, kFloodPerRound = 16;
  const uint16_t flooder = 700, quiet = 900;
  std::string got;
  std::atomic<bool> done{false};
  // 16 KB every 20 ms, far less than the flood: the outbox stays at its bound.
  std::thread reader([&] {
    std::vector<char> buffer(16 << 10);
    const std::string last = Encoded(Text(1, quiet, "q" + std::to_string(kRounds - 1)));
    const auto end = Clock::now() + testsupport::kHangBound;
    while (got.find(last) == std::string::npos && Clock::now() < end) {
      const int n = ReceiveSocketData(p.server, buffer.data(), int(buffer.size()), false);
      if (n > 0) got.append(buffer.data(), size_t(n));
      if (n == 0 || n == -1) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    done = true;
  });
  int flood = 0;
  bool kept = true;
  int64_t most = 0;
  for (int round = 0; round < kRounds && kept; ++round) {
    for (int i = 0; i < kFloodPerRound && kept; ++i) {
      std::string text = "f" + std::to_string(flood++);
      text.resize(1000, '.');
      kept = SendNetMessage(p.client, Text(1, flooder, text), 3) == 1;
    }
    kept = kept && SendNetMessage(p.client, Text(1, quiet, "q" + std::to_string(round)), 4) == 1;
    most = std::max(most, NetSlotWaiting(p.client));
  }
  EXPECT_TRUE(kept);
  EXPECT_LE(most, kNetOutboxMax);
  while (!done && kept) {
    kept = FlushNetSlot(p.client);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  reader.join();
  EXPECT_TRUE(kept);
  std::vector<NetMessage> frames;
  ASSERT_TRUE(SplitFrames(got, &frames));
  std::vector<int> quietSeen, floodSeen;
  for (const NetMessage& m : frames) {
    const std::string text(reinterpret_cast<const char*>(m.payload), m.length);
    (m.from == quiet ? quietSeen : floodSeen).push_back(std::stoi(text.substr(1)));
  }
  std::vector<int> every(kRounds);
  for (int i = 0; i < kRounds; ++i) every[size_t(i)] = i;
  EXPECT_EQ(quietSeen, every);
  // The flood's texts that came are whole and in order; far from all of them came.
  EXPECT_TRUE(std::is_sorted(floodSeen.begin(), floodSeen.end()));
  EXPECT_TRUE(std::adjacent_find(floodSeen.begin(), floodSeen.end()) == floodSeen.end());
  EXPECT_LT(floodSeen.size(), size_t(flood) / 2);
  for (int i = 0; i < 16; ++i) ShutdownSocketLayer();
}

// An exit that skips the shutdown (a library that ends the process) with a joined session leaves
// the session to the system: nothing of it runs among the destructors of static objects, so no
// leave message is sent; the host sees the connection end, as when the process is killed.
TEST(SessionExit, AnExitWithoutTheShutdownLeavesAJoinedSessionToTheSystem) {
  uint16_t port = 0;
  const int listener = RawListener(&port, 1);
  std::string afterJoin;
  bool served = false;
  std::thread host([&] {
    pollfd p{listener, POLLIN, 0};
    if (poll(&p, 1, 60000) != 1) return;
    RawPeer program(RawPeer::Accepted{listener});
    program.ServeUpToAnnsJoin();
    served = program.Send(Frame(kNetJoinAnswer, 102, 0));
    afterJoin = program.Read(1 << 16);
  });
  const testsupport::ChildResult r =
      testsupport::RunChild(NET_CHILD, {"exit-joined", std::to_string(port)});
  host.join();
  close(listener);
  ASSERT_FALSE(r.timedOut);
  EXPECT_TRUE(served);
  EXPECT_EQ(r.exitCode, 3) << r.err;
  EXPECT_EQ(r.out, "joined 102\n");
  EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
  EXPECT_EQ(afterJoin, "") << "leave messages sent during static destruction";
}
