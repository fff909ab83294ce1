// The Qt backend's start and end: the toolkit started with a private argument
// list, its messages while it starts, the end of the process while it is up,
// and the windows' icon. qt_private.h says which file holds what.
#include <QApplication>
#include <QIcon>
#include <QPixmap>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "platform/gui/qt/qt_private.h"
#include "platform/gui/qt/start_needs.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/process.h"

namespace {

// Made by Initialize and deleted by Finalize, never by a static destructor: the
// toolkit must not be torn down after the program's main function has returned.
QApplication* TheApp = nullptr;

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

// Before the loop runs, Qt's own threads (its display connection's, its D-Bus
// connection's) start; one that cannot start leaves Qt waiting for it forever.
bool IsThreadStartFailure(const QString& Message) {
  return Message.startsWith(QStringLiteral("QThread::start: Thread creation error"));
}

// A fatal message from Qt ends the program with status 1 instead of an abort.
void OnQtMessage(QtMsgType Type, const QMessageLogContext&, const QString& Message) {
  if (!QtBackend::LoopHasRun() && IsThreadStartFailure(Message)) {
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

}  // namespace

namespace Backend {

void Initialize() {
  if (TheApp) return;
  ProgramName = ExecutableBaseName().ToUtf8();
  Environment = ReadDisplayEnvironment();
  if (!HasDisplay())
    throw Exception(UnicodeString::FromUtf8("cannot open display: neither DISPLAY nor WAYLAND_DISPLAY is set"));
  EnsureStartLimits(QtBackend::ToolkitNeeds);
  qInstallMessageHandler(OnQtMessage);
  // Held from before the toolkit starts: see BoxReserveBytes.
  QtBackend::HoldBoxReserve();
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
  QtBackend::CreateKeyHook();
}

bool Initialized() { return TheApp != nullptr; }

void Finalize() {
  QtBackend::DestroyKeyHook();
  delete std::exchange(TheApp, nullptr);
}

void SetIcon(std::span<const TIconPng> Pngs) {
  QIcon Icon;
  for (const TIconPng& Png : Pngs) {
    QPixmap Pixmap;
    if (Pixmap.loadFromData(Png.Data, static_cast<uint>(Png.Size), "PNG")) Icon.addPixmap(Pixmap);
  }
  QApplication::setWindowIcon(Icon);
}

}  // namespace Backend
