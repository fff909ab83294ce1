#include "platform/gui/control.h"

#include "platform/gui/win_control.h"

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

void TControl::CreatePeerUnder(TControlPeer& ParentPeer) { AttachPeer(CreatePeer(ParentPeer)); }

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
