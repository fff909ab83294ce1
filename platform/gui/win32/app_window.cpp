// The application's window: it carries the taskbar button when the main form
// does not, and owns the forms.
#include "platform/gui/application_link.h"
#include "platform/gui/form.h"
#include "platform/gui/win32/win32_private.h"

namespace {

// The application's window, while it exists.
HWND AppWindow = nullptr;

// The application's window shows nothing of itself: zero size, no minimum for
// its caption. It stands for the main form it owns towards the taskbar.
LRESULT CALLBACK ApplicationWindowProc(HWND Wnd, UINT Msg, WPARAM W, LPARAM L) {
  switch (Msg) {
    case WM_GETMINMAXINFO:
      reinterpret_cast<MINMAXINFO*>(L)->ptMinTrackSize = POINT{0, 0};
      return 0;
    case WM_ACTIVATE:
      // Activated from its button, it hands the activation on to the form the
      // user worked in last.
      if (LOWORD(W) != WA_INACTIVE && HIWORD(W) == 0) {
        HWND Last = GetLastActivePopup(Wnd);
        if (Last == Wnd) Last = Win32Backend::MainFormHandle();
        if (Last && Last != Wnd && GetWindow(Last, GW_OWNER) == Wnd && IsWindowVisible(Last) && IsWindowEnabled(Last)) {
          SetActiveWindow(Last);
          return 0;
        }
      }
      break;
    case WM_CLOSE:
      // Its button's Close is the main form's close button, once the main form has its window.
      if (TCustomForm* Main = ApplicationLink().MainForm(); Main && Main->Peer()) Main->NativeCloseRequested();
      return 0;
    case WM_NCDESTROY:
      AppWindow = nullptr;
      break;
    default:
      break;
  }
  return DefWindowProcW(Wnd, Msg, W, L);
}

}  // namespace

namespace Win32Backend {

HWND ApplicationWindow(const UnicodeString& Title) {
  if (AppWindow) return AppWindow;
  EnsureFormClass(L"TApplication", &ApplicationWindowProc);
  SetLastError(ERROR_SUCCESS);
  HWND Wnd =
      CreateWindowExW(0, L"TApplication", ToWide(Title).c_str(), WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 0,
                      0, 0, 0, nullptr, nullptr, Instance(), nullptr);
  if (!Wnd) RaiseLastError(u"Cannot create the application's window");
  AppWindow = Wnd;
  // Shown, for its taskbar button, but not through ShowWindow: the first
  // ShowWindow of the process belongs to the main form (SW_SHOWDEFAULT).
  SetWindowPos(Wnd, nullptr, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
  return Wnd;
}

bool IsApplicationWindow(HWND Handle) { return Handle && Handle == AppWindow; }

void DestroyApplicationWindow() {
  if (AppWindow) DestroyWindow(AppWindow);
  AppWindow = nullptr;
}

HWND MainFormHandle() {
  const TCustomForm* Main = ApplicationLink().MainForm();
  return Main ? HandleOf(*Main) : nullptr;
}

}  // namespace Win32Backend
