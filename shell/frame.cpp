// Clocks, frame rate, the message pump and the frame presentation.
#include "shell/frame.h"

#include <GL/gl.h>

#include "core/call_by_name.h"
#include "core/error_state.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/messages.h"
#include "platform/process.h"
#include "shell/display_engine.h"
#include "shell/gl_state.h"
#include "shell/hooks.h"
#include "shell/idle.h"
#include "shell/input_devices.h"
#include "shell/music.h"
#include "shell/runtime.h"
#include "shell/settings.h"

ClockStateData ClockState = {0, 0.0, 0.0};
FrameTimesData FrameTimes = {0.0, 0.0, 0.0};
Win32MsgHookData Win32MsgHook = {-1, nullptr};
std::function<void()> g_testFrameHook;

// The counter is used only when the platform reports a positive frequency. Otherwise readings fall
// back to whole-millisecond ticks.
void InitClock() {
  ClockState.counterAvailable = 0;
  if (plat::kCounterFrequency > 0) {
    ClockState.counterAvailable = 1;
    ClockState.counterFrequency = double(plat::kCounterFrequency);
  }
}

namespace {
double Reading() {
  // Counts times 1000 over the frequency give milliseconds: 25,000,000 counts at 10,000,000 per
  // second are 2500 ms.
  if (ClockState.counterAvailable)
    return double(plat::QueryCounter()) * 1000.0 / ClockState.counterFrequency;
  // Millisecond ticks, as an unsigned 32-bit count.
  return double(uint32_t(plat::QueryCounter() / 1000000));
}
}  // namespace

double ReadClockMs() {
  double reading = Reading();
  // The first reading becomes the origin that later readings are measured from.
  if (ClockState.firstReading == 0) {
    ClockState.firstReading = reading;
    if (!ClockState.counterAvailable) reading = Reading();
  }
  return reading - ClockState.firstReading;
}

double GetMsSinceStart() { return ReadClockMs() - FrameTimes.programStart; }

void SleepMs(int milliseconds) { plat::Sleep(milliseconds); }

void OpenGLVantrel::SetFrameRate(int framesPerSecond) {
  // A positive rate turns vsync on and sets the period; 60 gives 16.67 ms. A rate of 0 or less
  // turns vsync off but keeps a 2 ms period, so the limiter still spaces frames. The flag lets
  // EnterFullscreen tell the two cases apart.
  unlimitedRate_ = framesPerSecond <= 0;
  if (framesPerSecond > 0) {
    if (GlExtensions.wglSwapIntervalEXT) GlExtensions.wglSwapIntervalEXT(1);
    framePeriod = 1000.0 / framesPerSecond;
  } else {
    if (GlExtensions.wglSwapIntervalEXT) GlExtensions.wglSwapIntervalEXT(0);
    framePeriod = 2.0;
  }
}

MessageHook LookUpWin32MsgHook() {
  // The state is -1 only before the first call, so a program without the hook is searched for
  // once.
  if (Win32MsgHook.state == -1) {
    Win32MsgHook.function = FindFunctionByName(RtString("QVN_WIN32_MSG"));
    Win32MsgHook.state = Win32MsgHook.function ? 1 : 0;
  }
  return Win32MsgHook.function;
}

void InvokeWin32MsgHook() {
  if (MessageHook hook = LookUpWin32MsgHook()) hook();
}

namespace {
void HandleMessage(const plat::Msg& msg) {
  // A character's low byte is queued as a signed value, so 0xE9 arrives as -23. Key-downs are
  // translated so that their character messages follow.
  if (msg.message == plat::WM_CHAR) QueueTypedChar(int(int8_t(uint8_t(msg.wParam))));
  else if (msg.message == plat::WM_KEYDOWN) plat::TranslateMessage(msg);
  plat::DispatchMessage(msg);
}
}  // namespace

bool OpenGLVantrel::PumpMessages(MessageHook hook) {
  // Only the main window's messages are taken; without a window there are none.
  if (!window) return true;
  plat::Msg msg;
  if (hook) {
    // Peeking without removing lets the hook run before each message is taken.
    while (plat::PeekMessage(&msg, window, plat::PM_NOREMOVE)) {
      hook();
      // The hook may have pumped the message itself: only a message taken now is handled.
      if (plat::PeekMessage(&msg, window, plat::PM_REMOVE)) HandleMessage(msg);
    }
    return true;
  }
  while (plat::PeekMessage(&msg, window, plat::PM_REMOVE)) HandleMessage(msg);
  return true;
}

bool OpenGLVantrel::PresentFrame(MessageHook hook) {
  if (g_shellHooks.endRenderTarget) g_shellHooks.endRenderTarget(*this);
  plat::SwapBuffers(plat::GetDC(window));
  // With a background in slot 0, the colour buffer is not cleared because the background is drawn
  // over it. The depth buffer is cleared once, when flagged.
  if (backgrounds[0].columns > 0) {
    if (clearDepthNextFrame) {
      clearDepthNextFrame = 0;
      glClear(GL_DEPTH_BUFFER_BIT);
    }
    if (g_shellHooks.drawBackgroundSlot) g_shellHooks.drawBackgroundSlot(*this, 0);
  } else if (clearColourEachFrame || clearDepthNextFrame) {
    GLbitfield bits = (clearColourEachFrame ? GL_COLOR_BUFFER_BIT : 0) |
                      (clearDepthNextFrame ? GL_DEPTH_BUFFER_BIT : 0);
    clearDepthNextFrame = 0;
    glClear(bits);
  }
  double now;
  // The limiter sleeps when more than 7 ms remain, waking 3 ms early. Between 1 and 7 ms it spins
  // while pumping messages, and at 1 ms or less it stops. For example, 12 ms left sleeps 9, then
  // spins.
  for (;;) {
    PumpMessages(hook);
    now = ReadClockMs();
    double remaining = nextFrameTime - now;
    if (remaining > 7.0) {
      plat::Sleep(int(remaining - 3.0));
      continue;
    }
    if (remaining > 1.0) continue;
    break;
  }
  if (framePeriod <= 0) return true;
  // A late frame skips ahead. With period 16.67 and the frame due at 100, now 130 gives 133.33.
  // Now 140 passes both 116.67 and 133.33, so the next time restarts from now at 156.67.
  double next = nextFrameTime + framePeriod;
  if (now > next) {
    next += framePeriod;
    if (now > next) next = now + framePeriod;
  }
  nextFrameTime = next;
  return true;
}

namespace {
// With one thread every window of the process is this thread's: the window comes forward
// without attaching to another thread's input.
void BringMainWindowForward() {
  plat::ShowWindow(MainWindowHandle, plat::SW_SHOW);
  plat::BringWindowToTop(MainWindowHandle);
  plat::SetActiveWindow(MainWindowHandle);
}
}  // namespace

void showscreen() {
  if (g_testFrameHook) {
    const std::function<void()> hook = g_testFrameHook;  // it may replace itself
    hook();
  }
  // The breakpoint handshake writes "activate", brings the window forward, writes "ok" and clears
  // the flag.
  if (BreakpointHit) {
    plat::WriteStdoutLine("activate");
    BringMainWindowForward();
    plat::WriteStdoutLine("ok");
    BreakpointHit = 0;
  }
  // Frame times advance even when no display engine exists.
  FrameTimes.previousFrame = FrameTimes.thisFrame;
  FrameTimes.thisFrame = ReadClockMs();
  if (!DisplayEngine) return;
  while (g_pauseState.paused) hibernate();

  KeyQueryCounter = 0;
  if (InputDevices* input = InputDevicesPointer) {
    input->PollKeyboard();
    input->SampleMice();
    // Esc (when EndOnEscape is set) or Alt+F4 ends the program normally with error 0.
    if (EndOnEscape && input->EscapeDown()) {
      SetError(0);
      EndProgram(EndKind::Normal);
    }
    if (input->KeyDown(plat::DIK_LMENU) && input->KeyDown(plat::DIK_F4)) {
      SetError(0);
      EndProgram(EndKind::Normal);
    }
  }

  if (g_shellHooks.setShadowPass && Engine3DPointer)
    g_shellHooks.setShadowPass(Engine3DPointer, false);
  CheckMusicLoop();
  MessageHook hook = LookUpWin32MsgHook();
  OpenGLVantrel* engine = DisplayEngine;
  if (!engine) return;
  engine->PumpMessages(hook);
  engine->PresentFrame(hook);

  // After the flip, the 2D drawing state returns to its defaults for the next frame.
  SwitchGlState(kCacheBlend, false);
  engine->drawAlpha = 1.0f;
  glColor4f(1, 1, 1, 1);
  engine->Reset2DState();
  if (g_shellHooks.selectMipmappedTextures) g_shellHooks.selectMipmappedTextures(0);
  if (g_shellHooks.useShader && Engine3DPointer) g_shellHooks.useShader(Engine3DPointer, -1);
}
