// The layer's message queue. SDL events are drained by the layer itself and folded into
// window messages for the window procedures and into the live state of input.h (never read
// from SDL's own input state), so events pushed with SDL_PushEvent drive everything:
// - focus: WM_ACTIVATE to the window that gains it (WA_ACTIVE) and the one that loses it
//   (WA_INACTIVE); on drivers that report no focus (offscreen) showing or activating a window
//   gains it, hiding, minimising or destroying it loses it;
// - the close box, SDL's quit request and SIGINT/SIGTERM: WM_SYSCOMMAND SC_CLOSE (a signal
//   with no window left to close ends the process as the signal would);
// - keys: WM_KEYDOWN/WM_KEYUP, or WM_SYSKEYDOWN/WM_SYSKEYUP while Alt is held (and for Alt and
//   F10 themselves); wParam the virtual key, lParam the repeat count 1, the scan code in bits
//   16-23, bit 24 for extended keys, bit 29 while Alt is held, bit 30 when the key was down
//   already, bit 31 on release;
// - typed text: one WM_CHAR per Windows-1252 byte (unmappable characters give '?'), or
//   WM_SYSCHAR while Alt is held (lParam bit 29); the right Alt is AltGr on many layouts, so
//   with it only the key's own character is a system one and any other is typed;
// - the mouse: WM_MOUSEMOVE (one pending at a time), button and wheel messages with the
//   position in the window in lParam (x low, y high; the wheel: screen position) and the
//   MK_ flags in wParam (the wheel: the distance, 120 a notch, in the high 16 bits).
#pragma once
#include <cstdint>

#include "platform/window.h"

namespace plat {

inline constexpr unsigned WM_NULL = 0x0000;
inline constexpr unsigned WM_CREATE = 0x0001;
inline constexpr unsigned WM_DESTROY = 0x0002;
inline constexpr unsigned WM_ACTIVATE = 0x0006;
inline constexpr unsigned WM_CLOSE = 0x0010;
inline constexpr unsigned WM_QUIT = 0x0012;
inline constexpr unsigned WM_ERASEBKGND = 0x0014;
inline constexpr unsigned WM_KEYDOWN = 0x0100;
inline constexpr unsigned WM_KEYUP = 0x0101;
inline constexpr unsigned WM_CHAR = 0x0102;
inline constexpr unsigned WM_SYSKEYDOWN = 0x0104;
inline constexpr unsigned WM_SYSKEYUP = 0x0105;
inline constexpr unsigned WM_SYSCHAR = 0x0106;
inline constexpr unsigned WM_SYSCOMMAND = 0x0112;
inline constexpr unsigned WM_MOUSEMOVE = 0x0200;
inline constexpr unsigned WM_LBUTTONDOWN = 0x0201;
inline constexpr unsigned WM_LBUTTONUP = 0x0202;
inline constexpr unsigned WM_RBUTTONDOWN = 0x0204;
inline constexpr unsigned WM_RBUTTONUP = 0x0205;
inline constexpr unsigned WM_MBUTTONDOWN = 0x0207;
inline constexpr unsigned WM_MBUTTONUP = 0x0208;
inline constexpr unsigned WM_MOUSEWHEEL = 0x020A;
inline constexpr unsigned WM_USER = 0x0400;

// wParam of WM_ACTIVATE (low 16 bits); lParam is the other window (0 when none).
inline constexpr unsigned WA_INACTIVE = 0;
inline constexpr unsigned WA_ACTIVE = 1;
inline constexpr unsigned WA_CLICKACTIVE = 2;

// wParam flags of the mouse messages.
inline constexpr unsigned MK_LBUTTON = 0x0001;
inline constexpr unsigned MK_RBUTTON = 0x0002;
inline constexpr unsigned MK_SHIFT = 0x0004;
inline constexpr unsigned MK_CONTROL = 0x0008;
inline constexpr unsigned MK_MBUTTON = 0x0010;
inline constexpr int WHEEL_DELTA = 120;

// System commands (wParam of WM_SYSCOMMAND; the low 4 bits are free for the system).
inline constexpr unsigned SC_CLOSE = 0xF060;
inline constexpr unsigned SC_SCREENSAVE = 0xF140;
inline constexpr unsigned SC_MONITORPOWER = 0xF170;

struct Msg {
  Hwnd window = 0;  // 0: a message of the thread
  unsigned message = WM_NULL;
  uintptr_t wParam = 0;
  intptr_t lParam = 0;
};

inline constexpr unsigned PM_NOREMOVE = 0x0;
inline constexpr unsigned PM_REMOVE = 0x1;

// Drains SDL's events into the layer's state and queue.
void PumpEvents();

// Drains events, then looks for the oldest message of the window (a filter of 0 takes any
// message, thread messages and the quit message included; the quit message comes last).
// With a window filter, thread messages stay queued. Messages that the layer sends itself
// (the screen-saver query below) are delivered here, before the peek.
bool PeekMessage(Msg* msg, Hwnd filter, unsigned removeFlags);

// Makes the character message of a taken WM_KEYDOWN: Enter 13, Backspace 8, Tab 9, Esc 27 and
// Ctrl+letter 1-26 (by the key messages taken so far); it is the next message of that window. Printable text
// arrives as WM_CHAR from the typed text. False for any other message or key.
bool TranslateMessage(const Msg& msg);

// Queues a message for a window (false for a stale handle) or, with window 0, for the thread.
bool PostMessage(Hwnd window, unsigned message, uintptr_t wParam, intptr_t lParam);
// Marks the thread as quitting: a WM_QUIT with the code is taken by an unfiltered peek.
void PostQuitMessage(int exitCode);
// Calls the window procedure at once; 0 for a stale handle.
intptr_t SendMessage(Hwnd window, unsigned message, uintptr_t wParam, intptr_t lParam);
// Hands a peeked message to its window's procedure; 0 for a thread message.
intptr_t DispatchMessage(const Msg& msg);
// The default handling: the close command sends WM_CLOSE; WM_CLOSE destroys the window;
// Alt+F4 (WM_SYSKEYDOWN of VK_F4 with bit 29) sends the close command; the screen-saver and
// monitor-power commands let the screen saver run.
intptr_t DefWindowProc(Hwnd window, unsigned message, uintptr_t wParam, intptr_t lParam);

// The screen saver: when a window gains the focus the layer asks it with WM_SYSCOMMAND
// SC_SCREENSAVE and SC_MONITORPOWER (sent at its next peek). A window that refuses either
// (handles it without the default handling) holds the screen saver and the monitor's power
// saving off until it loses the focus.
bool ScreenSaverAllowed();

// Messages waiting in the queue (for tests).
int QueuedMessageCount();

}  // namespace plat
