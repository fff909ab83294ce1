// The Win32 backend's start and end: the common controls, the check for a
// display, and what Finalize releases (the application's window, the window
// classes, the fonts). win32_private.h says which file holds what.
#include "platform/gui/win32/win32_private.h"
#include "platform/rtl/exception.h"

namespace {

bool IsInitialized = false;

}  // namespace

namespace Win32Backend {

HINSTANCE Instance() { return GetModuleHandleW(nullptr); }

bool HasVisibleWindowStation() {
  HWINSTA Station = GetProcessWindowStation();
  if (!Station) return false;
  USEROBJECTFLAGS Flags{};
  if (!GetUserObjectInformationW(Station, UOI_FLAGS, &Flags, sizeof(Flags), nullptr)) return false;
  return (Flags.dwFlags & WSF_VISIBLE) != 0;
}

}  // namespace Win32Backend

namespace Backend {

void Initialize() {
  if (IsInitialized) return;
  INITCOMMONCONTROLSEX Controls{};
  Controls.dwSize = sizeof(Controls);
  Controls.dwICC = ICC_STANDARD_CLASSES;
  if (!InitCommonControlsEx(&Controls)) Win32Backend::RaiseLastError(u"Cannot initialize the common controls");
  if (!Win32Backend::HasVisibleWindowStation())
    throw Exception(u"No display to show windows on: the process has no interactive window station");
  // A hidden window made and destroyed at once: it fails where the system has no display.
  SetLastError(ERROR_SUCCESS);
  HWND Probe =
      CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, Win32Backend::Instance(), nullptr);
  if (!Probe) Win32Backend::RaiseLastError(u"No display to show windows on");
  DestroyWindow(Probe);
  IsInitialized = true;
}

bool Initialized() { return IsInitialized; }

void Finalize() {
  if (!IsInitialized) return;
  // Before its class goes.
  Win32Backend::DestroyApplicationWindow();
  Win32Backend::UnregisterFormClasses();
  Win32Backend::DeleteFonts();
  Win32Backend::ClearQuitRequest();
  IsInitialized = false;
}

// The executable's icon group is the windows' icon (ApplicationIcon, classes.cpp).
void SetIcon(std::span<const TIconPng>) {}

}  // namespace Backend
