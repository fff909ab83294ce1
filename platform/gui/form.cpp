/*
 * Gives a form its native window, tracks its size and visibility, and turns keys into focus moves
 * and clicks. Native events enter through the Native methods, which do their work under Dispatch,
 * so an escaping exception goes to the application link. Show makes the window if there is none
 * and hands the focus to FActiveControl, which the key handling reads and ControlRemoved clears
 * when that control leaves the form. Close itself only hides the form and tells the link.
 */
#include "platform/gui/form.h"

#include <algorithm>
#include <vector>

#include "platform/gui/application_link.h"
#include "platform/gui/dispatch.h"

// These codes equal the upper-case characters that TControl::Accelerator returns for letters, so
// DialogKey can compare the two directly.
bool IsAcceleratorKey(std::uint16_t Key) { return (Key >= u'A' && Key <= u'Z') || (Key >= u'0' && Key <= u'9'); }

namespace {

// The keys a form handles itself: Tab, Enter and the accelerators.
bool IsFormKey(std::uint16_t Key) { return Key == vkTab || Key == vkReturn || IsAcceleratorKey(Key); }

}  // namespace

TCustomForm::TCustomForm(TComponent* AOwner) : TScrollingWinControl(AOwner) {
  Color = clBtnFace;
  SetVisible(false);  // until shown
}

TCustomForm* GetParentForm(const TControl& Control) {
  const TControl* Top = &Control;
  while (Top->Parent()) Top = Top->Parent();
  return dynamic_cast<TCustomForm*>(const_cast<TControl*>(Top));
}

// The owned controls go while the form is still whole, so that each can leave it.
TCustomForm::~TCustomForm() {
  DestroyComponents();
  DestroyPeer();
  ApplicationLink().FormDestroyed(*this);
}

std::unique_ptr<TControlPeer> TCustomForm::CreatePeer(TControlPeer*) {
  return Backend::CreateFormPeer(*this, ApplicationLink().WindowRole(*this));
}

TFormFrame TCustomForm::Frame() const {
  if (BorderStyle == bsNone) return {false, false, false, false, false, false, false};
  TFormFrame F;
  F.Sizeable = BorderStyle == bsSizeable || BorderStyle == bsSizeToolWin;
  F.ToolWindow = BorderStyle == bsToolWindow || BorderStyle == bsSizeToolWin;
  F.DialogFrame = BorderStyle == bsDialog;
  F.SystemMenu = BorderIcons.Contains(biSystemMenu);
  // Without the system menu neither button appears, whatever else BorderIcons holds; dialogs and
  // tool windows get none either.
  const bool HasButtons = F.SystemMenu && (BorderStyle == bsSingle || BorderStyle == bsSizeable);
  F.MinimizeButton = HasButtons && BorderIcons.Contains(biMinimize);
  F.MaximizeButton = HasButtons && BorderIcons.Contains(biMaximize);
  return F;
}

void TCustomForm::SetClientSize(int AWidth, int AHeight) {
  FClientWidth = AWidth;
  FClientHeight = AHeight;
  // The new size is stored first, so a resize report repeating it ends at the comparison in
  // NativeResized.
  if (Peer()) Peer()->SetBounds({0, 0, FClientWidth, FClientHeight});
  AlignControls();
}

void TCustomForm::NativeResized(int AClientWidth, int AClientHeight) noexcept {
  Dispatch([&] {
    if (AClientWidth == FClientWidth && AClientHeight == FClientHeight) return;
    FClientWidth = AClientWidth;
    FClientHeight = AClientHeight;
    AlignControls();
  });
}

void TCustomForm::NativeCloseRequested() noexcept {
  Dispatch([this] { Close(); });
}

bool TCustomForm::NativeKey(std::uint16_t Key, TShiftState Shift) noexcept {
  if (!IsFormKey(Key)) return false;
  // A key whose handling failed was used all the same: the failure is shown,
  // and the key goes to no one else.
  bool Used = true;
  // Once the link says stopped, Dispatch skips the handler and Used stays true, so form keys are
  // swallowed.
  Dispatch([&] { Used = DialogKey(Key, Shift); });
  return Used;
}

void TCustomForm::Show() {
  // The native window is made here, its controls' with it.
  if (!Peer()) AttachPeer(CreatePeer(nullptr));
  SetVisible(true);
  // This comes after SetVisible because CanFocus checks the parents up to the form: on a hidden
  // form no control would qualify.
  if (!FActiveControl || !FActiveControl->CanFocus()) FActiveControl = FindNextControl(nullptr, true);
  if (FActiveControl) FActiveControl->SetFocus();
}

void TCustomForm::Close() {
  SetVisible(false);
  ApplicationLink().FormClosed(*this);
}

void TCustomForm::ControlRemoved(TControl* Control) {
  // Control may be a container, so the walk climbs from the active control; RemoveControl calls
  // this while the parent links are still intact.
  for (TControl* C = FActiveControl; C; C = C->Parent())
    if (C == Control) {
      FActiveControl = nullptr;
      return;
    }
}

void TCustomForm::SetActiveControl(TWinControl* Control, TFocusReason Reason) {
  FActiveControl = Control;
  if (Control && Peer()) Control->SetFocus(Reason);
}

TWinControl* TCustomForm::FindNextControl(TWinControl* Current, bool Forward) const {
  // The form's focusable controls in tab order, depth first.
  std::vector<TWinControl*> Order;
  auto Collect = [&Order](auto& Self, const TWinControl& Parent) -> void {
    for (TWinControl* C : Parent.TabList()) {
      if (C->TabStop && C->CanFocus()) Order.push_back(C);
      // Children are visited even when C is no tab stop itself, so Tab still reaches the contents
      // of a panel.
      Self(Self, *C);
    }
  };
  Collect(Collect, *this);
  if (Order.empty()) return nullptr;
  const auto At = std::find(Order.begin(), Order.end(), Current);
  if (At == Order.end()) return Forward ? Order.front() : Order.back();
  const auto Index = static_cast<std::size_t>(At - Order.begin());
  const std::size_t N = Order.size();
  // With three controls, forward from 2 gives 3 % 3 = 0, and back from 0 gives 2 % 3 = 2; adding N
  // keeps the unsigned index from wrapping.
  return Order[Forward ? (Index + 1) % N : (Index + N - 1) % N];
}

TControl* TCustomForm::FindAccelerator(const TWinControl& Within, char16_t Letter) const {
  for (int I = 0; I < Within.ControlCount(); ++I) {
    TControl* C = Within.Controls(I);
    if (!C->Visible()) continue;
    if (C->Accelerator() == Letter) return C;
    if (auto* Win = dynamic_cast<TWinControl*>(C))
      if (TControl* Found = FindAccelerator(*Win, Letter)) return Found;
  }
  return nullptr;
}

bool TCustomForm::DialogKey(std::uint16_t Key, TShiftState Shift) {
  TWinControl* Focused = FActiveControl;
  const bool Alt = Shift.Contains(ssAlt), Ctrl = Shift.Contains(ssCtrl);
  if (Key == vkTab && !Alt && !Ctrl) {
    if (Focused && Focused->WantsTabs()) return false;
    const bool Forward = !Shift.Contains(ssShift);
    if (TWinControl* Next = FindNextControl(Focused, Forward)) SetActiveControl(Next, Forward ? frTab : frBacktab);
    return true;
  }
  if (Key == vkReturn && !Alt && !Ctrl) {
    if (Focused && Focused->WantsReturns()) return false;
    if (!Focused || !Focused->ClicksOnReturn()) return false;
    Dispatch([&] { Focused->Click(); });
    return true;
  }
  if (!IsAcceleratorKey(Key) || Ctrl) return false;
  // In a text box a plain S is text and Alt+S reaches "&Save"; with a button focused, S alone is
  // enough.
  if (!Alt && Focused && Focused->WantsChars()) return false;
  TControl* Target = FindAccelerator(*this, static_cast<char16_t>(Key));
  if (!Target) return false;
  // The key is used even when the handler fails: the failure is shown here, and
  // the key goes to no one else.
  Dispatch([&] { Target->Click(); });
  return true;
}
