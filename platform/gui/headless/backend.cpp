// A backend without a toolkit: peers keep what they are given and show nothing.
// The unit tests use it to exercise the core and the program's window.
#include "platform/gui/memo.h"
#include "platform/gui/peer.h"

namespace {

bool IsInitialized = false;

class THeadlessPeer final : public TControlPeer {
public:
  void SetBounds(const TRect&) override {}
  void SetCaption(const UnicodeString&) override {}
  void SetVisible(bool) override {}
  void SetFocus(TFocusReason) override {}
};

}  // namespace

namespace Backend {
void Initialize() { IsInitialized = true; }
bool Initialized() { return IsInitialized; }
void RunLoop() {}
void Quit() {}
void ForgetQuit() {}
void Finalize() { IsInitialized = false; }
// No box can be shown: the text goes to standard error.
bool ShowErrorBox(const UnicodeString&, const UnicodeString&) { return false; }
void ShowBusyCursor(bool) {}
void SetIcon(std::span<const TIconPng>) {}
std::unique_ptr<TControlPeer> CreateFormPeer(TCustomForm&, const TFormWindowRole&) {
  return std::make_unique<THeadlessPeer>();
}
std::unique_ptr<TControlPeer> CreateButtonPeer(TButton&, TControlPeer&) { return std::make_unique<THeadlessPeer>(); }
std::unique_ptr<TMemoPeer> CreateMemoPeer(TMemo&, TControlPeer&) { return std::make_unique<TMemoryMemoPeer>(); }
}  // namespace Backend
