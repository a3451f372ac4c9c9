// The layer's message queue. SDL events are drained by the layer itself and folded into
// window messages for the window procedures (never read from SDL's own input state), so
// events pushed with SDL_PushEvent drive everything.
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
inline constexpr unsigned WM_SYSCOMMAND = 0x0112;
inline constexpr unsigned WM_USER = 0x0400;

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
// With a window filter, thread messages stay queued.
bool PeekMessage(Msg* msg, Hwnd filter, unsigned removeFlags);

// Queues a message for a window (false for a stale handle) or, with window 0, for the thread.
bool PostMessage(Hwnd window, unsigned message, uintptr_t wParam, intptr_t lParam);
// Marks the thread as quitting: a WM_QUIT with the code is taken by an unfiltered peek.
void PostQuitMessage(int exitCode);
// Calls the window procedure at once; 0 for a stale handle.
intptr_t SendMessage(Hwnd window, unsigned message, uintptr_t wParam, intptr_t lParam);
// Hands a peeked message to its window's procedure; 0 for a thread message.
intptr_t DispatchMessage(const Msg& msg);
// The default handling: the close command sends WM_CLOSE; WM_CLOSE destroys the window.
intptr_t DefWindowProc(Hwnd window, unsigned message, uintptr_t wParam, intptr_t lParam);

// Messages waiting in the queue (for tests).
int QueuedMessageCount();

}  // namespace plat
