// The top-level windows' classes: a form's and the application's, registered
// on first use and unregistered by Finalize.
#include <algorithm>
#include <vector>

#include "platform/gui/win32/win32_private.h"

namespace {

std::vector<std::wstring> RegisteredClasses;

// The application's icon, the executable's icon group "MAINICON"; the system's
// default without one.
HICON ApplicationIcon() {
  HICON Icon = LoadIconW(Win32Backend::Instance(), L"MAINICON");
  return Icon ? Icon : LoadIconW(nullptr, IDI_APPLICATION);
}

}  // namespace

namespace Win32Backend {

void EnsureFormClass(const std::wstring& ClassName, WNDPROC Proc) {
  if (std::find(RegisteredClasses.begin(), RegisteredClasses.end(), ClassName) != RegisteredClasses.end()) return;
  WNDCLASSEXW Class{};
  Class.cbSize = sizeof(Class);
  Class.lpfnWndProc = Proc;
  Class.hInstance = Instance();
  Class.hIcon = ApplicationIcon();
  Class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  Class.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
  Class.lpszClassName = ClassName.c_str();
  if (!RegisterClassExW(&Class)) RaiseLastError(u"Cannot register the window class " + FromWide(ClassName));
  RegisteredClasses.push_back(ClassName);
}

void UnregisterFormClasses() {
  for (const std::wstring& Name : RegisteredClasses) UnregisterClassW(Name.c_str(), Instance());
  RegisteredClasses.clear();
}

}  // namespace Win32Backend
