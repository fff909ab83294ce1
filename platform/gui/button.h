#pragma once

#include "platform/gui/win_control.h"

// A push button. Its caption marks the accelerator key with "&"; a click, the
// accelerator or Enter and Space while it has the focus call OnClick.
class TButton : public TWinControl {
public:
  explicit TButton(TComponent* AOwner) : TWinControl(AOwner) { Color = clBtnFace; }

  // Recorded; the form's keys read neither (Enter clicks the focused button only).
  // Win32 draws a Default button with the default frame.
  bool Default = false;
  bool Cancel = false;

  bool ClicksOnReturn() const override { return true; }

protected:
  std::unique_ptr<TControlPeer> CreatePeer(TControlPeer& ParentPeer) override {
    return Backend::CreateButtonPeer(*this, ParentPeer);
  }
};
