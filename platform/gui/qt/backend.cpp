// The Qt application: start-up with a private argument list, the message loop,
// the error box, and the keyboard hook that gives the form's own keys to the core.
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "platform/gui/form.h"
#include "platform/gui/qt/backend_testing.h"
#include "platform/gui/qt/qt_private.h"
#include "platform/gui/qt/start_needs.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/process.h"

namespace {

// Made by Initialize and deleted by Finalize, never by a static destructor: the
// toolkit must not be torn down after the program's main function has returned.
QApplication* TheApp = nullptr;
std::unordered_map<const QWidget*, TControl*> Controls;

// QApplication keeps references to its arguments: they must outlive it. The real
// command line is not passed on, so that it changes nothing.
std::string ProgramName;
int ArgCount = 1;
char* Args[2] = {nullptr, nullptr};

// The environment that chooses the display, read once when the toolkit starts.
struct TDisplayEnvironment {
  std::string Platform;  // QT_QPA_PLATFORM
  std::string X;         // DISPLAY
  std::string Wayland;   // WAYLAND_DISPLAY
};
TDisplayEnvironment Environment;

std::string EnvironmentValue(const char* Name) {
  const char* Value = std::getenv(Name);
  return Value ? Value : "";
}

TDisplayEnvironment ReadDisplayEnvironment() {
  return {EnvironmentValue("QT_QPA_PLATFORM"), EnvironmentValue("DISPLAY"), EnvironmentValue("WAYLAND_DISPLAY")};
}

// Whether Qt has anything to connect to: a platform asked for, or a display.
bool HasDisplay() { return !Environment.Platform.empty() || !Environment.X.empty() || !Environment.Wayland.empty(); }

// The display Qt connects to: X11's unless Wayland is asked for.
std::string DisplayName() {
  const bool WantsWayland = Environment.Platform.rfind("wayland", 0) == 0;
  if (WantsWayland && !Environment.Wayland.empty()) return Environment.Wayland;
  if (!Environment.X.empty()) return Environment.X;
  return Environment.Wayland;
}

// While the application object is being made, Qt's messages are held back: if
// it cannot connect, its list of plugins and advice to reinstall would only
// hide the one line that matters.
bool Starting = false;
std::vector<std::string> HeldMessages;
// Set when the message loop first runs.
bool Running = false;

// Before the loop runs, Qt's own threads (its display connection's, its D-Bus
// connection's) start; one that cannot start leaves Qt waiting for it forever.
bool IsThreadStartFailure(const QString& Message) {
  return Message.startsWith(QStringLiteral("QThread::start: Thread creation error"));
}

// A fatal message from Qt ends the program with status 1 instead of an abort.
void OnQtMessage(QtMsgType Type, const QMessageLogContext&, const QString& Message) {
  if (!Running && IsThreadStartFailure(Message)) {
    std::fprintf(stderr, "%s\n%s: cannot start: the toolkit cannot create its threads\n",
                 Message.toLocal8Bit().constData(), ProgramName.c_str());
    std::fflush(stderr);
    _exit(1);
  }
  if (Starting && Type != QtFatalMsg) {
    HeldMessages.emplace_back(Message.toLocal8Bit().constData());
    return;
  }
  if (Starting)
    std::fprintf(stderr, "%s: cannot open display \"%s\"\n", ProgramName.c_str(), DisplayName().c_str());
  else
    std::fprintf(stderr, "%s\n", Message.toLocal8Bit().constData());
  if (Type == QtFatalMsg) {
    std::fflush(stderr);
    _exit(1);
  }
}

// exit() while the toolkit is up: Qt calls it from inside its loop when the
// connection to the display breaks (the server died, or the window was killed).
// The forms' widgets then belong to a toolkit that is being torn down under
// them, so the process ends here, before any static destructor can reach them.
void EndWhileTheToolkitIsUp() {
  if (!TheApp) return;
  std::fflush(stderr);
  _exit(1);
}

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

// Sees every key and focus event of the registered widgets before they do.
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

// Address space held back for the error box. Under a limit on the address
// space (ulimit -v), work that fails for want of it, a thread pool whose stacks
// cannot all be mapped say, leaves the toolkit too little to show the box and
// to go on after it: measured, the box takes 1.5 MiB at its peak and keeps 1.4
// MiB of it once closed. So this much is held back from before the toolkit
// starts, given back while a box is shown, and held again after it where it fits.
constexpr std::size_t BoxReserveBytes = std::size_t{4} << 20;
void* BoxReserve = MAP_FAILED;

// Neither readable nor writable, the reserve costs nothing but address space.
void HoldBoxReserve() {
  if (BoxReserve == MAP_FAILED)
    BoxReserve = mmap(nullptr, BoxReserveBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
}

void ReleaseBoxReserve() {
  if (BoxReserve != MAP_FAILED) munmap(BoxReserve, BoxReserveBytes);
  BoxReserve = MAP_FAILED;
}

}  // namespace

namespace QtBackend {

QFont ToQtFont(const TFont& Font) {
  QFont Q(ToQt(Font.Name));
  // A negative height is the character height in pixels.
  Q.setPixelSize(Font.Height < 0 ? -Font.Height : Font.Height);
  Q.setBold(Font.Style.Contains(fsBold));
  Q.setItalic(Font.Style.Contains(fsItalic));
  Q.setUnderline(Font.Style.Contains(fsUnderline));
  Q.setStrikeOut(Font.Style.Contains(fsStrikeOut));
  return Q;
}

void Attach(QWidget& Widget, TControl& Control) {
  Controls[&Widget] = &Control;
  Widget.installEventFilter(Hook);
}

void Detach(QWidget& Widget) { Controls.erase(&Widget); }

TControl* ControlOf(const QWidget* Widget) {
  const auto It = Controls.find(Widget);
  return It == Controls.end() ? nullptr : It->second;
}

}  // namespace QtBackend

namespace Backend {

void Initialize() {
  if (TheApp) return;
  ProgramName = ExecutableBaseName().ToUtf8();
  Environment = ReadDisplayEnvironment();
  if (!HasDisplay())
    throw Exception(UnicodeString::FromUtf8("cannot open display: neither DISPLAY nor WAYLAND_DISPLAY is set"));
  EnsureStartLimits(QtBackend::ToolkitNeeds);
  qInstallMessageHandler(OnQtMessage);
  // The window is laid out in pixels of a 96 dpi screen; on a denser one the
  // toolkit's own scaling (Xft.dpi on X11, the compositor's scale on Wayland)
  // makes them as many device pixels as the screen's scale factor says.
  HoldBoxReserve();
  Args[0] = ProgramName.data();
  Starting = true;
  TheApp = new QApplication(ArgCount, Args);
  Starting = false;
  for (const std::string& Message : std::exchange(HeldMessages, {})) std::fprintf(stderr, "%s\n", Message.c_str());
  static const bool ExitHandled = std::atexit(&EndWhileTheToolkitIsUp) == 0;
  static_cast<void>(ExitHandled);
  // The desktop entry's name, which Wayland takes as the application's id.
  QGuiApplication::setDesktopFileName(QStringLiteral("morvane"));
  // The core decides when the program ends: when its main form closes.
  QApplication::setQuitOnLastWindowClosed(false);
  Hook = new TEventHook;
}

bool Initialized() { return TheApp != nullptr; }

void RunLoop() {
  Running = true;
  QApplication::exec();
}

void Quit() { QCoreApplication::quit(); }
// A quit with no event loop running is not kept: the next exec runs.
void ForgetQuit() {}

void Finalize() {
  delete Hook;
  Hook = nullptr;
  delete std::exchange(TheApp, nullptr);
}

void ShowBusyCursor(bool Busy) {
  if (!TheApp) return;
  if (Busy)
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QGuiApplication::restoreOverrideCursor();
  // Qt sends the change to the display at once, without its loop running
  // (QGuiApplication::sync would run the loop).
}

void SetIcon(std::span<const TIconPng> Pngs) {
  QIcon Icon;
  for (const TIconPng& Png : Pngs) {
    QPixmap Pixmap;
    if (Pixmap.loadFromData(Png.Data, static_cast<uint>(Png.Size), "PNG")) Icon.addPixmap(Pixmap);
  }
  QApplication::setWindowIcon(Icon);
}

bool ShowErrorBox(const UnicodeString& Caption, const UnicodeString& Text) {
  if (!TheApp) return false;
  // The focus goes back where it was once the box is closed.
  QPointer<QWidget> Window = QApplication::activeWindow();
  QPointer<QWidget> Focus = QApplication::focusWidget();
  ReleaseBoxReserve();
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
  HoldBoxReserve();
  return true;
}

}  // namespace Backend

namespace QtBackendTesting {

const void* HeldBoxReserve() { return BoxReserve == MAP_FAILED ? nullptr : BoxReserve; }

std::size_t BoxReserveSize() { return BoxReserveBytes; }

}  // namespace QtBackendTesting
