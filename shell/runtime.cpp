/*
 * Starts the runtime, hands control to the program's main routine and takes everything down again.
 * WinMain and InitOnlyEntry apply the program's settings through the shell hooks. StartRuntime
 * then builds the display engine and window, the network session, the 3D engine, input, pack
 * resolvers, default font, declares and sound in that order, logging a marker before most steps so
 * the error log shows how far start-up got. ShellEndProgram and ShutdownRuntime share the two
 * flags below, so the end runs once and the quit callback is called once. FreeRuntimeObjects is
 * the single teardown used by both the shutdown and ResetShellState.
 */
#include "shell/runtime.h"

#include <cstdio>
#include <string>

#include "core/call_by_name.h"
#include "core/math_random.h"
#include "files/declares.h"
#include "files/error_log.h"
#include "files/file_channels.h"
#include "files/pack_resolver.h"
#include "files/process_strings.h"
#include "platform/file.h"
#include "platform/folder.h"
#include "platform/input.h"
#include "platform/messages.h"
#include "platform/process.h"
#include "platform/window.h"
#include "shell/display_engine.h"
#include "shell/frame.h"
#include "shell/hooks.h"
#include "shell/input_devices.h"
#include "shell/music.h"
#include "shell/settings.h"
#include "shell/sound.h"

ProjectSettingsData ProjectSettings = {};
plat::Hwnd MainWindowHandle = 0;
ShellHooks g_shellHooks;
int32_t BreakpointHit = 0;

plat::Hwnd GetMainWindow() { return MainWindowHandle; }

RtString& GetSavedWindowTitle() {
  // Allocated on first use and never deleted, so the reference stays valid even while other
  // statics are being destroyed.
  static RtString* title = new RtString();
  return *title;
}

namespace {
// Set by ShellEndProgram so that an end reached again during the shutdown returns at once;
// ResetShellState clears both flags.
bool g_programEnding = false;
bool g_shutdownBegun = false;

// The program's folder: its path with the last '/' and what follows cut off.
std::string ProgramFolder() {
  std::string path = plat::ExecutablePath();
  // For example, "/a/b/prog" gives "/a/b". A path without '/' gives an empty string, and so does
  // "/prog"; callers then leave the current folder alone.
  size_t cut = path.rfind('/');
  return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

void RestartErrorLog() {
  std::string path = ErrorLogPath();
  // Removed before the first line is appended, so each run starts a fresh log.
  if (!path.empty()) plat::RemovePath(path.c_str());  // a file, or an empty folder of that name
  AppendErrorLog("Start new log...\n");
}

void LogNumber(int value) {
  char line[32];
  // One decimal number per line, e.g. -1 becomes "-1\n"; 32 bytes hold any int.
  std::snprintf(line, sizeof line, "%d\n", value);
  AppendErrorLog(line);
}

// Why the window could not be made, in the log and on standard error.
void ReportFailedStart() {
  std::string why = plat::VideoError();
  // VideoError can be empty, and the line still needs a reason after the colon.
  if (why.empty()) why = "no reason known";
  const std::string line = "cannot open the window: " + why + "\n";
  AppendErrorLog(line.c_str());
  plat::WriteStderr(line.data(), line.size());
}

// The shutdown's current folder: the program's, as the start-up chose it, without log lines.
void EnterProgramFolder() {
  std::string folder = ProgramFolder();
  if (!folder.empty() && !plat::SetCurrentFolder(folder.c_str())) {
    // Left where it is.
  }
}

void CloseNetSession() {
  // The network session exists only when the program installed its hooks, so both creating and
  // closing it are optional.
  if (g_shellHooks.teardownNetSession) g_shellHooks.teardownNetSession();
}

void DestroyMainWindow() {
  if (MainWindowHandle) plat::DestroyWindow(MainWindowHandle);
  // Zeroed so that GetMainWindow and the focus hooks see no window once it is gone.
  MainWindowHandle = 0;
}

// What the start-up made, freed in the shutdown's order: the file channels, the network
// session, the input object, the sound, the 3D engine while the display engine and its GL
// context still exist, the display engine, the pack resolvers and the main window. Whatever
// was never made is skipped.
void FreeRuntimeObjects() {
  CloseAllFileChannels();
  CloseNetSession();
  DeleteInputDevices();
  DestroySound();
  DeleteEngine3D();
  DeleteDisplayEngine();
  DestroyPackResolvers();
  DestroyMainWindow();
}

void ClearErrorState() {
  // Only the code and the two line numbers are cleared; currentModule keeps its value.
  g_errorState.code = 0;
  g_errorState.line = 0;
  g_errorState.currentLine = 0;
}
}  // namespace

bool StartRuntime(plat::Hinstance instance, int showCommand, const RtString& title) {
  RestartErrorLog();
  g_pauseState.autoPause = 1;
  AppendErrorLog("timer\n");
  // The clock must exist before anything calls ReadClockMs or GetMsSinceStart below.
  InitClock();
  AppendErrorLog("vtrl\n");
  OpenGLVantrel& engine = MakeDisplayEngine();
  AppendErrorLog("vtrl init\n");
  // Cleared first so that a failure reports only this attempt's reason, which ReportFailedStart
  // reads back. The engine made above is not freed on failure here.
  plat::ClearVideoError();
  if (!engine.CreateWindowAndContext(instance, ProjectSettings.windowWidth,
                                     ProjectSettings.windowHeight, 0,
                                     ProjectSettings.framesPerSecond, ProjectSettings.multisample,
                                     ProjectSettings.fullScreen != 0)) {
    ReportFailedStart();
    return false;
  }

  MainWindowHandle = engine.window;
  plat::SetWindowText(MainWindowHandle, title.data);
  AppendErrorLog("Cptn\n");
  GetSavedWindowTitle() = title;

  // The milliseconds since start, cut to int and reinterpreted as unsigned, seed the random
  // generator.
  SeedRandom(uint32_t(int(GetMsSinceStart())));

  if (g_shellHooks.createNetSession) {
    AppendErrorLog("Network\n");
    g_shellHooks.createNetSession();
  }
  MakeEngine3D(engine);
  AppendErrorLog("Input\n");
  InputDevices& input = MakeInputDevices();
  AppendErrorLog("Window mode\n");

  if (ProjectSettings.fullScreen != 0) engine.EnterFullscreen();
  else engine.EnterWindowedMode();
  // Read again because the mode switch can leave the engine with a different window. Input and
  // sound below are given this handle.
  MainWindowHandle = engine.window;

  AppendErrorLog("Create DXin\n");
  input.CreateDevices(MainWindowHandle, instance, ProjectSettings.hideMouse != 0);
  AppendErrorLog("reptr\n");
  CurrentFont = 0;
  input.window = engine.window;

  AppendErrorLog("getexe\n");
  std::string folder = ProgramFolder();
  AppendErrorLog("cd\n");
  // The same folder change as at shutdown, but logged, so relative file names resolve from the
  // program's folder.
  if (!folder.empty() && !plat::SetCurrentFolder(folder.c_str())) {
    // The folder stays as the process found it.
  }
  AppendErrorLog(("exepath=curdir= " + folder + "\n").c_str());

  CreatePackResolvers();
  RtString self(plat::ExecutablePath().c_str());
  // The executable itself is named as both pack files, so packed data is looked up inside it.
  SetPackFiles(self, self);

  // The times are set again after the font is loaded, so the time spent there is not counted as
  // the first frame's.
  FrameTimes.thisFrame = FrameTimes.previousFrame = FrameTimes.programStart = ReadClockMs();

  if (g_shellHooks.setClearColour) g_shellHooks.setClearColour(0);
  engine.PresentFrame(nullptr);
  engine.Reset2DState();
  if (g_shellHooks.installBuiltinFont) g_shellHooks.installBuiltinFont(engine, 0);

  if (g_shellHooks.loadFontFile) {
    static const char* const kDefaultFonts[] = {"Media/smalfont.png", "Media/smalfont.bmp",
                                                "smalfont.png", "smalfont.bmp"};
    // The first name found, on disk or in the pack, goes to LoadFontFile as written, which
    // resolves it again itself (a packed entry is unpacked twice; the first copy is freed by
    // the second resolve).
    char resolved[kMaxPath];
    // The names are tried in order and the first one found wins. When none is found no font is
    // loaded, but font 0 is still selected.
    for (const char* name : kDefaultFonts) {
      if (ResolveFileName(DataResolver, name, resolved, true)) {
        g_shellHooks.loadFontFile(RtString(name), 0);
        break;
      }
    }
  }
  if (g_shellHooks.selectFont) g_shellHooks.selectFont(0);

  g_pauseState.paused = 0;
  FrameTimes.thisFrame = FrameTimes.previousFrame = FrameTimes.programStart = ReadClockMs();

  // Only a show command of 0 hides the window; InitOnlyEntry passes 1, so its window is always
  // shown.
  if (showCommand == 0) {
    engine.HideWindow();
    plat::ShowWindow(MainWindowHandle, plat::SW_HIDE);
  }

  input.ApplyMouseMode(ProjectSettings.hideMouse == 0, true);

  ResolveAllDeclares();

  // At this point both arguments are the same handle, since MainWindowHandle was copied from
  // engine.window after the mode switch.
  CreateSound(MainWindowHandle, engine.window);

  AppendErrorLog("Init Finalized\n");
  return true;
}

int WinMain(plat::Hinstance instance, plat::Hinstance, const char* commandLine, int showCommand) {
  // A null command line is stored as an empty string.
  SetCommandLineString(commandLine ? commandLine : "");
  if (g_shellHooks.applyProjectSettings) g_shellHooks.applyProjectSettings();
  if (!StartRuntime(instance, showCommand, GetAppName())) {
    // With RegisterShell done, EndProgram is ShellEndProgram, which exits the process; the returns
    // cover an EndProgram that comes back.
    EndProgram(EndKind::Fatal);
    return 1;
  }
  // Cleared after start-up so that the program starts with no error code or line from it.
  ClearErrorState();
  if (g_shellHooks.runMainProgram) g_shellHooks.runMainProgram();
  EndProgram(EndKind::Normal);
  return 0;
}

int InitOnlyEntry(plat::Hinstance instance, int, int) {
  if (g_shellHooks.applyProjectSettings) g_shellHooks.applyProjectSettings();
  // The command line is not set here, and the error state is cleared even when the start failed.
  bool started = StartRuntime(instance, 1, GetAppName());
  ClearErrorState();
  return started ? 1 : 0;
}

void ShellEndProgram(EndKind kind) {
  if (g_programEnding) return;
  g_programEnding = true;
  if (ProjectSettings.debugBuild) {
    AppendErrorLog("-End On Line\n");
    // The line is logged minus one, next to the current line and module.
    LogNumber(g_errorState.code);
    LogNumber(g_errorState.line - 1);
    LogNumber(g_errorState.currentLine);
    LogNumber(g_errorState.currentModule);
  }
  ShutdownRuntime();
  plat::InvalidateRect(0);
  plat::WriteStdoutLine("exit");
  plat::ExitProcess(kind == EndKind::Fatal ? 1 : 0);
}

bool ShutdownBegun() { return g_shutdownBegun; }

void ShutdownRuntime() {
  if (!g_shutdownBegun) {
    g_shutdownBegun = true;
    // The quit routine is called by name before anything is freed, so it still finds the window
    // and sound. This happens even when there is no display engine.
    CallByName(RtString("QVN_ON_QUIT"));
  }
  if (!DisplayEngine) return;
  AppendErrorLog("Shut down QVN\n");
  // Music stops before the folder changes and the objects go.
  StopMusic();
  EnterProgramFolder();
  FreeRuntimeObjects();
  AppendErrorLog("qvn is shut down\n");
}

int SetEndOnEscape(int on) {
  // Any non-zero value becomes 1, e.g. 5 gives 1.
  EndOnEscape = on != 0 ? 1 : 0;
  return EndOnEscape;
}

void NotifyBreakpoint(int value) {
  if (!plat::IsDebuggerPresent()) return;
  char text[32] = {};
  // The value is shown in hex after "BP", e.g. 255 gives "BPff".
  std::snprintf(text, sizeof text, "BP%x", unsigned(value));
  InputDevices* input = InputDevicesPointer;
  // The mouse is released before the debugger message; the pause is then cleared and keyboard and
  // mice polled again through a fresh read of InputDevicesPointer.
  if (input && input->mouse) plat::Unacquire(input->mouse);
  plat::OutputDebugString(text);
  g_pauseState.paused = 0;
  if ((input = InputDevicesPointer)) {
    input->PollKeyboard();
    input->SampleMice();
  }
  BreakpointHit = 1;
}

void ResetShellState() {
  StopMusic();
  MusicState.pausedAt = 0;
  // Unlike ShutdownRuntime, this has no quit callback, no log lines and no folder change.
  FreeRuntimeObjects();
  KeyQueryCounter = 0;
  ProjectSettings = ProjectSettingsData{};
  GetSavedWindowTitle() = RtString();
  g_programEnding = false;
  g_shutdownBegun = false;
  BreakpointHit = 0;
  // Ending on Escape goes back to on, as at process start.
  EndOnEscape = 1;
  ClockState = ClockStateData{0, 0.0, 0.0};
  FrameTimes = FrameTimesData{0.0, 0.0, 0.0};
  Win32MsgHook = Win32MsgHookData{-1, nullptr};
  g_pauseState = PauseState{1, 0};
  plat::ResetInputState();
  ResetDisplayState();
}
