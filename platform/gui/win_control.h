#pragma once

#include <vector>

#include "platform/gui/control.h"

// A control that can hold other controls and take the keyboard focus. Its
// children are kept in the order they were parented; the tab list orders the
// windowed ones for Tab.
class TWinControl : public TControl {
public:
  explicit TWinControl(TComponent* AOwner) : TControl(AOwner) {}
  ~TWinControl() override;

  int ControlCount() const { return static_cast<int>(FControls.size()); }
  TControl* Controls(int Index) const { return FControls.at(static_cast<std::size_t>(Index)); }

  // Position in the parent's tab list. Setting it moves the control there;
  // a value past the end puts it last.
  int TabOrder() const;
  void SetTabOrder(int Value);
  // The windowed children in tab order.
  const std::vector<TWinControl*>& TabList() const { return FTabList; }
  bool TabStop = true;

  // Whether the control keeps character keys for itself (a text box) instead of
  // leaving them to the form's accelerators.
  virtual bool WantsChars() const { return false; }
  virtual bool WantsReturns() const { return false; }
  virtual bool WantsTabs() const { return false; }
  // Whether Enter clicks it while it has the focus (a push button).
  virtual bool ClicksOnReturn() const { return false; }

  bool CanFocus() const;
  // Moves the keyboard focus here; Reason tells the toolkit whether the keyboard moved it.
  void SetFocus(TFocusReason Reason = frOther);

  // The client area's size: where the children are laid out.
  virtual int ClientWidth() const { return Width(); }
  virtual int ClientHeight() const { return Height(); }
  // Places the aligned and anchored children for the current client size.
  void AlignControls();

  // For SetParent: the children's list and the tab list.
  void InsertControl(TControl* Control);
  void RemoveControl(TControl* Control);

  void DestroyPeer() override;

protected:
  void InitializePeer() override;
  void Moved() override { AlignControls(); }
  // Control, or a control within it, leaves this one; each parent up the chain hears of it.
  virtual void ControlRemoved(TControl* Control);

private:

  std::vector<TControl*> FControls;
  std::vector<TWinControl*> FTabList;
};
