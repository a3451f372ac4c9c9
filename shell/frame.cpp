// Clocks, frame rate, the message pump and the frame presentation.
#include "shell/frame.h"

#include <GL/gl.h>

#include "platform/clock.h"
#include "platform/messages.h"
#include "shell/display_engine.h"
#include "shell/gl_extensions.h"
#include "shell/hooks.h"

ClockStateData ClockState = {0, 0.0, 0.0};
FrameTimesData FrameTimes = {0.0, 0.0, 0.0};

void InitClock() {
  ClockState.counterAvailable = 0;
  if (plat::kCounterFrequency > 0) {
    ClockState.counterAvailable = 1;
    ClockState.counterFrequency = double(plat::kCounterFrequency);
  }
}

namespace {
double Reading() {
  if (ClockState.counterAvailable)
    return double(plat::QueryCounter()) * 1000.0 / ClockState.counterFrequency;
  // Millisecond ticks, as an unsigned 32-bit count.
  return double(uint32_t(plat::QueryCounter() / 1000000));
}
}  // namespace

double ReadClockMs() {
  double reading = Reading();
  if (ClockState.firstReading == 0) {
    ClockState.firstReading = reading;
    if (!ClockState.counterAvailable) reading = Reading();
  }
  return reading - ClockState.firstReading;
}

double GetMsSinceStart() { return ReadClockMs() - FrameTimes.programStart; }

void SleepMs(int milliseconds) { plat::Sleep(milliseconds); }

void OpenGLVantrel::SetFrameRate(int framesPerSecond) {
  unlimitedRate_ = framesPerSecond <= 0;
  if (framesPerSecond > 0) {
    if (GlExtensions.wglSwapIntervalEXT) GlExtensions.wglSwapIntervalEXT(1);
    framePeriod = 1000.0 / framesPerSecond;
  } else {
    if (GlExtensions.wglSwapIntervalEXT) GlExtensions.wglSwapIntervalEXT(0);
    framePeriod = 2.0;
  }
}

namespace {
void HandleMessage(const plat::Msg& msg) { plat::DispatchMessage(msg); }
}  // namespace

bool OpenGLVantrel::PumpMessages(MessageHook hook) {
  // Only the main window's messages are taken; without a window there are none.
  if (!window) return true;
  plat::Msg msg;
  if (hook) {
    while (plat::PeekMessage(&msg, window, plat::PM_NOREMOVE)) {
      hook();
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
  double next = nextFrameTime + framePeriod;
  if (now > next) {
    next += framePeriod;
    if (now > next) next = now + framePeriod;
  }
  nextFrameTime = next;
  return true;
}

void showscreen() {
  FrameTimes.previousFrame = FrameTimes.thisFrame;
  FrameTimes.thisFrame = ReadClockMs();
  OpenGLVantrel* engine = DisplayEngine;
  if (!engine) return;
  engine->PumpMessages(nullptr);
  engine->PresentFrame(nullptr);
  SwitchGlState(kCacheBlend, false);
  engine->drawAlpha = 1.0f;
  glColor4f(1, 1, 1, 1);
  engine->Reset2DState();
}
