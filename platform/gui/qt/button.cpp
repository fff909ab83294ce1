#include <QPushButton>

#include "platform/gui/button.h"
#include "platform/gui/qt/qt_private.h"

namespace {

class TButtonPeer final : public QtBackend::TWidgetPeer<QPushButton> {
public:
  TButtonPeer(TButton& Button, TControlPeer& Parent) : TWidgetPeer(Button, &Parent) {
    FWidget.setAutoDefault(false);
    QObject::connect(&FWidget, &QPushButton::clicked, [&Button] { Button.NativeClick(); });
  }

  void SetCaption(const UnicodeString& Caption) override {
    FWidget.setText(QtBackend::ToQt(Caption));
    // The form handles accelerators itself; Qt's own would click a second time.
    FWidget.setShortcut(QKeySequence());
  }
};

}  // namespace

namespace Backend {
std::unique_ptr<TControlPeer> CreateButtonPeer(TButton& Button, TControlPeer& Parent) {
  return std::make_unique<TButtonPeer>(Button, Parent);
}
}  // namespace Backend
