/*
 * Plays music in a hidden MCI popup window and videos in a child MCI window of the main window,
 * finding each file on disk or in the pack. MusicState holds the music window, the volume last
 * sent and the loop timing. loopEnd is the clock time in milliseconds when a looped piece ends; it
 * is 0 when the piece does not loop and negated while the piece is paused, with pausedAt holding
 * the moment of the pause. CheckMusicLoop restarts a looped piece once that time has passed.
 * PlayVideo blocks and pumps messages until the video ends, a character is typed or a mouse button
 * is pressed.
 */
#include "shell/music.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/call_by_name.h"
#include "core/error_state.h"
#include "files/pack_resolver.h"
#include "platform/media.h"
#include "platform/messages.h"
#include "shell/display_engine.h"
#include "shell/frame.h"
#include "shell/idle.h"
#include "shell/input_commands.h"
#include "shell/input_devices.h"
#include "shell/settings.h"

MusicStateData MusicState = {0, 0.0, 0.0, -1.0, 0.0};

RtString& MusicFileName() {
  static RtString name;
  return name;
}

namespace {

constexpr uint32_t kMusicStyle = plat::WS_POPUP | plat::MCIWNDF_NOERRORDLG |
                                 plat::MCIWNDF_NOMENU | plat::MCIWNDF_NOPLAYBAR;
constexpr uint32_t kVideoStyle = plat::WS_CHILD | plat::WS_VISIBLE | plat::MCIWNDF_NOERRORDLG |
                                 plat::MCIWNDF_NOMENU | plat::MCIWNDF_NOAUTOSIZEMOVIE |
                                 plat::MCIWNDF_NOPLAYBAR | plat::MCIWNDF_NOAUTOSIZEWINDOW;

intptr_t Send(plat::Hwnd window, unsigned message, intptr_t lParam = 0) {
  return plat::SendMciMessage(window, message, 0, lParam);
}

intptr_t Send(plat::Hwnd window, unsigned message, const void* lParam) {
  return Send(window, message, reinterpret_cast<intptr_t>(lParam));
}

// Milliseconds; anything up to 499 counts as 500.
double MusicLength(plat::Hwnd window) {
  // The time format is set to milliseconds first, so that the length comes back in milliseconds.
  Send(window, plat::MCIWNDM_SETTIMEFORMATA, "ms");
  const int32_t length = int32_t(Send(window, plat::MCIWNDM_GETLENGTH));
  return length > 499 ? double(length) : 500.0;
}

// The name to open: on disk or extracted from the pack to a temporary file. A name with a zero
// byte inside, or too long for the work area, is found nowhere.
bool ResolveMediaName(const RtString& file, char* out) {
  out[0] = 0;
  // The two lengths differ only when the text holds a zero byte before its end.
  if (std::strlen(file.data) != file.length) return false;
  return ResolveFileName(MediaResolver, file.data, out, false);
}

}  // namespace

void StopMusic() {
  // A volume of -1 never matches a real setting, so the SetMusicVolume(1.0) in PlayMusic is always
  // sent to the new window.
  MusicState.volume = -1.0;
  MusicState.loopEnd = 0;
  Send(MusicState.window, plat::MCI_STOP);
  Send(MusicState.window, plat::WM_CLOSE);
  MusicState.window = 0;
}

void PlayMusic(const RtString& file, bool loop) {
  SetError(0);
  // The old piece stops even when the new one is not found; in that case the stored name holds the
  // empty resolved text.
  StopMusic();
  char resolved[kMaxPath];
  const bool found = ResolveMediaName(file, resolved);
  RtString& name = MusicFileName();
  name = resolved;
  if (!found) {
    SetError(3);
    return;
  }
  InputDevices* input = InputDevicesPointer;
  const bool pointerShown = input && input->pointerShown;
  ShowMousePointer(0.0);
  MusicState.window = plat::MCIWndCreate(0, 0, kMusicStyle, name.data);
  const double length = MusicLength(MusicState.window);
  // For example, a clock of 10000 and a length of 3000 give a loop end of 13000.
  MusicState.loopEnd = loop ? ReadClockMs() + length : 0;
  MusicState.loopLength = length;
  Send(MusicState.window, plat::MCI_SEEK, plat::MCIWND_START);
  Send(MusicState.window, plat::MCI_PLAY);
  plat::SetFocus(MainWindowHandle);
  ShowMousePointer(pointerShown ? 1.0 : 0.0);
  SetMusicVolume(1.0);
  UpdatePauseState(0);
  if ((input = InputDevicesPointer) && !input->pointerShown) {
    ShowMousePointer(1.0);  // re-acquires the mouse exclusively
    ShowMousePointer(0.0);
  }
}

int RestartMusic() {
  Send(MusicState.window, plat::MCI_SEEK, plat::MCIWND_START);
  return int(Send(MusicState.window, plat::MCI_PLAY));
}

void PauseMusic(bool pause) {
  if (!MusicState.window) return;
  if (pause) {
    // Only a looped piece keeps time; the negative loopEnd marks it as paused.
    if (MusicState.loopEnd > 0) {
      MusicState.pausedAt = ReadClockMs();
      MusicState.loopEnd = -MusicState.loopEnd;
    }
    Send(MusicState.window, plat::MCI_PAUSE);
  } else {
    // For example, a loop end of 13000 paused at 11000 and resumed at 15000 becomes 13000 + 4000 =
    // 17000.
    if (MusicState.loopEnd < 0)
      MusicState.loopEnd = -MusicState.loopEnd + (ReadClockMs() - MusicState.pausedAt);
    Send(MusicState.window, plat::MCI_RESUME);
  }
}

void SetMusicVolume(double volume) {
  if (volume == MusicState.volume) return;
  MusicState.volume = volume;
  if (!MusicState.window) return;
  // Thousandths, truncated; a value outside the int range (or NaN) is cut to it (0).
  const double v = std::trunc(volume * 1000.0);
  // For example, a volume of 0.75 is sent as 750.
  const int32_t level = std::isnan(v) ? 0 : int32_t(std::clamp(v, double(INT32_MIN), double(INT32_MAX)));
  Send(MusicState.window, plat::MCIWNDM_SETVOLUME, level);
}

int IsMusicPlaying() {
  if (!MusicState.window) return 0;
  // A looped piece that is not paused counts as playing without asking the window; a paused one
  // has a negative loopEnd and is asked.
  if (MusicState.loopEnd > 0) return 1;
  const int32_t end = int32_t(Send(MusicState.window, plat::MCIWNDM_GETEND));
  const int32_t position = int32_t(Send(MusicState.window, plat::MCIWNDM_GETPOSITIONA));
  return end > position ? 1 : 0;
}

void CheckMusicLoop() {
  if (!(MusicState.loopEnd > 0)) return;
  if (ReadClockMs() < MusicState.loopEnd) {
    // A piece found to hold less than its length said (a file cut short) is restarted once
    // what it held has played.
    const double held = MusicLength(MusicState.window);
    // For example, with loopLength 3000, a held length of 2000 and loopEnd 13000, the restart
    // comes once the clock reaches 12000.
    if (!(held < MusicState.loopLength) ||
        ReadClockMs() < MusicState.loopEnd - MusicState.loopLength + held)
      return;
  }
  const double length = MusicLength(MusicState.window);
  MusicState.loopEnd = ReadClockMs() + length;
  MusicState.loopLength = length;
  Send(MusicState.window, plat::MCI_PLAY);
  Send(MusicState.window, plat::MCI_SEEK, plat::MCIWND_START);
  Send(MusicState.window, plat::MCI_PLAY);
}

int PlayVideo(const RtString& file, bool loop) {
  char resolved[kMaxPath];
  if (!ResolveMediaName(file, resolved)) return 3;
  const plat::Hwnd video = plat::MCIWndCreate(MainWindowHandle, 0, kVideoStyle, resolved);
  if (!video) return 3;
  // The start and the length are summed in 64 bits, so the sum cannot overflow.
  const int64_t end = int64_t(int32_t(Send(video, plat::MCIWNDM_GETSTART))) +
                      int32_t(Send(video, plat::MCIWNDM_GETLENGTH));

  // The picture scaled to fit the client area, centred: the window goes to the centred
  // rectangle and the picture fills it. A file without a picture is only heard.
  plat::Rect source, client;
  Send(video, plat::MCIWNDM_GET_SOURCE, &source);
  plat::GetClientRect(MainWindowHandle, &client);
  const int sw = source.right - source.left, sh = source.bottom - source.top;
  const int cw = client.right - client.left, ch = client.bottom - client.top;
  if (sw > 0 && sh > 0) {
    // For example, a 320x240 source in an 800x500 client area scales by min(2.5, 2.083): the
    // picture is 666x500, placed at x = 67 and y = 0.
    const double scale = std::min(double(cw) / sw, double(ch) / sh);
    const int w = int(scale * sw), h = int(scale * sh);
    const plat::Rect destination{0, 0, w, h};
    Send(video, plat::MCIWNDM_PUT_DEST, &destination);
    plat::SetMciWindowPos(video, 0, (cw - w) / 2, (ch - h) / 2, w, h,
                          plat::SWP_NOACTIVATE | plat::SWP_NOZORDER);
  }

  // Waiting characters are drained and the loop waits until the buttons are up, so that input from
  // before the video does not end it at once.
  while (DropTypedChar()) {
  }
  DiscardWaitingMouse();
  while (AnyMouseButtonDown()) {
  }

  // A nonzero answer from MCI_PLAY skips playback and goes straight to stop and close.
  if (Send(video, plat::MCI_PLAY) == 0) {
    for (int64_t position = 0; position < end;) {
      position = int32_t(Send(video, plat::MCIWNDM_GETPOSITIONA));
      plat::PaintMciWindow(video);
      if (DropTypedChar() || AnyMouseButtonDown()) break;
      CheckMusicLoop();
      MessageHook hook = LookUpWin32MsgHook();
      OpenGLVantrel* engine = DisplayEngine;
      if (!engine) break;  // the program has ended meanwhile
      engine->PumpMessages(hook);
      if (loop && position >= end) {
        Send(video, plat::MCI_SEEK, plat::MCIWND_START);
        Send(video, plat::MCI_PLAY);
        // A position of -1 keeps the loop running after the restart.
        position = -1;
      }
    }
  }
  Send(video, plat::MCI_STOP);
  Send(video, plat::WM_CLOSE);
  // The result is 0 whether the video played, failed to start or was cut short; 3 comes only from
  // a name that was not found or a window that could not be made.
  return 0;
}

int PlayVideoLooped(const RtString& file) { return PlayVideo(file, true); }

int PlayVideoOnce(const RtString& file) { return PlayVideo(file, false); }
