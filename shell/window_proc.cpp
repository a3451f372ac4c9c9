#include "shell/window_proc.h"

#include "core/call_by_name.h"
#include "core/error_state.h"
#include "platform/messages.h"
#include "shell/runtime.h"
#include "shell/settings.h"

namespace {
// Activation shows the title and resumes; deactivation marks the title and pauses (with
// auto-pause on). Debug builds and a shutdown under way leave both alone.
void OnActivate(uintptr_t wParam) {
  if (ProjectSettings.debugBuild || ShutdownBegun()) return;
  switch (wParam & 0xFFFF) {
    case plat::WA_ACTIVE:
    case plat::WA_CLICKACTIVE:
      plat::SetWindowText(MainWindowHandle, GetSavedWindowTitle().data);
      UpdatePauseState(0);
      break;
    case plat::WA_INACTIVE: {
      RtString title = GetSavedWindowTitle() + " <pause>";
      plat::SetWindowText(MainWindowHandle, title.data);
      UpdatePauseState(1);
      break;
    }
    default:
      break;
  }
}
}  // namespace

intptr_t MainWindowProc(plat::Hwnd window, unsigned message, uintptr_t wParam, intptr_t lParam) {
  switch (message) {
    case plat::WM_CLOSE:
      EndProgram(EndKind::Normal);
      // Back here only while the end is already under way.
      plat::DestroyWindow(window);
      plat::PostQuitMessage(0);
      return 0;
    case plat::WM_ACTIVATE:
      OnActivate(wParam);
      return 0;
    case plat::WM_ERASEBKGND:
      return 1;
    case plat::WM_SYSKEYUP:
      return 0;
    case plat::WM_SYSCOMMAND:
      switch (wParam & 0xFFF0) {
        case plat::SC_SCREENSAVE:
        case plat::SC_MONITORPOWER:
          return 0;  // refused: no screen saver, no power saving while the window is active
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
