// A form's peer: an overlapped top-level window of a class named after the form.
#include "platform/gui/form.h"
#include "platform/gui/win32/win32_private.h"
#include "platform/rtl/exception.h"

namespace {

// The window class is named as the program names the form's class: the class
// prefix and the form's name ("frmMain" is shown by class "TfrmMain").
std::wstring FormClassName(const TCustomForm& Form) {
  return Form.Name.IsEmpty() ? std::wstring(L"TForm") : L"T" + Win32Backend::ToWide(Form.Name);
}

class TFormPeer final : public TControlPeer, public Win32Backend::TWindow {
public:
  TFormPeer(TCustomForm& Form, const TFormWindowRole& Role);
  ~TFormPeer() override { DestroyHandle(); }

  void SetBounds(const TRect& R) override;
  void SetCaption(const UnicodeString& Caption) override {
    SetWindowTextW(Handle(), Win32Backend::ToWide(Caption).c_str());
  }
  void SetVisible(bool Visible) override;
  void SetFocus(TFocusReason) override { ::SetFocus(Handle()); }

private:
  static LRESULT CALLBACK WindowProc(HWND Wnd, UINT Msg, WPARAM W, LPARAM L);
  LRESULT HandleMessage(UINT Msg, WPARAM W, LPARAM L);
  // Gives the focus back to the child that had it; false when there is none to take it.
  bool RestoreFocus();

  TCustomForm& FForm;
  const bool FMainForm;
  HFONT FFont = nullptr;
  // WM_SIZE while the window is made reports the size the core gave it: nothing to tell.
  bool FCreating = true;
};

// The first window a process shows takes the show state its starter asked for.
bool AnyFormShown = false;

// Who carries a form's taskbar button: an owned window has none of its own.
struct TTaskbarPlacement {
  HWND Owner = nullptr;
  DWORD ExStyle = 0;
};

// With MainFormOnTaskBar, the main form carries the button, and so does any
// other form while the main form has no window; the others are owned by the
// main form. Without it, the application's window carries the button and owns
// every form.
TTaskbarPlacement TaskbarPlacement(const TFormWindowRole& Role) {
  if (!Role.MainFormOnTaskBar) return {Win32Backend::ApplicationWindow(Role.Title), 0};
  if (HWND MainWindow = Role.MainForm ? nullptr : Win32Backend::MainFormHandle()) return {MainWindow, 0};
  return {nullptr, WS_EX_APPWINDOW};
}

TFormPeer::TFormPeer(TCustomForm& Form, const TFormWindowRole& Role)
    : TWindow(Form), FForm(Form), FMainForm(Role.MainForm) {
  const std::wstring ClassName = FormClassName(Form);
  Win32Backend::EnsureFormClass(ClassName, &WindowProc);
  const TTaskbarPlacement Placement = TaskbarPlacement(Role);
  const DWORD Style = Win32Backend::FormStyle(Form);
  const DWORD ExStyle = Win32Backend::FormExStyle(Form) | Placement.ExStyle;
  const SIZE Size = Win32Backend::WindowSizeForClient(Style, ExStyle, Form.ClientWidth(), Form.ClientHeight());
  // The system chooses the position.
  SetLastError(ERROR_SUCCESS);
  HWND Wnd =
      CreateWindowExW(ExStyle, ClassName.c_str(), Win32Backend::ToWide(Form.Caption()).c_str(), Style, CW_USEDEFAULT,
                      CW_USEDEFAULT, Size.cx, Size.cy, Placement.Owner, nullptr, GetModuleHandleW(nullptr), this);
  if (!Wnd) Win32Backend::RaiseLastError(u"Cannot create the window " + Form.Name);
  FCreating = false;
  SendMessageW(Wnd, WM_SETFONT, reinterpret_cast<WPARAM>(Win32Backend::FontFor(Form.Font())), FALSE);
  // As a dialog starts: focus frames and underlines shown if the last input
  // came from the keyboard (or the user always wants them), else hidden until
  // the keyboard is used.
  SendMessageW(Wnd, WM_CHANGEUISTATE, MAKEWPARAM(UIS_INITIALIZE, UISF_HIDEFOCUS | UISF_HIDEACCEL), 0);
}

void TFormPeer::SetBounds(const TRect& R) {
  RECT Client{};
  GetClientRect(Handle(), &Client);
  if (Client.right == R.Width && Client.bottom == R.Height) return;
  const auto Style = static_cast<DWORD>(GetWindowLongW(Handle(), GWL_STYLE));
  const auto ExStyle = static_cast<DWORD>(GetWindowLongW(Handle(), GWL_EXSTYLE));
  const SIZE Size = Win32Backend::WindowSizeForClient(Style, ExStyle, R.Width, R.Height);
  if (IsIconic(Handle()) && IsWindowVisible(Handle())) {
    // Minimised, the window takes the size when it is restored.
    WINDOWPLACEMENT Placement{};
    Placement.length = sizeof(Placement);
    GetWindowPlacement(Handle(), &Placement);
    Placement.rcNormalPosition.right = Placement.rcNormalPosition.left + Size.cx;
    Placement.rcNormalPosition.bottom = Placement.rcNormalPosition.top + Size.cy;
    SetWindowPlacement(Handle(), &Placement);
    return;
  }
  SetWindowPos(Handle(), nullptr, 0, 0, Size.cx, Size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TFormPeer::SetVisible(bool Visible) {
  if (!Visible) {
    ShowWindow(Handle(), SW_HIDE);
    return;
  }
  if (IsWindowVisible(Handle())) return;
  ShowWindow(Handle(), AnyFormShown ? SW_SHOW : SW_SHOWDEFAULT);
  AnyFormShown = true;
}

bool TFormPeer::RestoreFocus() {
  HWND Child = FocusedChild;
  if (!Child || !Win32Backend::WindowFromHandle(Child) || !IsChild(Handle(), Child)) return false;
  if (!IsWindowVisible(Child) || !IsWindowEnabled(Child)) return false;
  ::SetFocus(Child);
  return true;
}

// The peer is found through the window registry, where WM_NCCREATE enters it
// and WM_NCDESTROY takes it out; messages before and after go to the default.
LRESULT CALLBACK TFormPeer::WindowProc(HWND Wnd, UINT Msg, WPARAM W, LPARAM L) {
  if (Msg == WM_NCCREATE) static_cast<TFormPeer*>(reinterpret_cast<CREATESTRUCTW*>(L)->lpCreateParams)->Attach(Wnd);
  auto* Self = static_cast<TFormPeer*>(Win32Backend::WindowFromHandle(Wnd));
  if (!Self) return DefWindowProcW(Wnd, Msg, W, L);
  if (Msg == WM_NCDESTROY) {
    Self->Detach();
    return DefWindowProcW(Wnd, Msg, W, L);
  }
  return Self->HandleMessage(Msg, W, L);
}

LRESULT TFormPeer::HandleMessage(UINT Msg, WPARAM W, LPARAM L) {
  switch (Msg) {
    case WM_SIZE:
      // Minimised, the client area is empty; the layout stays as it was for the restore.
      if (!FCreating && W != SIZE_MINIMIZED) {
        const int Width = LOWORD(L), Height = HIWORD(L);
        FForm.NativeResized(Width, Height);
      }
      return 0;
    case WM_CLOSE:
      // The core hides the form or ends the application; the window stays until its peer goes.
      FForm.NativeCloseRequested();
      return 0;
    case WM_COMMAND:
      // A control's notification goes to that control's peer.
      if (L != 0)
        if (Win32Backend::TWindow* Child = Win32Backend::WindowFromHandle(reinterpret_cast<HWND>(L)))
          if (Child->Command(HIWORD(W))) return 0;
      break;
    case WM_SYSCOMMAND:
      // Under the application's window, the main form minimises with it, so that
      // the button it carries shows the application minimised.
      if ((W & 0xFFF0) == SC_MINIMIZE && FMainForm) {
        HWND Owner = GetWindow(Handle(), GW_OWNER);
        if (Win32Backend::IsApplicationWindow(Owner)) {
          ShowWindow(Owner, SW_MINIMIZE);
          return 0;
        }
      }
      break;
    case WM_ACTIVATE:
      // Activated again, the focus goes back where the user left it, not to the frame.
      if (LOWORD(W) != WA_INACTIVE && HIWORD(W) == 0 && RestoreFocus()) return 0;
      break;
    case WM_SETFOCUS:
      RestoreFocus();
      return 0;
    case WM_SETFONT:
      FFont = reinterpret_cast<HFONT>(W);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(FFont);
    default:
      break;
  }
  return DefWindowProcW(Handle(), Msg, W, L);
}

}  // namespace

namespace Backend {
std::unique_ptr<TControlPeer> CreateFormPeer(TCustomForm& Form, const TFormWindowRole& Role) {
  return std::make_unique<TFormPeer>(Form, Role);
}
}  // namespace Backend
