#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <utility>
#include <vector>

#include "platform/gui/form.h"
#include "platform/gui/graphics.h"

// Drives the backend's native windows as a user would, and reads them back, for
// the GUI tests. Each backend implements it with its own native means; the
// tests use nothing else of the toolkit. All calls on the GUI thread.
class TNativeAccess {
public:
  virtual ~TNativeAccess() = default;
  // The native access of the backend in use. Its box watcher works from the start; the
  // rest needs the application initialized.
  static TNativeAccess& Get();

  // What the native window shows.
  virtual UnicodeString Caption(TCustomForm& Form) = 0;
  virtual TRect ClientRect(TCustomForm& Form) = 0;  // {0, 0, width, height}
  // In the parent's client coordinates.
  virtual TRect Bounds(TControl& Control) = 0;
  virtual bool IsShown(TControl& Control) = 0;
  // A top-level window with no owner window, which the taskbar shows itself.
  virtual bool IsOwnTaskbarWindow(TCustomForm& Form) = 0;
  // The window's frame as the native window has it.
  struct TFrameSeen {
    bool Sizeable = false, SystemMenu = false, MinimizeButton = false, MaximizeButton = false;
    friend bool operator==(const TFrameSeen&, const TFrameSeen&) = default;
  };
  virtual TFrameSeen Frame(TCustomForm& Form) = 0;
  // The control that has the native keyboard focus, or null.
  virtual TWinControl* Focused(TCustomForm& Form) = 0;
  // Whether the form draws the focus frame on its focused control: toolkits do
  // once the keyboard has moved the focus, not after the program set it.
  virtual bool ShowsFocusCue(TCustomForm& Form) = 0;
  // A button's caption ("&" marks included) or a memo's text ("\r\n" breaks).
  virtual UnicodeString Text(TControl& Control) = 0;
  // Whether the platform's busy cursor (hourglass, watch) shows over the form.
  virtual bool ShowsBusyCursor(TCustomForm& Form) = 0;
  // The native font's family and character height in pixels.
  virtual UnicodeString FontFamily(TControl& Control) = 0;
  virtual int FontPixelHeight(TControl& Control) = 0;
  // The name the platform's accessibility layer gives the control, as a screen
  // reader reads it; empty if none.
  virtual UnicodeString AccessibleName(TControl& Control) = 0;

  // Input, delivered now, as the mouse or keyboard would.
  virtual void Click(TControl& Control) = 0;
  // Key is a key code (vkTab, vkReturn, vkEnd, 'A'..'Z', '0'..'9'), sent to the focused control.
  virtual void PressKey(std::uint16_t Key, TShiftState Shift) = 0;
  // A memo's selection as positions in its text ("\r\n" breaks count two):
  // from Start to End; the caret alone where they are equal.
  virtual void Select(TControl& Memo, int Start, int End) = 0;
  virtual std::pair<int, int> Selection(TControl& Memo) = 0;
  // Which of a memo's lines, numbered as Lines numbers them, the box shows: Top
  // holds its first row of text, Bottom is the last line it shows whole, every
  // row of it (Top - 1 when no line is shown whole).
  struct TLinesInView {
    int Top = 0, Bottom = -1;
    friend bool operator==(const TLinesInView&, const TLinesInView&) = default;
    friend void PrintTo(const TLinesInView& View, std::ostream* Out) {
      *Out << "lines " << View.Top << " to " << View.Bottom;
    }
  };
  virtual TLinesInView LinesInView(TControl& Memo) = 0;
  // The rows a memo lays its text out in, top to bottom, all of them, in view or
  // scrolled away, as the native box has them; pixels in the box's own client
  // area (inside its frame), where the text is drawn.
  struct TRowSeen {
    int Start = 0;            // where the row's text starts, a position as Select takes
    int Left = 0, Right = 0;  // its characters as drawn, from the first one's left edge to the
                              // last one's right edge; blanks and the break at its end left out
  };
  struct TRowsSeen {
    int Width = 0;            // the client area's width
    int Left = 0, Right = 0;  // the span of it that the box lays its rows out in
    std::vector<TRowSeen> Rows;
  };
  virtual TRowsSeen Rows(TControl& Memo) = 0;
  // The mouse wheel turned over the control by whole notches: away from the
  // user (Notches > 0) scrolls towards the start, as the wheel does.
  virtual void TurnWheel(TControl& Control, int Notches) = 0;
  // The vertical scroll bar's arrow clicked Clicks times, a row a click: Clicks
  // > 0 the up arrow, towards the start.
  virtual void ClickScrollArrow(TControl& Memo, int Clicks) = 0;
  // Chooses an item of the memo's own context menu, as the user would; returns
  // whether the menu offered it enabled (a menu without the item offers nothing).
  enum TEditCommand { ecUndo, ecRedo };
  virtual bool ChooseFromContextMenu(TControl& Memo, TEditCommand Command) = 0;
  // Characters typed into the focused control.
  virtual void TypeText(const UnicodeString& Text) = 0;
  // A click queued behind whatever the message loop has not handled yet.
  virtual void PostClick(TControl& Control) = 0;
  // As the user dragging the frame until the client area has this size.
  virtual void ResizeClient(TCustomForm& Form, int Width, int Height) = 0;
  // The title bar's maximise button, and its restore button on a maximised window.
  virtual void Maximize(TCustomForm& Form) = 0;
  virtual void Restore(TCustomForm& Form) = 0;
  // The title bar's close button.
  virtual void CloseWindow(TCustomForm& Form) = 0;

  // Handles everything queued, then returns.
  virtual void ProcessEvents() = 0;
  // Handles events until Condition holds or TimeoutMs has passed; returns Condition().
  virtual bool WaitUntil(const std::function<bool()>& Condition, int TimeoutMs) = 0;

  // Every message box the application shows while the native access exists is recorded
  // and closed with its OK button as soon as it is up.
  struct TBoxSeen {
    UnicodeString Caption;
    UnicodeString Text;
    bool ErrorIcon = false;
    int ButtonCount = 0;
    bool BusyCursor = false;  // shown over the application while the box was up
  };
  virtual std::vector<TBoxSeen> TakeBoxesSeen() = 0;
};
