// A backend without a toolkit: peers keep what they are given and show nothing.
// The unit tests use it to exercise the core and the program's window.
#include <cstdio>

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
void Finalize() { IsInitialized = false; }
void ShowErrorBox(const UnicodeString& Caption, const UnicodeString& Text) {
  std::fprintf(stderr, "%s: %s\n", Caption.ToUtf8().c_str(), Text.ToUtf8().c_str());
}
void ShowBusyCursor(bool) {}
std::unique_ptr<TControlPeer> CreateFormPeer(TCustomForm&) { return std::make_unique<THeadlessPeer>(); }
std::unique_ptr<TControlPeer> CreateButtonPeer(TButton&, TControlPeer&) { return std::make_unique<THeadlessPeer>(); }
std::unique_ptr<TMemoPeer> CreateMemoPeer(TMemo&, TControlPeer&) { return std::make_unique<TMemoryMemoPeer>(); }
}  // namespace Backend
