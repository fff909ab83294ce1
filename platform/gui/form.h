#pragma once

#include "platform/gui/win_control.h"

// A window control that could scroll its content; the form's immediate base.
class TScrollingWinControl : public TWinControl {
public:
  using TWinControl::TWinControl;
};

// A top-level window. Its client size is the area inside its frame where its
// controls are laid out.
class TCustomForm : public TScrollingWinControl {
public:
  explicit TCustomForm(TComponent* AOwner) : TScrollingWinControl(AOwner) {}
  ~TCustomForm() override;

  int ClientWidth() const { return FClientWidth; }
  int ClientHeight() const { return FClientHeight; }
  void SetClientWidth(int Value) { FClientWidth = Value; }
  void SetClientHeight(int Value) { FClientHeight = Value; }

private:
  int FClientWidth = 0;
  int FClientHeight = 0;
};

// The base of an application's own window classes.
class TForm : public TCustomForm {
public:
  using TCustomForm::TCustomForm;
};
