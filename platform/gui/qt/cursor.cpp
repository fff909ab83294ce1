// The busy cursor while a handler runs and the loop cannot set cursors.
#include <QGuiApplication>

#include "platform/gui/qt/qt_private.h"

namespace Backend {

void ShowBusyCursor(bool Busy) {
  if (!Initialized()) return;
  if (Busy)
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QGuiApplication::restoreOverrideCursor();
  // Qt sends the change to the display at once, without its loop running
  // (QGuiApplication::sync would run the loop).
}

}  // namespace Backend
