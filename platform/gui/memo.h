#pragma once

#include <memory>

#include "platform/gui/strings.h"
#include "platform/gui/win_control.h"

enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

// A multi-line text box. Lines holds its text, one entry a line.
class TMemo : public TWinControl {
public:
  explicit TMemo(TComponent* AOwner);
  ~TMemo() override;

  bool WordWrap = true;
  bool WantReturns = true;
  bool ReadOnly = false;
  TScrollStyle ScrollBars = ssNone;

private:
  std::unique_ptr<TStrings> FLines;

public:
  TStrings* const Lines;
};
