#include "net/net.h"

#include <memory>

#include "core/lasting.h"
#include "net/session.h"
#include "net/socket_layer.h"

namespace {

constexpr int kShutdownReleases = 16;

// The runtime's own session, from start-up to shutdown. An exit that skips the shutdown leaves
// it to the system: its leave messages and the worker's stop would otherwise run among the
// destructors of other files' state (the outboxes, the socket table).
std::unique_ptr<NetSession>& RuntimeSession() {
  static Lasting<std::unique_ptr<NetSession>> owner;
  return *owner;
}

}  // namespace

void CreateNetSession() {
  std::unique_ptr<NetSession>& session = RuntimeSession();
  if (session) return;
  session = std::make_unique<NetSession>();
  g_netSession = session.get();
}

void TeardownNetSession() {
  std::unique_ptr<NetSession>& session = RuntimeSession();
  if (g_netSession == session.get()) g_netSession = nullptr;
  session.reset();
  for (int i = 0; i < kShutdownReleases; ++i) ShutdownSocketLayer();
}
