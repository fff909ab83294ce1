// The registry of the backend's widgets: a native widget leads back to its control.
#include <unordered_map>

#include "platform/gui/qt/qt_private.h"

namespace {

std::unordered_map<const QWidget*, TControl*> Controls;

}  // namespace

namespace QtBackend {

void Attach(QWidget& Widget, TControl& Control) {
  Controls[&Widget] = &Control;
  HookKeys(Widget);
}

void Detach(QWidget& Widget) { Controls.erase(&Widget); }

TControl* ControlOf(const QWidget* Widget) {
  const auto It = Controls.find(Widget);
  return It == Controls.end() ? nullptr : It->second;
}

}  // namespace QtBackend
