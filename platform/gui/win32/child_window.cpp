// A control's window inside its form's, subclassed so that the core hears of
// its focus.
#include "platform/gui/form.h"
#include "platform/gui/win32/win32_private.h"
#include "platform/rtl/exception.h"

namespace {

constexpr UINT_PTR ChildSubclassId = 1;
// Child ids run from 1 to 0xFFF0 and then start over, so 0 is never given out: 0xFFF0 % 0xFFF0 + 1
// is 1.
int NextChildId = 1;

}  // namespace

namespace Win32Backend {

TChildWindow::TChildWindow(TWinControl& Control, TControlPeer& Parent, const wchar_t* ClassName, DWORD Style,
                           DWORD ExStyle)
    : TWindow(Control) {
  // The parent must already have its native window, since WS_CHILD creation needs one. This throws
  // before an id is used up or a window made.
  auto* ParentWindow = dynamic_cast<TWindow*>(&Parent);
  if (!ParentWindow || !ParentWindow->Handle())
    throw Exception(u"The control " + Control.Name + u" has no parent window");
  const TRect R = Control.BoundsRect();
  const int Id = NextChildId;
  NextChildId = NextChildId % 0xFFF0 + 1;
  SetLastError(ERROR_SUCCESS);
  HWND Handle = CreateWindowExW(ExStyle, ClassName, L"", Style | WS_CHILD | (Control.Visible() ? WS_VISIBLE : 0),
                                R.Left, R.Top, R.Width, R.Height, ParentWindow->Handle(),
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(Id)), Instance(), nullptr);
  if (!Handle) RaiseLastError(u"Cannot create the window of " + Control.Name);
  Attach(Handle);
  // The subclass carries this object's address, which SubclassProc casts back. On failure the
  // window is destroyed here, because a constructor that throws never reaches ~TChildWindow.
  if (!SetWindowSubclass(Handle, &SubclassProc, ChildSubclassId, reinterpret_cast<DWORD_PTR>(this))) {
    DestroyHandle();
    throw Exception(u"Cannot subclass the window of " + Control.Name);
  }
  // Without it the control draws in the bold system font.
  SendMessageW(Handle, WM_SETFONT, reinterpret_cast<WPARAM>(FontFor(Control.Font())), FALSE);
}

TChildWindow::~TChildWindow() { DestroyHandle(); }

void TChildWindow::MoveTo(const TRect& R) { MoveWindow(Handle(), R.Left, R.Top, R.Width, R.Height, TRUE); }

void TChildWindow::Show(bool Visible) { ShowWindow(Handle(), Visible ? SW_SHOWNA : SW_HIDE); }

// SetFocus sends WM_SETFOCUS before it returns, so FocusReceived has already run by then; the cues
// must therefore be switched on first.
void TChildWindow::Focus(TFocusReason Reason) {
  // Moved by the keyboard, the focus shows its frame, as in a dialog; the
  // control draws it as it takes the focus.
  if (Reason != frOther) ShowKeyboardCues(Handle(), UISF_HIDEFOCUS);
  ::SetFocus(Handle());
}

void TChildWindow::SetNativeText(const UnicodeString& Text) { SetWindowTextW(Handle(), ToWide(Text).c_str()); }

LRESULT CALLBACK TChildWindow::SubclassProc(HWND Wnd, UINT Msg, WPARAM W, LPARAM L, UINT_PTR, DWORD_PTR Data) {
  auto* Self = reinterpret_cast<TChildWindow*>(Data);
  switch (Msg) {
    case WM_SETFOCUS:
      Self->FocusReceived();
      break;
    // The window's last message: the subclass goes and the object lets go of the handle, whether
    // DestroyHandle or the parent's destruction ended the window. DefSubclassProc still passes the
    // message on, without using Self.
    case WM_NCDESTROY:
      RemoveWindowSubclass(Wnd, &SubclassProc, ChildSubclassId);
      Self->Detach();
      break;
    default:
      break;
  }
  return DefSubclassProc(Wnd, Msg, W, L);
}

// Runs for a focus change from any source, a mouse click as well as Focus. The top-level window
// notes the child's handle before the form is told, so NativeFocusChanged finds it up to date.
void TChildWindow::FocusReceived() {
  if (TWindow* Top = WindowFromHandle(GetAncestor(Handle(), GA_ROOT))) Top->FocusedChild = Handle();
  TCustomForm* Form = GetParentForm(Control());
  auto* Focused = dynamic_cast<TWinControl*>(&Control());
  if (Form && Focused) Form->NativeFocusChanged(Focused);
}

}  // namespace Win32Backend
