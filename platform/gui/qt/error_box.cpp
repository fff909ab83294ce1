// The error box: the toolkit's message box, owned by the window the user works
// in, and the address space held back so that it can be shown.
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>

#include <sys/mman.h>

#include "platform/gui/qt/qt_private.h"

namespace QtBackend {

void* BoxReserve = nullptr;

// Neither readable nor writable, the reserve costs nothing but address space.
void HoldBoxReserve() {
  if (BoxReserve) return;
  void* Held = mmap(nullptr, BoxReserveBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  BoxReserve = Held == MAP_FAILED ? nullptr : Held;
}

void ReleaseBoxReserve() {
  if (BoxReserve) munmap(BoxReserve, BoxReserveBytes);
  BoxReserve = nullptr;
}

}  // namespace QtBackend

namespace Backend {

bool ShowErrorBox(const UnicodeString& Caption, const UnicodeString& Text) {
  if (!Initialized()) return false;
  // The focus goes back where it was once the box is closed.
  QPointer<QWidget> Window = QApplication::activeWindow();
  QPointer<QWidget> Focus = QApplication::focusWidget();
  QtBackend::ReleaseBoxReserve();
  {
    QMessageBox Box(QMessageBox::Critical, QtBackend::ToQt(Caption), QtBackend::ToQt(Text), QMessageBox::Ok, Window);
    // As the box closes, before any later input: the box's loop goes on to
    // handle what has arrived meanwhile, a Tab say, which a focus put back
    // after the loop would undo.
    QObject::connect(&Box, &QDialog::finished, [&Window, &Focus] {
      if (Window) Window->activateWindow();
      if (Focus) Focus->setFocus(Qt::OtherFocusReason);
    });
    Box.exec();
  }
  QtBackend::HoldBoxReserve();
  return true;
}

}  // namespace Backend
