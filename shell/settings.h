// Process-wide settings and the main window.
#pragma once
#include <cstdint>

#include "core/rt_string.h"
#include "platform/window.h"

// Written by the program's settings routine before the runtime starts.
struct ProjectSettingsData {
  int32_t fullScreen;       // non-zero: start in full screen
  int32_t hideMouse;        // non-zero: pointer hidden, mouse used exclusively
  int32_t framesPerSecond;  // frame limit; 0 or less = unlimited
  int32_t debugBuild;       // non-zero in debug builds of a program
  int32_t multisample;      // non-zero: ask for a multisampled pixel format (a sample count)
  int32_t desktopHeight;    // written by the window creation
  int32_t desktopWidth;
  int32_t windowHeight;     // drawing area
  int32_t windowWidth;
};
extern ProjectSettingsData ProjectSettings;

// The main window; 0 before the start-up made it and after the shutdown.
extern plat::Hwnd MainWindowHandle;
plat::Hwnd GetMainWindow();

// The title given to the start-up; shown while the window is active.
RtString& GetSavedWindowTitle();
