// A host under attack by raw-socket peers keeps serving its legitimate players.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "net/session.h"
#include "net/session_commands.h"
#include "tests/net/session_test_util.h"

using namespace nettest;

namespace {

// A host with its player Hana (101) and a joined program with Jon (103; its query player is
// 102). Raw peers that join get the ids from 104 on.
class HostilePeers : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    host_ = &Host();
    hana_ = NetCreatePlayer(RtString("Hana"));
    joiner_ = &Joiner();
    jon_ = NetCreatePlayer(RtString("Jon"));
    ASSERT_EQ(hana_, 101);
    ASSERT_EQ(jon_, 103);
  }

  // Texts still go both ways between the legitimate players.
  void ExpectServed(const std::string& text) {
    Use(*joiner_);
    EXPECT_EQ(NetSendText(jon_, hana_, RtString(text.c_str())), 1);
    EXPECT_EQ(NextText(*host_, hana_), text);
    EXPECT_EQ(NetSendText(hana_, jon_, RtString(text.c_str())), 1);
    EXPECT_EQ(NextText(*joiner_, jon_), text);
  }

  // The stop returns with the worker ended and the host's sockets closed.
  void ExpectStopped() {
    Use(*host_);
    NetCloseSession();
    EXPECT_EQ(NetIsRunning(), 0);
    EXPECT_EQ(host_->listenSlot.load(), -1);
    EXPECT_EQ(host_->connectionSlot.load(), -1);
  }

  // The host's slot of a raw peer's connection; -1 when there is none.
  static int HostSlotOf(const RawPeer& peer) {
    const uint16_t port = BoundPort(peer.fd());
    for (int slot = 0; slot < kSocketSlots; ++slot)
      if (SlotPort(slot) == port) return slot;
    return -1;
  }

  void SetNextPeerId(uint16_t id) {
    NetSessionLock lock(*host_);
    host_->nextPeerId = id;
  }

  NetSession* host_ = nullptr;
  NetSession* joiner_ = nullptr;
  int hana_ = 0;
  int jon_ = 0;
};

}  // namespace

TEST_F(HostilePeers, TheHostAnswersByteForByte) {
  RawPeer raw(port_);
  ASSERT_TRUE(raw.Send(Frame(1, 0, 0, JoinRecord("raw"))));
  EXPECT_EQ(raw.Read(7), Frame(2, 104, 0));
  raw.Send(Frame(101, 0, 104));
  EXPECT_EQ(raw.Read(9), Frame(101, 104, 0, Number(3)));
  raw.Send(Frame(102, 0, 104, Number(1)));
  EXPECT_EQ(raw.Read(9), Frame(102, 104, 0, Number(jon_)));
  raw.Send(Frame(102, 0, 104, Number(3)));
  EXPECT_EQ(raw.Read(9), Frame(102, 104, 0, Number(0)));
  raw.Send(Frame(103, 0, 104, Number(hana_)));
  EXPECT_EQ(raw.Read(11), Frame(103, 104, 0, "Hana"));
  raw.Send(Frame(103, 0, 104, Number(999)));
  EXPECT_EQ(raw.Read(14), Frame(103, 104, 0, "NO_DATA"));
  raw.Send(Frame(104, 0, 104));
  EXPECT_EQ(raw.Read(9), Frame(104, 104, 0, Number(1)));
  // Texts for every player arrive addressed to each one; the sender gets none.
  Use(*joiner_);
  NetSendText(jon_, 0, RtString("all"));
  EXPECT_EQ(raw.Read(10), Frame(3, 104, jon_, "all"));
  raw.Send(Frame(3, 0xFFFF, 104, "mine"));
  EXPECT_EQ(NextText(*joiner_, jon_), "mine");
  EXPECT_EQ(NextText(*host_, hana_), "all");
  EXPECT_EQ(NextText(*host_, hana_), "mine");
  EXPECT_TRUE(raw.Silent(50));
  raw.Send(Frame(4, 0, 104));
  EXPECT_EQ(NextLeave(*host_), 104);
}

TEST_F(HostilePeers, PlayerIdsSkipThoseInUseAndStayBelow0xFF00) {
  RawPeer raw(port_);
  SetNextPeerId(101);  // 101 to 103 are taken
  EXPECT_EQ(raw.Join("a"), 104);
  SetNextPeerId(0xFEFF);
  EXPECT_EQ(raw.Join("b"), 0xFEFF);
  EXPECT_EQ(raw.Join("c"), 1);
  SetNextPeerId(0xFF10);
  EXPECT_EQ(raw.Join("d"), 2);
  Use(*joiner_);
  EXPECT_EQ(NetPlayerCount(), 6);
  EXPECT_EQ(NetPlayerName(0xFEFF).str(), "b");
}

TEST_F(HostilePeers, AnOversizeLengthClosesThatConnectionAndItsPlayersLeave) {
  RawPeer raw(port_);
  const uint16_t first = raw.Join("one");
  const uint16_t second = raw.Join("two");
  ASSERT_EQ(second, 105);
  raw.Send(Frame(3, hana_, first, "", 1025) + std::string(1025, 'x'));
  EXPECT_TRUE(raw.ClosedWithin(kHangMs));
  EXPECT_EQ(NextLeave(*host_), second);
  EXPECT_EQ(NetNextLeaveEvent(), first);
  EXPECT_EQ(NextText(*host_, hana_, 50), "");
  ExpectServed("after an oversize length");
}

TEST_F(HostilePeers, HalfAHeaderThenSilenceHoldsUpNobody) {
  RawPeer slow(port_);
  const uint16_t id = slow.Join("slow");
  const std::string late = Frame(3, hana_, id, "late!");
  slow.Send(late.substr(0, 3));
  RawPeer idle(port_);
  idle.Send(std::string(1, '\x03'));
  ExpectServed("past the silent ones");
  // The rest comes much later and completes the message.
  slow.Send(late.substr(3));
  EXPECT_EQ(NextText(*host_, hana_), "late!");
  slow.Send(late.substr(0, 5));
  ExpectStopped();
}

TEST_F(HostilePeers, NoPeerSpeaksForAPlayerOfAnotherConnection) {
  RawPeer raw(port_);
  const uint16_t id = raw.Join("mallory");
  raw.Send(Frame(3, hana_, jon_, "forged text"));
  raw.Send(Frame(3, 0xFFFF, 102, "forged for all"));
  raw.Send(Frame(4, 0, jon_));
  raw.Send(Frame(101, 0, jon_));
  // What only the host sends: answers and ids for waiting players.
  raw.Send(Frame(101, hana_, 0, Number(77)));
  raw.Send(Frame(2, 555, 0));
  raw.Send(Frame(101, 0, id));
  // Messages of one connection are served in order: when its own question is answered, the
  // forged ones before it have been dealt with.
  EXPECT_EQ(raw.Read(9), Frame(101, id, 0, Number(3)));
  raw.Send(Frame(3, hana_, id, "own text"));
  EXPECT_EQ(NextText(*host_, hana_), "own text");
  EXPECT_EQ(NetNextLeaveEvent(), 0);
  {
    NetSessionLock lock(*host_);
    EXPECT_EQ(host_->replies.count, 0);
  }
  EXPECT_FALSE(Eventually(
      [&] {
        NetSessionLock lock(*joiner_);
        return joiner_->replies.count > 0 || joiner_->localPlayers.first->next->texts.count > 0;
      },
      100));
  Use(*joiner_);
  EXPECT_EQ(NetPlayerCount(), 3);
  EXPECT_EQ(NetFetchText(jon_).str(), "");
  ExpectServed("still Jon");
}

// A text for an id that nobody has yet, read in the same pass as the join that gives the id out,
// reaches the new player.
TEST_F(HostilePeers, ATextForTheIdAJoinOfTheSamePassGivesOutReachesTheNewPlayer) {
  RawPeer early(port_);
  const uint16_t id = early.Join("early");
  ASSERT_EQ(id, 104);
  RawPeer late(port_);
  ExpectServed("while the host accepts the late one");
  {
    // The worker waits for the lock until both messages have arrived at the host's ends of the
    // two connections; its next pass reads them together (the text first: its connection came
    // first).
    NetSessionLock lock(*host_);
    early.Send(Frame(3, 105, id, "before you joined"));
    late.Send(Frame(1, 0, 0, JoinRecord("late")));
    const int earlySlot = HostSlotOf(early), lateSlot = HostSlotOf(late);
    ASSERT_GE(earlySlot, 0);
    ASSERT_GE(lateSlot, 0);
    EXPECT_TRUE(Eventually([&] {
      return PollSocketReadable(earlySlot) == 1 && PollSocketReadable(lateSlot) == 1;
    }));
  }
  EXPECT_EQ(late.Read(7), Frame(2, 105, 0));
  EXPECT_EQ(late.Read(24), Frame(3, 105, id, "before you joined"));
  // A text for an id that no join gives out goes nowhere.
  early.Send(Frame(3, 999, id, "nobody"));
  early.Send(Frame(3, 105, id, "after"));
  EXPECT_EQ(late.Read(12), Frame(3, 105, id, "after"));
  EXPECT_TRUE(late.Silent(50));
}

TEST_F(HostilePeers, JoinRequestsAreCheckedAndNamesBounded) {
  RawPeer raw(port_);
  raw.Send(Frame(1, 0, 0, JoinRecord("short").substr(0, 100)));
  raw.Send(Frame(1, 0, 0, JoinRecord("long") + "extra"));
  raw.Send(Frame(1, 7, 0, JoinRecord("not for the host")));
  std::string unterminated = JoinRecord("");
  unterminated.replace(8, 128, std::string(128, 'n'));
  raw.Send(Frame(1, 0, 0, unterminated));
  EXPECT_EQ(raw.Read(7), Frame(2, 104, 0));
  EXPECT_TRUE(raw.Silent(50));
  Use(*joiner_);
  EXPECT_EQ(NetPlayerName(104).str(), std::string(127, 'n'));
  EXPECT_EQ(NetPlayerCount(), 3);
}

TEST_F(HostilePeers, JoinsWaitWhileTheHostRefusesThem) {
  RawPeer early(port_);
  ASSERT_EQ(early.Join("early"), 104);
  Use(*host_);
  NetAllowJoins(0);
  early.Send(Frame(1, 0, 0, JoinRecord("refused")));
  RawPeer late(port_);  // waits unaccepted
  late.Send(Frame(1, 0, 0, JoinRecord("late")));
  EXPECT_TRUE(early.Silent(100));
  EXPECT_TRUE(late.Silent(0));
  Use(*host_);
  NetAllowJoins(1);
  EXPECT_EQ(late.Read(7), Frame(2, 105, 0));
  EXPECT_TRUE(early.Silent(50));
  Use(*joiner_);
  EXPECT_EQ(NetPlayerCount(), 4);
}

TEST_F(HostilePeers, TwoHundredConnectionsOfWhichTheHostKeeps128) {
  // In groups that the listening backlog holds, each asking for an id: the host keeps 126 of
  // them beside its own connection and the joiner's, and closes the others.
  std::vector<std::unique_ptr<RawPeer>> kept;
  int closed = 0;
  for (int group = 0; group < 25; ++group) {
    std::vector<std::unique_ptr<RawPeer>> raws;
    for (int i = 0; i < 8; ++i) {
      raws.push_back(std::make_unique<RawPeer>(port_));
      ASSERT_GE(raws.back()->fd(), 0);
      raws.back()->Send(Frame(1, 0, 0, JoinRecord("r")));
    }
    for (auto& r : raws) {
      if (r->Read(7).size() == 7) kept.push_back(std::move(r));
      else ++closed;
    }
  }
  EXPECT_EQ(kept.size(), 126u);
  EXPECT_EQ(closed, 74);
  ExpectServed("with 128 connections");
  Use(*joiner_);
  EXPECT_EQ(NetPlayerCount(), 128);
  // Ten go, and their places are free again.
  kept.resize(116);
  EXPECT_TRUE(Eventually([&] {
    NetSessionLock lock(*host_);
    return host_->leaveEvents.count == 10;
  }));
  RawPeer next(port_);
  EXPECT_NE(next.Join("next"), 0);
  ExpectStopped();
}

TEST_F(HostilePeers, AFloodOfRandomFramesLeavesEveryLegitimateMessageDelivered) {
  constexpr int kFloods = 20;
  constexpr int kFramesEach = 5000;  // 10^5 frames in all
  constexpr int kTexts = 100;
  std::mt19937 random(29);
  std::vector<std::unique_ptr<RawPeer>> floods;
  std::vector<std::string> streams;
  for (int i = 0; i < kFloods; ++i) {
    floods.push_back(std::make_unique<RawPeer>(port_));
    std::string stream;
    for (int f = 0; f < kFramesEach; ++f) {
      std::string payload(random() % 160, '\0');
      for (char& c : payload) c = char(random());
      stream += Frame(int(random() & 255), uint16_t(random()), uint16_t(random()), payload);
    }
    streams.push_back(stream);
  }
  // Each flood sends its frames, then goes on sending them until the host is gone.
  std::atomic<int> sentOnce{0};
  std::vector<std::thread> senders;
  for (int i = 0; i < kFloods; ++i)
    senders.emplace_back([&, i] {
      for (bool first = true; floods[size_t(i)]->Send(streams[size_t(i)]); first = false)
        if (first) ++sentOnce;
    });

  Use(*joiner_);
  for (int i = 0; i < kTexts; ++i)
    EXPECT_EQ(NetSendText(jon_, hana_, RtString(("to Hana " + std::to_string(i)).c_str())), 1);
  Use(*host_);
  for (int i = 0; i < kTexts; ++i)
    EXPECT_EQ(NetSendText(hana_, 0, RtString(("to all " + std::to_string(i)).c_str())), 1);
  for (int i = 0; i < kTexts; ++i) {
    EXPECT_EQ(NextText(*host_, hana_), "to Hana " + std::to_string(i));
    EXPECT_EQ(NetLastSender(), jon_);
  }
  for (int i = 0; i < kTexts; ++i) EXPECT_EQ(NextText(*joiner_, jon_), "to all " + std::to_string(i));
  EXPECT_TRUE(Eventually([&] { return sentOnce == kFloods; }));
  ExpectServed("after 10^5 frames");
  Use(*joiner_);
  EXPECT_GE(NetPlayerCount(), 2);
  ExpectStopped();
  for (std::thread& t : senders) t.join();
}

// Sends one byte of the text to each peer (from the byte at from on) every ms, until stop is
// set or the text has gone.
std::thread Trickle(const std::vector<RawPeer*>& peers, const std::string& text, size_t from,
                    int ms, const std::atomic<bool>& stop) {
  return std::thread([=, &stop] {
    for (size_t at = from; !stop && at < text.size(); ++at) {
      for (RawPeer* p : peers) p->Send(text.substr(at, 1));
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
  });
}

TEST_F(HostilePeers, ConnectionsThatNeverJoinAreClosedAndLetOthersIn) {
  // The limits are long while the connections come, so that the host is full for certain.
  SetNetJoinLimit(600000);
  SetNetFrameLimit(600000);
  // Every other one sends the beginning of a long text, then a byte now and then; the others
  // send nothing.
  constexpr int kIdle = 130;
  const std::string text = Frame(3, uint16_t(hana_), 999, std::string(1024, 't'));
  std::vector<std::unique_ptr<RawPeer>> idle;
  std::vector<RawPeer*> trickling;
  for (int i = 0; i < kIdle; ++i) {
    // In groups that the listening backlog holds, with time for the host to accept them.
    if (i % 8 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    idle.push_back(std::make_unique<RawPeer>(port_));
    ASSERT_GE(idle.back()->fd(), 0);
    if (i % 2) continue;
    idle.back()->Send(text.substr(0, 10));
    trickling.push_back(idle.back().get());
  }
  std::atomic<bool> stop{false};
  std::thread trickle = Trickle(trickling, text, 10, 100, stop);
  // Beside the host's own connection and the joiner's, 126 of them are kept: the last four
  // accepted are closed at once, and nobody else gets in.
  auto closed = [&] {
    int n = 0;
    for (auto& p : idle) n += p->Silent(0) ? 0 : 1;
    return n;
  };
  EXPECT_TRUE(Eventually([&] { return closed() == kIdle - 126; }));
  NetSession& late = Use(NewSession());
  EXPECT_EQ(NetJoinSession(RtString("127.0.0.1"), port_), 0);
  // Once they are past the limits they are closed, and the next program joins.
  SetNetJoinLimit(500);
  SetNetFrameLimit(500);
  EXPECT_TRUE(Eventually([&] { return closed() == kIdle; }));
  // The next program may take its time to join.
  SetNetJoinLimit(kNetJoinLimitMs);
  SetNetFrameLimit(kNetFrameLimitMs);
  Use(late);
  EXPECT_EQ(NetJoinSession(RtString("127.0.0.1"), port_), 1);
  const int kim = NetCreatePlayer(RtString("Kim"));
  EXPECT_NE(kim, 0);
  stop = true;
  trickle.join();
  EXPECT_EQ(NetSendText(kim, hana_, RtString("in at last")), 1);
  EXPECT_EQ(NextText(*host_, hana_), "in at last");
  // The joined players stayed, quiet as they were.
  Use(*host_);
  EXPECT_EQ(NetNextLeaveEvent(), 0);
  ExpectServed("after the idle ones");
}

// The texts for a peer that takes no byte give way at the bound, and once it has taken nothing
// for the send limit its connection is closed; everyone else is served meanwhile.
TEST_F(HostilePeers, APeerThatNeverReadsIsDroppedAfterTheSendLimit) {
  SetNetSendLimit(2000);
  RawPeer deaf(port_, 4096);
  const uint16_t id = deaf.Join("deaf");
  ASSERT_NE(id, 0);
  // Blocks for the deaf one, and after every 50 a short text for every player.
  const std::string block(1000, 'b');
  Use(*host_);
  int sent = 0, marks = 0, left = 0;
  while (sent < 20000 && left == 0) {
    ASSERT_EQ(NetSendText(hana_, id, RtString(block.c_str())), 1);
    if (++sent % 50 != 0) continue;
    ASSERT_EQ(NetSendText(hana_, 0, RtString(("mark " + std::to_string(marks++)).c_str())), 1);
    left = NetNextLeaveEvent();
  }
  if (!left) left = NextLeave(*host_);
  EXPECT_EQ(left, id);
  EXPECT_TRUE(deaf.ClosedWithin(kHangMs));
  // Jon got every one of those meanwhile.
  for (int i = 0; i < marks; ++i) ASSERT_EQ(NextText(*joiner_, jon_), "mark " + std::to_string(i));
  ExpectServed("without the deaf one");
}

// A player who reads slowly but steadily keeps his connection through a flood from another
// connection, and gets every text of a sender who sends a little. The flood comes from 64 ids of
// one connection, which count as one sender: each id alone has less waiting than Jon's bursts.
TEST_F(HostilePeers, ASlowSteadyReaderKeepsItsConnectionThroughAFloodFromManyIds) {
  RawPeer slow(port_, 8192);
  const uint16_t slowId = slow.Join("slow");
  ASSERT_NE(slowId, 0);
  RawPeer flood(port_);
  std::string joins;
  for (int i = 0; i < kNetPlayersPerConnection; ++i) joins += Frame(1, 0, 0, JoinRecord("f"));
  ASSERT_TRUE(flood.Send(joins));
  const std::string answers = flood.Read(7 * kNetPlayersPerConnection);
  ASSERT_EQ(answers.size(), 7u * kNetPlayersPerConnection);
  std::vector<uint16_t> floodIds;
  for (size_t i = 0; i < answers.size(); i += 7)
    floodIds.push_back(uint16_t(uint8_t(answers[i + 3]) | uint8_t(answers[i + 4]) << 8));
  constexpr int kFlood = 8000, kBursts = 5, kBurst = 30;
  auto padded = [](std::string text) {
    text.resize(1000, '.');
    return text;
  };
  std::string texts;
  for (int i = 0; i < kFlood; ++i)
    texts += Frame(3, slowId, floodIds[size_t(i) % floodIds.size()], padded("f" + std::to_string(i)));
  std::thread flooder([&] { flood.Send(texts); });
  // The slow player reads 8 KB every 10 ms until Jon's last text has come.
  std::string got;
  const std::string last = padded("j" + std::to_string(kBursts * kBurst - 1));
  std::thread reader([&] {
    const auto end = Clock::now() + testsupport::kHangBound;
    char buffer[8192];
    while (got.find(last) == std::string::npos && Clock::now() < end) {
      const ssize_t n = recv(slow.fd(), buffer, sizeof buffer, MSG_DONTWAIT);
      if (n == 0) break;
      if (n > 0) got.append(buffer, size_t(n));
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  Use(*joiner_);
  for (int i = 0; i < kBursts * kBurst; ++i) {
    ASSERT_EQ(NetSendText(jon_, slowId, RtString(padded("j" + std::to_string(i)).c_str())), 1);
    if (i % kBurst == kBurst - 1) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  reader.join();
  // Jon's texts came, all of them and in order; of the flood, fewer and in order.
  std::vector<int> jons, floods;
  for (size_t at = 0; at + 7 <= got.size();) {
    const size_t length = size_t(uint8_t(got[at + 1]) | uint8_t(got[at + 2]) << 8);
    if (at + 7 + length > got.size()) break;
    const std::string text = got.substr(at + 7, length);
    (text[0] == 'j' ? jons : floods).push_back(std::stoi(text.substr(1)));
    at += 7 + length;
  }
  std::vector<int> every(kBursts * kBurst);
  for (size_t i = 0; i < every.size(); ++i) every[i] = int(i);
  EXPECT_EQ(jons, every);
  EXPECT_TRUE(std::is_sorted(floods.begin(), floods.end()));
  EXPECT_LT(floods.size(), size_t(kFlood));
  // Nobody left: the slow player kept his connection.
  Use(*host_);
  EXPECT_EQ(NetNextLeaveEvent(), 0);
  EXPECT_FALSE(slow.ClosedWithin(50));
  flooder.join();
  ExpectServed("beside the slow reader");
}

// A player who reads slowly through his socket's default buffers while another player floods
// him gets every text of a quiet sender, in order, each after less than the outbox's bound of
// the flood: what waits for him waits in the host's outbox, where the flood gives way, not in
// the host's socket ahead of the quiet texts. Distances are counted in the bytes he has read.
TEST_F(HostilePeers, AQuietTextReachesASlowReaderThroughAFloodWithoutWaitingBehindIt) {
  RawPeer slow(port_);
  const uint16_t slowId = slow.Join("slow");
  ASSERT_NE(slowId, 0);
  RawPeer flood(port_);
  const uint16_t floodId = flood.Join("flood");
  ASSERT_NE(floodId, 0);
  const int slot = HostSlotOf(slow);
  ASSERT_GE(slot, 0);
  std::string batch;
  for (int i = 0; i < 64; ++i) batch += Frame(3, slowId, floodId, std::string(1000, 'f'));
  std::atomic<bool> stop{false};
  std::thread flooder([&] {
    while (!stop && flood.Send(batch)) {
    }
  });
  // The slow player takes 2 KB every 20 ms and notes where in his stream each quiet text ends.
  constexpr int kQuiet = 16;
  constexpr int64_t kEvery = 8 << 10;
  std::atomic<int64_t> taken{0};
  std::atomic<int> sent{0};
  std::vector<std::atomic<int64_t>> sentAt(kQuiet);
  std::vector<int> quiet;
  std::vector<int64_t> arrivedAt;
  std::atomic<bool> readerDone{false};
  std::thread reader([&] {
    std::string pending;
    int64_t parsed = 0;
    char buffer[2048];
    const auto end = Clock::now() + testsupport::kHangBound;
    while (quiet.size() < size_t(kQuiet) && Clock::now() < end) {
      // A quiet text that waits behind the outbox's bound of flood has failed already.
      const size_t next = quiet.size();
      if (int(next) < sent.load() && taken.load() - sentAt[next].load() > kNetOutboxMax) break;
      const ssize_t n = recv(slow.fd(), buffer, sizeof buffer, MSG_DONTWAIT);
      if (n == 0) break;
      if (n > 0) {
        pending.append(buffer, size_t(n));
        taken += n;
      }
      while (pending.size() >= 7) {
        const size_t length = size_t(uint8_t(pending[1]) | uint8_t(pending[2]) << 8);
        if (pending.size() < 7 + length) break;
        const uint16_t from = uint16_t(uint8_t(pending[5]) | uint8_t(pending[6]) << 8);
        parsed += int64_t(7 + length);
        if (from == jon_) {
          quiet.push_back(std::stoi(pending.substr(8, length - 1)));
          arrivedAt.push_back(parsed);
        }
        pending.erase(0, 7 + length);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    readerDone = true;
  });
  // The quiet texts go once the flood fills the host's outbox for the slow player, one for every
  // 8 KB he takes.
  EXPECT_TRUE(Eventually([&] { return NetSlotWaiting(slot) > kNetOutboxMax / 2; }));
  Use(*joiner_);
  int64_t most = 0;
  const int64_t start = taken.load();
  for (int i = 0; i < kQuiet && !readerDone; ++i) {
    Eventually([&] { return readerDone || taken.load() >= start + i * kEvery; });
    sentAt[size_t(i)] = taken.load();
    sent = i + 1;
    EXPECT_EQ(NetSendText(jon_, slowId, RtString(("q" + std::to_string(i)).c_str())), 1);
    most = std::max(most, NetSlotWaiting(slot));
  }
  reader.join();
  stop = true;
  flooder.join();
  std::vector<int> every(kQuiet);
  for (int i = 0; i < kQuiet; ++i) every[size_t(i)] = i;
  EXPECT_EQ(quiet, every);
  for (size_t i = 0; i < arrivedAt.size(); ++i)
    EXPECT_LE(arrivedAt[i] - sentAt[i], kNetOutboxMax) << i;
  EXPECT_LE(most, kNetOutboxMax);
  Use(*host_);
  EXPECT_EQ(NetNextLeaveEvent(), 0);
  EXPECT_FALSE(slow.ClosedWithin(50));
  ExpectServed("beside the slow reader");
}

TEST_F(HostilePeers, OneConnectionGets64PlayersAndNoMore) {
  RawPeer raw(port_);
  std::string joins;
  for (int i = 0; i < 70; ++i) joins += Frame(1, 0, 0, JoinRecord("r" + std::to_string(i)));
  ASSERT_TRUE(raw.Send(joins));
  const std::string answers = raw.Read(7 * kNetPlayersPerConnection);
  ASSERT_EQ(answers.size(), 7u * kNetPlayersPerConnection);
  for (int i = 0; i < kNetPlayersPerConnection; ++i)
    EXPECT_EQ(answers.substr(7 * size_t(i), 7), Frame(2, uint16_t(104 + i), 0)) << i;
  // The joins past the limit go unanswered and make no players.
  EXPECT_TRUE(raw.Silent(100));
  Use(*joiner_);
  const int kim = NetCreatePlayer(RtString("Kim"));
  EXPECT_EQ(kim, 104 + kNetPlayersPerConnection);
  EXPECT_EQ(NetPlayerCount(), 3 + kNetPlayersPerConnection);
  // A text for every player reaches the connection once for each of its players.
  EXPECT_EQ(NetSendText(jon_, 0, RtString("all")), 1);
  EXPECT_EQ(raw.Read(10 * kNetPlayersPerConnection).size(), 10u * kNetPlayersPerConnection);
  EXPECT_EQ(NextText(*host_, hana_), "all");
  EXPECT_TRUE(raw.Silent(100));
  // A player that leaves frees its place.
  raw.Send(Frame(4, 0, 104));
  EXPECT_EQ(NextLeave(*host_), 104);
  raw.Send(Frame(1, 0, 0, JoinRecord("again")));
  EXPECT_EQ(raw.Read(7), Frame(2, uint16_t(kim + 1), 0));
  EXPECT_TRUE(raw.Silent(50));
  ExpectServed("beside a full connection");
}

TEST_F(HostilePeers, AConnectionThatQueuesTooManyTextsIsGivenUpAndWhatWaitsStaysBounded) {
  // Two floods, one after the other, of empty texts for Hana and (one in four) for every
  // player; nobody fetches. Held at its actual size, each text takes a few dozen bytes.
  constexpr int kTexts = 30000;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    RawPeer flood(port_);
    const uint16_t id = flood.Join("flood");
    ASSERT_NE(id, 0);
    std::string texts;
    for (int i = 0; i < kTexts; ++i) texts += Frame(3, i % 4 ? hana_ : 0xFFFF, id);
    std::thread sender([&] { flood.Send(texts); });
    EXPECT_TRUE(flood.ClosedWithin(kHangMs));
    sender.join();
    EXPECT_EQ(NextLeave(*host_), id);
  }
  {
    NetSessionLock lock(*host_);
    const NetPlayer* hana = host_->localPlayers.first;
    ASSERT_EQ(hana->id, hana_);
    EXPECT_LE(hana->texts.bytes, kNetQueueMax);
    EXPECT_GT(hana->texts.count, int(kNetQueueMax / 128));
    EXPECT_LT(hana->texts.count, 2 * kTexts);
  }
  // The texts of the floods that left were cut to the bound: that is logged, at the end of the
  // worker's pass that cut them. Jon's share of them stayed under the bound.
  Eventually([] { return LogLines("net: too many texts waiting, oldest dropped\n") > 0; });
  EXPECT_EQ(LogLines("net: too many texts waiting, oldest dropped\n"), 1);
  EXPECT_GT(TakeAll(*host_, hana_), 0);
  EXPECT_GT(TakeAll(*joiner_, jon_), int(kNetQueueMax / 128));
  ExpectServed("after the floods");
}

TEST_F(HostilePeers, LeaveEventsNobodyTakesStayBoundedAndTheNewestAreKept) {
  // One connection joins and leaves again and again, all in one go: each player gets the next
  // id, from 104 on.
  constexpr int kPlayers = kNetLeaveEventsMax + 904;
  RawPeer raw(port_);
  std::string frames;
  for (int i = 0; i < kPlayers; ++i)
    frames += Frame(1, 0, 0, JoinRecord("p")) + Frame(4, 0, uint16_t(104 + i));
  const uint16_t last = uint16_t(104 + kPlayers);
  frames += Frame(1, 0, 0, JoinRecord("last")) + Frame(101, 0, last);
  std::thread sender([&] { raw.Send(frames); });
  const std::string answers = raw.Read(7 * size_t(kPlayers + 1) + 9);
  sender.join();
  ASSERT_EQ(answers.size(), 7 * size_t(kPlayers + 1) + 9);
  for (int i = 0; i <= kPlayers; ++i)
    ASSERT_EQ(answers.substr(7 * size_t(i), 7), Frame(2, uint16_t(104 + i), 0)) << i;
  // The question comes after every leave on the connection: they have all been served.
  EXPECT_EQ(answers.substr(7 * size_t(kPlayers + 1)), Frame(101, last, 0, Number(3)));
  {
    NetSessionLock lock(*host_);
    EXPECT_EQ(host_->leaveEvents.count, kNetLeaveEventsMax);
  }
  Eventually([] { return LogLines("net: too many leave events waiting, oldest dropped\n") > 0; });
  EXPECT_EQ(LogLines("net: too many leave events waiting, oldest dropped\n"), 1);
  // Newest first, as ever.
  Use(*host_);
  for (int i = kPlayers - 1; i >= kPlayers - kNetLeaveEventsMax; --i)
    ASSERT_EQ(NetNextLeaveEvent(), 104 + i) << i;
  EXPECT_EQ(NetNextLeaveEvent(), 0);
  ExpectServed("after many leaves");
}

// A joined player that is quiet keeps its connection however long; one that stays inside a
// message past the limit, or that never lets a player join however much it sends, is closed.
// The host's own connection stays though its program has no player.
TEST_F(SessionTest, AQuietPlayerKeepsItsConnectionAndOneInsideAMessageLosesIt) {
  constexpr int kLimitMs = 300;
  NetSession& host = Host();
  NetSession& joiner = Joiner();
  const int jon = NetCreatePlayer(RtString("Jon"));
  RawPeer quiet(port_);
  const uint16_t q = quiet.Join("quiet");
  ASSERT_NE(q, 0);
  // One byte of a text every 50 ms: it would take a minute to end.
  RawPeer slow(port_);
  const uint16_t s = slow.Join("slow");
  ASSERT_NE(s, 0);
  const std::string text = Frame(3, uint16_t(jon), s, std::string(1024, 's'));
  slow.Send(text.substr(0, 20));
  std::atomic<bool> stop{false};
  std::thread trickle = Trickle({&slow}, text, 20, 50, stop);
  RawPeer header(port_);
  const uint16_t h = header.Join("header");
  ASSERT_NE(h, 0);
  // Short limits once everyone has joined, who may take long on a busy machine.
  SetNetJoinLimit(kLimitMs);
  SetNetFrameLimit(kLimitMs);
  header.Send(Frame(101, 0, h).substr(0, 3));
  // Whole messages without end, none of them a join.
  RawPeer chatty(port_);
  std::thread chat([&] {
    while (!stop && chatty.Send(Frame(101, 0, 0)))
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  });
  EXPECT_TRUE(slow.ClosedWithin(kHangMs));
  EXPECT_TRUE(header.ClosedWithin(kHangMs));
  EXPECT_TRUE(chatty.ClosedWithin(kHangMs));
  stop = true;
  trickle.join();
  chat.join();
  // The players of the closed connections left; nobody else did.
  const int first = NextLeave(host), second = NextLeave(host);
  EXPECT_TRUE((first == s && second == h) || (first == h && second == s)) << first << " " << second;
  EXPECT_EQ(NextLeave(host, 3 * kLimitMs), 0);
  EXPECT_TRUE(quiet.Silent(3 * kLimitMs));
  quiet.Send(Frame(3, uint16_t(jon), q, "still here"));
  EXPECT_EQ(NextText(joiner, jon), "still here");
  Use(host);
  EXPECT_EQ(NetIsRunning(), 1);
  const int hana = NetCreatePlayer(RtString("Hana"));
  ASSERT_NE(hana, 0);
  Use(joiner);
  EXPECT_EQ(NetSendText(jon, hana, RtString("hello host")), 1);
  EXPECT_EQ(NextText(host, hana), "hello host");
}

// The limits in real time: 10 s after it was accepted, and 10 s inside one message.
TEST_F(SessionTest, ConnectionsAreClosedTenSecondsWithoutAPlayerOrInsideAMessage) {
  // The limits in force are the 10 s ones.
  EXPECT_EQ(SetNetJoinLimit(kNetJoinLimitMs), 10000);
  EXPECT_EQ(SetNetFrameLimit(kNetFrameLimitMs), 10000);
  NetSession& host = Host();
  RawPeer idle(port_);
  RawPeer inside(port_);
  const uint16_t id = inside.Join("inside");
  ASSERT_NE(id, 0);
  inside.Send(Frame(3, 0xFFFF, id, std::string(100, 'i')).substr(0, 12));
  RawPeer quiet(port_);
  const uint16_t q = quiet.Join("quiet");
  ASSERT_NE(q, 0);
  EXPECT_TRUE(idle.ClosedWithin(kHangMs));
  EXPECT_TRUE(inside.ClosedWithin(kHangMs));
  EXPECT_EQ(NextLeave(host), id);
  // The quiet player and the host's own connection, without a player, stay.
  quiet.Send(Frame(101, 0, q));
  EXPECT_EQ(quiet.Read(9), Frame(101, q, 0, Number(1)));
  Use(host);
  EXPECT_EQ(NetIsRunning(), 1);
  EXPECT_NE(NetCreatePlayer(RtString("Hana")), 0);
}

// A host played by hand sends far more than anyone asked for: texts and answers wait in the
// joined program at their actual size, at most the bound; the oldest go first.
TEST_F(SessionTest, AHostThatFloodsAJoinedProgramFillsItOnlyToTheBound) {
  constexpr int kFlood = 40000;
  uint16_t port = 0;
  int listener = RawListener(&port);
  std::thread host([listener] {
    RawPeer h(RawPeer::Accepted{listener});
    auto expect = [&h](const std::string& bytes) { EXPECT_EQ(h.Read(bytes.size()), bytes); };
    h.ServeUpToAnnsJoin();
    h.Send(Frame(2, 102, 0));
    std::string flood;
    for (int i = 0; i < kFlood; ++i) flood += Frame(101, 101, 0, Number(uint16_t(i)));
    for (int i = 0; i < kFlood; ++i) flood += Frame(3, 102, 7);
    h.Send(flood + Frame(3, 102, 8, "last"));
    expect(Frame(101, 0, 101));
    h.Send(Frame(101, 101, 0, Number(5)));
    expect(Frame(3, 0xFFFF, 102, "done"));
  });
  NetSession& s = Use(NewSession());
  ASSERT_EQ(NetJoinSession(RtString("127.0.0.1"), port), 1);
  ASSERT_EQ(NetCreatePlayer(RtString("Ann")), 102);
  ASSERT_TRUE(Eventually([&] {
    NetSessionLock lock(s);
    const NetMessageNode* newest = s.localPlayers.last->texts.last;
    return newest && newest->from == 8;
  }));
  {
    NetSessionLock lock(s);
    const NetPlayer* ann = s.localPlayers.last;
    EXPECT_LE(ann->texts.bytes, kNetQueueMax);
    EXPECT_GT(ann->texts.count, int(kNetQueueMax / 128));
    EXPECT_LT(ann->texts.count, kFlood);
    EXPECT_LE(s.replies.bytes, kNetQueueMax);
    EXPECT_GT(s.replies.count, int(kNetQueueMax / 128));
    EXPECT_LT(s.replies.count, kFlood);
    // The newest answers were kept.
    int number = kFlood - s.replies.count;
    bool newest = true;
    for (const NetMessageNode* r = s.replies.first; r; r = r->next, ++number)
      newest = newest && (r->payload()[0] | r->payload()[1] << 8) == number;
    EXPECT_TRUE(newest);
  }
  // The drops are logged at the end of the worker's pass.
  Eventually([] {
    return LogLines("net: too many texts waiting, oldest dropped\n") > 0 &&
           LogLines("net: too many answers waiting, oldest dropped\n") > 0;
  });
  EXPECT_EQ(LogLines("net: too many texts waiting, oldest dropped\n"), 1);
  EXPECT_EQ(LogLines("net: too many answers waiting, oldest dropped\n"), 1);
  // The oldest went: the last text is still there, after the newest of the flood.
  EXPECT_GT(TakeAll(s, 102), 1);
  EXPECT_EQ(NetLastSender(), 8);
  // A question still gets its own answer.
  EXPECT_EQ(NetPlayerCount(), 5);
  EXPECT_EQ(NetSendText(102, 0, RtString("done")), 1);
  host.join();
  close(listener);
}

namespace {

// A host played by hand lets a program join with its player Ann (102), sends Ann the given
// frames followed by a text from player 9 that marks their end, and waits for Ann to leave.
// What Ann got, by sender (the mark left out), and the bytes her texts held when the mark came.
std::map<int, std::vector<std::string>> FloodAnn(const std::string& frames, int64_t* held) {
  uint16_t port = 0;
  int listener = RawListener(&port);
  std::thread host([&] {
    RawPeer h(RawPeer::Accepted{listener});
    auto expect = [&h](const std::string& bytes) { EXPECT_EQ(h.Read(bytes.size()), bytes); };
    h.ServeUpToAnnsJoin();
    h.Send(Frame(2, 102, 0));
    h.Send(frames + Frame(3, 102, 9, "end"));
    expect(Frame(4, 0, 102));
  });
  auto s = std::make_unique<NetSession>();
  g_netSession = s.get();
  std::map<int, std::vector<std::string>> got;
  EXPECT_EQ(NetJoinSession(RtString("127.0.0.1"), port), 1);
  EXPECT_EQ(NetCreatePlayer(RtString("Ann")), 102);
  EXPECT_TRUE(Eventually(
      [&] {
        NetSessionLock lock(*s);
        const NetMessageNode* newest = s->localPlayers.last->texts.last;
        return newest && newest->from == 9;
      },
      20000));
  {
    NetSessionLock lock(*s);
    *held = s->localPlayers.last->texts.bytes;
  }
  for (std::string text; !(text = NetFetchText(102).str()).empty();)
    if (NetLastSender() != 9) got[NetLastSender()].push_back(text);
  EXPECT_EQ(NetSendLeave(102), 1);
  host.join();
  close(listener);
  g_netSession = nullptr;
  return got;
}

std::string Numbered(int i, size_t size) {
  std::string text = std::to_string(i) + ":";
  text.resize(std::max(size, text.size()), 'x');
  return text;
}

// The texts a sender sent: i from first on, each of the size.
std::vector<std::string> Sent(int first, int last, size_t size) {
  std::vector<std::string> texts;
  for (int i = first; i <= last; ++i) texts.push_back(Numbered(i, size));
  return texts;
}

}  // namespace

// One player floods Ann with texts of 1 KB while another sends her a few short ones: what the
// host sends waits as a whole within the bound, and the flood pushes out only its own texts.
TEST_F(SessionTest, AFloodAimedAtAJoinedPlayerPushesOutOnlyTheFloodersTexts) {
  constexpr int kFlood = 5000, kHonest = 3000;
  std::string frames;
  for (int i = 0; i < kFlood; ++i) {
    frames += Frame(3, 102, 7, Numbered(i, 1024));
    if (i < kHonest) frames += Frame(3, 102, 8, Numbered(i, 0));
  }
  int64_t held = 0;
  auto got = FloodAnn(frames, &held);
  EXPECT_LE(held, kNetQueueMax);
  EXPECT_GT(held, kNetQueueMax - 1200);
  EXPECT_EQ(got[8], Sent(0, kHonest - 1, 0));
  // The flood kept its newest, in the room the honest texts left.
  const int kept = int(got[7].size());
  EXPECT_GT(kept, 0);
  EXPECT_EQ(got[7], Sent(kFlood - kept, kFlood - 1, 1024));
  EXPECT_EQ(got.size(), 2u);
  Eventually([] { return LogLines("net: too many texts waiting, oldest dropped\n") > 0; });
  EXPECT_EQ(LogLines("net: too many texts waiting, oldest dropped\n"), 1);
}

// Many players send Ann far more than the bound, some of them much more than others: together
// they never hold more than the bound, those who sent less than an even share lose nothing, and
// the others keep their newest, in shares that differ by a text or two.
TEST_F(SessionTest, ManyPlayersFloodingAJoinedPlayerShareTheBound) {
  struct Sender {
    int id, texts;
    size_t size;
  };
  std::vector<Sender> senders;
  for (int id = 10; id < 74; ++id) senders.push_back({id, id % 4 == 0 ? 5 : 60, 1000});
  std::string frames;
  for (int round = 0; round < 60; ++round)
    for (const Sender& s : senders)
      if (round < s.texts) frames += Frame(3, 102, uint16_t(s.id), Numbered(round, s.size));
  int64_t held = 0;
  auto got = FloodAnn(frames, &held);
  EXPECT_LE(held, kNetQueueMax);
  EXPECT_GT(held, kNetQueueMax - 1200);
  size_t fewest = SIZE_MAX, most = 0;
  for (const Sender& s : senders) {
    SCOPED_TRACE(s.id);
    const std::vector<std::string>& texts = got[s.id];
    if (s.texts == 5) {
      EXPECT_EQ(texts, Sent(0, 4, s.size));
      continue;
    }
    EXPECT_EQ(texts, Sent(s.texts - int(texts.size()), s.texts - 1, s.size));
    fewest = std::min(fewest, texts.size());
    most = std::max(most, texts.size());
  }
  EXPECT_GT(fewest, 0u);
  EXPECT_LE(most - fewest, 2u);
}
