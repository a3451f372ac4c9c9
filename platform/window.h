// Windows of the layer: classes, top-level windows, styles, placement, the desktop and the
// display modes, the cursor. Built on SDL2 video; a window's size is its drawing area (the
// window manager draws the frame), so the frame metrics are 0.
#pragma once
#include <cstdint>
#include <string>

struct SDL_Window;

namespace plat {

// Handles are small integers; 0 is none. Every call accepts a null or stale handle.
using Hwnd = int;
using Hinstance = int;

// Insert-after values of SetWindowPos.
inline constexpr Hwnd HWND_TOPMOST = -1;
inline constexpr Hwnd HWND_NOTOPMOST = -2;

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// The window procedure: window, message, two parameters, result.
using WndProc = intptr_t (*)(Hwnd window, unsigned message, uintptr_t wParam, intptr_t lParam);

// Class styles (kept, without effect here).
inline constexpr unsigned CS_OWNDC = 0x0020;
inline constexpr unsigned CS_BYTEALIGNCLIENT = 0x1000;
inline constexpr unsigned CS_BYTEALIGNWINDOW = 0x2000;

struct WindowClass {
  unsigned style = 0;
  WndProc proc = nullptr;
  Hinstance instance = 0;
  int icon = 0;
  const char* name = nullptr;
};

// The instance of the running program (never 0).
Hinstance GetModuleInstance();
// An icon resource of the instance; the program has none, so 0.
int LoadIcon(Hinstance instance, int resource);

// False when the name is empty, the procedure null, or the name already registered.
bool RegisterWindowClass(const WindowClass& wc);
// False when the class is not registered or a window of it still exists.
bool UnregisterWindowClass(const char* name);

// Window styles.
inline constexpr uint32_t WS_POPUP = 0x80000000u;
inline constexpr uint32_t WS_VISIBLE = 0x10000000u;
inline constexpr uint32_t WS_CLIPSIBLINGS = 0x04000000u;
inline constexpr uint32_t WS_CLIPCHILDREN = 0x02000000u;
inline constexpr uint32_t WS_MAXIMIZE = 0x01000000u;
inline constexpr uint32_t WS_CAPTION = 0x00C00000u;
inline constexpr uint32_t WS_SYSMENU = 0x00080000u;
inline constexpr uint32_t WS_MINIMIZEBOX = 0x00020000u;
inline constexpr int GWL_STYLE = -16;
inline constexpr int GWL_EXSTYLE = -20;

// Why video, a window class, the last window or the last GL context could not be made since
// the last ClearVideoError: SDL's own text, the display named by DISPLAY or WAYLAND_DISPLAY
// that cannot be opened, or the class name that is taken ("" when nothing failed).
std::string VideoError();
void ClearVideoError();

// Creates a top-level window of a registered class, hidden unless the style has WS_VISIBLE.
// The window gets the layer's fixed pixel format (see gl.h) until SetPixelFormat picks another.
// A window with a caption is decorated; any other style is borderless. 0 on failure (class not
// registered, no video device, no OpenGL).
Hwnd CreateWindowEx(uint32_t exStyle, const char* className, const char* title, uint32_t style,
                    int x, int y, int width, int height, Hwnd parent, Hinstance instance);
// Sends WM_DESTROY to the procedure, drops the window's queued messages and destroys it.
bool DestroyWindow(Hwnd window);
bool IsWindow(Hwnd window);
// Calls fn for every window, oldest first, while it returns true.
void EnumWindows(bool (*fn)(Hwnd window, void* data), void* data);

inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOWMINIMIZED = 2;
inline constexpr int SW_MAXIMIZE = 3;
inline constexpr int SW_SHOWNOACTIVATE = 4;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_RESTORE = 9;
// Returns whether the window was visible before.
bool ShowWindow(Hwnd window, int command);
bool IsWindowVisible(Hwnd window);
bool UpdateWindow(Hwnd window);
// Repaint requests; nothing is painted by the system here.
bool InvalidateRect(Hwnd window);

// Titles are Windows-1252 bytes, kept as given; the desktop sees them as UTF-8.
bool SetWindowText(Hwnd window, const char* text);
// Copies at most max - 1 bytes and a NUL; returns the bytes copied.
int GetWindowText(Hwnd window, char* buffer, int max);

// GWL_STYLE and GWL_EXSTYLE; returns the previous value (0 for a bad handle or index).
// GetWindowLong reports WS_VISIBLE while the window is shown.
uint32_t SetWindowLong(Hwnd window, int index, uint32_t value);
uint32_t GetWindowLong(Hwnd window, int index);

inline constexpr unsigned SWP_NOSIZE = 0x0001;
inline constexpr unsigned SWP_NOMOVE = 0x0002;
inline constexpr unsigned SWP_NOZORDER = 0x0004;
inline constexpr unsigned SWP_SHOWWINDOW = 0x0040;
inline constexpr unsigned SWP_HIDEWINDOW = 0x0080;
// insertAfter: HWND_TOPMOST or HWND_NOTOPMOST change the stacking; anything else keeps it.
bool SetWindowPos(Hwnd window, Hwnd insertAfter, int x, int y, int width, int height,
                  unsigned flags);
bool GetWindowRect(Hwnd window, Rect* rect);
bool GetClientRect(Hwnd window, Rect* rect);
bool IsTopmost(Hwnd window);

// The window with the focus: 0 while none of the layer's windows has it. Drains events first.
Hwnd GetActiveWindow();
// Ask for the focus for a shown window (drivers without focus reports give it at once).
// SetActiveWindow returns the window that was active.
Hwnd SetActiveWindow(Hwnd window);
bool SetForegroundWindow(Hwnd window);
bool BringWindowToTop(Hwnd window);
Hwnd SetFocus(Hwnd window);

// Placement of a window (show state and normal position).
struct WindowPlacement {
  unsigned length = sizeof(WindowPlacement);
  unsigned flags = 0;
  int showCommand = SW_SHOWNORMAL;
  Rect normalPosition;
};
bool GetWindowPlacement(Hwnd window, WindowPlacement* placement);
bool SetWindowPlacement(Hwnd window, const WindowPlacement* placement);

// System metrics: screen size (of the current display mode), caption and border sizes (0).
inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;
inline constexpr int SM_CYCAPTION = 4;
inline constexpr int SM_CXBORDER = 5;
inline constexpr int SM_CYBORDER = 6;
int GetSystemMetrics(int index);
// Bits per pixel of the desktop (32 for the usual 8-bit-per-channel desktop); 0 without video.
int GetDesktopColourBits();
// Work area of the display nearest the window (false when there is no such window).
bool GetMonitorWorkArea(Hwnd window, Rect* rect);
// Work area of the primary display.
bool GetWorkArea(Rect* rect);

// Display modes. A changed mode is taken by the popup window that covers the screen while it
// is shown (the full-screen window); ChangeDisplaySettings(nullptr, 0) returns to the desktop.
inline constexpr uint32_t DM_BITSPERPEL = 0x00040000u;
inline constexpr uint32_t DM_PELSWIDTH = 0x00080000u;
inline constexpr uint32_t DM_PELSHEIGHT = 0x00100000u;
inline constexpr unsigned CDS_FULLSCREEN = 0x4;
inline constexpr int DISP_CHANGE_SUCCESSFUL = 0;
inline constexpr int DISP_CHANGE_FAILED = -1;
inline constexpr int DISP_CHANGE_BADMODE = -2;
struct DisplayMode {
  uint32_t fields = 0;
  int bitsPerPixel = 0;
  int width = 0;
  int height = 0;
};
// Succeeds only for a mode the display reports (width, height and, with DM_BITSPERPEL, depth).
int ChangeDisplaySettings(const DisplayMode* mode, unsigned flags);
// True while a changed mode is in force; mode receives it.
bool GetChangedDisplayMode(DisplayMode* mode);

// Cursor over the layer's windows.
inline constexpr int IDC_ARROW = 32512;
int LoadCursor(int id);   // the arrow for IDC_ARROW, else 0
void SetCursor(int cursor);  // 0 hides the pointer, anything else shows the arrow
bool IsCursorShown();

// A short tone through the audio device (audio.cpp), whatever the MB_* type of msgbox.h;
// nothing without an audio device.
void MessageBeep(unsigned type);

// The SDL window behind a handle (for the GL layer and tests); null for a bad handle.
SDL_Window* SdlWindowOf(Hwnd window);

}  // namespace plat
