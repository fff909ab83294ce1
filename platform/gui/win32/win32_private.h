#pragma once

// What the Win32 backend's files share, by the file that defines it. The peers
// are form.cpp, button.cpp and memo.cpp (Backend::Create...Peer); each of the
// other files holds one concern of the backend, below in the order a change
// usually meets them.

#ifndef UNICODE
#define UNICODE
#endif
#ifndef _UNICODE
#define _UNICODE  // NOLINT(bugprone-reserved-identifier): the Windows headers' own switch
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include <string>

#include "platform/gui/graphics.h"
#include "platform/gui/peer.h"
#include "platform/rtl/unicode_string.h"

class TControl;
class TWinControl;
class TCustomForm;

namespace Win32Backend {

// ---- backend.cpp: the backend's start and end (Backend::Initialize, Initialized,
// Finalize, SetIcon).

// The executable's module, which owns the windows and classes the backend makes.
HINSTANCE Instance();
// Whether this process can show windows to a user at all (a service cannot).
bool HasVisibleWindowStation();

// ---- strings.cpp: text at the backend's edge.

// wchar_t is a UTF-16 code unit on Windows: the conversions copy, nothing more.
std::wstring ToWide(const UnicodeString& S);
UnicodeString FromWide(const wchar_t* S, std::size_t Length);
UnicodeString FromWide(const std::wstring& S);

// ---- errors.cpp: the system's failures as exceptions.

// The system's text for an error code, without the trailing line break.
UnicodeString ErrorText(DWORD Code);
// Raises Exception "What: <the system's text for GetLastError()>", or just What
// when the failure left no error code.
[[noreturn]] void RaiseLastError(const UnicodeString& What);

// ---- window_registry.cpp: the window registry.

// The native window of a peer and the control it shows. Every window made by
// the backend is registered here, so that a handle leads back to its control.
class TWindow {
public:
  explicit TWindow(TControl& Control) : FControl(Control) {}
  virtual ~TWindow();
  TWindow(const TWindow&) = delete;
  TWindow& operator=(const TWindow&) = delete;

  HWND Handle() const { return FHandle; }
  TControl& Control() const { return FControl; }

  // A notification (WM_COMMAND's code) that this control's window sent its
  // parent; returns whether it was used. Each kind of control knows its own.
  virtual bool Command(WORD /*Code*/) { return false; }

  // For a top-level window: the child that had the keyboard focus last, given
  // the focus back when the window is activated again.
  HWND FocusedChild = nullptr;

protected:
  // Records the handle (from WM_NCCREATE or CreateWindowExW) in the registry.
  void Attach(HWND Handle);
  // Forgets the handle: the window is being destroyed (WM_NCDESTROY).
  void Detach();
  // Destroys the window, if it still exists.
  void DestroyHandle();

private:
  TControl& FControl;
  HWND FHandle = nullptr;
};

// The peer's window for a handle made by the backend, or null.
TWindow* WindowFromHandle(HWND Handle);
// The form a window belongs to: its own or its top-level ancestor's; or null.
TCustomForm* FormFromHandle(HWND Handle);
// The native window of a control, or null while it has none.
HWND HandleOf(const TControl& Control);

// ---- child_window.cpp: a control's window inside its form's.

// A control's window inside its parent's: created visible or not as the control
// is, given its font, and subclassed so that the core hears of focus changes.
class TChildWindow : public TWindow {
public:
  TChildWindow(TWinControl& Control, TControlPeer& Parent, const wchar_t* ClassName, DWORD Style, DWORD ExStyle);
  ~TChildWindow() override;

  void MoveTo(const TRect& R);
  void Show(bool Visible);
  void Focus(TFocusReason Reason);
  void SetNativeText(const UnicodeString& Text);

private:
  static LRESULT CALLBACK SubclassProc(HWND Wnd, UINT Msg, WPARAM W, LPARAM L, UINT_PTR Id, DWORD_PTR Data);
  void FocusReceived();
};

// A control's peer over its child window. TBase is TControlPeer or one of its kinds.
template <class TBase>
class TChildPeer : public TBase, public TChildWindow {
public:
  using TChildWindow::TChildWindow;
  void SetBounds(const TRect& R) override { MoveTo(R); }
  void SetCaption(const UnicodeString& Caption) override { SetNativeText(Caption); }
  void SetVisible(bool Visible) override { Show(Visible); }
  void SetFocus(TFocusReason Reason) override { Focus(Reason); }
};

// ---- classes.cpp: the top-level windows' classes.

// Registers a top-level window class (a form's, the application's) on first
// use, with the executable's icon; it stays until Finalize.
void EnsureFormClass(const std::wstring& ClassName, WNDPROC Proc);
// Finalize's part: unregisters them all.
void UnregisterFormClasses();

// ---- fonts.cpp: native fonts.

// The native font for a core font, made once and kept until Finalize.
HFONT FontFor(const TFont& Font);
// Finalize's part: deletes them all.
void DeleteFonts();

// ---- frame.cpp: a form window's frame.

// A form window's styles from its BorderStyle and BorderIcons.
DWORD FormStyle(const TCustomForm& Form);
DWORD FormExStyle(const TCustomForm& Form);
// The window size whose client area is Width x Height for these styles.
SIZE WindowSizeForClient(DWORD Style, DWORD ExStyle, int Width, int Height);

// ---- app_window.cpp: the application's window.

// The application's window, of zero size so that the user never sees it: it
// carries the taskbar button when the main form does not, and owns the forms.
// Made on first call, destroyed by Finalize. Raises Exception when it cannot be made.
// Title is the application's, which the taskbar shows on the button.
HWND ApplicationWindow(const UnicodeString& Title);
bool IsApplicationWindow(HWND Handle);
// Finalize's part: destroys it, before its class goes.
void DestroyApplicationWindow();
// The main form's window, or null while it has none: the one the application's
// window stands for, which owns the other forms with MainFormOnTaskBar and an
// error box when no other form is active. The core names the main form
// (ApplicationLink().MainForm()).
HWND MainFormHandle();

// ---- keys.cpp: the core's keys in the message loop, and keyboard cues.

// Asks the top-level form of Window to show Cues (UISF_HIDEFOCUS for focus
// frames, UISF_HIDEACCEL for access key underlines) from now on, as the
// system's dialog manager does when the keyboard is used.
void ShowKeyboardCues(HWND Window, WORD Cues);
// The core's keyboard handling for a message the loop has taken from the queue:
// keys go to their form's DialogKey first. Returns whether the message was used
// and must not be translated or dispatched.
bool PreTranslate(MSG& Msg);

// ---- loop.cpp: the message loop (Backend::RunLoop, Quit, ForgetQuit).

// Handles one message from the queue as RunLoop does.
void HandleQueuedMessage(MSG& Msg);
// Finalize's part: forgets a Quit that no loop has ended on.
void ClearQuitRequest();

// ---- error_box.cpp: the error box (Backend::ShowErrorBox).
// ---- cursor.cpp: the busy cursor (Backend::ShowBusyCursor).

}  // namespace Win32Backend
