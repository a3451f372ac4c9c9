#include "net/session.h"

#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "net/net.h"
#include "net/session_commands.h"
#include "net/socket_commands.h"
#include "shell/hooks.h"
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
  Clock::time_point start = Clock::now();
  EXPECT_EQ(RequestPlayerId(s, nullptr), 0);
  EXPECT_LT(MsSince(start), 500);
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
  Clock::time_point start = Clock::now();
  NetCloseSession();
  EXPECT_LT(MsSince(start), 1000);
  // Every player of the closed connection leaves, newest event first.
  EXPECT_EQ(NextLeave(host), bea);
  EXPECT_EQ(NetNextLeaveEvent(), bob);
  EXPECT_EQ(NetNextLeaveEvent(), 104);
  Use(a);
  EXPECT_TRUE(Eventually([] { return NetPlayerCount() == 2; }));
  Use(host);
  start = Clock::now();
  NetCloseSession();
  EXPECT_LT(MsSince(start), 1000);
  Use(a);
  EXPECT_TRUE(Eventually([] { return NetIsRunning() == 0; }, 1000));
  EXPECT_EQ(NetSendText(ann, hana, RtString("nobody")), 0);
}
