#pragma once

#include <memory>

#include "platform/gui/control.h"
#include "platform/gui/strings.h"

enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

// The lines of a text as TStrings counts them, kept up to date as text is
// appended, so that counting them costs nothing.
class TLineCounter {
public:
  void Reset(const std::u16string& Text);
  void Append(const std::u16string& Text);
  int Lines() const;
  bool EndsWithBreak() const { return !FEmpty && (FLast == u'\r' || FLast == u'\n'); }

private:
  int FBreaks = 0;  // "\r\n", "\n" and "\r" each count once
  bool FEmpty = true;
  char16_t FLast = 0;  // the text's last unit
};

// A memo's text kept in memory: the text of a memo that is not on screen, and
// the headless backend's memo.
class TMemoryMemoPeer final : public TMemoPeer {
public:
  void SetBounds(const TRect&) override {}
  void SetCaption(const UnicodeString&) override {}
  void SetVisible(bool) override {}
  void SetFocus(TFocusReason) override {}
  UnicodeString Text() const override { return UnicodeString(FText); }
  void SetText(const UnicodeString& Text) override;
  void AppendText(const UnicodeString& Text) override;
  int LineCount() const override { return FCounter.Lines(); }
  bool EndsWithLineBreak() const override { return FCounter.EndsWithBreak(); }

private:
  std::u16string FText;
  TLineCounter FCounter;
};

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

  // The text's keeper: the native box once it exists, the memo's own until then.
  TMemoPeer& TextPeer() { return Peer() ? static_cast<TMemoPeer&>(*Peer()) : FOffScreen; }

protected:
  std::unique_ptr<TControlPeer> CreatePeer(TControlPeer* ParentPeer) override;
  void InitializePeer() override;
  void DestroyPeer() override;

private:
  TMemoryMemoPeer FOffScreen;
  class TMemoLines;
  std::unique_ptr<TMemoLines> FLines;

public:
  TStrings* const Lines;
};
