#include "net/net.h"

#include <memory>

#include "net/session.h"
#include "net/socket_layer.h"

namespace {

constexpr int kShutdownReleases = 16;

// The runtime's own session, from start-up to shutdown.
std::unique_ptr<NetSession> g_runtimeSession;

}  // namespace

void CreateNetSession() {
  if (g_runtimeSession) return;
  g_runtimeSession = std::make_unique<NetSession>();
  g_netSession = g_runtimeSession.get();
}

void TeardownNetSession() {
  if (g_netSession == g_runtimeSession.get()) g_netSession = nullptr;
  g_runtimeSession.reset();
  for (int i = 0; i < kShutdownReleases; ++i) ShutdownSocketLayer();
}
