// A memo's peer: a native multi-line edit box.
#include <algorithm>
#include <optional>
#include <string>

#include "platform/gui/memo.h"
#include "platform/gui/win32/win32_private.h"

namespace {

DWORD MemoStyle(const TMemo& Memo) {
  // ES_AUTOVSCROLL also lets text grow past the visible height: without it the
  // box refuses what would not fit.
  DWORD Style = ES_LEFT | ES_MULTILINE | ES_AUTOVSCROLL | WS_TABSTOP;
  if (Memo.WantReturns) Style |= ES_WANTRETURN;
  if (Memo.ReadOnly) Style |= ES_READONLY;
  if (!Memo.WordWrap) Style |= ES_AUTOHSCROLL;
  if (Memo.ScrollBars == ssVertical || Memo.ScrollBars == ssBoth) Style |= WS_VSCROLL;
  if (Memo.ScrollBars == ssHorizontal || Memo.ScrollBars == ssBoth) Style |= WS_HSCROLL;
  return Style;
}

// An edit box's name for assistive technology, given the platform's way: the
// accessibility layer names an edit box after the nearest static text control
// before it in z-order, shown or hidden. A hidden one carries the name; an
// empty one says there is none, so that no label of an earlier control names
// the box.
class TNameLabel {
public:
  TNameLabel(HWND Box, const UnicodeString& Name) {
    // A label's first "&" marks its Alt key, and the layer leaves it out of the name.
    std::wstring Text;
    for (wchar_t C : Win32Backend::ToWide(Name)) Text += C == L'&' ? L"&&" : std::wstring(1, C);
    FHandle = CreateWindowExW(0, L"STATIC", Text.c_str(), WS_CHILD | SS_LEFT, 0, 0, 0, 0, GetParent(Box), nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    if (!FHandle) Win32Backend::RaiseLastError(u"Cannot create the accessible name of a memo");
    HWND Before = GetWindow(Box, GW_HWNDPREV);
    SetWindowPos(FHandle, Before ? Before : HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  ~TNameLabel() { DestroyWindow(FHandle); }
  TNameLabel(const TNameLabel&) = delete;
  TNameLabel& operator=(const TNameLabel&) = delete;

private:
  HWND FHandle = nullptr;
};

class TMemoBoxPeer final : public Win32Backend::TChildPeer<TMemoPeer> {
public:
  TMemoBoxPeer(TMemo& Memo, TControlPeer& Parent)
      : TChildPeer(Memo, Parent, L"EDIT", MemoStyle(Memo), WS_EX_CLIENTEDGE),
        FNameLabel(Handle(), Memo.AccessibleName) {
    // No limit: by default a box takes some tens of thousands of characters and
    // drops the rest of an append without a word.
    SendMessageW(Handle(), EM_SETLIMITTEXT, 0, 0);
  }

  // A memo shows its lines, not its caption.
  void SetCaption(const UnicodeString&) override {}

  UnicodeString Text() const override {
    const int Length = GetWindowTextLengthW(Handle());
    if (Length <= 0) return UnicodeString();
    std::wstring Buffer(static_cast<std::size_t>(Length) + 1, L'\0');
    const int Copied = GetWindowTextW(Handle(), Buffer.data(), Length + 1);
    Buffer.resize(static_cast<std::size_t>(Copied > 0 ? Copied : 0));
    return Win32Backend::FromWide(Buffer);
  }

  void SetText(const UnicodeString& Text) override {
    SetNativeText(Text);
    FCounter.reset();
  }

  // Counted once from the whole text, then kept as text is appended, until the
  // user changes it.
  int LineCount() const override { return Counter().Lines(); }
  bool EndsWithLineBreak() const override { return Counter().EndsWithBreak(); }

  bool Command(WORD Code) override {
    if (Code == EN_CHANGE && !FAppending) FCounter.reset();
    return false;
  }

  // The caret stays where the user put it; at the end of the text, it follows
  // the new text there. The view follows the new text when the last row was in
  // view before, wherever the caret; else it stays.
  void AppendText(const UnicodeString& Text) override {
    const bool EndInView = LastRowInView();
    const LRESULT Scrolled = FirstRow();
    const auto Length = static_cast<DWORD>(GetWindowTextLengthW(Handle()));
    DWORD Start = 0, End = 0;
    SendMessageW(Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&Start), reinterpret_cast<LPARAM>(&End));
    const bool AtEnd = Start == Length && End == Length;
    SendMessageW(Handle(), EM_SETSEL, Length, static_cast<LPARAM>(Length));
    const std::wstring Wide = Win32Backend::ToWide(Text);
    FAppending = true;
    SendMessageW(Handle(), EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(Wide.c_str()));
    // Nothing before the append can be undone either: the history starts afresh.
    SendMessageW(Handle(), EM_EMPTYUNDOBUFFER, 0, 0);
    FAppending = false;
    if (FCounter) FCounter->Append(Text.Data());
    if (!AtEnd) SendMessageW(Handle(), EM_SETSEL, Start, static_cast<LPARAM>(End));
    // Replacing and selecting scroll to the caret; the view goes where it belongs,
    // moving no further than the new rows need.
    const LRESULT Wanted = EndInView ? std::max(Scrolled, FirstRowForEnd()) : Scrolled;
    SendMessageW(Handle(), EM_LINESCROLL, 0, Wanted - FirstRow());
  }

  // A new size wraps the rows anew, and the box keeps its first row's number, or
  // goes to the start where the rows fit: the end in view before stays in view.
  void SetBounds(const TRect& R) override {
    const bool EndInView = LastRowInView();
    MoveTo(R);
    if (EndInView) SendMessageW(Handle(), EM_LINESCROLL, 0, FirstRowForEnd() - FirstRow());
  }

private:
  // Whether the last row is drawn whole within the box's formatting rectangle,
  // where its text is drawn: from where the box draws that row's first
  // character, or, for an empty last row after a break, a row below the break.
  bool LastRowInView() const {
    RECT Format{};
    SendMessageW(Handle(), EM_GETRECT, 0, reinterpret_cast<LPARAM>(&Format));
    const LRESULT Rows = SendMessageW(Handle(), EM_GETLINECOUNT, 0, 0);
    const LRESULT Start = SendMessageW(Handle(), EM_LINEINDEX, static_cast<WPARAM>(Rows - 1), 0);
    const int Height = RowHeight();
    const auto TopOf = [this](LRESULT Position) -> std::optional<int> {
      const LRESULT At = SendMessageW(Handle(), EM_POSFROMCHAR, static_cast<WPARAM>(Position), 0);
      if (At == -1) return std::nullopt;
      return static_cast<short>(HIWORD(static_cast<DWORD>(At)));
    };
    std::optional<int> Top = TopOf(Start);
    if (!Top && Start > 0) {
      if (const std::optional<int> Above = TopOf(Start - 1)) Top = *Above + Height;
    }
    if (!Top) return true;  // no text: nothing is out of view
    return *Top >= Format.top && *Top + Height <= Format.bottom;
  }

  // Rows are the box's wrapped lines, each its font's cell high: the first in
  // view, and the first that puts the last row at the bottom of the view.
  LRESULT FirstRow() const { return SendMessageW(Handle(), EM_GETFIRSTVISIBLELINE, 0, 0); }
  LRESULT FirstRowForEnd() const {
    RECT Format{};
    SendMessageW(Handle(), EM_GETRECT, 0, reinterpret_cast<LPARAM>(&Format));
    const LRESULT Rows = SendMessageW(Handle(), EM_GETLINECOUNT, 0, 0);
    return std::max<LRESULT>(Rows - std::max<LONG>((Format.bottom - Format.top) / RowHeight(), 1), 0);
  }
  int RowHeight() const {
    HDC Dc = GetDC(Handle());
    // A box given no font draws in the system font, a device context's own.
    const auto Font = reinterpret_cast<HGDIOBJ>(SendMessageW(Handle(), WM_GETFONT, 0, 0));
    HGDIOBJ Old = Font ? SelectObject(Dc, Font) : nullptr;
    TEXTMETRICW Metrics{};
    GetTextMetricsW(Dc, &Metrics);
    if (Old) SelectObject(Dc, Old);
    ReleaseDC(Handle(), Dc);
    return std::max<int>(Metrics.tmHeight, 1);
  }

  const TLineCounter& Counter() const {
    if (!FCounter) FCounter.emplace().Reset(Text().Data());
    return *FCounter;
  }

  // Unknown until counted, and again after the user's edits (EN_CHANGE).
  mutable std::optional<TLineCounter> FCounter;
  bool FAppending = false;
  TNameLabel FNameLabel;
};

}  // namespace

namespace Backend {
std::unique_ptr<TMemoPeer> CreateMemoPeer(TMemo& Memo, TControlPeer& Parent) {
  return std::make_unique<TMemoBoxPeer>(Memo, Parent);
}
}  // namespace Backend
