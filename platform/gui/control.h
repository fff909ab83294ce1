#pragma once

#include <memory>
#include <vector>

#include "platform/gui/component.h"
#include "platform/gui/graphics.h"
#include "platform/gui/peer.h"
#include "platform/rtl/events.h"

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

  int Left() const { return FBounds.Left; }
  int Top() const { return FBounds.Top; }
  int Width() const { return FBounds.Width; }
  int Height() const { return FBounds.Height; }
  TRect BoundsRect() const { return FBounds; }
  void SetLeft(int V) { SetBounds(V, Top(), Width(), Height()); }
  void SetTop(int V) { SetBounds(Left(), V, Width(), Height()); }
  void SetWidth(int V) { SetBounds(Left(), Top(), V, Height()); }
  void SetHeight(int V) { SetBounds(Left(), Top(), Width(), V); }
  // Sets the bounds and makes them the reference for the anchors: the distances
  // to the parent's right and bottom edges are kept from here on.
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);

  TAlign Align() const { return FAlign; }
  // Sets the alignment, and resets Anchors to the alignment's own anchors.
  void SetAlign(TAlign Value);
  TAnchors Anchors() const { return FAnchors; }
  void SetAnchors(TAnchors Value);

  const UnicodeString& Caption() const { return FCaption; }
  void SetCaption(const UnicodeString& Value);
  // Returns the letter after a single "&" in the caption, in upper case, or 0 if
  // there is none.
  char16_t Accelerator() const;
  // This is what assistive technology (a screen reader) calls a control that
  // shows no caption, as a memo shows none; it is read when the native object is
  // made. A control that shows its caption (a form's title, a button's text) is
  // named by the caption, without its "&" marks, and does not read this.
  UnicodeString AccessibleName;

  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);

  // Returns the font in effect, which is the parent's while ParentFont holds.
  const TFont& Font() const;
  void SetFont(const TFont& Value);
  bool ParentFont = true;
  // Color is only recorded: the backends paint forms and buttons with the
  // system's button face and text boxes with its window colour.
  TColor Color = clWindow;

  TWinControl* Parent() const { return FParent; }
  void SetParent(TWinControl* Value);

  // Calls OnClick, if assigned, with this control as the sender, under the
  // busy cursor.
  virtual void Click();
  TNotifyEvent OnClick;
  // The backend reports a click on the native widget here. It runs Click as an
  // event: its failure is handled as any event's, and nothing runs once the
  // application ends.
  void NativeClick() noexcept;

  TControlPeer* Peer() const { return FPeer.get(); }
  // Makes the native object under ParentPeer and gives it the control's state.
  // The parent does this for its children when its own native object is made.
  void CreatePeerUnder(TControlPeer& ParentPeer);
  // Destroys the native object, children first.
  virtual void DestroyPeer();

  // The parent's layout calls this to move the control where the layout puts it;
  // the anchor reference is kept.
  void PlaceAt(const TRect& R);
  // These return the distances to the parent's right and bottom edges when the
  // bounds were set.
  int RightDistance() const { return FRightDistance; }
  int BottomDistance() const { return FBottomDistance; }

protected:
  // Creates the native object under the parent's native object (a form has no
  // parent, and ParentPeer is then null).
  virtual std::unique_ptr<TControlPeer> CreatePeer(TControlPeer* ParentPeer) = 0;
  // Takes Peer as the native object and pushes the core's state to it.
  void AttachPeer(std::unique_ptr<TControlPeer> Peer);
  // Pushes the core's state to a new peer.
  virtual void InitializePeer();
  // Returns where the peer goes: the bounds, or for a form its client size.
  virtual TRect PeerBounds() const { return FBounds; }
  // Called when the layout has moved or resized the control.
  virtual void Moved() {}

private:
  void RecordAnchorDistances();

  TRect FBounds;
  bool FVisible = true;
  TAlign FAlign = alNone;
  TAnchors FAnchors{akLeft, akTop};
  // These hold the distances to the parent's right and bottom edges when the
  // bounds were set.
  int FRightDistance = 0, FBottomDistance = 0;
  UnicodeString FCaption;
  TFont FFont;
  TWinControl* FParent = nullptr;
  std::unique_ptr<TControlPeer> FPeer;
};

// A control that can hold other controls and take the keyboard focus. Its
// children are kept in the order they were parented; the tab list orders the
// windowed ones for Tab.
class TWinControl : public TControl {
public:
  explicit TWinControl(TComponent* AOwner) : TControl(AOwner) {}
  ~TWinControl() override;

  int ControlCount() const { return static_cast<int>(FControls.size()); }
  TControl* Controls(int Index) const { return FControls.at(static_cast<std::size_t>(Index)); }

  // TabOrder is the position in the parent's tab list. Setting it moves the
  // control there; a value past the end puts it last.
  int TabOrder() const;
  void SetTabOrder(int Value);
  // Returns the windowed children in tab order.
  const std::vector<TWinControl*>& TabList() const { return FTabList; }
  bool TabStop = true;

  // These say whether the control keeps character keys (a text box), Enter or
  // Tab for itself instead of leaving them to the form.
  virtual bool WantsChars() const { return false; }
  virtual bool WantsReturns() const { return false; }
  virtual bool WantsTabs() const { return false; }
  // Says whether Enter clicks the control while it has the focus (a push button).
  virtual bool ClicksOnReturn() const { return false; }

  bool CanFocus() const;
  // Moves the keyboard focus here; Reason tells the toolkit whether the keyboard moved it.
  void SetFocus(TFocusReason Reason = frOther);

  // These return the size of the client area, where the children are laid out.
  virtual int ClientWidth() const { return Width(); }
  virtual int ClientHeight() const { return Height(); }
  // Places the aligned and anchored children for the current client size.
  void AlignControls();

  // SetParent calls these to keep the children's list and the tab list.
  void InsertControl(TControl* Control);
  void RemoveControl(TControl* Control);

  void DestroyPeer() override;

protected:
  void InitializePeer() override;
  void Moved() override { AlignControls(); }
  // Called when Control, or a control within it, leaves this one; each parent up
  // the chain hears of it.
  virtual void ControlRemoved(TControl* Control);

private:
  std::vector<TControl*> FControls;
  std::vector<TWinControl*> FTabList;
};
