#pragma once

#include "platform/gui/control.h"

// A window control that could scroll its content. It is the form's immediate base.
class TScrollingWinControl : public TWinControl {
public:
  using TWinControl::TWinControl;
};

enum TPosition { poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter };
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TBorderIcon { biSystemMenu, biMinimize, biMaximize, biHelp };
using TBorderIcons = TSet<TBorderIcon>;

enum TShiftStateKind { ssShift, ssAlt, ssCtrl };
using TShiftState = TSet<TShiftStateKind>;
// These are key codes as the keyboard reports them; letters and digits are their
// upper-case characters.
constexpr std::uint16_t vkTab = 0x09, vkReturn = 0x0D, vkSpace = 0x20, vkEnd = 0x23;
// Returns whether Key is a letter or digit, which is what an accelerator can be.
bool IsAcceleratorKey(std::uint16_t Key);

// Describes the frame a form's window has, as its BorderStyle and BorderIcons ask.
struct TFormFrame {
  bool TitleBar = true;
  bool Sizeable = true;
  bool ToolWindow = false;   // a tool window's small title bar, no taskbar button of its own
  bool DialogFrame = false;  // a dialog's frame
  bool SystemMenu = true;    // with the close button
  bool MinimizeButton = true;
  bool MaximizeButton = true;
  friend bool operator==(const TFormFrame&, const TFormFrame&) = default;
};

// A top-level window. Its client size is the area inside its frame where its
// controls are laid out.
class TCustomForm : public TScrollingWinControl {
public:
  explicit TCustomForm(TComponent* AOwner);
  ~TCustomForm() override;

  int ClientWidth() const override { return FClientWidth; }
  int ClientHeight() const override { return FClientHeight; }
  void SetClientWidth(int Value) { SetClientSize(Value, FClientHeight); }
  void SetClientHeight(int Value) { SetClientSize(FClientWidth, Value); }
  void SetClientSize(int AWidth, int AHeight);

  // Position is only recorded: the system always chooses where the window goes.
  TPosition Position = poDefaultPosOnly;
  // These are read when the native window is made: they give its frame and its
  // title bar's buttons.
  TFormBorderStyle BorderStyle = bsSizeable;
  TBorderIcons BorderIcons{biSystemMenu, biMinimize, biMaximize};
  // Returns the frame they give: bsNone has no title bar; bsSizeable and
  // bsSizeToolWin are sizeable; the buttons need the system menu, and only
  // bsSingle and bsSizeable have minimise and maximise buttons.
  TFormFrame Frame() const;
  // These come from the window's description and are only recorded: the layout
  // is in pixels.
  int PixelsPerInch = 96;
  int TextHeight = 13;
  bool OldCreateOrder = false;

  // Creates the native window and its controls' on first use, then shows it,
  // with the focus on the active control (the first in tab order unless set).
  void Show();
  // Hides the window and tells the application (closing the main form ends it).
  void Close();

  TWinControl* ActiveControl() const { return FActiveControl; }
  void SetActiveControl(TWinControl* Control, TFocusReason Reason = frOther);
  // Returns the next or previous focusable control in tab order after Current.
  TWinControl* FindNextControl(TWinControl* Current, bool Forward) const;

  // The form's own keyboard handling, before the focused control's: Tab and
  // Shift+Tab move the focus, Alt+letter (or the letter alone where the focused
  // control does not take characters) clicks the control with that accelerator,
  // Enter clicks the focused button. Returns whether the key was used. A
  // handler's exception is handled here, as for any event.
  bool DialogKey(std::uint16_t Key, TShiftState Shift);

  // The backend reports these; each runs as an event, and its failure is handled
  // as a handler's. NativeKey reports a key pressed in one of the form's
  // controls: Key is the key code (vkTab, vkReturn, or a letter or digit as its
  // upper-case character; any other key is not the form's), and Shift holds the
  // modifiers. It returns whether the form used the key: then the control must
  // not see it. Once the application is terminating, the form's keys are used
  // and do nothing.
  bool NativeKey(std::uint16_t Key, TShiftState Shift) noexcept;
  void NativeResized(int AClientWidth, int AClientHeight) noexcept;
  void NativeFocusChanged(TWinControl* Control) noexcept { FActiveControl = Control; }
  void NativeCloseRequested() noexcept;

protected:
  // Forgets the active control if it is Control or lies within it.
  void ControlRemoved(TControl* Control) override;
  // Creates the native window, which is always a top-level one, in the role the
  // application gives it.
  std::unique_ptr<TControlPeer> CreatePeer(TControlPeer* ParentPeer) override;
  TRect PeerBounds() const override { return {0, 0, FClientWidth, FClientHeight}; }

private:
  TControl* FindAccelerator(const TWinControl& Within, char16_t Letter) const;

  int FClientWidth = 0;
  int FClientHeight = 0;
  TWinControl* FActiveControl = nullptr;
};

// Returns the form that holds Control, at the top of its parents (Control itself
// for a form), or null if there is none.
TCustomForm* GetParentForm(const TControl& Control);

// TForm is the base of an application's own window classes.
class TForm : public TCustomForm {
public:
  using TCustomForm::TCustomForm;
};
