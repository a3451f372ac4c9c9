// A program on the runtime with the 3D engine joined, for the whole-process tests: it tells
// whether the start-up made and registered the engine, then loads each argument into the next
// object slot and prints what the slot holds.
#include <cstdio>

#include "gfx2d/gfx2d.h"
#include "gfx3d/engine3d.h"
#include "gfx3d/gfx3d.h"
#include "platform/window.h"
#include "shell/display_engine.h"
#include "shell/runtime.h"
#include "shell/settings.h"
#include "shell/hooks.h"
#include "shell/shell.h"

namespace {

int g_argc = 0;
char** g_argv = nullptr;

void Settings() {
  ProjectSettings.windowWidth = 320;
  ProjectSettings.windowHeight = 240;
  ProjectSettings.framesPerSecond = 0;
  ProjectSettings.hideMouse = 1;
}

void Main() {
  std::printf("engine=%d registered=%d free=%d\n", Engine3DPointer != nullptr,
              DisplayEngine->engine3D == Engine3DPointer, FindFreeObjectSlot());
  for (int i = 1; i < g_argc; ++i) {
    LoadObjectFile(RtString(g_argv[i]), i);
    const ObjectSlot& slot = *Engine3DPointer->Slot(i);
    int textures = 0;
    for (uint32_t id : slot.textureIds) textures += id != 0;
    std::printf("%s: used=%d meshes=%d triangles=%d textures=%d\n", g_argv[i], slot.inUse,
                slot.meshes.count, CountObjectTriangles(i), textures);
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  g_argc = argc;
  g_argv = argv;
  RegisterShell();
  RegisterGfx2D();
  RegisterGfx3D();
  g_shellHooks.applyProjectSettings = Settings;
  g_shellHooks.runMainProgram = Main;
  return WinMain(plat::GetModuleInstance(), 0, "gfx3d_child", 1);
}
