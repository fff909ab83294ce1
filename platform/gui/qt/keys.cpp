// The core's keyboard handling: a hook that sees every key and focus event of
// the registered widgets before they do, and gives Tab, Enter and the
// accelerators to their form.
#include <QEvent>
#include <QKeyEvent>

#include "platform/gui/form.h"
#include "platform/gui/qt/qt_private.h"

namespace {

// Maps a Qt key to the core's key code (Qt's codes for letters and digits are
// their upper-case characters); 0 for a key that has none.
std::uint16_t KeyCode(const QKeyEvent& E, TShiftState& Shift) {
  if (E.modifiers() & Qt::ShiftModifier) Shift.Include(ssShift);
  if (E.modifiers() & Qt::AltModifier) Shift.Include(ssAlt);
  if (E.modifiers() & Qt::ControlModifier) Shift.Include(ssCtrl);
  const int K = E.key();
  if (K == Qt::Key_Tab) return vkTab;
  if (K == Qt::Key_Backtab) {
    Shift.Include(ssShift);
    return vkTab;
  }
  if (K == Qt::Key_Return || K == Qt::Key_Enter) return vkReturn;
  return K > 0 && K < 0x10000 ? static_cast<std::uint16_t>(K) : 0;
}

class TEventHook : public QObject {
public:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    auto* Widget = qobject_cast<QWidget*>(Watched);
    TControl* Control = QtBackend::ControlOf(Widget);
    if (!Control) return false;
    switch (Event->type()) {
      case QEvent::ShortcutOverride:
      case QEvent::KeyPress: {
        TShiftState Shift;
        const std::uint16_t Key = KeyCode(*static_cast<QKeyEvent*>(Event), Shift);
        TCustomForm* Form = GetParentForm(*Control);
        if (!Form) return false;
        // Claim an Alt+accelerator in the override round so that no shortcut
        // takes it, and act on keys once, when they are pressed.
        if (Event->type() == QEvent::ShortcutOverride) {
          if (Shift.Contains(ssAlt) && IsAcceleratorKey(Key)) Event->accept();
          return false;
        }
        return Form->NativeKey(Key, Shift);
      }
      case QEvent::FocusIn:
        if (auto* Win = dynamic_cast<TWinControl*>(Control))
          if (TCustomForm* Form = GetParentForm(*Control)) Form->NativeFocusChanged(Win);
        return false;
      default:
        return false;
    }
  }
};

TEventHook* Hook = nullptr;

}  // namespace

namespace QtBackend {

void CreateKeyHook() { Hook = new TEventHook; }

void DestroyKeyHook() {
  delete Hook;
  Hook = nullptr;
}

void HookKeys(QWidget& Widget) { Widget.installEventFilter(Hook); }

}  // namespace QtBackend
