#include "platform/messages.h"

#include <SDL.h>

#include <deque>

#include "platform/video_internal.h"

namespace plat {
namespace {
std::deque<Msg>& Queue() {
  static auto* queue = new std::deque<Msg>();
  return *queue;
}
bool g_quitPosted = false;
int g_quitCode = 0;

// The window that a close request without a window (a signal) goes to: the oldest shown
// window, else the oldest one.
Hwnd CloseTarget() {
  Hwnd any = 0;
  for (auto& [h, rec] : detail::Windows()) {
    if (rec.visible) return h;
    if (!any) any = h;
  }
  return any;
}

void Fold(const SDL_Event& e) {
  switch (e.type) {
    case SDL_WINDOWEVENT: {
      Hwnd h = detail::WindowOfSdlId(e.window.windowID);
      if (!h) break;
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) PostMessage(h, WM_SYSCOMMAND, SC_CLOSE, 0);
      break;
    }
    case SDL_QUIT: {
      Hwnd h = CloseTarget();
      if (h) PostMessage(h, WM_SYSCOMMAND, SC_CLOSE, 0);
      break;
    }
    default:
      break;
  }
}
}  // namespace

namespace detail {
void DropQueuedMessages(Hwnd window) {
  auto& q = Queue();
  for (auto it = q.begin(); it != q.end();) {
    if (it->window == window) it = q.erase(it);
    else ++it;
  }
}
}  // namespace detail

void PumpEvents() {
  if (!detail::VideoReady()) return;
  SDL_PumpEvents();
  SDL_Event events[32];
  int n;
  while ((n = SDL_PeepEvents(events, 32, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT)) > 0)
    for (int i = 0; i < n; ++i) Fold(events[i]);
}

bool PeekMessage(Msg* msg, Hwnd filter, unsigned removeFlags) {
  PumpEvents();
  auto& q = Queue();
  for (auto it = q.begin(); it != q.end(); ++it) {
    if (filter != 0 && it->window != filter) continue;
    if (msg) *msg = *it;
    if (removeFlags & PM_REMOVE) q.erase(it);
    return true;
  }
  if (filter == 0 && g_quitPosted) {
    if (msg) *msg = Msg{0, WM_QUIT, uintptr_t(g_quitCode), 0};
    if (removeFlags & PM_REMOVE) g_quitPosted = false;
    return true;
  }
  return false;
}

bool PostMessage(Hwnd window, unsigned message, uintptr_t wParam, intptr_t lParam) {
  if (window != 0 && !detail::FindWindow(window)) return false;
  Queue().push_back(Msg{window, message, wParam, lParam});
  return true;
}

void PostQuitMessage(int exitCode) {
  g_quitPosted = true;
  g_quitCode = exitCode;
}

intptr_t SendMessage(Hwnd window, unsigned message, uintptr_t wParam, intptr_t lParam) {
  detail::WindowRecord* rec = detail::FindWindow(window);
  if (!rec || !rec->proc) return 0;
  return rec->proc(window, message, wParam, lParam);
}

intptr_t DispatchMessage(const Msg& msg) {
  if (msg.window == 0) return 0;
  return SendMessage(msg.window, msg.message, msg.wParam, msg.lParam);
}

intptr_t DefWindowProc(Hwnd window, unsigned message, uintptr_t wParam, intptr_t) {
  switch (message) {
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) == SC_CLOSE) SendMessage(window, WM_CLOSE, 0, 0);
      return 0;
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    default:
      return 0;
  }
}

int QueuedMessageCount() { return int(Queue().size()); }

}  // namespace plat
