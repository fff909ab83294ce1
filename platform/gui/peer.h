#pragma once

// What a backend provides for each control: the native object and the few
// operations that map the core's state onto it. A peer lives exactly as long as
// its control's native object; the core creates it when the form is shown and
// destroys it with the control. Peers never call a handler: native events reach
// the core through the controls' and forms' Native... members, which run them
// as events (dispatch.h).

#include <memory>

#include "platform/gui/graphics.h"
#include "platform/rtl/unicode_string.h"

class TControl;
class TButton;
class TMemo;
class TCustomForm;

// Why the keyboard focus moves. Toolkits show where the focus is (a focus frame)
// only once the keyboard has been used to move it.
enum TFocusReason { frOther, frTab, frBacktab };

class TControlPeer {
public:
  virtual ~TControlPeer() = default;
  // In the parent's client coordinates; for a form, its client size only.
  virtual void SetBounds(const TRect& R) = 0;
  virtual void SetCaption(const UnicodeString& Caption) = 0;
  // For a form: shows or hides the window; the system chooses its position.
  virtual void SetVisible(bool Visible) = 0;
  virtual void SetFocus(TFocusReason Reason) = 0;
};

class TMemoPeer : public TControlPeer {
public:
  // The whole text, line breaks as "\r\n".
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
  // Lines as TStrings counts them (a break at the very end starts no new line),
  // and whether the text ends with a break; cheap, as an append asks for them
  // (a peer without a cheap native count keeps a TLineCounter, memo.h).
  virtual int LineCount() const = 0;
  virtual bool EndsWithLineBreak() const = 0;
};

// Implemented once per backend.
namespace Backend {
// Prepares the toolkit: the first call only. Raises Exception when there is no
// display to show windows on.
void Initialize();
bool Initialized();
// Runs the message loop until Quit is called.
void RunLoop();
void Quit();
// Tears the toolkit down; the components must be gone by then.
void Finalize();
// A modal error box with one OK button; standard error when no box can be shown.
void ShowErrorBox(const UnicodeString& Caption, const UnicodeString& Text);
// True: the platform's busy cursor over the application's windows, shown at
// once, without the message loop running. False: their own cursors again.
// Calls come in pairs, never nested; nothing happens before Initialize.
void ShowBusyCursor(bool Busy);

std::unique_ptr<TControlPeer> CreateFormPeer(TCustomForm& Form);
std::unique_ptr<TControlPeer> CreateButtonPeer(TButton& Button, TControlPeer& Parent);
std::unique_ptr<TMemoPeer> CreateMemoPeer(TMemo& Memo, TControlPeer& Parent);
}  // namespace Backend
