#include "platform/gui/control.h"

#include <algorithm>

#include "platform/gui/form.h"

TControl::~TControl() { SetParent(nullptr); }

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  FBounds = {ALeft, ATop, AWidth, AHeight};
  RecordAnchorDistances();
  if (FPeer) FPeer->SetBounds(FBounds);
  if (FParent) FParent->AlignControls();
}

void TControl::PlaceAt(const TRect& R) {
  if (R == FBounds) return;
  FBounds = R;
  if (FPeer) FPeer->SetBounds(FBounds);
  if (auto* Win = dynamic_cast<TWinControl*>(this)) Win->AlignControls();
}

void TControl::RecordAnchorDistances() {
  if (!FParent) return;
  FRightDistance = FParent->ClientWidth() - (FBounds.Left + FBounds.Width);
  FBottomDistance = FParent->ClientHeight() - (FBounds.Top + FBounds.Height);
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
  if (FParent) FParent->AlignControls();
}

void TControl::SetAnchors(TAnchors Value) {
  FAnchors = Value;
  RecordAnchorDistances();
  if (FParent) FParent->AlignControls();
}

void TControl::SetCaption(const UnicodeString& Value) {
  FCaption = Value;
  if (FPeer) FPeer->SetCaption(FCaption);
}

char16_t TControl::Accelerator() const {
  const auto& S = FCaption.Data();
  for (std::size_t I = 0; I + 1 < S.size(); ++I) {
    if (S[I] != u'&') continue;
    if (S[I + 1] == u'&') {  // "&&" is a literal ampersand
      ++I;
      continue;
    }
    const char16_t C = S[I + 1];
    return (C >= u'a' && C <= u'z') ? static_cast<char16_t>(C - u'a' + u'A') : C;
  }
  return 0;
}

void TControl::SetVisible(bool Value) {
  FVisible = Value;
  if (FPeer) FPeer->SetVisible(Value);
  if (FParent) FParent->AlignControls();
}

const TFont& TControl::Font() const { return ParentFont && FParent ? FParent->Font() : FFont; }

void TControl::SetFont(const TFont& Value) {
  FFont = Value;
  ParentFont = false;
}

void TControl::SetParent(TWinControl* Value) {
  if (Value == FParent) return;
  // The native object cannot change parents here: it goes, and comes back when
  // the new parent creates its children's.
  DestroyPeer();
  if (FParent) FParent->RemoveControl(this);
  FParent = Value;
  if (FParent) {
    FParent->InsertControl(this);
    RecordAnchorDistances();
    FParent->AlignControls();
    if (FParent->Peer()) {
      FPeer = CreatePeer(*FParent->Peer());
      InitializePeer();
    }
  }
}

void TControl::Click() {
  if (OnClick) OnClick(this);
}

void TControl::InitializePeer() {
  FPeer->SetBounds(PeerBounds());
  FPeer->SetCaption(FCaption);
  FPeer->SetVisible(FVisible);
}

void TControl::DestroyPeer() { FPeer.reset(); }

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
  // The form must not keep a control that has left it as its focused one.
  for (TControl* C = this; C; C = C->Parent())
    if (auto* Form = dynamic_cast<TCustomForm*>(C)) Form->ControlRemoved(Control);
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

bool TWinControl::CanFocus() const {
  for (const TControl* C = this; C; C = C->Parent())
    if (!C->Visible()) return false;
  return true;
}

void TWinControl::SetFocus(TFocusReason Reason) {
  if (Peer()) Peer()->SetFocus(Reason);
}

void TWinControl::InitializePeer() {
  TControl::InitializePeer();
  for (TControl* Child : FControls) {
    Child->FPeer = Child->CreatePeer(*Peer());
    Child->InitializePeer();
  }
}

void TWinControl::DestroyPeer() {
  for (TControl* Child : FControls) Child->DestroyPeer();
  TControl::DestroyPeer();
}

namespace {

// The edges that aligned controls are stacked along, in the order they take
// their place: each takes its controls off the area that the earlier ones left.
struct TEdge {
  TAlign Align;
  bool Vertical;   // stacked top to bottom (spanning the width), else left to right
  bool FromStart;  // from the top or left edge, else from the bottom or right
  TAnchorKind Opposite;  // anchored there too, a control from the start stretches
};
constexpr TEdge Edges[] = {
    {alTop, true, true, akBottom},
    {alBottom, true, false, akTop},
    {alLeft, false, true, akRight},
    {alRight, false, false, akLeft},
};

int NonNegative(int V) { return std::max(0, V); }

}  // namespace

void TWinControl::AlignControls() {
  const int Extent[2] = {ClientWidth(), ClientHeight()};
  // The area left for the next aligned control: its left and top, right and bottom.
  int Start[2] = {0, 0}, End[2] = {Extent[0], Extent[1]};

  auto Aligned = [this](TAlign A) {
    std::vector<TControl*> List;
    for (TControl* C : FControls)
      if (C->Visible() && C->Align() == A) List.push_back(C);
    return List;
  };

  for (const TEdge& E : Edges) {
    const int Axis = E.Vertical ? 1 : 0, Across = 1 - Axis;
    const auto Begin = [Axis](const TControl* C) { return Axis ? C->Top() : C->Left(); };
    const auto Size = [Axis](const TControl* C) { return Axis ? C->Height() : C->Width(); };
    // Controls of one edge are stacked in the order of their positions, the one nearest the edge first.
    auto List = Aligned(E.Align);
    std::stable_sort(List.begin(), List.end(), [&](const TControl* X, const TControl* Y) {
      return E.FromStart ? Begin(X) < Begin(Y) : Begin(X) + Size(X) > Begin(Y) + Size(Y);
    });
    for (TControl* C : List) {
      const int Distance = Axis ? C->FBottomDistance : C->FRightDistance;
      const int S = E.FromStart && C->Anchors().Contains(E.Opposite) ? NonNegative(Extent[Axis] - Distance - Start[Axis])
                                                                    : NonNegative(Size(C));
      const int At = E.FromStart ? Start[Axis] : End[Axis] - S;
      const int Span = NonNegative(End[Across] - Start[Across]);
      C->PlaceAt(Axis ? TRect{Start[0], At, Span, S} : TRect{At, Start[1], S, Span});
      (E.FromStart ? Start[Axis] : End[Axis]) += E.FromStart ? S : -S;
    }
  }
  for (TControl* C : Aligned(alClient))
    C->PlaceAt({Start[0], Start[1], NonNegative(End[0] - Start[0]), NonNegative(End[1] - Start[1])});

  // Unaligned controls keep their distance to each anchored edge.
  const int CW = Extent[0], CH = Extent[1];
  for (TControl* C : Aligned(alNone)) {
    TRect P = C->BoundsRect();
    const TAnchors A = C->Anchors();
    if (A.Contains(akRight)) {
      if (A.Contains(akLeft))
        P.Width = NonNegative(CW - C->FRightDistance - P.Left);
      else
        P.Left = CW - C->FRightDistance - P.Width;
    }
    if (A.Contains(akBottom)) {
      if (A.Contains(akTop))
        P.Height = NonNegative(CH - C->FBottomDistance - P.Top);
      else
        P.Top = CH - C->FBottomDistance - P.Height;
    }
    C->PlaceAt(P);
  }
}
