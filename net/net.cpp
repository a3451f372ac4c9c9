#include "net/net.h"

#include "net/socket_layer.h"
#include "shell/hooks.h"

namespace {

constexpr int kShutdownReleases = 16;

void TeardownNet() {
  for (int i = 0; i < kShutdownReleases; ++i) ShutdownSocketLayer();
}

}  // namespace

void RegisterNet() { g_shellHooks.teardownNetSession = TeardownNet; }
