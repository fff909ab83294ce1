#pragma once

#include "platform/gui/win_control.h"

// A push button. Its caption marks the accelerator key with "&"; a click, the
// accelerator or Enter and Space while it has the focus call OnClick.
class TButton : public TWinControl {
public:
  explicit TButton(TComponent* AOwner) : TWinControl(AOwner) { Color = clBtnFace; }

  bool Default = false;  // Enter clicks it from anywhere in the form
  bool Cancel = false;   // Escape clicks it from anywhere in the form

protected:
  std::unique_ptr<TControlPeer> CreatePeer(TControlPeer& ParentPeer) override {
    return Backend::CreateButtonPeer(*this, ParentPeer);
  }
};
