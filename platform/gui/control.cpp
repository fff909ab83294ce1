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

void TWinControl::AlignControls() {
  const int CW = ClientWidth(), CH = ClientHeight();
  int L = 0, T = 0, R = CW, B = CH;  // the area left for the next aligned control
  const auto NonNegative = [](int V) { return std::max(0, V); };

  auto Aligned = [this](TAlign A) {
    std::vector<TControl*> List;
    for (TControl* C : FControls)
      if (C->Visible() && C->Align() == A) List.push_back(C);
    return List;
  };
  // Controls of one alignment are stacked in the order of their positions, the
  // one nearest its edge first.
  auto ByTop = [](TControl* X, TControl* Y) { return X->Top() < Y->Top(); };
  auto ByBottom = [](TControl* X, TControl* Y) { return X->Top() + X->Height() > Y->Top() + Y->Height(); };
  auto ByLeft = [](TControl* X, TControl* Y) { return X->Left() < Y->Left(); };
  auto ByRight = [](TControl* X, TControl* Y) { return X->Left() + X->Width() > Y->Left() + Y->Width(); };

  // An edge anchored opposite to the alignment follows the client area too.
  auto Stretched = [&](TControl* C, TAnchorKind Edge, int Size, int Start, int Extent, int Distance) {
    return C->Anchors().Contains(Edge) ? NonNegative(Extent - Distance - Start) : Size;
  };

  auto Tops = Aligned(alTop);
  std::stable_sort(Tops.begin(), Tops.end(), ByTop);
  for (TControl* C : Tops) {
    const int H = Stretched(C, akBottom, C->Height(), T, CH, C->FBottomDistance);
    C->PlaceAt({L, T, NonNegative(R - L), H});
    T += H;
  }
  auto Bottoms = Aligned(alBottom);
  std::stable_sort(Bottoms.begin(), Bottoms.end(), ByBottom);
  for (TControl* C : Bottoms) {
    const int H = NonNegative(C->Height());
    C->PlaceAt({L, B - H, NonNegative(R - L), H});
    B -= H;
  }
  auto Lefts = Aligned(alLeft);
  std::stable_sort(Lefts.begin(), Lefts.end(), ByLeft);
  for (TControl* C : Lefts) {
    const int W = Stretched(C, akRight, C->Width(), L, CW, C->FRightDistance);
    C->PlaceAt({L, T, W, NonNegative(B - T)});
    L += W;
  }
  auto Rights = Aligned(alRight);
  std::stable_sort(Rights.begin(), Rights.end(), ByRight);
  for (TControl* C : Rights) {
    const int W = NonNegative(C->Width());
    C->PlaceAt({R - W, T, W, NonNegative(B - T)});
    R -= W;
  }
  for (TControl* C : Aligned(alClient)) C->PlaceAt({L, T, NonNegative(R - L), NonNegative(B - T)});

  // Unaligned controls keep their distance to each anchored edge.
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
