// The procedure of the main window's class.
#pragma once
#include <cstdint>

#include "platform/window.h"

intptr_t MainWindowProc(plat::Hwnd window, unsigned message, uintptr_t wParam, intptr_t lParam);
