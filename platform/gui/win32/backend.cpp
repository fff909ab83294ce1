// The Win32 backend: the message loop, the error box, and what the peers share
// (the window registry, child windows, fonts, the core's key handling, the
// application's window).
#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/gui/form.h"
#include "platform/gui/win32/win32_private.h"
#include "platform/rtl/exception.h"

namespace {

bool IsInitialized = false;
bool IsQuitRequested = false;
std::vector<std::wstring> RegisteredClasses;
std::vector<std::pair<TFont, HFONT>> Fonts;
std::unordered_map<HWND, Win32Backend::TWindow*> Windows;

constexpr UINT_PTR ChildSubclassId = 1;
int NextChildId = 1;

// The application's window, while it exists.
HWND AppWindow = nullptr;
// The main form's window, while it exists: the one the application's window
// stands for, and the owner of an error box when no other form is active.
Win32Backend::TWindow* MainFormWindow = nullptr;

TCustomForm* MainForm() { return MainFormWindow ? GetParentForm(MainFormWindow->Control()) : nullptr; }
HWND MainFormHandle() { return MainFormWindow ? MainFormWindow->Handle() : nullptr; }

HINSTANCE Instance() { return GetModuleHandleW(nullptr); }

// Whether this process can show windows to a user at all (a service cannot).
bool HasVisibleWindowStation() {
  HWINSTA Station = GetProcessWindowStation();
  if (!Station) return false;
  USEROBJECTFLAGS Flags{};
  if (!GetUserObjectInformationW(Station, UOI_FLAGS, &Flags, sizeof(Flags), nullptr)) return false;
  return (Flags.dwFlags & WSF_VISIBLE) != 0;
}

// The application's icon, the executable's icon group "MAINICON"; the system's
// default without one.
HICON ApplicationIcon() {
  HICON Icon = LoadIconW(Instance(), L"MAINICON");
  return Icon ? Icon : LoadIconW(nullptr, IDI_APPLICATION);
}

TShiftState KeyShiftState(bool Alt) {
  TShiftState Shift;
  if (GetKeyState(VK_SHIFT) < 0) Shift.Include(ssShift);
  if (GetKeyState(VK_CONTROL) < 0) Shift.Include(ssCtrl);
  if (Alt) Shift.Include(ssAlt);
  return Shift;
}

bool FormKey(HWND Window, std::uint16_t Key, TShiftState Shift) {
  TCustomForm* Form = Win32Backend::FormFromHandle(Window);
  return Form && Form->NativeKey(Key, Shift);
}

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
        if (Last == Wnd) Last = MainFormHandle();
        if (Last && Last != Wnd && GetWindow(Last, GW_OWNER) == Wnd && IsWindowVisible(Last) && IsWindowEnabled(Last)) {
          SetActiveWindow(Last);
          return 0;
        }
      }
      break;
    case WM_CLOSE:
      // Its button's Close is the main form's close button.
      if (TCustomForm* Main = MainForm()) Main->NativeCloseRequested();
      return 0;
    case WM_NCDESTROY:
      AppWindow = nullptr;
      break;
    default:
      break;
  }
  return DefWindowProcW(Wnd, Msg, W, L);
}

char16_t UpperCase(char16_t C) {
  // CharUpperW takes a single character in the low word of its pointer argument.
  const auto Mapped = reinterpret_cast<ULONG_PTR>(CharUpperW(reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(C))));
  return static_cast<char16_t>(Mapped & 0xFFFF);
}

}  // namespace

namespace Win32Backend {

std::wstring ToWide(const UnicodeString& S) { return std::wstring(S.Data().begin(), S.Data().end()); }

UnicodeString FromWide(const wchar_t* S, std::size_t Length) {
  std::u16string Out(Length, u'\0');
  std::transform(S, S + Length, Out.begin(), [](wchar_t C) { return static_cast<char16_t>(C); });
  return UnicodeString(std::move(Out));
}

UnicodeString FromWide(const std::wstring& S) { return FromWide(S.data(), S.size()); }

UnicodeString ErrorText(DWORD Code) {
  wchar_t* Buffer = nullptr;
  const DWORD Length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, Code, 0, reinterpret_cast<LPWSTR>(&Buffer), 0, nullptr);
  UnicodeString Text;
  if (Length > 0 && Buffer) {
    std::wstring Message(Buffer, Length);
    while (!Message.empty() && (Message.back() == L'\r' || Message.back() == L'\n' || Message.back() == L' '))
      Message.pop_back();
    Text = FromWide(Message);
  } else {
    Text.sprintf(u"System error %u", static_cast<std::uint32_t>(Code));
  }
  if (Buffer) LocalFree(Buffer);
  return Text;
}

void RaiseLastError(const UnicodeString& What) {
  // Some failures set no error code (Wine's, where no display driver could be loaded).
  const DWORD Code = GetLastError();
  if (Code == ERROR_SUCCESS) throw Exception(What);
  throw Exception(What + u": " + ErrorText(Code));
}

TWindow::~TWindow() { DestroyHandle(); }

void TWindow::Attach(HWND Handle) {
  FHandle = Handle;
  Windows[Handle] = this;
}

void TWindow::Detach() {
  if (!FHandle) return;
  Windows.erase(FHandle);
  FHandle = nullptr;
}

void TWindow::DestroyHandle() {
  // WM_NCDESTROY detaches; a handle that is gone already is only forgotten.
  if (FHandle && !DestroyWindow(FHandle)) Detach();
}

TWindow* WindowFromHandle(HWND Handle) {
  const auto At = Windows.find(Handle);
  return At == Windows.end() ? nullptr : At->second;
}

TCustomForm* FormFromHandle(HWND Handle) {
  if (!Handle) return nullptr;
  TWindow* Window = WindowFromHandle(Handle);
  if (!Window) Window = WindowFromHandle(GetAncestor(Handle, GA_ROOT));
  return Window ? GetParentForm(Window->Control()) : nullptr;
}

HWND HandleOf(const TControl& Control) {
  auto* Window = dynamic_cast<TWindow*>(Control.Peer());
  return Window ? Window->Handle() : nullptr;
}

TChildWindow::TChildWindow(TWinControl& Control, TControlPeer& Parent, const wchar_t* ClassName, DWORD Style,
                           DWORD ExStyle)
    : TWindow(Control) {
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
    case WM_NCDESTROY:
      RemoveWindowSubclass(Wnd, &SubclassProc, ChildSubclassId);
      Self->Detach();
      break;
    default:
      break;
  }
  return DefSubclassProc(Wnd, Msg, W, L);
}

void TChildWindow::FocusReceived() {
  if (TWindow* Top = WindowFromHandle(GetAncestor(Handle(), GA_ROOT))) Top->FocusedChild = Handle();
  TCustomForm* Form = GetParentForm(Control());
  auto* Focused = dynamic_cast<TWinControl*>(&Control());
  if (Form && Focused) Form->NativeFocusChanged(Focused);
}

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

HFONT FontFor(const TFont& Font) {
  for (const auto& [Known, Handle] : Fonts)
    if (Known == Font) return Handle;
  LOGFONTW Description{};
  Description.lfHeight = Font.Height;
  Description.lfWeight = Font.Style.Contains(fsBold) ? FW_BOLD : FW_NORMAL;
  Description.lfItalic = Font.Style.Contains(fsItalic);
  Description.lfUnderline = Font.Style.Contains(fsUnderline);
  Description.lfStrikeOut = Font.Style.Contains(fsStrikeOut);
  Description.lfCharSet = static_cast<BYTE>(Font.Charset);  // DEFAULT_CHARSET is 1
  Description.lfOutPrecision = OUT_DEFAULT_PRECIS;
  Description.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  Description.lfQuality = DEFAULT_QUALITY;
  Description.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
  const std::wstring Face = ToWide(Font.Name).substr(0, LF_FACESIZE - 1);
  std::copy(Face.begin(), Face.end(), Description.lfFaceName);
  HFONT Handle = CreateFontIndirectW(&Description);
  if (!Handle) throw Exception(u"Cannot create the font " + Font.Name);
  Fonts.emplace_back(Font, Handle);
  return Handle;
}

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

void SetMainFormWindow(TWindow* Window) { MainFormWindow = Window; }

void ForgetMainFormWindow(const TWindow& Window) {
  if (MainFormWindow == &Window) MainFormWindow = nullptr;
}

void ShowKeyboardCues(HWND Window, WORD Cues) {
  HWND Top = GetAncestor(Window, GA_ROOT);
  if (Top && FormFromHandle(Top)) SendMessageW(Top, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, Cues), 0);
}

DWORD FormStyle(const TCustomForm& Form) {
  const TFormFrame Frame = Form.Frame();
  DWORD Style = WS_CLIPCHILDREN | (Frame.TitleBar ? WS_CAPTION : WS_POPUP);
  if (Frame.Sizeable) Style |= WS_THICKFRAME;
  if (Frame.SystemMenu) Style |= WS_SYSMENU;
  if (Frame.MinimizeButton) Style |= WS_MINIMIZEBOX;
  if (Frame.MaximizeButton) Style |= WS_MAXIMIZEBOX;
  return Style;
}

DWORD FormExStyle(const TCustomForm& Form) {
  const TFormFrame Frame = Form.Frame();
  DWORD ExStyle = WS_EX_CONTROLPARENT;
  if (Frame.DialogFrame) ExStyle |= WS_EX_DLGMODALFRAME;
  if (Frame.ToolWindow) ExStyle |= WS_EX_TOOLWINDOW;
  return ExStyle;
}

SIZE WindowSizeForClient(DWORD Style, DWORD ExStyle, int Width, int Height) {
  RECT R{0, 0, Width, Height};
  AdjustWindowRectEx(&R, Style, FALSE, ExStyle);
  return SIZE{R.right - R.left, R.bottom - R.top};
}

bool PreTranslate(MSG& Msg) {
  switch (Msg.message) {
    case WM_SYSKEYDOWN:
      // Alt, alone or with a key, shows the access keys' underlines. F10 is a
      // system key without Alt.
      if (HIWORD(Msg.lParam) & KF_ALTDOWN) ShowKeyboardCues(Msg.hwnd, UISF_HIDEACCEL);
      return false;
    case WM_KEYDOWN:
      // The form's keys that make no character of their own. Space is the
      // focused button's: the native button clicks on it.
      if (Msg.wParam != VK_TAB && Msg.wParam != VK_RETURN) return false;
      return FormKey(Msg.hwnd, static_cast<std::uint16_t>(Msg.wParam), KeyShiftState(false));
    case WM_CHAR:
    case WM_SYSCHAR: {
      // Characters typed alone or with Alt, whether they came from the keyboard
      // through TranslateMessage or were sent as such: the form's accelerators.
      // Tab and Enter come as keys above, never as characters.
      const bool Alt = Msg.message == WM_SYSCHAR;
      if (Alt) ShowKeyboardCues(Msg.hwnd, UISF_HIDEACCEL);
      const char16_t Key = UpperCase(static_cast<char16_t>(Msg.wParam));
      return IsAcceleratorKey(Key) && FormKey(Msg.hwnd, Key, KeyShiftState(Alt));
    }
    default:
      return false;
  }
}

void HandleQueuedMessage(MSG& Msg) {
  if (PreTranslate(Msg)) return;
  TranslateMessage(&Msg);
  DispatchMessageW(&Msg);
}

}  // namespace Win32Backend

namespace Backend {

void Initialize() {
  if (IsInitialized) return;
  INITCOMMONCONTROLSEX Controls{};
  Controls.dwSize = sizeof(Controls);
  Controls.dwICC = ICC_STANDARD_CLASSES;
  if (!InitCommonControlsEx(&Controls)) Win32Backend::RaiseLastError(u"Cannot initialize the common controls");
  if (!HasVisibleWindowStation())
    throw Exception(u"No display to show windows on: the process has no interactive window station");
  // A hidden window made and destroyed at once: it fails where the system has no display.
  SetLastError(ERROR_SUCCESS);
  HWND Probe = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, Instance(), nullptr);
  if (!Probe) Win32Backend::RaiseLastError(u"No display to show windows on");
  DestroyWindow(Probe);
  IsInitialized = true;
}

bool Initialized() { return IsInitialized; }

void RunLoop() {
  MSG Msg;
  while (!IsQuitRequested) {
    const BOOL Result = GetMessageW(&Msg, nullptr, 0, 0);
    if (Result == -1) Win32Backend::RaiseLastError(u"The message loop failed");
    if (Result == 0) break;
    Win32Backend::HandleQueuedMessage(Msg);
  }
  IsQuitRequested = false;
}

void Quit() {
  IsQuitRequested = true;
  PostQuitMessage(0);
}

void ForgetQuit() {
  IsQuitRequested = false;
  // The thread's quit message too, which would end the next loop once the
  // messages before it are handled.
  MSG Msg;
  while (PeekMessageW(&Msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }
}

void Finalize() {
  if (!IsInitialized) return;
  // Before its class goes.
  if (AppWindow) DestroyWindow(AppWindow);
  AppWindow = nullptr;
  for (const std::wstring& Name : RegisteredClasses) UnregisterClassW(Name.c_str(), Instance());
  RegisteredClasses.clear();
  for (const auto& Font : Fonts) DeleteObject(Font.second);
  Fonts.clear();
  IsQuitRequested = false;
  IsInitialized = false;
}

void ShowBusyCursor(bool Busy) {
  static HCURSOR Before = nullptr;
  if (!IsInitialized) return;
  if (Busy) {
    Before = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    return;
  }
  SetCursor(Before ? Before : LoadCursorW(nullptr, IDC_ARROW));
  // The window under the pointer sets its own cursor, as it would on the next
  // mouse move: the I-beam over a text box, say.
  POINT At{};
  if (!GetCursorPos(&At)) return;
  HWND Under = WindowFromPoint(At);
  if (!Under || GetWindowThreadProcessId(Under, nullptr) != GetCurrentThreadId()) return;
  const LRESULT Hit = SendMessageW(Under, WM_NCHITTEST, 0, MAKELPARAM(At.x, At.y));
  SendMessageW(Under, WM_SETCURSOR, reinterpret_cast<WPARAM>(Under), MAKELPARAM(Hit, WM_MOUSEMOVE));
}

// A box needs no window of ours: it shows a failure before the backend is up
// and one of bringing it up. Only where no box can be shown at all (no
// interactive window station, no display) does the core write the text to
// standard error.
bool ShowErrorBox(const UnicodeString& Caption, const UnicodeString& Text) {
  if (HasVisibleWindowStation()) {
    // Owned by the application's window the user is working in, if any.
    HWND Owner = nullptr;
    if (HWND Active = GetActiveWindow(); Active && Win32Backend::FormFromHandle(Active) && IsWindowVisible(Active))
      Owner = GetAncestor(Active, GA_ROOT);
    else if (HWND Handle = MainFormHandle(); Handle && IsWindowVisible(Handle))
      Owner = Handle;
    // A box that could not be made answers 0, or -1 as a dialog does (Wine's,
    // with no display); a shown one the button that closed it.
    if (MessageBoxW(Owner, Win32Backend::ToWide(Text).c_str(), Win32Backend::ToWide(Caption).c_str(),
                    MB_OK | MB_ICONERROR | MB_TASKMODAL) > 0)
      return true;
  }
  return false;
}

// The executable's icon group is the windows' icon (ApplicationIcon).
void SetIcon(std::span<const TIconPng>) {}

}  // namespace Backend
