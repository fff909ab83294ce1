#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QResizeEvent>
#include <QWidget>

#include "platform/gui/form.h"
#include "platform/gui/qt/qt_private.h"

namespace {

// A top-level window whose resizing and closing go to its form.
class TFormWidget : public QWidget {
public:
  explicit TFormWidget(TCustomForm& Form) : QWidget(nullptr, Flags(Form)), FForm(Form) {}

protected:
  void resizeEvent(QResizeEvent* Event) override {
    QWidget::resizeEvent(Event);
    FForm.NativeResized(Event->size().width(), Event->size().height());
  }
  void closeEvent(QCloseEvent* Event) override {
    // The form decides: it hides itself, and ends the program if it is the main form.
    Event->ignore();
    FForm.NativeCloseRequested();
  }

private:
  static Qt::WindowFlags Flags(const TCustomForm& Form) {
    const TFormFrame Frame = Form.Frame();
    Qt::WindowFlags F = Qt::Window | Qt::CustomizeWindowHint;
    if (!Frame.TitleBar) return F | Qt::FramelessWindowHint;
    F |= Qt::WindowTitleHint;
    if (Frame.SystemMenu) F |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (Frame.MinimizeButton) F |= Qt::WindowMinimizeButtonHint;
    if (Frame.MaximizeButton) F |= Qt::WindowMaximizeButtonHint;
    return F;
  }
  TCustomForm& FForm;
};

// Assistive technology sees a form's window as a frame (a plain widget would be
// a filler), named by its title as the toolkit names windows.
QAccessibleInterface* FormAccessible(const QString&, QObject* Object) {
  auto* Widget = dynamic_cast<TFormWidget*>(Object);
  return Widget ? new QAccessibleWidget(Widget, QAccessible::Window) : nullptr;
}

class TFormPeer final : public QtBackend::TWidgetPeer<TFormWidget> {
public:
  explicit TFormPeer(TCustomForm& Form) : TWidgetPeer(Form, nullptr, Form) {
    // The focus goes to its controls, never to the window itself.
    FWidget.setFocusPolicy(Qt::NoFocus);
    // The button face behind the controls.
    FWidget.setBackgroundRole(QPalette::Button);
    FWidget.setAutoFillBackground(true);
    if (!Form.Frame().Sizeable) FWidget.setFixedSize(Form.ClientWidth(), Form.ClientHeight());
  }
  void SetBounds(const TRect& R) override { FWidget.resize(R.Width, R.Height); }
  void SetCaption(const UnicodeString& Caption) override { FWidget.setWindowTitle(QtBackend::ToQt(Caption)); }
  void SetVisible(bool Visible) override {
    if (!Visible) {
      FWidget.hide();
      return;
    }
    FWidget.show();
    FWidget.raise();
    FWidget.activateWindow();
    // Hiding took the window's activation but not the platform's focus, which a
    // platform may keep on it (offscreen does): shown again, it is still Qt's
    // focus window, so its activation changes nothing and its controls get no
    // focus. Make it the active window again, as it is for the platform.
    if (QGuiApplication::focusWindow() == FWidget.windowHandle() && QApplication::activeWindow() != &FWidget)
      QApplication::setActiveWindow(&FWidget);
  }
};

}  // namespace

namespace Backend {
// Every top-level window has a taskbar button of its own: the role changes nothing here.
std::unique_ptr<TControlPeer> CreateFormPeer(TCustomForm& Form, const TFormWindowRole&) {
  // Before the first window exists: the toolkit keeps what it answered for a widget.
  static const bool FactoryInstalled = (QAccessible::installFactory(&FormAccessible), true);
  static_cast<void>(FactoryInstalled);
  return std::make_unique<TFormPeer>(Form);
}
}  // namespace Backend
