// The message loop, and how it ends.
#include <QApplication>

#include "platform/gui/qt/qt_private.h"

namespace {

bool Running = false;

}  // namespace

namespace QtBackend {

bool LoopHasRun() { return Running; }

}  // namespace QtBackend

namespace Backend {

void RunLoop() {
  Running = true;
  QApplication::exec();
}

void Quit() { QCoreApplication::quit(); }
// A quit with no event loop running is not kept: the next exec runs.
void ForgetQuit() {}

}  // namespace Backend
