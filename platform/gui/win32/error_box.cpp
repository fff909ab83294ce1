// The error box: the system's message box, owned by the window the user works in.
#include "platform/gui/win32/win32_private.h"

namespace Backend {

// A box needs no window of ours: it shows a failure before the backend is up
// and one of bringing it up. Only where no box can be shown at all (no
// interactive window station, no display) does the core write the text to
// standard error.
bool ShowErrorBox(const UnicodeString& Caption, const UnicodeString& Text) {
  if (Win32Backend::HasVisibleWindowStation()) {
    // Owned by the application's window the user is working in, if any.
    HWND Owner = nullptr;
    if (HWND Active = GetActiveWindow(); Active && Win32Backend::FormFromHandle(Active) && IsWindowVisible(Active))
      Owner = GetAncestor(Active, GA_ROOT);
    else if (HWND Handle = Win32Backend::MainFormHandle(); Handle && IsWindowVisible(Handle))
      Owner = Handle;
    // A box that could not be made answers 0, or -1 as a dialog does (Wine's,
    // with no display); a shown one the button that closed it.
    if (MessageBoxW(Owner, Win32Backend::ToWide(Text).c_str(), Win32Backend::ToWide(Caption).c_str(),
                    MB_OK | MB_ICONERROR | MB_TASKMODAL) > 0)
      return true;
  }
  return false;
}

}  // namespace Backend
