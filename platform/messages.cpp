/*
 * Turns SDL events and process signals into window messages and hands them out the way a Win32
 * message loop expects. PumpEvents drains SDL and folds each event into window state, input state
 * or one shared deque. PeekMessage first pumps, then sends any pending screen-saver query, then
 * takes the oldest matching message; the quit flag comes only after every queued message. The
 * signal handler only records the signal, and the next pump turns it into a close request.
 * DefWindowProc turns close commands into WM_CLOSE and window destruction, and its handling of the
 * saver commands is what DeliverScreenSaverQuery reads back as consent.
 */
#include "platform/messages.h"

#include <SDL.h>
#include <signal.h>

#include <deque>

#include "platform/input.h"
#include "platform/video_internal.h"

namespace plat {
namespace {
// Allocated once and never deleted, so the queue is never destroyed and stays usable during static
// destruction.
std::deque<Msg>& Queue() {
  static auto* queue = new std::deque<Msg>();
  return *queue;
}
// Quit is a flag, not a queued message, so it is handed out only when no queued message matches; a
// second PostQuitMessage only replaces the code.
bool g_quitPosted = false;
int g_quitCode = 0;

// The screen-saver query waiting for the next peek, and what the last one found.
Hwnd g_saverQuery = 0;
// Set by DefWindowProc for the screen-saver and monitor-power commands; DeliverScreenSaverQuery
// clears it before each send to learn whether that send reached the default handling.
bool g_saverDefaulted = false;
bool g_saverHeld = false;

// Written only by OnSignal, and read and cleared by TakeSignal on the next pump, so the handler
// does nothing but a plain store.
volatile sig_atomic_t g_signal = 0;
bool g_handlersInstalled = false;
// The dispositions found at install time, which RestoreSignalHandlers puts back.
struct sigaction g_oldInt, g_oldTerm;

void OnSignal(int sig) {
  // A second signal before the first was taken ends the process as the signal would.
  if (g_signal) {
    ::signal(sig, SIG_DFL);
    ::raise(sig);
    return;
  }
  // Only the number is stored; TakeSignal builds the close request outside the handler.
  g_signal = sig;
}

// The window that a close request without a window (a signal) goes to: the oldest shown
// window, else the oldest one.
Hwnd CloseTarget() {
  Hwnd any = 0;
  // The first visible record returns at once; otherwise the first record seen is the fallback, and
  // the result is 0 when no window exists.
  for (auto& [h, rec] : detail::Windows()) {
    if (rec.visible) return h;
    if (!any) any = h;
  }
  return any;
}

void RequestClose() {
  Hwnd h = CloseTarget();
  // The request goes through the queue like the close box, so the window procedure decides whether
  // the window closes.
  if (h) PostMessage(h, WM_SYSCOMMAND, SC_CLOSE, 0);
}

void FoldWindowEvent(const SDL_WindowEvent& e) {
  Hwnd h = detail::WindowOfSdlId(e.windowID);
  // Events for SDL windows the layer has no handle for are dropped.
  if (!h) return;
  switch (e.event) {
    case SDL_WINDOWEVENT_CLOSE:
      PostMessage(h, WM_SYSCOMMAND, SC_CLOSE, 0);
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      detail::SetActive(h);
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      // The active window is cleared only if it is this one, so a focus gain by another window
      // that was folded earlier is not undone.
      if (detail::ActiveWindow() == h) detail::SetActive(0);
      break;
    default:
      break;
  }
}

// The event fold: every SDL event lands in the layer's state or queue here.
void Fold(const SDL_Event& e) {
  switch (e.type) {
    case SDL_WINDOWEVENT:
      FoldWindowEvent(e.window);
      break;
    case SDL_QUIT:
      // SDL's quit request closes one window instead of posting WM_QUIT.
      RequestClose();
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      detail::FoldKey(e.key);
      break;
    case SDL_TEXTINPUT:
      detail::FoldText(e.text);
      break;
    case SDL_MOUSEMOTION:
      detail::FoldMouseMotion(e.motion);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      detail::FoldMouseButton(e.button);
      break;
    case SDL_MOUSEWHEEL:
      detail::FoldMouseWheel(e.wheel);
      break;
    default:
      break;
  }
}

void TakeSignal() {
  // The signal is cleared before it is handled. With a window left it becomes a close request;
  // otherwise the default disposition is restored and the signal raised again.
  int sig = g_signal;
  if (!sig) return;
  g_signal = 0;
  if (CloseTarget()) {
    RequestClose();
    return;
  }
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

// The query a window gets when it gains the focus, as the system asks before the screen
// saver starts.
void DeliverScreenSaverQuery() {
  Hwnd h = g_saverQuery;
  // The query is used up even when it is not sent, so a window that lost the focus before its peek
  // is never asked.
  g_saverQuery = 0;
  if (!h || h != detail::ActiveWindow()) return;
  g_saverDefaulted = false;
  SendMessage(h, WM_SYSCOMMAND, SC_SCREENSAVE, 0);
  // The saver is allowed only if both sends reached DefWindowProc. For example, a procedure that
  // returns 0 for SC_MONITORPOWER without calling it leaves the flag false, and the saver is held.
  bool allowed = g_saverDefaulted;
  g_saverDefaulted = false;
  SendMessage(h, WM_SYSCOMMAND, SC_MONITORPOWER, 2);
  allowed = allowed && g_saverDefaulted;
  if (h != detail::ActiveWindow()) return;  // the window lost the focus meanwhile
  g_saverHeld = !allowed;
  if (g_saverHeld) SDL_DisableScreenSaver();
  else SDL_EnableScreenSaver();
}
}  // namespace

namespace detail {
void DropQueuedMessages(Hwnd window) {
  auto& q = Queue();
  for (auto it = q.begin(); it != q.end();) {
    if (it->window == window) it = q.erase(it);
    else ++it;
  }
  // A pending saver query for the window is dropped with its messages, so none of them is handed
  // out later.
  if (g_saverQuery == window) g_saverQuery = 0;
}

// Inserts before the window's first queued message, so this becomes that window's next message
// while other windows keep their place. With [A1, B1, A2], a message for B goes between A1 and B1;
// with none for the window, it goes last.
void PostFront(const Msg& msg) {
  auto& q = Queue();
  auto it = q.begin();
  while (it != q.end() && it->window != msg.window) ++it;
  q.insert(it, msg);
}

void PostMouseMove(Hwnd window, uintptr_t wParam, intptr_t lParam) {
  auto& q = Queue();
  // Only the last queued message is merged, so a move never overtakes a key or button message that
  // was queued after an earlier move.
  if (!q.empty() && q.back().window == window && q.back().message == WM_MOUSEMOVE) {
    q.back().wParam = wParam;
    q.back().lParam = lParam;
    return;
  }
  PostMessage(window, WM_MOUSEMOVE, wParam, lParam);
}

void AskScreenSaver(Hwnd window) { g_saverQuery = window; }

void ReleaseScreenSaver() {
  g_saverQuery = 0;
  g_saverHeld = false;
  // SDL is touched only while video is up.
  if (VideoReady()) SDL_EnableScreenSaver();
}

void InstallSignalHandlers() {
  // Repeat calls do nothing, so the saved dispositions stay the ones found first.
  if (g_handlersInstalled) return;
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  // SA_RESTART makes system calls interrupted by the signal resume instead of failing.
  sa.sa_flags = SA_RESTART;
  // A signal the parent made the process ignore stays ignored.
  struct sigaction cur {};
  sigaction(SIGINT, nullptr, &cur);
  g_oldInt = cur;
  if (cur.sa_handler != SIG_IGN) sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, nullptr, &cur);
  g_oldTerm = cur;
  if (cur.sa_handler != SIG_IGN) sigaction(SIGTERM, &sa, nullptr);
  g_handlersInstalled = true;
}

void RestoreSignalHandlers() {
  // The flag is cleared so that a later install saves the dispositions anew.
  if (!g_handlersInstalled) return;
  sigaction(SIGINT, &g_oldInt, nullptr);
  sigaction(SIGTERM, &g_oldTerm, nullptr);
  g_handlersInstalled = false;
}
}  // namespace detail

void PumpEvents() {
  if (!detail::VideoReady()) return;
  SDL_PumpEvents();
  SDL_Event events[32];
  int n;
  // Batches of 32 are taken until SDL's queue is empty.
  while ((n = SDL_PeepEvents(events, 32, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT)) > 0)
    for (int i = 0; i < n; ++i) Fold(events[i]);
  // The signal is taken after the events, so its close request queues behind what they posted.
  TakeSignal();
}

bool PeekMessage(Msg* msg, Hwnd filter, unsigned removeFlags) {
  PumpEvents();
  // The query is sent before the peek, so messages that the procedure posts in reply can already
  // be found.
  if (g_saverQuery) DeliverScreenSaverQuery();
  auto& q = Queue();
  for (auto it = q.begin(); it != q.end(); ++it) {
    if (filter != 0 && it->window != filter) continue;
    Msg taken = *it;
    if (removeFlags & PM_REMOVE) {
      q.erase(it);
      // Key state is noted only on removal, so TranslateMessage's Ctrl and Alt follow the messages
      // the program actually took.
      detail::NoteKeyMessageTaken(taken);
    }
    if (msg) *msg = taken;
    return true;
  }
  // Reached only when no queued message matched. Without PM_REMOVE, the quit stays posted.
  if (filter == 0 && g_quitPosted) {
    if (msg) *msg = Msg{0, WM_QUIT, uintptr_t(g_quitCode), 0};
    if (removeFlags & PM_REMOVE) g_quitPosted = false;
    return true;
  }
  return false;
}

bool TranslateMessage(const Msg& msg) {
  if (msg.message != WM_KEYDOWN || !detail::FindWindow(msg.window)) return false;
  // The virtual key is the low byte of wParam.
  const int vk = int(msg.wParam & 0xFF);
  int ch = 0;
  switch (vk) {
    case VK_RETURN: ch = 13; break;
    case VK_BACK: ch = 8; break;
    case VK_TAB: ch = 9; break;
    case VK_ESCAPE: ch = 27; break;
    default:
      // Example: Ctrl+C with Alt not held gives 'C' - 'A' + 1 = 3; with Alt also held, no
      // character is made.
      if (vk >= 'A' && vk <= 'Z' && detail::KeyDownByTakenMessages(VK_CONTROL) &&
          !detail::KeyDownByTakenMessages(VK_MENU))
        ch = vk - 'A' + 1;
      break;
  }
  if (!ch) return false;
  // The repeat count and scan code of the key go with its character.
  detail::PostFront(Msg{msg.window, WM_CHAR, uintptr_t(ch), msg.lParam});
  return true;
}

bool PostMessage(Hwnd window, unsigned message, uintptr_t wParam, intptr_t lParam) {
  // Window 0 is a thread message and is always accepted; a handle with no record is refused.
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
  // 0 both for a stale handle and for a window without a procedure.
  if (!rec || !rec->proc) return 0;
  return rec->proc(window, message, wParam, lParam);
}

intptr_t DispatchMessage(const Msg& msg) {
  if (msg.window == 0) return 0;
  return SendMessage(msg.window, msg.message, msg.wParam, msg.lParam);
}

intptr_t DefWindowProc(Hwnd window, unsigned message, uintptr_t wParam, intptr_t lParam) {
  switch (message) {
    case WM_SYSCOMMAND:
      // The low four bits are masked off before the command is matched.
      switch (wParam & 0xFFF0) {
        case SC_CLOSE:
          SendMessage(window, WM_CLOSE, 0, 0);
          break;
        case SC_SCREENSAVE:
        case SC_MONITORPOWER:
          g_saverDefaulted = true;
          break;
        default:
          break;
      }
      return 0;
    case WM_SYSKEYDOWN:
      // Bit 29 of lParam marks Alt as held; the key is matched by the low byte of wParam.
      if ((wParam & 0xFF) == unsigned(VK_F4) && (lParam & (intptr_t(1) << 29)))
        SendMessage(window, WM_SYSCOMMAND, SC_CLOSE, 0);
      return 0;
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    default:
      return 0;
  }
}

bool ScreenSaverAllowed() { return !g_saverHeld; }

int QueuedMessageCount() { return int(Queue().size()); }

}  // namespace plat
