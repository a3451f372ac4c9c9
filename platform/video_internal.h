// State shared by the layer's window, message and GL code. Not for use outside platform/.
#pragma once
#include <SDL.h>

#include <map>
#include <string>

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

// Initialises SDL video once (and again after a failed try); false without a video device.
bool EnsureVideo();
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

}  // namespace plat::detail
