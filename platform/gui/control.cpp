#include "platform/gui/control.h"

#include <algorithm>

#include "platform/gui/dispatch.h"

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
  Moved();
}

void TControl::RecordAnchorDistances() {
  if (!FParent) return;
  FRightDistance = FParent->ClientWidth() - (FBounds.Left + FBounds.Width);
  FBottomDistance = FParent->ClientHeight() - (FBounds.Top + FBounds.Height);
}

void TControl::SetAlign(TAlign Value) {
  FAlign = Value;
  switch (Value) {
    case alNone:
      FAnchors = {akLeft, akTop};
      break;
    case alTop:
      FAnchors = {akLeft, akTop, akRight};
      break;
    case alBottom:
      FAnchors = {akLeft, akRight, akBottom};
      break;
    case alLeft:
      FAnchors = {akLeft, akTop, akBottom};
      break;
    case alRight:
      FAnchors = {akRight, akTop, akBottom};
      break;
    case alClient:
      FAnchors = {akLeft, akTop, akRight, akBottom};
      break;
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
    if (FParent->Peer()) CreatePeerUnder(*FParent->Peer());
  }
}

namespace {

// While a click handler runs the GUI thread answers no input, so the windows
// show the busy cursor until it returns or raises (the error box then comes
// with the normal cursor). A handler that clicks another control keeps it.
class TBusyCursor {
public:
  TBusyCursor() {
    if (Depth++ == 0) Backend::ShowBusyCursor(true);
  }
  ~TBusyCursor() {
    if (--Depth == 0) Backend::ShowBusyCursor(false);
  }
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;

private:
  static inline int Depth = 0;
};

}  // namespace

void TControl::Click() {
  if (!OnClick) return;
  const TBusyCursor Busy;
  OnClick(this);
}

void TControl::NativeClick() noexcept {
  Dispatch([this] { Click(); });
}

void TControl::CreatePeerUnder(TControlPeer& ParentPeer) { AttachPeer(CreatePeer(&ParentPeer)); }

void TControl::AttachPeer(std::unique_ptr<TControlPeer> Peer) {
  FPeer = std::move(Peer);
  InitializePeer();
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
  ControlRemoved(Control);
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

void TWinControl::ControlRemoved(TControl* Control) {
  if (Parent()) Parent()->ControlRemoved(Control);
}

void TWinControl::InitializePeer() {
  TControl::InitializePeer();
  for (TControl* Child : FControls) Child->CreatePeerUnder(*Peer());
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
  bool Vertical;         // stacked top to bottom (spanning the width), else left to right
  bool FromStart;        // from the top or left edge, else from the bottom or right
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
  const int ClientExtent[2] = {ClientWidth(), ClientHeight()};
  // The area left for the next aligned control: its left and top, right and bottom.
  int FreeStart[2] = {0, 0}, FreeEnd[2] = {ClientExtent[0], ClientExtent[1]};

  auto AlignedAs = [this](TAlign Alignment) {
    std::vector<TControl*> List;
    for (TControl* C : FControls)
      if (C->Visible() && C->Align() == Alignment) List.push_back(C);
    return List;
  };

  for (const TEdge& Edge : Edges) {
    const int Axis = Edge.Vertical ? 1 : 0, Across = 1 - Axis;
    const auto Begin = [Axis](const TControl* C) { return Axis ? C->Top() : C->Left(); };
    const auto Size = [Axis](const TControl* C) { return Axis ? C->Height() : C->Width(); };
    // Controls of one edge are stacked in the order of their positions, the one nearest the edge first.
    auto Stack = AlignedAs(Edge.Align);
    std::stable_sort(Stack.begin(), Stack.end(), [&](const TControl* X, const TControl* Y) {
      return Edge.FromStart ? Begin(X) < Begin(Y) : Begin(X) + Size(X) > Begin(Y) + Size(Y);
    });
    for (TControl* C : Stack) {
      const int EdgeDistance = Axis ? C->BottomDistance() : C->RightDistance();
      const bool Stretches = Edge.FromStart && C->Anchors().Contains(Edge.Opposite);
      const int Thickness =
          Stretches ? NonNegative(ClientExtent[Axis] - EdgeDistance - FreeStart[Axis]) : NonNegative(Size(C));
      const int Position = Edge.FromStart ? FreeStart[Axis] : FreeEnd[Axis] - Thickness;
      const int Span = NonNegative(FreeEnd[Across] - FreeStart[Across]);
      C->PlaceAt(Axis ? TRect{FreeStart[0], Position, Span, Thickness}
                      : TRect{Position, FreeStart[1], Thickness, Span});
      if (Edge.FromStart)
        FreeStart[Axis] += Thickness;
      else
        FreeEnd[Axis] -= Thickness;
    }
  }
  for (TControl* C : AlignedAs(alClient))
    C->PlaceAt(
        {FreeStart[0], FreeStart[1], NonNegative(FreeEnd[0] - FreeStart[0]), NonNegative(FreeEnd[1] - FreeStart[1])});

  // Unaligned controls keep their distance to each anchored edge.
  const int ClientW = ClientExtent[0], ClientH = ClientExtent[1];
  for (TControl* C : AlignedAs(alNone)) {
    TRect Placed = C->BoundsRect();
    const TAnchors Anchored = C->Anchors();
    if (Anchored.Contains(akRight)) {
      if (Anchored.Contains(akLeft))
        Placed.Width = NonNegative(ClientW - C->RightDistance() - Placed.Left);
      else
        Placed.Left = ClientW - C->RightDistance() - Placed.Width;
    }
    if (Anchored.Contains(akBottom)) {
      if (Anchored.Contains(akTop))
        Placed.Height = NonNegative(ClientH - C->BottomDistance() - Placed.Top);
      else
        Placed.Top = ClientH - C->BottomDistance() - Placed.Height;
    }
    C->PlaceAt(Placed);
  }
}
