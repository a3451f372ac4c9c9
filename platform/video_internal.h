// State shared by the layer's window, message and GL code. Not for use outside platform/.
#pragma once
#include <SDL.h>

#include <map>
#include <string>

#include "platform/messages.h"
#include "platform/window.h"

namespace plat::detail {

struct WindowRecord {
  SDL_Window* sdl = nullptr;
  uint32_t sdlId = 0;
  std::string className;
  WndProc proc = nullptr;
  uint32_t style = 0;
  uint32_t exStyle = 0;
  std::string title;  // Windows-1252 bytes
  bool visible = false;
  bool topmost = false;
  int pixelFormat = 0;    // set by SetPixelFormat; 0 = not yet
  int createdFormat = 1;  // the format the SDL window was made with
};

// Initialises SDL video once (and again after a failed try); false without a video device,
// and when DISPLAY or WAYLAND_DISPLAY names a display that cannot be opened (SDL would fall
// back to a driver that shows nothing). SDL_VIDEODRIVER chooses a driver without that check.
bool EnsureVideo();
// What VideoError() reports from now on.
void SetVideoError(const std::string& text);
void SetVideoErrorFromSdl();
bool VideoReady();

std::map<Hwnd, WindowRecord>& Windows();
WindowRecord* FindWindow(Hwnd window);
Hwnd WindowOfSdlId(uint32_t id);

// Sets SDL's GL attributes for a pixel format of the layer.
void SetFormatAttributes(int format);
// A new SDL window for the record's title, style and geometry, in the given format.
SDL_Window* MakeSdlWindow(const WindowRecord& rec, int x, int y, int w, int h, int format);
// Puts a shown popup window into the changed display mode, or takes it out.
void ApplyFullscreen(WindowRecord& rec);

// Called by DestroyWindow and by a re-created SDL window (GL layer and queue bookkeeping).
void ForgetCurrentOn(Hwnd window);
void DeleteAllContexts();
void DropQueuedMessages(Hwnd window);

// Focus (window.cpp). SetActive posts WM_ACTIVATE to the window that loses the focus and the
// one that gains it; 0 leaves no window active. WindowGone drops the focus of a window that
// is being destroyed, without messages.
Hwnd ActiveWindow();
void SetActive(Hwnd window);
void WindowGone(Hwnd window);

// The queue (messages.cpp): a message put before every other message of its window, a mouse
// move that replaces one still waiting at the end of the queue, the screen-saver query for a
// window that gained the focus, the screen saver allowed again when no window holds it.
void PostFront(const Msg& msg);
void PostMouseMove(Hwnd window, uintptr_t wParam, intptr_t lParam);
void AskScreenSaver(Hwnd window);
void ReleaseScreenSaver();
// SIGINT and SIGTERM become close requests while video runs.
void InstallSignalHandlers();
void RestoreSignalHandlers();

// The focus moved: foreground input devices of other windows are taken away (dinput.cpp).
void NoteFocusChange();

// The input fold (input.cpp).
void FoldKey(const SDL_KeyboardEvent& e);
void FoldText(const SDL_TextInputEvent& e);
void FoldMouseMotion(const SDL_MouseMotionEvent& e);
void FoldMouseButton(const SDL_MouseButtonEvent& e);
void FoldMouseWheel(const SDL_MouseWheelEvent& e);
// The focus goes to this window (0: none), before ActiveWindow() says so: the mouse is told
// whether the program has the focus now, and everything it holds back comes in at once.
void NoteMouseFocus(Hwnd active);
// A window is destroyed (after its focus is dropped): where the program read the mouse in it,
// none is named until the next read names its window, so the one made anew for it counts.
void NoteMouseWindowGone(Hwnd window);
// A key message taken from the queue moves the key states that KeyDownByTakenMessages and
// GetKeyboardState report.
void NoteKeyMessageTaken(const Msg& msg);
bool KeyDownByTakenMessages(int virtualKey);

}  // namespace plat::detail
