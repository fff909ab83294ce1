#include "platform/gui/win_control.h"

#include <algorithm>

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
      const int Distance = Axis ? C->BottomDistance() : C->RightDistance();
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
        P.Width = NonNegative(CW - C->RightDistance() - P.Left);
      else
        P.Left = CW - C->RightDistance() - P.Width;
    }
    if (A.Contains(akBottom)) {
      if (A.Contains(akTop))
        P.Height = NonNegative(CH - C->BottomDistance() - P.Top);
      else
        P.Top = CH - C->BottomDistance() - P.Height;
    }
    C->PlaceAt(P);
  }
}
