#pragma once

#include <memory>

#include "platform/gui/strings.h"
#include "platform/gui/win_control.h"

enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

// A multi-line text box. Lines is its text, one entry a line; once the box is
// on screen, Lines reads and writes the text the user sees, typed text included.
class TMemo : public TWinControl {
public:
  explicit TMemo(TComponent* AOwner);
  ~TMemo() override;

  bool WordWrap = true;
  bool WantReturns = true;
  bool WantTabs = false;
  bool ReadOnly = false;
  TScrollStyle ScrollBars = ssNone;

  bool WantsChars() const override { return true; }
  bool WantsReturns() const override { return WantReturns; }
  bool WantsTabs() const override { return WantTabs; }

  TMemoPeer* MemoPeer() const { return static_cast<TMemoPeer*>(Peer()); }

protected:
  std::unique_ptr<TControlPeer> CreatePeer(TControlPeer& ParentPeer) override;
  void InitializePeer() override;
  void DestroyPeer() override;

private:
  class TMemoLines;
  std::unique_ptr<TMemoLines> FLines;

public:
  TStrings* const Lines;
};
