// A button's peer: a native push button. Its clicks reach the form's window
// procedure as BN_CLICKED.
#include "platform/gui/button.h"
#include "platform/gui/win32/win32_private.h"

namespace {

class TButtonPeer final : public TControlPeer, public Win32::TChildWindow {
public:
  TButtonPeer(TButton& Button, TControlPeer& Parent)
      : TChildWindow(Button, Parent, L"BUTTON", (Button.Default ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | WS_TABSTOP, 0) {}

  void SetBounds(const TRect& R) override { MoveTo(R); }
  void SetCaption(const UnicodeString& Caption) override { SetNativeText(Caption); }
  void SetVisible(bool Visible) override { Show(Visible); }
  void SetFocus(TFocusReason Reason) override { Focus(Reason); }
};

}  // namespace

namespace Backend {
std::unique_ptr<TControlPeer> CreateButtonPeer(TButton& Button, TControlPeer& Parent) {
  return std::make_unique<TButtonPeer>(Button, Parent);
}
}  // namespace Backend
