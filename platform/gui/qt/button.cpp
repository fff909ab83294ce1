#include <QPushButton>

#include "platform/gui/application.h"
#include "platform/gui/button.h"
#include "platform/gui/qt/qt_private.h"

namespace {

class TButtonPeer final : public TControlPeer {
public:
  TButtonPeer(TButton& Button, QWidget* Parent) : FWidget(Parent) {
    QtBackend::Attach(FWidget, Button);
    FWidget.setFont(QtBackend::ToQtFont(Button.Font()));
    FWidget.setFocusPolicy(Qt::StrongFocus);
    FWidget.setAutoDefault(false);
    QObject::connect(&FWidget, &QPushButton::clicked, [&Button] { Dispatch([&] { Button.Click(); }); });
  }
  ~TButtonPeer() override { QtBackend::Detach(FWidget); }

  void SetBounds(const TRect& R) override { FWidget.setGeometry(R.Left, R.Top, R.Width, R.Height); }
  void SetCaption(const UnicodeString& Caption) override {
    FWidget.setText(QtBackend::ToQt(Caption));
    // The form handles accelerators itself; Qt's own would click a second time.
    FWidget.setShortcut(QKeySequence());
  }
  void SetVisible(bool Visible) override { FWidget.setVisible(Visible); }
  void SetFocus(TFocusReason Reason) override { FWidget.setFocus(QtBackend::ToQt(Reason)); }

private:
  QPushButton FWidget;
};

}  // namespace

namespace Backend {
std::unique_ptr<TControlPeer> CreateButtonPeer(TButton& Button, TControlPeer&) {
  return std::make_unique<TButtonPeer>(Button, QtBackend::WidgetOf(*Button.Parent()));
}
}  // namespace Backend
