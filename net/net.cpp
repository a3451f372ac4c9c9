#include "net/net.h"

#include "net/session.h"
#include "net/socket_layer.h"
#include "shell/hooks.h"

namespace {

constexpr int kShutdownReleases = 16;

void CreateNetSession() {
  if (!g_netSession) g_netSession = new NetSession();
}

void TeardownNet() {
  delete g_netSession;
  g_netSession = nullptr;
  for (int i = 0; i < kShutdownReleases; ++i) ShutdownSocketLayer();
}

}  // namespace

void RegisterNet() {
  g_shellHooks.createNetSession = CreateNetSession;
  g_shellHooks.teardownNetSession = TeardownNet;
}
