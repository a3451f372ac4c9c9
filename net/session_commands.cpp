#include "net/session_commands.h"

#include <cstring>

#include "net/session.h"
#include "net/socket_layer.h"

namespace {

constexpr int kConnectMs = 5000;
constexpr int kNameAnswerMax = 255;

int g_lastTextSender = 0;

uint16_t PortOrDefault(int port) { return port <= 0 ? kNetDefaultPort : uint16_t(port); }

// The previous session stopped and cleared, and a socket-layer reference held for the new one.
bool BeginSession(NetSession& s) {
  StopNetSession(s);
  ClearNetSession(s);
  if (!InitSocketLayer()) return false;
  s.holdsSocketLayer = true;
  return true;
}

int StartWorker(NetSession& s) {
  {
    NetSessionLock lock(s);
    s.running = 1;
    s.stopRequest = 0;
  }
  if (StartThread(RunNetSessionWorker, &s, false) >= 0) return 1;
  NetSessionLock lock(s);
  ResetNetSession(s);
  return 0;
}

// Takes the answers that have come, oldest first, under the lock, until one is the answer to the
// waiting question, which is copied out.
bool TakeAnswer(NetSession& s, NetMessage* answer) {
  for (NetMessageNode* node = s.replies.first; node; node = s.replies.Remove(node)) {
    if (s.answers.Sort(node->kind, NetAnswerWellFormed(*node)) == NetAnswerSorter::kTake) {
      node->CopyTo(answer);
      s.replies.Remove(node);
      return true;
    }
  }
  return false;
}

// Puts a question to the host and waits for the answer of its kind (AwaitHostAnswer). The host
// answers in order, so the answer to a question that gave up may still come: the next answer of
// its kind is passed by.
bool AskHost(NetSession& s, uint8_t kind, const uint16_t* number, NetMessage* answer) {
  uint16_t own;
  {
    NetSessionLock lock(s);
    own = s.ownId;
  }
  if (own == 0) {
    own = RequestPlayerId(s, nullptr);
    if (own == 0) return false;
    NetSessionLock lock(s);
    s.ownId = own;
  }
  {
    // What came before the question is nobody's answer, or one due to a question that gave up.
    NetSessionLock lock(s);
    s.answers.Ask(0);
    TakeAnswer(s, nullptr);
    s.answers.Ask(kind);
  }
  NetMessage question;
  question.kind = kind;
  question.to = kNetHostId;
  question.from = own;
  if (number) SetNetPayloadNumber(question, *number);
  const int64_t asked = NetSendTime();
  // A question that did not go whole gets no answer.
  if (!SendToHost(s, question, true)) {
    NetSessionLock lock(s);
    s.answers.Ask(0);
    return false;
  }
  if (AwaitHostAnswer(s, asked, [&] { return TakeAnswer(s, answer); })) return true;
  NetSessionLock lock(s);
  s.answers.GaveUp();
  return false;
}

// The 16-bit answer to a question, 0 when it fails.
int AskNumber(uint8_t kind, const uint16_t* number) {
  NetMessage answer;
  if (!g_netSession || !AskHost(*g_netSession, kind, number, &answer)) return 0;
  return NetPayloadNumber(answer);
}

RtString PayloadText(const NetMessage& m, int max) {
  const char* text = reinterpret_cast<const char*>(m.payload);
  return RtString::FromBytes(text, strnlen(text, size_t(m.length < max ? m.length : max)));
}

}  // namespace

int NetHostSession(int port) {
  if (!g_netSession) return 0;
  NetSession& s = *g_netSession;
  if (!BeginSession(s)) return 0;
  int listener = OpenTcpListener(PortOrDefault(port));
  if (listener < 0) return 0;
  s.listenSlot.store(listener);
  // The host joins itself like any program, on the machine's own address.
  const uint16_t bound = SocketAddressHostPort(GetSocketRemoteAddress(listener));
  int connection = ConnectSocket(ResolveHost("", bound), kConnectMs);
  if (connection < 0) return 0;
  AdoptNetSlot(connection);
  s.connectionSlot.store(connection);
  s.isHost = 1;
  return StartWorker(s);
}

int NetJoinSession(const RtString& host, int port) {
  if (!g_netSession) return 0;
  NetSession& s = *g_netSession;
  if (!BeginSession(s)) return 0;
  SocketAddress address = ResolveHost(host.data, PortOrDefault(port));
  if (address.ip == 0 && address.port == 0) return 0;
  int connection = ConnectSocket(address, kConnectMs);
  if (connection < 0) return 0;
  AdoptNetSlot(connection);
  s.connectionSlot.store(connection);
  s.isHost = 0;
  if (!StartWorker(s)) return 0;
  NetMessage answer;
  if (AskHost(s, kNetAskConfirm, nullptr, &answer)) return 1;
  StopNetSession(s);
  return 0;
}

int NetCloseSession() { return g_netSession ? StopNetSession(*g_netSession) : 0; }

int NetIsRunning() {
  if (!g_netSession) return 0;
  NetSessionLock lock(*g_netSession);
  return g_netSession->running ? 1 : 0;
}

void NetAllowJoins(int flag) {
  if (!g_netSession) return;
  NetSessionLock lock(*g_netSession);
  g_netSession->acceptJoins = flag != 0 ? 1 : 0;
}

int NetCreatePlayer(const RtString& name) {
  return g_netSession ? RequestPlayerId(*g_netSession, name.data) : 0;
}

int NetPlayerCount() {
  if (!NetIsRunning()) return 0;
  return AskNumber(kNetAskCount, nullptr);
}

int NetPlayerIdAt(int index) {
  const uint16_t number = uint16_t(index);
  return AskNumber(kNetAskIdAt, &number);
}

RtString NetPlayerName(int id) {
  const uint16_t number = uint16_t(id);
  NetMessage answer;
  if (!g_netSession || !AskHost(*g_netSession, kNetAskName, &number, &answer))
    return RtString("NO_DATA");
  return PayloadText(answer, kNameAnswerMax);
}

int NetNextLeaveEvent() {
  if (!g_netSession) return 0;
  NetSession& s = *g_netSession;
  NetSessionLock lock(s);
  if (!s.isHost || !s.leaveEvents.last) return 0;
  const int id = s.leaveEvents.last->id;
  s.leaveEvents.Remove(s.leaveEvents.last);
  return id;
}

int NetSendLeave(int id) {
  const uint16_t player = uint16_t(id);
  if (!g_netSession || !IsNetPlayerId(player)) return 0;
  NetMessage leave;
  leave.kind = kNetLeave;
  leave.to = kNetHostId;
  leave.from = player;
  return SendToHost(*g_netSession, leave, true);
}

int NetSendText(int from, int to, const RtString& text) {
  if (!g_netSession || text.length > uint32_t(kNetPayloadMax)) return 0;
  NetMessage message;
  message.kind = kNetText;
  message.length = uint16_t(text.length);
  message.to = uint16_t(to) == 0 ? kNetEveryone : uint16_t(to);
  message.from = uint16_t(from);
  std::memcpy(message.payload, text.data, text.length);
  message.payload[text.length] = 0;
  return SendToHost(*g_netSession, message, true);
}

RtString NetFetchText(int id) {
  if (!g_netSession) return RtString();
  NetSession& s = *g_netSession;
  const uint16_t player = uint16_t(id);
  NetMessage text;
  bool found = false;
  {
    NetSessionLock lock(s);
    for (NetPlayer* p = s.localPlayers.first; p; p = p->next) {
      if (p->id != player) continue;
      if (p->texts.first) {
        p->texts.first->CopyTo(&text);
        s.senderQueues.Remove(p->texts.first);
        found = true;
      }
      break;
    }
  }
  if (!found) return RtString();
  g_lastTextSender = text.from;
  return PayloadText(text, kNetPayloadMax);
}

int NetLastSender() { return g_lastTextSender; }
