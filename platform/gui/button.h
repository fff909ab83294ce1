#pragma once

#include "platform/gui/win_control.h"

// A push button. Its caption marks the accelerator key with "&"; a click or the
// accelerator calls OnClick.
class TButton : public TWinControl {
public:
  explicit TButton(TComponent* AOwner) : TWinControl(AOwner) {}

  bool Default = false;  // Enter clicks it from anywhere in the form
  bool Cancel = false;   // Escape clicks it from anywhere in the form
};
