#include "platform/gui/control.h"

#include <algorithm>

#include "platform/gui/win_control.h"

TControl::~TControl() { SetParent(nullptr); }

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  FLeft = ALeft;
  FTop = ATop;
  FWidth = AWidth;
  FHeight = AHeight;
}

void TControl::SetAlign(TAlign Value) {
  FAlign = Value;
  switch (Value) {
    case alNone: FAnchors = {akLeft, akTop}; break;
    case alTop: FAnchors = {akLeft, akTop, akRight}; break;
    case alBottom: FAnchors = {akLeft, akRight, akBottom}; break;
    case alLeft: FAnchors = {akLeft, akTop, akBottom}; break;
    case alRight: FAnchors = {akRight, akTop, akBottom}; break;
    case alClient: FAnchors = {akLeft, akTop, akRight, akBottom}; break;
  }
}

void TControl::SetParent(TWinControl* Value) {
  if (Value == FParent) return;
  if (FParent) FParent->RemoveControl(this);
  FParent = Value;
  if (FParent) FParent->InsertControl(this);
}

void TControl::Click() {
  if (OnClick) OnClick(this);
}

TWinControl::~TWinControl() {
  // Children outlive their parent only when someone else owns them; they are
  // then left without one.
  while (!FControls.empty()) FControls.back()->SetParent(nullptr);
}

void TWinControl::InsertControl(TControl* Control) {
  FControls.push_back(Control);
  if (auto* Win = dynamic_cast<TWinControl*>(Control)) FTabList.push_back(Win);
}

void TWinControl::RemoveControl(TControl* Control) {
  FControls.erase(std::remove(FControls.begin(), FControls.end(), Control), FControls.end());
  FTabList.erase(std::remove(FTabList.begin(), FTabList.end(), Control), FTabList.end());
}

int TWinControl::TabOrder() const {
  if (!Parent()) return -1;
  const auto& List = Parent()->FTabList;
  return static_cast<int>(std::find(List.begin(), List.end(), this) - List.begin());
}

void TWinControl::SetTabOrder(int Value) {
  if (!Parent()) return;
  auto& List = Parent()->FTabList;
  List.erase(std::remove(List.begin(), List.end(), this), List.end());
  const auto At = std::clamp(Value, 0, static_cast<int>(List.size()));
  List.insert(List.begin() + At, this);
}
