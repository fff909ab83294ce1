#pragma once

#include "platform/gui/component.h"
#include "platform/rtl/events.h"
#include "platform/rtl/set.h"

class TWinControl;

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum TAnchorKind { akLeft, akTop, akRight, akBottom };
using TAnchors = TSet<TAnchorKind>;

// A visible element with bounds in its parent's client area. Parent is a
// non-owning link: it says where the control is shown, not who destroys it.
class TControl : public TComponent {
public:
  explicit TControl(TComponent* AOwner) : TComponent(AOwner) {}
  ~TControl() override;

  int Left() const { return FLeft; }
  int Top() const { return FTop; }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  void SetLeft(int V) { SetBounds(V, FTop, FWidth, FHeight); }
  void SetTop(int V) { SetBounds(FLeft, V, FWidth, FHeight); }
  void SetWidth(int V) { SetBounds(FLeft, FTop, V, FHeight); }
  void SetHeight(int V) { SetBounds(FLeft, FTop, FWidth, V); }
  virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);

  TAlign Align() const { return FAlign; }
  // Also resets Anchors to the alignment's own anchors.
  void SetAlign(TAlign Value);
  TAnchors Anchors() const { return FAnchors; }
  void SetAnchors(TAnchors Value) { FAnchors = Value; }

  const UnicodeString& Caption() const { return FCaption; }
  virtual void SetCaption(const UnicodeString& Value) { FCaption = Value; }

  TWinControl* Parent() const { return FParent; }
  void SetParent(TWinControl* Value);

  // Calls OnClick, if assigned, with this control as the sender.
  virtual void Click();
  TNotifyEvent OnClick;

private:
  friend class TWinControl;
  int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
  TAlign FAlign = alNone;
  TAnchors FAnchors{akLeft, akTop};
  UnicodeString FCaption;
  TWinControl* FParent = nullptr;
};
