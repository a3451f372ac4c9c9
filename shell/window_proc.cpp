#include "shell/window_proc.h"

#include "core/error_state.h"
#include "platform/messages.h"

intptr_t MainWindowProc(plat::Hwnd window, unsigned message, uintptr_t wParam, intptr_t lParam) {
  switch (message) {
    case plat::WM_CLOSE:
      EndProgram(EndKind::Normal);
      // Back here only while the end is already under way.
      plat::DestroyWindow(window);
      plat::PostQuitMessage(0);
      return 0;
    case plat::WM_ERASEBKGND:
      return 1;
    case plat::WM_SYSKEYUP:
      return 0;
    case plat::WM_SYSCOMMAND:
      switch (wParam & 0xFFF0) {
        case plat::SC_SCREENSAVE:
        case plat::SC_MONITORPOWER:
          return 0;
        case plat::SC_CLOSE:
          plat::PostQuitMessage(0);
          return plat::DefWindowProc(window, message, wParam, lParam);
        default:
          return plat::DefWindowProc(window, message, wParam, lParam);
      }
    default:
      return plat::DefWindowProc(window, message, wParam, lParam);
  }
}
