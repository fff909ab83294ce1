// The Qt backend's own cases beyond the window's contract.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "main_window/main_window.h"
#include "platform/gui/application.h"
#include "platform/gui/qt/backend_testing.h"
#include "platform/gui/qt/qt_private.h"
#include "platform/rtl/exception.h"
#include "tests/gui/wait.h"
#include "tests/native_access/native_access.h"

namespace {

// Whether Bytes from Start lie in one mapping of this process that can be
// neither read, written nor run: address space taken, and no memory.
bool HeldInaccessible(const void* Start, std::size_t Bytes) {
  const auto From = reinterpret_cast<std::uintptr_t>(Start);
  std::ifstream Maps("/proc/self/maps");
  for (std::string Line; std::getline(Maps, Line);) {
    unsigned long long Low = 0, High = 0;
    char Access[5] = {};
    if (std::sscanf(Line.c_str(), "%llx-%llx %4s", &Low, &High, Access) == 3 && Low <= From && From + Bytes <= High)
      return std::string(Access, 3) == "---";
  }
  return false;
}

// Under a limit on the address space, work that fails for want of it leaves the
// toolkit too little to show the error box and go on: so the backend holds
// room back from its start, gives it back for the box, and holds it again once
// the box is closed, for the next box.
TEST(QtBackend, TheBoxsReserveIsHeldFromTheStartAndAgainAfterEachBox) {
  TNativeAccess& Native = TNativeAccess::Get();
  ASSERT_NE(nullptr, QtBackendTesting::HeldBoxReserve()) << "not held once the toolkit is up";
  EXPECT_TRUE(HeldInaccessible(QtBackendTesting::HeldBoxReserve(), QtBackendTesting::BoxReserveSize()));
  for (int Box = 1; Box <= 2; ++Box) {
    SCOPED_TRACE(Box);
    Application->ShowException(Exception(u"the pool cannot start"));
    Native.ProcessEvents();
    ASSERT_EQ(1u, Native.TakeBoxesSeen().size());
    const void* Reserve = QtBackendTesting::HeldBoxReserve();
    ASSERT_NE(nullptr, Reserve) << "not held again after the box";
    EXPECT_TRUE(HeldInaccessible(Reserve, QtBackendTesting::BoxReserveSize()));
  }
}

// Calls Then with each message box as it is shown, inside the box's own loop,
// before the native access closes it.
class TOnBoxShown : public QObject {
public:
  explicit TOnBoxShown(std::function<void(QMessageBox&)> Then) : FThen(std::move(Then)) {
    qApp->installEventFilter(this);
  }
  ~TOnBoxShown() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() == QEvent::Show)
      if (auto* Box = qobject_cast<QMessageBox*>(Watched)) FThen(*Box);
    return false;
  }

private:
  std::function<void(QMessageBox&)> FThen;
};

// The reserve is there for the box: given back before the box is made, or
// under a tight limit the box could not be.
TEST(QtBackend, TheBoxsReserveIsGivenBackWhileTheBoxIsUp) {
  TNativeAccess& Native = TNativeAccess::Get();
  std::vector<const void*> HeldWhileUp;
  {
    TOnBoxShown Watch([&](QMessageBox&) { HeldWhileUp.push_back(QtBackendTesting::HeldBoxReserve()); });
    Application->ShowException(Exception(u"the pool cannot start"));
    Native.ProcessEvents();
  }
  ASSERT_EQ(1u, Native.TakeBoxesSeen().size());
  EXPECT_EQ(std::vector<const void*>{nullptr}, HeldWhileUp);
}

// The box gives the focus back as it closes, before any input that follows:
// a Tab typed as the box closes moves on from the control the user left.
TEST(QtBackend, AfterTheBoxATabMovesOnFromTheControlItHadLeft) {
  TNativeAccess& Native = TNativeAccess::Get();
  Application->MainFormOnTaskBar = true;
  auto* Window = new TfrmMain(Application);
  Window->Show();
  Window->SetActiveControl(Window->butForLoop);
  ASSERT_TRUE(Native.WaitUntil([&] { return Native.Focused(*Window) == Window->butForLoop; }, WaitMs));
  QWidget* const Form = QtBackend::WidgetOf(*Window);
  int Shown = 0;
  {
    // OK clicked and a Tab typed to the window, both queued behind the box's
    // showing: the box's loop handles them in turn.
    TOnBoxShown Watch([&](QMessageBox& Box) {
      ++Shown;
      QPushButton* const Ok = qobject_cast<QPushButton*>(Box.button(QMessageBox::Ok));
      QMetaObject::invokeMethod(Ok, &QPushButton::click, Qt::QueuedConnection);
      QCoreApplication::postEvent(Form,
                                  new QKeyEvent(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t")));
      QCoreApplication::postEvent(Form,
                                  new QKeyEvent(QEvent::KeyRelease, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t")));
    });
    Application->ShowException(Exception(u"the pool cannot start"));
    Native.ProcessEvents();
  }
  Native.TakeBoxesSeen();
  EXPECT_EQ(1, Shown);
  Native.WaitUntil([&] { return Native.Focused(*Window) == Window->butParallelLoop; }, WaitMs);
  Native.ProcessEvents();
  EXPECT_EQ(Window->butParallelLoop, Native.Focused(*Window)) << "the Tab undone, or never handled";
  delete Window;
  Native.ProcessEvents();
}

}  // namespace
