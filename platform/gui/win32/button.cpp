// A button's peer: a native push button. Its clicks reach the form's window
// procedure as BN_CLICKED, which hands them here.
#include "platform/gui/button.h"
#include "platform/gui/win32/win32_private.h"

namespace {

class TButtonPeer final : public Win32Backend::TChildPeer<TControlPeer> {
public:
  TButtonPeer(TButton& Button, TControlPeer& Parent)
      : TChildPeer(Button, Parent, L"BUTTON", (Button.Default ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | WS_TABSTOP, 0) {}

  bool Command(WORD Code) override {
    if (Code != BN_CLICKED) return false;
    Control().NativeClick();
    return true;
  }
};

}  // namespace

namespace Backend {
std::unique_ptr<TControlPeer> CreateButtonPeer(TButton& Button, TControlPeer& Parent) {
  return std::make_unique<TButtonPeer>(Button, Parent);
}
}  // namespace Backend
