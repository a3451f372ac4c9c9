/*
 * Keeps a Win32-like window layer over SDL video. It holds a registry of window classes, a map
 * from handles to WindowRecord each backed by an OpenGL SDL window that starts hidden, and
 * process-wide focus, cursor and changed-display-mode state. EnsureVideo starts SDL video on the
 * first call that needs it and adds QuitVideo as an exit step. The public calls look handles up
 * through FindWindow and keep each record and its SDL window in step. Calls that change visibility
 * or style reapply fullscreen, because a shown popup window takes any changed display mode.
 */
#include "platform/window.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/cp1252.h"
#include "platform/messages.h"
#include "platform/process.h"
#include "platform/video_internal.h"

namespace plat {
namespace detail {
namespace {
bool g_videoReady = false;
// Grows by one with each created window and only ever increases, so 0 is never handed out.
Hwnd g_nextWindow = 1;

// Registered classes by name; the kept record drops the caller's name pointer.
std::map<std::string, WindowClass>& Classes() {
  // Allocated and never deleted, so the map stays usable from code that runs during static
  // destruction.
  static auto* classes = new std::map<std::string, WindowClass>();
  return *classes;
}

// active from a successful ChangeDisplaySettings with a mode until one without a mode. mode is one
// of SdlModes.
struct ChangedMode {
  bool active = false;
  SDL_DisplayMode mode{};
};
ChangedMode g_changed;
bool g_cursorShown = true;
// g_focus changes only through SetFocus, WindowGone and QuitVideo. g_active is the window that
// last received WM_ACTIVATE with WA_ACTIVE.
Hwnd g_focus = 0;
Hwnd g_active = 0;
// Cleared for the offscreen and dummy drivers, which send no focus events, so FocusOnShow moves
// the focus instead.
bool g_focusReported = true;

std::string g_videoError;

std::string EnvironmentText(const char* name) {
  const char* v = SDL_getenv(name);
  return v ? v : "";
}

// With no driver chosen and a display named, SDL falls back to a driver that shows nothing
// when that display cannot be opened: the display named, else "".
std::string UnservedDisplay() {
  const char* chosen = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  if (chosen && *chosen) return "";
  const std::string x11 = EnvironmentText("DISPLAY"), wayland = EnvironmentText("WAYLAND_DISPLAY");
  if (x11.empty() && wayland.empty()) return "";
  const char* driver = SDL_GetCurrentVideoDriver();
  const std::string name = driver ? driver : "";
  if ((!x11.empty() && name == "x11") || (!wayland.empty() && name == "wayland")) return "";
  std::string text;
  if (!x11.empty()) text = "cannot open the display \"" + x11 + "\" (DISPLAY)";
  if (!wayland.empty())
    text += (text.empty() ? "cannot open the display \"" : " nor \"") + wayland +
            "\" (WAYLAND_DISPLAY)";
  return text;
}

// Clears the focus without messages. Contexts are deleted before the SDL windows they draw on, and
// g_videoReady is cleared last, so a later EnsureVideo starts video afresh.
void QuitVideo() {
  if (!g_videoReady) return;
  g_active = 0;
  g_focus = 0;
  RestoreSignalHandlers();
  DeleteAllContexts();
  for (auto& [h, rec] : Windows())
    if (rec.sdl) SDL_DestroyWindow(rec.sdl);
  Windows().clear();
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  g_videoReady = false;
}

// Counts storage bytes, so RGB888, stored in 4 bytes, gives 32.
int BitsOf(uint32_t format) { return SDL_BYTESPERPIXEL(format) * 8; }

// The modes of display 0 with a real size, the desktop's included.
std::vector<SDL_DisplayMode> SdlModes() {
  std::vector<SDL_DisplayMode> modes;
  if (!EnsureVideo()) return modes;
  int n = SDL_GetNumDisplayModes(0);
  for (int i = 0; i < n; ++i) {
    SDL_DisplayMode m;
    if (SDL_GetDisplayMode(0, i, &m) == 0 && m.w > 0 && m.h > 0) modes.push_back(m);
  }
  SDL_DisplayMode desk;
  if (SDL_GetDesktopDisplayMode(0, &desk) == 0 && desk.w > 0 && desk.h > 0) {
    bool listed = false;
    // The desktop mode is added only when no listed mode has the same size and format.
    for (auto& m : modes) listed = listed || (m.w == desk.w && m.h == desk.h && m.format == desk.format);
    if (!listed) modes.push_back(desk);
  }
  return modes;
}
}  // namespace

bool VideoReady() { return g_videoReady; }

void SetVideoError(const std::string& text) { g_videoError = text; }

void SetVideoErrorFromSdl() {
  const char* text = SDL_GetError();
  SetVideoError(text && *text ? text : "SDL gave no reason");
}

bool EnsureVideo() {
  if (g_videoReady) return true;
  // Both hints must be set before initialisation. The layer installs its own SIGINT and SIGTERM
  // handlers, and closing the last window does not end the program.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // A failure leaves g_videoReady false, so the next call tries again.
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    SetVideoErrorFromSdl();
    return false;
  }
  const std::string unserved = UnservedDisplay();
  if (!unserved.empty()) {
    // Quitting the subsystem here lets a later call start clean rather than keep the display-less
    // driver.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SetVideoError(unserved);
    return false;
  }
  g_videoReady = true;
  const char* driver = SDL_GetCurrentVideoDriver();
  g_focusReported =
      !(driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0));
  // SDL holds the screen saver off while video runs; here only a window with the focus that
  // refuses it does.
  SDL_EnableScreenSaver();
  InstallSignalHandlers();
  // Static, so QuitVideo is added once even when video is restarted.
  static bool exitStepAdded = false;
  if (!exitStepAdded) {
    exitStepAdded = true;
    AddExitStep(QuitVideo);
  }
  return true;
}

std::map<Hwnd, WindowRecord>& Windows() {
  static auto* windows = new std::map<Hwnd, WindowRecord>();
  return *windows;
}

// The pointer stays valid until that handle's entry is erased; inserting other windows does not
// move std::map entries.
WindowRecord* FindWindow(Hwnd window) {
  if (window <= 0) return nullptr;
  auto& w = Windows();
  auto it = w.find(window);
  return it == w.end() ? nullptr : &it->second;
}

Hwnd WindowOfSdlId(uint32_t id) {
  for (auto& [h, rec] : Windows())
    if (rec.sdlId == id) return h;
  return 0;
}

SDL_Window* MakeSdlWindow(const WindowRecord& rec, int x, int y, int w, int h, int format) {
  // GL attributes are read at creation, so the format must be set first.
  SetFormatAttributes(format);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
  // Bordered only when every bit of WS_CAPTION is set. Sizes below 1 become 1.
  if ((rec.style & WS_CAPTION) != WS_CAPTION) flags |= SDL_WINDOW_BORDERLESS;
  std::string title = Cp1252ToUtf8(rec.title);
  SDL_Window* window =
      SDL_CreateWindow(title.c_str(), x, y, std::max(w, 1), std::max(h, 1), flags);
  if (!window) SetVideoErrorFromSdl();
  return window;
}

void ApplyFullscreen(WindowRecord& rec) {
  if (!rec.sdl) return;
  // Fullscreen only for a visible popup window while a changed mode is active. The mode is set
  // again even when already fullscreen, so a new mode reaches windows that are already fullscreen.
  bool want = rec.visible && (rec.style & WS_POPUP) && g_changed.active;
  bool is = (SDL_GetWindowFlags(rec.sdl) & SDL_WINDOW_FULLSCREEN) != 0;
  if (want) {
    SDL_SetWindowDisplayMode(rec.sdl, &g_changed.mode);
    if (!is) SDL_SetWindowFullscreen(rec.sdl, SDL_WINDOW_FULLSCREEN);
  } else if (is) {
    SDL_SetWindowFullscreen(rec.sdl, 0);
  }
}

Hwnd ActiveWindow() { return g_active; }

void SetActive(Hwnd window) {
  // An unknown handle is treated as 0.
  if (window != 0 && !FindWindow(window)) window = 0;
  if (window == g_active) return;
  Hwnd old = g_active;
  NoteMouseFocus(window);  // what came before the change is dealt with as before it
  g_active = window;
  NoteFocusChange();
  // Going from window 2 to 3 posts WA_INACTIVE with 3 to window 2, then WA_ACTIVE with 2 to window
  // 3.
  if (old) PostMessage(old, WM_ACTIVATE, WA_INACTIVE, window);
  if (window) {
    PostMessage(window, WM_ACTIVATE, WA_ACTIVE, old);
    AskScreenSaver(window);
  } else {
    ReleaseScreenSaver();
  }
}

// g_focus and g_active are cleared independently, and no WM_ACTIVATE is posted.
void WindowGone(Hwnd window) {
  if (g_focus == window) g_focus = 0;
  if (g_active == window) {
    NoteMouseFocus(0);
    g_active = 0;
    NoteFocusChange();
    ReleaseScreenSaver();
  }
  NoteMouseWindowGone(window);
}

namespace {
// Showing, activating and hiding stand in for the focus where the driver reports none.
void FocusOnShow(Hwnd window, bool shown) {
  // With focus events from the driver this does nothing. Hiding a window that is not active leaves
  // the active window alone.
  if (g_focusReported) return;
  if (shown) SetActive(window);
  else if (g_active == window) SetActive(0);
}
}  // namespace

}  // namespace detail

using detail::FindWindow;
using detail::WindowRecord;

Hinstance GetModuleInstance() { return 1; }

int LoadIcon(Hinstance, int) { return 0; }

// The name must be non-empty and a procedure given; a name already taken fails and sets the video
// error. The map key keeps its own copy of the name.
bool RegisterWindowClass(const WindowClass& wc) {
  if (!wc.name || !*wc.name || !wc.proc) return false;
  auto& classes = detail::Classes();
  WindowClass kept = wc;
  kept.name = nullptr;
  if (classes.emplace(wc.name, kept).second) return true;
  detail::SetVideoError(std::string("the window class \"") + wc.name + "\" is taken");
  return false;
}

bool UnregisterWindowClass(const char* name) {
  if (!name) return false;
  auto& classes = detail::Classes();
  auto it = classes.find(name);
  if (it == classes.end()) return false;
  for (auto& [h, rec] : detail::Windows())
    if (rec.className == name) return false;
  classes.erase(it);
  return true;
}

std::string VideoError() { return detail::g_videoError; }

void ClearVideoError() { detail::g_videoError.clear(); }

Hwnd CreateWindowEx(uint32_t exStyle, const char* className, const char* title, uint32_t style,
                    int x, int y, int width, int height, Hwnd, Hinstance) {
  if (!className) return 0;
  auto& classes = detail::Classes();
  auto it = classes.find(className);
  // The class is checked before video starts, so an unknown class does not start SDL.
  if (it == classes.end()) return 0;
  if (!detail::EnsureVideo()) return 0;
  WindowRecord rec;
  rec.className = className;
  rec.proc = it->second.proc;
  // WS_VISIBLE is kept in rec.visible, not in style, until ShowWindow runs below.
  rec.style = style & ~WS_VISIBLE;
  rec.exStyle = exStyle;
  rec.title = title ? title : "";
  rec.sdl = detail::MakeSdlWindow(rec, x, y, width, height, 1);
  if (!rec.sdl) return 0;
  rec.sdlId = SDL_GetWindowID(rec.sdl);
  // A handle is taken only once the SDL window exists, so a failure uses none.
  Hwnd h = detail::g_nextWindow++;
  detail::Windows().emplace(h, rec);
  // The record is already in the map, so the procedure can use the handle during WM_CREATE. Its
  // result is ignored.
  SendMessage(h, WM_CREATE, 0, 0);
  // The procedure may have destroyed the window during WM_CREATE.
  if ((style & WS_VISIBLE) && FindWindow(h)) ShowWindow(h, SW_SHOW);
  return h;
}

bool DestroyWindow(Hwnd window) {
  WindowRecord* rec = FindWindow(window);
  if (!rec || !rec->proc) return false;
  // A procedure that destroys its window again from WM_DESTROY finds no procedure.
  WndProc proc = rec->proc;
  rec->proc = nullptr;
  proc(window, WM_DESTROY, 0, 0);
  // Looked up again because code run by WM_DESTROY may have removed the record.
  rec = FindWindow(window);
  if (!rec) return true;
  // GL state, focus and queued messages are dropped before the SDL window goes. rec must not be
  // used after the erase.
  detail::ForgetCurrentOn(window);
  detail::WindowGone(window);
  detail::DropQueuedMessages(window);
  if (rec->sdl) SDL_DestroyWindow(rec->sdl);
  detail::Windows().erase(window);
  return true;
}

bool IsWindow(Hwnd window) { return FindWindow(window) != nullptr; }

void EnumWindows(bool (*fn)(Hwnd, void*), void* data) {
  if (!fn) return;
  std::vector<Hwnd> handles;
  // A snapshot lets the callback create or destroy windows. Destroyed ones are skipped, new ones
  // are not visited, and the order is ascending by handle.
  for (auto& [h, rec] : detail::Windows()) handles.push_back(h);
  for (Hwnd h : handles)
    if (FindWindow(h) && !fn(h, data)) break;
}

bool ShowWindow(Hwnd window, int command) {
  WindowRecord* rec = FindWindow(window);
  if (!rec) return false;
  bool was = rec->visible;
  switch (command) {
    case SW_HIDE:
      rec->visible = false;
      SDL_HideWindow(rec->sdl);
      break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
      rec->visible = true;
      SDL_ShowWindow(rec->sdl);
      SDL_MinimizeWindow(rec->sdl);
      break;
    case SW_MAXIMIZE:
      rec->visible = true;
      SDL_ShowWindow(rec->sdl);
      SDL_MaximizeWindow(rec->sdl);
      break;
    case SW_RESTORE:
      rec->visible = true;
      SDL_ShowWindow(rec->sdl);
      SDL_RestoreWindow(rec->sdl);
      break;
    // Covers SW_SHOW, SW_SHOWNORMAL, SW_SHOWNOACTIVATE and any other command.
    default:
      rec->visible = true;
      SDL_ShowWindow(rec->sdl);
      break;
  }
  detail::ApplyFullscreen(*rec);
  // Hiding and minimising count as losing the focus; SW_SHOWNOACTIVATE leaves the focus alone.
  if (command != SW_SHOWNOACTIVATE)
    detail::FocusOnShow(window, command != SW_HIDE && command != SW_SHOWMINIMIZED &&
                                    command != SW_MINIMIZE);
  return was;
}

bool IsWindowVisible(Hwnd window) {
  WindowRecord* rec = FindWindow(window);
  return rec && rec->visible;
}

bool UpdateWindow(Hwnd window) { return FindWindow(window) != nullptr; }

// 0 is accepted; nothing is redrawn here.
bool InvalidateRect(Hwnd window) { return window == 0 || FindWindow(window) != nullptr; }

bool SetWindowText(Hwnd window, const char* text) {
  WindowRecord* rec = FindWindow(window);
  if (!rec) return false;
  rec->title = text ? text : "";
  SDL_SetWindowTitle(rec->sdl, Cp1252ToUtf8(rec->title).c_str());
  return true;
}

int GetWindowText(Hwnd window, char* buffer, int max) {
  if (!buffer || max <= 0) return 0;
  buffer[0] = 0;
  WindowRecord* rec = FindWindow(window);
  if (!rec) return 0;
  // The title stays in Windows-1252. With max 4 and title "Hello", the buffer gets "Hel" and 3 is
  // returned.
  size_t n = std::min(rec->title.size(), size_t(max - 1));
  std::memcpy(buffer, rec->title.data(), n);
  buffer[n] = 0;
  return int(n);
}

uint32_t SetWindowLong(Hwnd window, int index, uint32_t value) {
  WindowRecord* rec = FindWindow(window);
  if (!rec) return 0;
  uint32_t old;
  if (index == GWL_STYLE) {
    // The old value reports visibility as WS_VISIBLE. A WS_VISIBLE in value does not show the
    // window.
    old = rec->style | (rec->visible ? WS_VISIBLE : 0);
    rec->style = value & ~WS_VISIBLE;
    SDL_SetWindowBordered(rec->sdl, (rec->style & WS_CAPTION) == WS_CAPTION ? SDL_TRUE : SDL_FALSE);
    detail::ApplyFullscreen(*rec);
  } else if (index == GWL_EXSTYLE) {
    old = rec->exStyle;
    rec->exStyle = value;
  } else {
    // Other indices change nothing and return 0.
    return 0;
  }
  return old;
}

uint32_t GetWindowLong(Hwnd window, int index) {
  WindowRecord* rec = FindWindow(window);
  if (!rec) return 0;
  if (index == GWL_STYLE) return rec->style | (rec->visible ? WS_VISIBLE : 0);
  if (index == GWL_EXSTYLE) return rec->exStyle;
  return 0;
}

bool SetWindowPos(Hwnd window, Hwnd insertAfter, int x, int y, int width, int height,
                  unsigned flags) {
  WindowRecord* rec = FindWindow(window);
  if (!rec) return false;
  // Only HWND_TOPMOST and HWND_NOTOPMOST act; any other insertAfter is ignored.
  if (!(flags & SWP_NOZORDER) && (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST)) {
    rec->topmost = insertAfter == HWND_TOPMOST;
    SDL_SetWindowAlwaysOnTop(rec->sdl, rec->topmost ? SDL_TRUE : SDL_FALSE);
  }
  if (!(flags & SWP_NOMOVE)) SDL_SetWindowPosition(rec->sdl, x, y);
  if (!(flags & SWP_NOSIZE)) SDL_SetWindowSize(rec->sdl, std::max(width, 1), std::max(height, 1));
  // SWP_SHOWWINDOW wins when both show and hide flags are given.
  if (flags & SWP_SHOWWINDOW) {
    rec->visible = true;
    SDL_ShowWindow(rec->sdl);
  } else if (flags & SWP_HIDEWINDOW) {
    rec->visible = false;
    SDL_HideWindow(rec->sdl);
  }
  detail::ApplyFullscreen(*rec);
  if (flags & SWP_SHOWWINDOW) detail::FocusOnShow(window, true);
  else if (flags & SWP_HIDEWINDOW) detail::FocusOnShow(window, false);
  return true;
}

bool GetWindowRect(Hwnd window, Rect* rect) {
  WindowRecord* rec = FindWindow(window);
  if (!rec || !rect) return false;
  int x = 0, y = 0, w = 0, h = 0;
  SDL_GetWindowPosition(rec->sdl, &x, &y);
  SDL_GetWindowSize(rec->sdl, &w, &h);
  *rect = Rect{x, y, x + w, y + h};
  return true;
}

bool GetClientRect(Hwnd window, Rect* rect) {
  WindowRecord* rec = FindWindow(window);
  if (!rec || !rect) return false;
  int w = 0, h = 0;
  SDL_GetWindowSize(rec->sdl, &w, &h);
  *rect = Rect{0, 0, w, h};
  return true;
}

bool IsTopmost(Hwnd window) {
  WindowRecord* rec = FindWindow(window);
  return rec && rec->topmost;
}

Hwnd GetActiveWindow() {
  // PumpEvents runs before g_active is read.
  PumpEvents();
  return detail::g_active;
}


Hwnd SetActiveWindow(Hwnd window) {
  // Returns the window active before. Whether the active window changes at once depends on
  // SetForegroundWindow.
  Hwnd old = detail::g_active;
  SetForegroundWindow(window);
  return old;
}

bool SetForegroundWindow(Hwnd window) {
  WindowRecord* rec = FindWindow(window);
  if (!rec) return false;
  // A hidden window is not raised, but the call still succeeds.
  if (rec->visible) {
    SDL_RaiseWindow(rec->sdl);
    detail::FocusOnShow(window, true);
  }
  return true;
}

bool BringWindowToTop(Hwnd window) { return SetForegroundWindow(window); }

Hwnd SetFocus(Hwnd window) {
  Hwnd old = detail::g_focus;
  // An unknown non-zero handle leaves g_focus as it was; the previous focus is returned either
  // way.
  if (window == 0 || FindWindow(window)) detail::g_focus = window;
  if (window) SetForegroundWindow(window);
  return old;
}

bool GetWindowPlacement(Hwnd window, WindowPlacement* placement) {
  WindowRecord* rec = FindWindow(window);
  // length must equal the structure's size. Only SW_SHOWNORMAL or SW_HIDE is reported, never
  // minimised or maximised.
  if (!rec || !placement || placement->length != sizeof(WindowPlacement)) return false;
  placement->flags = 0;
  placement->showCommand = rec->visible ? SW_SHOWNORMAL : SW_HIDE;
  return GetWindowRect(window, &placement->normalPosition);
}

bool SetWindowPlacement(Hwnd window, const WindowPlacement* placement) {
  if (!FindWindow(window) || !placement || placement->length != sizeof(WindowPlacement))
    return false;
  const Rect& r = placement->normalPosition;
  // SWP_NOZORDER keeps the topmost setting; the rectangle becomes a width and height.
  SetWindowPos(window, 0, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER);
  ShowWindow(window, placement->showCommand);
  return true;
}

int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXSCREEN:
    case SM_CYSCREEN: {
      // A changed mode takes precedence over the desktop's size; other indices give 0.
      if (detail::g_changed.active)
        return index == SM_CXSCREEN ? detail::g_changed.mode.w : detail::g_changed.mode.h;
      SDL_DisplayMode m;
      if (!detail::EnsureVideo() || SDL_GetDesktopDisplayMode(0, &m) != 0) return 0;
      return index == SM_CXSCREEN ? m.w : m.h;
    }
    default:
      return 0;
  }
}

int GetDesktopColourBits() {
  if (detail::g_changed.active) return detail::BitsOf(detail::g_changed.mode.format);
  SDL_DisplayMode m;
  if (!detail::EnsureVideo() || SDL_GetDesktopDisplayMode(0, &m) != 0) return 0;
  return detail::BitsOf(m.format);
}

namespace {
bool UsableBounds(int display, Rect* rect) {
  SDL_Rect r;
  // Falls back to the full display bounds when the usable bounds fail or are empty.
  if (SDL_GetDisplayUsableBounds(display, &r) != 0 || r.w <= 0 || r.h <= 0) {
    if (SDL_GetDisplayBounds(display, &r) != 0) return false;
  }
  *rect = Rect{r.x, r.y, r.x + r.w, r.y + r.h};
  return true;
}
}  // namespace

bool GetMonitorWorkArea(Hwnd window, Rect* rect) {
  WindowRecord* rec = FindWindow(window);
  if (!rec || !rect) return false;
  // A failed display lookup counts as display 0.
  int display = SDL_GetWindowDisplayIndex(rec->sdl);
  return UsableBounds(display < 0 ? 0 : display, rect);
}

bool GetWorkArea(Rect* rect) {
  if (!rect || !detail::EnsureVideo()) return false;
  return UsableBounds(0, rect);
}

int ChangeDisplaySettings(const DisplayMode* mode, unsigned) {
  // A null mode restores the desktop and takes every window out of fullscreen; the flags are never
  // read.
  if (!mode) {
    if (detail::g_changed.active) {
      detail::g_changed.active = false;
      for (auto& [h, rec] : detail::Windows()) detail::ApplyFullscreen(rec);
    }
    return DISP_CHANGE_SUCCESSFUL;
  }
  if (!detail::EnsureVideo()) return DISP_CHANGE_FAILED;
  SDL_DisplayMode desk{};
  SDL_GetDesktopDisplayMode(0, &desk);
  // Missing width or height come from the desktop mode.
  int w = (mode->fields & DM_PELSWIDTH) ? mode->width : desk.w;
  int h = (mode->fields & DM_PELSHEIGHT) ? mode->height : desk.h;
  // The first mode in SdlModes order that matches wins. Bits are compared only when DM_BITSPERPEL
  // is set. On DISP_CHANGE_BADMODE any earlier changed mode stays.
  for (const SDL_DisplayMode& m : detail::SdlModes()) {
    if (m.w != w || m.h != h) continue;
    if ((mode->fields & DM_BITSPERPEL) && detail::BitsOf(m.format) != mode->bitsPerPixel) continue;
    detail::g_changed.active = true;
    detail::g_changed.mode = m;
    for (auto& [hw, rec] : detail::Windows()) detail::ApplyFullscreen(rec);
    return DISP_CHANGE_SUCCESSFUL;
  }
  return DISP_CHANGE_BADMODE;
}

bool GetChangedDisplayMode(DisplayMode* mode) {
  if (!detail::g_changed.active) return false;
  // mode may be null to only ask whether a changed mode is active.
  if (mode) {
    const SDL_DisplayMode& m = detail::g_changed.mode;
    *mode = DisplayMode{DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL, detail::BitsOf(m.format),
                        m.w, m.h};
  }
  return true;
}

int LoadCursor(int id) { return id == IDC_ARROW ? 1 : 0; }

void SetCursor(int cursor) {
  // Before video starts, only the flag changes.
  detail::g_cursorShown = cursor != 0;
  if (detail::g_videoReady) SDL_ShowCursor(cursor ? SDL_ENABLE : SDL_DISABLE);
}

bool IsCursorShown() { return detail::g_cursorShown; }

SDL_Window* SdlWindowOf(Hwnd window) {
  WindowRecord* rec = FindWindow(window);
  return rec ? rec->sdl : nullptr;
}

}  // namespace plat
