// A program on the runtime for the whole-process tests; argv[1] names what it does.
#include <SDL.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/call_by_name.h"
#include "core/error_state.h"
#include "core/hooks.h"
#include "files/process_strings.h"
#include "platform/messages.h"
#include "platform/msgbox.h"
#include "platform/process.h"
#include "platform/window.h"
#include "shell/display_engine.h"
#include "shell/frame.h"
#include "shell/hooks.h"
#include "shell/music.h"
#include "shell/runtime.h"
#include "shell/settings.h"
#include "shell/shell.h"
#include "shell/sound.h"
#include "tests/shell/main_window_events.h"

using shelltest::PushClose;
using shelltest::PushKey;

namespace {
std::string g_mode;
std::string g_arg;
std::string g_arg2;

double OnQuit() {
  plat::WriteStdoutLine("quit");
  if (g_mode == "quit-ends") {
    EndProgram();  // already ending: returns at once
    plat::WriteStdoutLine("returned");
  }
  return 0;
}

const CallByNameEntry kTable[] = {{OnQuit, "QVN_ON_QUIT"}, {nullptr, nullptr}};

void Flip(int frames) {
  for (int i = 0; i < frames; ++i) showscreen();
}

void Settings() {
  ProjectSettings.windowWidth = 640;
  ProjectSettings.windowHeight = 480;
  ProjectSettings.framesPerSecond = 60;
  ProjectSettings.hideMouse = 1;
  ProjectSettings.debugBuild = g_mode == "debug-end" ? 1 : 0;
  if (g_mode == "fullscreen") {
    ProjectSettings.fullScreen = 1;
    ProjectSettings.windowWidth = 1024;
    ProjectSettings.windowHeight = 768;
  }
  GetAppName() = "Child";
}

void Main() {
  if (g_mode == "debug-end") {
    SetCurrentLine(3, 12);
    SetError(9);
    SetCurrentLine(3, 14);
  } else if (g_mode == "shutdown-then-end") {
    ShutdownRuntime();
    EndProgram();
  } else if (g_mode == "fatal") {
    RuntimeAssert(0);
  } else if (g_mode == "close") {
    PushClose();
    for (int i = 0; i < 10; ++i) showscreen();
    plat::WriteStdoutLine("not closed");
  } else if (g_mode == "esc") {
    PushKey(SDL_SCANCODE_ESCAPE, true);
    Flip(10);
    plat::WriteStdoutLine("not ended");
  } else if (g_mode == "esc-off") {
    SetEndOnEscape(0);
    PushKey(SDL_SCANCODE_ESCAPE, true);
    Flip(3);
    plat::WriteStdoutLine("still running");
    PushKey(SDL_SCANCODE_LALT, true);
    PushKey(SDL_SCANCODE_F4, true);
    Flip(10);
    plat::WriteStdoutLine("not ended");
  } else if (g_mode == "signal") {
    raise(SIGTERM);
    Flip(10);
    plat::WriteStdoutLine("not ended");
  } else if (g_mode == "signal-after-shutdown") {
    // No window is left to close: the signal ends the process as it would without the runtime.
    ShutdownRuntime();
    raise(SIGTERM);
    plat::PumpEvents();
    plat::WriteStdoutLine("survived");
  } else if (g_mode == "exit-unshut") {
    // A library that ends the process itself: the runtime's objects are still up.
    std::exit(3);
  } else if (g_mode == "loop") {
    for (;;) showscreen();
  } else if (g_mode == "fullscreen") {
    std::printf("full=%d main=%d visible=%d\n", DisplayEngine->fullScreenActive,
                MainWindowHandle == DisplayEngine->window ? 1 : 0,
                plat::IsWindowVisible(MainWindowHandle) ? 1 : 0);
    std::fflush(stdout);
  } else if (g_mode == "sound") {
    int slot = FindFreeSoundSlot();
    LoadSound(RtString(g_arg.c_str()), uint32_t(slot), 2);
    int load = GetErrorCode();
    int channel = PlaySound(uint32_t(slot), 0, 1);
    int playing = IsSoundPlaying(channel < 0 ? 0 : channel);
    StopAllSounds();
    plat::MessageBeep(plat::MB_ICONWARNING);
    std::printf("free=%d load=%d play=%d playing=%d\n", slot, load, channel, playing);
    PlayMusic(RtString(g_arg.c_str()), true);  // still playing at the end
    std::printf("music=%d playing=%d\n", GetErrorCode(), IsMusicPlaying());
    std::fflush(stdout);
  } else if (g_mode == "video") {
    // The close request is taken while the video plays: the program ends from inside it.
    PlayMusic(RtString(g_arg.c_str()), true);
    raise(SIGTERM);
    PlayVideoLooped(RtString(g_arg2.c_str()));
    plat::WriteStdoutLine("not ended");
  } else if (g_mode == "hidden") {
    std::printf("visible=%d\n", plat::IsWindowVisible(MainWindowHandle) ? 1 : 0);
    std::fflush(stdout);
  }
}
}  // namespace

int main(int argc, char** argv) {
  g_mode = argc > 1 ? argv[1] : "";
  RegisterShell();
  g_coreHooks.programFunctions = kTable;
  g_shellHooks.applyProjectSettings = Settings;
  g_shellHooks.runMainProgram = Main;
  g_arg = argc > 2 ? argv[2] : "";
  g_arg2 = argc > 3 ? argv[3] : "";
  return WinMain(plat::GetModuleInstance(), 0, "shell_child", g_mode == "hidden" ? 0 : 1);
}
