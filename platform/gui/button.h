#pragma once

#include "platform/gui/control.h"

// A push button. Its caption marks the accelerator key with "&"; a click, the
// accelerator or Enter and Space while it has the focus call OnClick.
class TButton : public TWinControl {
public:
  explicit TButton(TComponent* AOwner) : TWinControl(AOwner) { Color = clBtnFace; }

  // Win32 draws a Default button with the default frame; the form's keys do
  // not read it (Enter clicks the focused button only).
  bool Default = false;

  bool ClicksOnReturn() const override { return true; }

protected:
  std::unique_ptr<TControlPeer> CreatePeer(TControlPeer* ParentPeer) override;
};
