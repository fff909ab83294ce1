// The GUI tests' native access with Win32's own means: window messages in, window state out.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/gui/application.h"
#include "platform/gui/win32/win32_private.h"
#include "tests/native_access/native_access.h"
// After windows.h, which it needs.
#include <oleacc.h>
#include "platform/rtl/exception.h"

namespace {

UnicodeString WindowText(HWND Wnd) {
  const auto Length = SendMessageW(Wnd, WM_GETTEXTLENGTH, 0, 0);
  if (Length <= 0) return UnicodeString();
  std::wstring Buffer(static_cast<std::size_t>(Length) + 1, L'\0');
  const auto Copied = SendMessageW(Wnd, WM_GETTEXT, Buffer.size(), reinterpret_cast<LPARAM>(Buffer.data()));
  Buffer.resize(static_cast<std::size_t>(std::max<LRESULT>(Copied, 0)));
  return Win32Backend::FromWide(Buffer);
}

std::wstring ClassOf(HWND Wnd) {
  wchar_t Name[64] = {};
  const int Length = GetClassNameW(Wnd, Name, 64);
  return std::wstring(Name, static_cast<std::size_t>(std::max(Length, 0)));
}

bool SameClass(const std::wstring& A, const wchar_t* B) {
  return CompareStringOrdinal(A.c_str(), -1, B, -1, TRUE) == CSTR_EQUAL;
}

HWND Require(const TControl& Control) {
  HWND Wnd = Win32Backend::HandleOf(Control);
  if (!Wnd) throw Exception(u"The control " + Control.Name + u" has no window");
  return Wnd;
}

// The font a window draws with: the system font when it was given none.
LOGFONTW FontOf(HWND Wnd) {
  auto Font = reinterpret_cast<HGDIOBJ>(SendMessageW(Wnd, WM_GETFONT, 0, 0));
  if (!Font) Font = GetStockObject(SYSTEM_FONT);
  LOGFONTW Description{};
  GetObjectW(Font, sizeof(Description), &Description);
  return Description;
}

// A message box's content, read from its controls.
struct TBoxContent {
  UnicodeString Text;
  HWND Icon = nullptr;
  int Buttons = 0;
};

BOOL CALLBACK ReadBoxChild(HWND Child, LPARAM Data) {
  auto& Content = *reinterpret_cast<TBoxContent*>(Data);
  const std::wstring Class = ClassOf(Child);
  const auto Style = static_cast<DWORD>(GetWindowLongW(Child, GWL_STYLE));
  if (!(Style & WS_VISIBLE)) return TRUE;
  if (SameClass(Class, L"Button")) {
    ++Content.Buttons;
  } else if (SameClass(Class, L"Static")) {
    if ((Style & SS_TYPEMASK) == SS_ICON)
      Content.Icon = Child;
    else if (GetDlgCtrlID(Child) == 0xFFFF || Content.Text.IsEmpty())
      Content.Text = WindowText(Child);  // the message's own control has id 0xFFFF
  }
  return TRUE;
}

// The cursor this thread set last, which its windows show: the system's shared
// wait cursor is the very handle LoadCursor gives.
bool BusyCursorShown() { return GetCursor() == LoadCursorW(nullptr, IDC_WAIT); }

class TWin32NativeAccess final : public TNativeAccess {
public:
  TWin32NativeAccess();
  ~TWin32NativeAccess() override;

  UnicodeString Caption(TCustomForm& Form) override { return WindowText(Require(Form)); }
  TRect ClientRect(TCustomForm& Form) override;
  TRect Bounds(TControl& Control) override;
  bool IsShown(TControl& Control) override { return IsWindowVisible(Require(Control)) != FALSE; }
  bool IsOwnTaskbarWindow(TCustomForm& Form) override;
  TFrameSeen Frame(TCustomForm& Form) override;
  TWinControl* Focused(TCustomForm& Form) override;
  // The window's UI state, as the controls read it when they draw.
  bool ShowsFocusCue(TCustomForm& Form) override {
    return (SendMessageW(Require(Form), WM_QUERYUISTATE, 0, 0) & UISF_HIDEFOCUS) == 0;
  }
  UnicodeString Text(TControl& Control) override { return WindowText(Require(Control)); }
  bool ShowsBusyCursor(TCustomForm&) override { return BusyCursorShown(); }
  UnicodeString FontFamily(TControl& Control) override;
  int FontPixelHeight(TControl& Control) override;
  UnicodeString AccessibleName(TControl& Control) override;

  void Click(TControl& Control) override;
  void PressKey(std::uint16_t Key, TShiftState Shift) override;
  void Select(TControl& Memo, int Start, int End) override {
    SendMessageW(Require(Memo), EM_SETSEL, static_cast<WPARAM>(Start), End);
  }
  std::pair<int, int> Selection(TControl& Memo) override {
    DWORD Start = 0, End = 0;
    SendMessageW(Require(Memo), EM_GETSEL, reinterpret_cast<WPARAM>(&Start), reinterpret_cast<LPARAM>(&End));
    return {static_cast<int>(Start), static_cast<int>(End)};
  }
  TLinesInView LinesInView(TControl& Memo) override;
  TRowsSeen Rows(TControl& Memo) override;
  void TurnWheel(TControl& Control, int Notches) override;
  void ClickScrollArrow(TControl& Memo, int Clicks) override {
    HWND Edit = Require(Memo);
    for (int I = 0; I < std::abs(Clicks); ++I)
      SendMessageW(Edit, WM_VSCROLL, MAKEWPARAM(Clicks > 0 ? SB_LINEUP : SB_LINEDOWN, 0), 0);
    ProcessEvents();
  }
  bool ChooseFromContextMenu(TControl& Memo, TEditCommand Command) override {
    // The edit box's menu has Undo, enabled as EM_CANUNDO says, which sends
    // WM_UNDO; it has no Redo.
    HWND Edit = Require(Memo);
    if (Command != ecUndo || !SendMessageW(Edit, EM_CANUNDO, 0, 0)) return false;
    SendMessageW(Edit, WM_UNDO, 0, 0);
    return true;
  }
  void TypeText(const UnicodeString& Text) override;
  void PostClick(TControl& Control) override;
  void ResizeClient(TCustomForm& Form, int Width, int Height) override;
  void Maximize(TCustomForm& Form) override {
    SendMessageW(Require(Form), WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    ProcessEvents();
  }
  void Restore(TCustomForm& Form) override {
    SendMessageW(Require(Form), WM_SYSCOMMAND, SC_RESTORE, 0);
    ProcessEvents();
  }
  void CloseWindow(TCustomForm& Form) override;

  void ProcessEvents() override;
  bool WaitUntil(const std::function<bool()>& Condition, int TimeoutMs) override;

  std::vector<TBoxSeen> TakeBoxesSeen() override;

private:
  static LRESULT CALLBACK BoxHook(int Code, WPARAM W, LPARAM L);
  void BoxActivated(HWND Box);
  void BoxDestroying(HWND Box);

  HHOOK FHook = nullptr;
  std::vector<TBoxSeen> FBoxes;
  std::vector<HWND> FBoxesClosing;
};

TWin32NativeAccess* TheAccess = nullptr;

TWin32NativeAccess::TWin32NativeAccess() {
  // A hook of this thread only: the application's boxes are shown on it.
  FHook = SetWindowsHookExW(WH_CBT, &BoxHook, nullptr, GetCurrentThreadId());
  if (!FHook) Win32Backend::RaiseLastError(u"Cannot watch for message boxes");
  TheAccess = this;
}

TWin32NativeAccess::~TWin32NativeAccess() {
  UnhookWindowsHookEx(FHook);
  TheAccess = nullptr;
}

LRESULT CALLBACK TWin32NativeAccess::BoxHook(int Code, WPARAM W, LPARAM L) {
  if (TheAccess) {
    if (Code == HCBT_ACTIVATE) TheAccess->BoxActivated(reinterpret_cast<HWND>(W));
    if (Code == HCBT_DESTROYWND) TheAccess->BoxDestroying(reinterpret_cast<HWND>(W));
  }
  return CallNextHookEx(nullptr, Code, W, L);
}

void TWin32NativeAccess::BoxActivated(HWND Box) {
  if (!SameClass(ClassOf(Box), L"#32770")) return;
  // A box may be activated again before its OK is handled: it is closed once.
  if (std::find(FBoxesClosing.begin(), FBoxesClosing.end(), Box) != FBoxesClosing.end()) return;
  FBoxesClosing.push_back(Box);
  PostMessageW(Box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(Box, IDOK)));
}

// Read as the box goes: its first activation may come before its text and
// buttons are set (Wine), its destruction always after, with its controls still there.
void TWin32NativeAccess::BoxDestroying(HWND Box) {
  const auto At = std::find(FBoxesClosing.begin(), FBoxesClosing.end(), Box);
  if (At == FBoxesClosing.end()) return;
  FBoxesClosing.erase(At);
  TBoxContent Content;
  EnumChildWindows(Box, &ReadBoxChild, reinterpret_cast<LPARAM>(&Content));
  TBoxSeen Seen;
  Seen.Caption = WindowText(Box);
  Seen.Text = Content.Text;
  // The error icon is the system's shared one, the very handle LoadIcon gives.
  Seen.ErrorIcon = Content.Icon && reinterpret_cast<HICON>(SendMessageW(Content.Icon, STM_GETICON, 0, 0)) ==
                                       LoadIconW(nullptr, IDI_ERROR);
  Seen.ButtonCount = Content.Buttons;
  Seen.BusyCursor = BusyCursorShown();
  FBoxes.push_back(std::move(Seen));
}

std::vector<TNativeAccess::TBoxSeen> TWin32NativeAccess::TakeBoxesSeen() { return std::exchange(FBoxes, {}); }

TRect TWin32NativeAccess::ClientRect(TCustomForm& Form) {
  RECT R{};
  GetClientRect(Require(Form), &R);
  return {0, 0, R.right - R.left, R.bottom - R.top};
}

TRect TWin32NativeAccess::Bounds(TControl& Control) {
  HWND Wnd = Require(Control);
  RECT R{};
  GetWindowRect(Wnd, &R);
  // Screen coordinates for a top-level window, else the parent's client coordinates.
  const bool Child = (GetWindowLongW(Wnd, GWL_STYLE) & WS_CHILD) != 0;
  MapWindowPoints(nullptr, Child ? GetParent(Wnd) : nullptr, reinterpret_cast<POINT*>(&R), 2);
  return {R.left, R.top, R.right - R.left, R.bottom - R.top};
}

bool TWin32NativeAccess::IsOwnTaskbarWindow(TCustomForm& Form) {
  HWND Wnd = Require(Form);
  const auto Style = static_cast<DWORD>(GetWindowLongW(Wnd, GWL_STYLE));
  const auto ExStyle = static_cast<DWORD>(GetWindowLongW(Wnd, GWL_EXSTYLE));
  return !GetWindow(Wnd, GW_OWNER) && !GetParent(Wnd) && !(Style & WS_CHILD) && !(ExStyle & WS_EX_TOOLWINDOW);
}

TNativeAccess::TFrameSeen TWin32NativeAccess::Frame(TCustomForm& Form) {
  const auto Style = static_cast<DWORD>(GetWindowLongW(Require(Form), GWL_STYLE));
  return {(Style & WS_THICKFRAME) != 0, (Style & WS_SYSMENU) != 0, (Style & WS_MINIMIZEBOX) != 0,
          (Style & WS_MAXIMIZEBOX) != 0};
}

TWinControl* TWin32NativeAccess::Focused(TCustomForm& Form) {
  Win32Backend::TWindow* Window = Win32Backend::WindowFromHandle(GetFocus());
  if (!Window || GetParentForm(Window->Control()) != &Form) return nullptr;
  return dynamic_cast<TWinControl*>(&Window->Control());
}

UnicodeString TWin32NativeAccess::FontFamily(TControl& Control) {
  const LOGFONTW Font = FontOf(Require(Control));
  return Win32Backend::FromWide(Font.lfFaceName, wcsnlen(Font.lfFaceName, LF_FACESIZE));
}

// What the layer's object for the window's client area says of itself, as a
// screen reader reads a control when it takes the focus.
UnicodeString TWin32NativeAccess::AccessibleName(TControl& Control) {
  IAccessible* Object = nullptr;
  if (FAILED(AccessibleObjectFromWindow(Require(Control), static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                        reinterpret_cast<void**>(&Object))) ||
      !Object)
    throw Exception(u"The accessibility layer has no object for " + Control.Name);
  VARIANT Self;
  VariantInit(&Self);
  Self.vt = VT_I4;
  Self.lVal = CHILDID_SELF;
  BSTR Name = nullptr;
  const HRESULT Result = Object->get_accName(Self, &Name);
  UnicodeString Out = SUCCEEDED(Result) && Name ? Win32Backend::FromWide(Name, SysStringLen(Name)) : UnicodeString();
  SysFreeString(Name);
  Object->Release();
  return Out;
}

// The metrics of the font a window draws with.
TEXTMETRICW MetricsOf(HWND Wnd) {
  const LOGFONTW Font = FontOf(Wnd);
  HDC Dc = GetDC(Wnd);
  HFONT Handle = CreateFontIndirectW(&Font);
  HGDIOBJ Old = SelectObject(Dc, Handle);
  TEXTMETRICW Metrics{};
  GetTextMetricsW(Dc, &Metrics);
  SelectObject(Dc, Old);
  DeleteObject(Handle);
  ReleaseDC(Wnd, Dc);
  return Metrics;
}

// The line of Lines that holds the character at Index: the breaks before it, "\r\n" one.
int LineAt(const std::u16string& Text, std::size_t Index) {
  int Line = 0;
  for (std::size_t I = 0; I < std::min(Index, Text.size()); ++I) {
    if (Text[I] == u'\r' && I + 1 < Text.size() && Text[I + 1] == u'\n') continue;
    if (Text[I] == u'\r' || Text[I] == u'\n') ++Line;
  }
  return Line;
}

// The box's rows are its wrapped lines: the first shown, and where each row
// starts in the text, which says the line of Lines it belongs to.
TNativeAccess::TLinesInView TWin32NativeAccess::LinesInView(TControl& Memo) {
  HWND Edit = Require(Memo);
  const std::u16string Text = WindowText(Edit).Data();
  const auto LineOf = [&Text](LRESULT Index) {
    return LineAt(Text, static_cast<std::size_t>(std::max<LRESULT>(Index, 0)));
  };
  const auto RowStart = [Edit](LRESULT Row) { return SendMessageW(Edit, EM_LINEINDEX, static_cast<WPARAM>(Row), 0); };
  const LRESULT Rows = SendMessageW(Edit, EM_GETLINECOUNT, 0, 0);
  const LRESULT First = SendMessageW(Edit, EM_GETFIRSTVISIBLELINE, 0, 0);
  TLinesInView View;
  View.Top = LineOf(RowStart(First));
  // The first row's top as drawn; the rows below it follow at the font's height.
  RECT Format{};
  SendMessageW(Edit, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&Format));
  const LRESULT At = SendMessageW(Edit, EM_POSFROMCHAR, static_cast<WPARAM>(RowStart(First)), 0);
  const int FirstTop = At == -1 ? Format.top : static_cast<short>(HIWORD(At));
  // An edit box's rows are its font's cell high.
  const int Height = std::max<int>(MetricsOf(Edit).tmHeight, 1);
  LRESULT LastWhole = First - 1;
  for (LRESULT Row = First; Row < Rows && FirstTop + (Row - First + 1) * Height <= Format.bottom; ++Row)
    LastWhole = Row;
  if (LastWhole < First) {
    View.Bottom = View.Top - 1;
    return View;
  }
  // A line is shown whole when its last row is: the row after it starts the next line.
  const int Line = LineOf(RowStart(LastWhole));
  const bool Whole = LastWhole + 1 >= Rows || LineOf(RowStart(LastWhole + 1)) != Line;
  View.Bottom = Whole ? Line : Line - 1;
  return View;
}

// The width of one character as drawn in the window's font.
int CharWidth(HWND Wnd, wchar_t Char) {
  const LOGFONTW Font = FontOf(Wnd);
  HDC Dc = GetDC(Wnd);
  HFONT Handle = CreateFontIndirectW(&Font);
  HGDIOBJ Old = SelectObject(Dc, Handle);
  SIZE Size{};
  GetTextExtentPoint32W(Dc, &Char, 1, &Size);
  SelectObject(Dc, Old);
  DeleteObject(Handle);
  ReleaseDC(Wnd, Dc);
  return Size.cx;
}

// The box's rows are its wrapped lines: where each starts (EM_LINEINDEX) and
// how many characters it shows (EM_LINELENGTH), and where the box draws a
// character (EM_POSFROMCHAR: its left edge, the previous one's right). The
// rows are laid out in the formatting rectangle.
TNativeAccess::TRowsSeen TWin32NativeAccess::Rows(TControl& Memo) {
  HWND Edit = Require(Memo);
  const std::u16string Text = WindowText(Edit).Data();
  const auto PosFromChar = [Edit](LRESULT Index) {
    const LRESULT At = SendMessageW(Edit, EM_POSFROMCHAR, static_cast<WPARAM>(Index), 0);
    return POINT{static_cast<short>(LOWORD(At)), static_cast<short>(HIWORD(At))};
  };
  TRowsSeen Seen;
  RECT Client{}, Format{};
  GetClientRect(Edit, &Client);
  SendMessageW(Edit, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&Format));
  Seen.Width = Client.right - Client.left;
  Seen.Left = Format.left;
  Seen.Right = Format.right;
  const LRESULT Count = SendMessageW(Edit, EM_GETLINECOUNT, 0, 0);
  for (LRESULT Row = 0; Row < Count; ++Row) {
    const LRESULT Start = SendMessageW(Edit, EM_LINEINDEX, static_cast<WPARAM>(Row), 0);
    if (Start < 0) break;
    LRESULT End = Start + SendMessageW(Edit, EM_LINELENGTH, static_cast<WPARAM>(Start), 0);
    while (End > Start && static_cast<std::size_t>(End) <= Text.size() &&
           Text[static_cast<std::size_t>(End) - 1] == u' ')
      --End;
    const POINT First = PosFromChar(Start);
    TRowSeen Shown{static_cast<int>(Start), First.x, First.x};
    if (End > Start) {
      // The position after the last character is on this row, unless the row
      // ends inside a word: then it starts the next row, and the last
      // character reaches from its left edge by its width.
      const POINT After = PosFromChar(End);
      if (After.y == First.y) {
        Shown.Right = After.x;
      } else {
        const POINT Last = PosFromChar(End - 1);
        Shown.Right = Last.x + CharWidth(Edit, static_cast<wchar_t>(Text[static_cast<std::size_t>(End) - 1]));
      }
    }
    Seen.Rows.push_back(Shown);
  }
  return Seen;
}

// To the box under the mouse, as the system sends it, with the mouse's place on the screen.
void TWin32NativeAccess::TurnWheel(TControl& Control, int Notches) {
  HWND Wnd = Require(Control);
  RECT R{};
  GetWindowRect(Wnd, &R);
  // One message a notch, as a wheel sends them.
  const auto Delta = static_cast<WORD>(static_cast<short>(Notches > 0 ? WHEEL_DELTA : -WHEEL_DELTA));
  for (int I = 0; I < std::abs(Notches); ++I)
    SendMessageW(Wnd, WM_MOUSEWHEEL, MAKEWPARAM(0, Delta), MAKELPARAM((R.left + R.right) / 2, (R.top + R.bottom) / 2));
  ProcessEvents();
}

int TWin32NativeAccess::FontPixelHeight(TControl& Control) {
  HWND Wnd = Require(Control);
  const LOGFONTW Font = FontOf(Wnd);
  if (Font.lfHeight < 0) return -Font.lfHeight;
  // A cell height, or the system font's: the character height from the metrics.
  const TEXTMETRICW Metrics = MetricsOf(Wnd);
  return Metrics.tmHeight - Metrics.tmInternalLeading;
}

// The middle of the window's client area, as a mouse message carries it.
LPARAM Middle(HWND Wnd) {
  RECT R{};
  GetClientRect(Wnd, &R);
  return MAKELPARAM((R.right - R.left) / 2, (R.bottom - R.top) / 2);
}

// The mouse reaches no hidden or disabled window.
bool Clickable(HWND Wnd) { return IsWindowVisible(Wnd) && IsWindowEnabled(Wnd); }

// The button's own mouse handling: it takes the focus on the press and reports
// the click on the release. Queued, the messages wait behind what the loop has not handled.
void MouseClick(HWND Wnd, bool Queued) {
  if (!Clickable(Wnd)) return;
  const LPARAM At = Middle(Wnd);
  for (const auto& [Msg, Keys] : {std::pair<UINT, WPARAM>{WM_LBUTTONDOWN, MK_LBUTTON}, {WM_LBUTTONUP, 0}}) {
    if (Queued)
      PostMessageW(Wnd, Msg, Keys, At);
    else
      SendMessageW(Wnd, Msg, Keys, At);
  }
}

void TWin32NativeAccess::Click(TControl& Control) { MouseClick(Require(Control), false); }

void TWin32NativeAccess::PostClick(TControl& Control) { MouseClick(Require(Control), true); }

// Where keys go: the focused window, else the active one.
HWND KeyTarget() {
  if (HWND Focus = GetFocus()) return Focus;
  if (HWND Active = GetActiveWindow()) return Active;
  TCustomForm* Main = Application ? Application->MainForm() : nullptr;
  HWND Wnd = Main ? Win32Backend::HandleOf(*Main) : nullptr;
  if (!Wnd) throw Exception(u"No window to send keys to");
  return Wnd;
}

void TWin32NativeAccess::PressKey(std::uint16_t Key, TShiftState Shift) {
  const bool Alt = Shift.Contains(ssAlt), Ctrl = Shift.Contains(ssCtrl);
  BYTE Saved[256] = {}, State[256] = {};
  GetKeyboardState(Saved);
  std::copy(std::begin(Saved), std::end(Saved), std::begin(State));
  // GetKeyState reads the thread's state, which posted keys do not change.
  const auto Press = [&State](int Vk, bool Down) { State[Vk] = Down ? 0x80 : 0; };
  Press(VK_SHIFT, Shift.Contains(ssShift));
  Press(VK_LSHIFT, Shift.Contains(ssShift));
  Press(VK_CONTROL, Ctrl);
  Press(VK_LCONTROL, Ctrl);
  Press(VK_MENU, Alt);
  Press(VK_LMENU, Alt);
  SetKeyboardState(State);

  HWND Target = KeyTarget();
  // With Alt and without Ctrl a key is a system key, and its flags carry Alt.
  const bool System = Alt && !Ctrl;
  const auto Post = [&](std::uint16_t Vk, bool Down) {
    const auto Scan = static_cast<LPARAM>(MapVirtualKeyW(Vk, MAPVK_VK_TO_VSC));
    LPARAM Flags = 1 | (Scan << 16) | (System ? LPARAM(1) << 29 : 0);
    if (!Down) Flags |= (LPARAM(1) << 30) | static_cast<LPARAM>(0x80000000u);
    const UINT Msg = System ? (Down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (Down ? WM_KEYDOWN : WM_KEYUP);
    PostMessageW(Target, Msg, Vk, Flags);
    ProcessEvents();
  };
  // The modifiers go down first and up last, as on a keyboard; the key goes up
  // where it went down, even if the focus moved meanwhile.
  std::vector<std::uint16_t> Modifiers;
  if (Ctrl) Modifiers.push_back(VK_CONTROL);
  if (Alt) Modifiers.push_back(VK_MENU);
  if (Shift.Contains(ssShift)) Modifiers.push_back(VK_SHIFT);
  for (std::uint16_t Vk : Modifiers) Post(Vk, true);
  Post(Key, true);
  Post(Key, false);
  for (auto It = Modifiers.rbegin(); It != Modifiers.rend(); ++It) Post(*It, false);
  SetKeyboardState(Saved);
}

void TWin32NativeAccess::TypeText(const UnicodeString& Text) {
  HWND Target = KeyTarget();
  for (char16_t Unit : Text.Data()) PostMessageW(Target, WM_CHAR, Unit, 1);
  ProcessEvents();
}

void TWin32NativeAccess::ResizeClient(TCustomForm& Form, int Width, int Height) {
  HWND Wnd = Require(Form);
  const auto Style = static_cast<DWORD>(GetWindowLongW(Wnd, GWL_STYLE));
  const auto ExStyle = static_cast<DWORD>(GetWindowLongW(Wnd, GWL_EXSTYLE));
  const SIZE Size = Win32Backend::WindowSizeForClient(Style, ExStyle, Width, Height);
  // The frame's drag: a size-move loop around the new size.
  SendMessageW(Wnd, WM_ENTERSIZEMOVE, 0, 0);
  SetWindowPos(Wnd, nullptr, 0, 0, Size.cx, Size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  SendMessageW(Wnd, WM_EXITSIZEMOVE, 0, 0);
  ProcessEvents();
}

void TWin32NativeAccess::CloseWindow(TCustomForm& Form) {
  SendMessageW(Require(Form), WM_SYSCOMMAND, SC_CLOSE, 0);
  ProcessEvents();
}

void TWin32NativeAccess::ProcessEvents() {
  MSG Msg;
  while (PeekMessageW(&Msg, nullptr, 0, 0, PM_REMOVE)) {
    // Quit's own flag ends RunLoop; taken here, the message would only end the
    // next modal loop (a message box) at once.
    if (Msg.message == WM_QUIT) continue;
    Win32Backend::HandleQueuedMessage(Msg);
  }
}

bool TWin32NativeAccess::WaitUntil(const std::function<bool()>& Condition, int TimeoutMs) {
  const ULONGLONG Deadline = GetTickCount64() + static_cast<ULONGLONG>(std::max(TimeoutMs, 0));
  for (;;) {
    ProcessEvents();
    if (Condition()) return true;
    const ULONGLONG Now = GetTickCount64();
    if (Now >= Deadline) return Condition();
    // Woken by input; the condition may also change on other threads, so look again soon.
    const auto Wait = static_cast<DWORD>(std::min<ULONGLONG>(Deadline - Now, 10));
    MsgWaitForMultipleObjects(0, nullptr, FALSE, Wait, QS_ALLINPUT);
  }
}

}  // namespace

// The box watcher needs no backend, so that a failure of the start itself can be
// seen; everything else needs the windows that only an initialized backend makes.
TNativeAccess& TNativeAccess::Get() {
  static TWin32NativeAccess Native;
  return Native;
}
