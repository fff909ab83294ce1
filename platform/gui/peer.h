#pragma once

// A backend provides a peer for each control: the native object and the few
// operations that map the core's state onto it. A peer lives exactly as long as
// its control's native object; the core creates it when the form is shown and
// destroys it with the control. Peers never call a handler: native events reach
// the core through the controls' and forms' Native... members, which run them
// as events (dispatch.h).

#include <memory>
#include <span>

#include "platform/gui/graphics.h"
#include "platform/gui/icon.h"
#include "platform/rtl/unicode_string.h"

class TControl;
class TButton;
class TMemo;
class TCustomForm;

// Says why the keyboard focus moves. Toolkits show where the focus is (a focus
// frame) only once the keyboard has been used to move it.
enum TFocusReason { frOther, frTab, frBacktab };

class TControlPeer {
public:
  virtual ~TControlPeer() = default;
  // Places the native object in its parent's client coordinates; a form's peer
  // takes only the client size from R.
  virtual void SetBounds(const TRect& R) = 0;
  virtual void SetCaption(const UnicodeString& Caption) = 0;
  // Shows or hides the native object. A form's window is placed where the
  // system chooses.
  virtual void SetVisible(bool Visible) = 0;
  virtual void SetFocus(TFocusReason Reason) = 0;
};

class TMemoPeer : public TControlPeer {
public:
  // Returns the whole text, with line breaks as "\r\n".
  virtual UnicodeString Text() const = 0;
  // Replaces the text; the undo history starts afresh.
  virtual void SetText(const UnicodeString& Text) = 0;
  // Appends Text (line breaks as "\r\n") at the end. The user's caret and
  // selection stay where they were, unless the caret was at the end with nothing
  // selected: then it follows the new text. The view goes its own way: when
  // the last row was in view before, the new text's last row is in view after,
  // wherever the caret is; when the user had scrolled away from the end, the
  // view stays. No undo or redo can take the appended text away: the undo
  // history starts afresh after it.
  virtual void AppendText(const UnicodeString& Text) = 0;
  // Return the number of lines as TStrings counts them (a break at the very end
  // starts no new line), and whether the text ends with a break. Both must be
  // cheap, since every append asks for them; a peer without a cheap native count
  // keeps a TLineCounter (memo.h).
  virtual int LineCount() const = 0;
  virtual bool EndsWithLineBreak() const = 0;
};

// The role the application gives a form's window, decided when the window is
// made. The default is a form with no application behind it.
struct TFormWindowRole {
  // Whether the form is the application's main form.
  bool MainForm = false;
  // Whether the main form carries the program's taskbar button itself. If not, a
  // hidden application window carries it and owns every form (Win32); if so,
  // the main form's window owns the others once it exists. On Qt every
  // top-level window has a button of its own either way.
  bool MainFormOnTaskBar = false;
  // The application's title, which the application's window shows.
  UnicodeString Title;
};

// Each backend implements these once.
namespace Backend {
// Prepares the toolkit; only the first call does anything. Raises Exception
// when there is no display to show windows on.
void Initialize();
bool Initialized();
// Runs the message loop until Quit is called.
void RunLoop();
void Quit();
// Forgets a Quit that no loop has ended on (one called with no loop running):
// the next RunLoop runs until the next Quit.
void ForgetQuit();
// Tears the toolkit down; the components must be gone by then.
void Finalize();
// Shows a modal error box with one OK button. Returns false when no box can be
// shown: the caller then writes the text to standard error itself.
bool ShowErrorBox(const UnicodeString& Caption, const UnicodeString& Text);
// With Busy true, shows the platform's busy cursor over the application's
// windows at once, without the message loop running; with Busy false, gives them
// their own cursors again. Calls come in pairs, never nested, and do nothing
// before Initialize.
void ShowBusyCursor(bool Busy);

// Sets the icon of every window, as PNG files of each size, smallest first. A
// backend whose executable carries its icon itself (Win32) ignores it.
void SetIcon(std::span<const TIconPng> Pngs);

std::unique_ptr<TControlPeer> CreateFormPeer(TCustomForm& Form, const TFormWindowRole& Role);
std::unique_ptr<TControlPeer> CreateButtonPeer(TButton& Button, TControlPeer& Parent);
std::unique_ptr<TMemoPeer> CreateMemoPeer(TMemo& Memo, TControlPeer& Parent);
}  // namespace Backend
