// Drives the real program from outside, as a user would, on an X server of
// its own (XVFB, on a free display, stopped at the end): finds its one window,
// presses Tab and sees the focus drawn, presses Alt+P and then Alt+F, waits for
// each result line to be painted into the log (during the second run the
// pointer over the window shows the busy cursor, and the normal one again
// afterwards), and closes the window. Exit status 0 when all held.
//
//   x11_driver XVFB PROGRAM [ARGUMENTS...]
//
// With --lose-display it stops the server under the window instead and expects
// PROGRAM to end with status 1 and the toolkit's message, not a crash or a
// sanitizer's report.
//
//   x11_driver --lose-display XVFB PROGRAM
//
// With --thread-limit (as root only) PROGRAM runs as the unprivileged user
// nobody, allowed two threads, so that the toolkit cannot start its own: it
// must end at once with status 1 and a line that says so, not wait for them
// for ever. Status 77 (skipped) where that cannot be set up.
//
//   x11_driver --thread-limit XVFB PROGRAM
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <X11/keysym.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
pid_t Program = -1;
pid_t Server = -1;

[[noreturn]] void Fail(const std::string& Message) {
  std::fprintf(stderr, "x11_driver: %s\n", Message.c_str());
  if (Program > 0) kill(Program, SIGKILL);
  if (Server > 0) kill(Server, SIGTERM);
  std::exit(1);
}

bool WaitFor(const std::function<bool()>& Condition, int Seconds) {
  const auto Until = Clock::now() + std::chrono::seconds(Seconds);
  while (Clock::now() < Until) {
    if (Condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return Condition();
}

void FindByName(Display* D, Window W, const char* Name, std::vector<Window>& Found) {
  char* Title = nullptr;
  if (XFetchName(D, W, &Title) && Title) {
    if (std::strcmp(Title, Name) == 0) {
      XWindowAttributes A;
      if (XGetWindowAttributes(D, W, &A) && A.map_state == IsViewable) Found.push_back(W);
    }
    XFree(Title);
  }
  Window Root, Parent, *Children = nullptr;
  unsigned Count = 0;
  if (XQueryTree(D, W, &Root, &Parent, &Children, &Count)) {
    for (unsigned I = 0; I < Count; ++I) FindByName(D, Children[I], Name, Found);
    if (Children) XFree(Children);
  }
}

// The lowest row of the log's area that holds dark (text) pixels; -1 if none.
int LowestTextRow(Display* D, Window W) {
  XImage* Image = XGetImage(D, W, 4, 2, 600, 240, AllPlanes, ZPixmap);
  if (!Image) return -1;
  int Lowest = -1;
  for (int Y = 0; Y < Image->height; ++Y)
    for (int X = 0; X < Image->width; ++X) {
      const unsigned long P = XGetPixel(Image, X, Y);
      const unsigned Luma = (((P >> 16) & 0xFF) * 3 + ((P >> 8) & 0xFF) * 6 + (P & 0xFF)) / 10;
      if (Luma < 100) {
        Lowest = Y;
        break;
      }
    }
  XDestroyImage(Image);
  return Lowest;
}

// The window's picture, as the server has it.
std::vector<unsigned long> Picture(Display* D, Window W, int Width, int Height) {
  std::vector<unsigned long> Pixels;
  XImage* Image = XGetImage(D, W, 0, 0, static_cast<unsigned>(Width), static_cast<unsigned>(Height), AllPlanes, ZPixmap);
  if (!Image) return Pixels;
  for (int Y = 0; Y < Image->height; ++Y)
    for (int X = 0; X < Image->width; ++X) Pixels.push_back(XGetPixel(Image, X, Y));
  XDestroyImage(Image);
  return Pixels;
}

void Key(Display* D, KeySym Symbol) {
  const KeyCode Code = XKeysymToKeycode(D, Symbol);
  XTestFakeKeyEvent(D, Code, True, CurrentTime);
  XTestFakeKeyEvent(D, Code, False, CurrentTime);
  XFlush(D);
}

void AltKey(Display* D, KeySym Letter) {
  const KeyCode Alt = XKeysymToKeycode(D, XK_Alt_L), Key = XKeysymToKeycode(D, Letter);
  XTestFakeKeyEvent(D, Alt, True, CurrentTime);
  XTestFakeKeyEvent(D, Key, True, CurrentTime);
  XTestFakeKeyEvent(D, Key, False, CurrentTime);
  XTestFakeKeyEvent(D, Alt, False, CurrentTime);
  XFlush(D);
}

bool Alive() { return waitpid(Program, nullptr, WNOHANG) == 0; }

// The cursor the server shows at the pointer, as XFixes reads it back.
struct TCursorImage {
  unsigned Width = 0, Height = 0;
  std::vector<unsigned long> Pixels;
  bool operator==(const TCursorImage&) const = default;
};

TCursorImage CursorShown(Display* D) {
  TCursorImage Shown;
  if (XFixesCursorImage* Image = XFixesGetCursorImage(D)) {
    Shown.Width = Image->width;
    Shown.Height = Image->height;
    Shown.Pixels.assign(Image->pixels, Image->pixels + Image->width * Image->height);
    XFree(Image);
  }
  return Shown;
}

// The busy cursor as this display shows it: the cursor font's watch, which
// Xlib takes from the cursor theme where one is installed, as toolkits do.
TCursorImage BusyCursorOfThisDisplay(Display* D) {
  XSetWindowAttributes Attributes{};
  Attributes.override_redirect = True;
  Attributes.cursor = XCreateFontCursor(D, XC_watch);
  const Window Probe = XCreateWindow(D, DefaultRootWindow(D), 0, 0, 64, 64, 0, CopyFromParent, InputOutput,
                                     CopyFromParent, CWOverrideRedirect | CWCursor, &Attributes);
  XMapRaised(D, Probe);
  XWarpPointer(D, None, Probe, 0, 0, 0, 0, 32, 32);
  XSync(D, False);
  TCursorImage Busy;
  WaitFor([&] { return (Busy = CursorShown(D)).Width > 0; }, 5);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  Busy = CursorShown(D);
  XDestroyWindow(D, Probe);
  XFreeCursor(D, Attributes.cursor);
  XSync(D, False);
  return Busy;
}

// The one viewable window captioned "Morvane", once it is there.
Window WaitForTheWindow(Display* D) {
  std::vector<Window> Windows;
  const bool Shown = WaitFor([&] {
    Windows.clear();
    FindByName(D, DefaultRootWindow(D), "Morvane", Windows);
    return !Windows.empty() || !Alive();
  }, 30);
  if (!Shown || Windows.empty()) Fail("no window captioned \"Morvane\" appeared");
  return Windows[0];
}

// Starts the X server on a free display and opens it; DISPLAY names it from here on.
// AnyLocalUser lets clients of other users in (no access control).
Display* StartServer(const char* Xvfb, bool AnyLocalUser = false) {
  // The server picks a free display and writes its number to the pipe.
  int Numbers[2];
  if (pipe(Numbers) != 0) Fail("pipe");
  Server = fork();
  if (Server == 0) {
    close(Numbers[0]);
    const std::string Fd = std::to_string(Numbers[1]);
    execl(Xvfb, Xvfb, "-displayfd", Fd.c_str(), "-screen", "0", "1024x768x24", "-dpi", "96", "-nolisten", "tcp",
          AnyLocalUser ? "-ac" : static_cast<char*>(nullptr), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(Numbers[1]);
  std::string Number;
  char C;
  while (read(Numbers[0], &C, 1) == 1 && C != '\n') Number += C;
  close(Numbers[0]);
  if (Number.empty()) Fail("the X server did not start");
  setenv("DISPLAY", (":" + Number).c_str(), 1);
  Display* D = XOpenDisplay(nullptr);
  if (!D) Fail("cannot open the display of the X server started");
  return D;
}

void StopServer() {
  kill(Server, SIGTERM);
  waitpid(Server, nullptr, 0);
  Server = -1;
}

// Runs PROGRAM as the child Program with its standard error into the pipe
// whose read end is returned; Prepare runs in the child before the exec.
int StartProgram(const char* Path, const std::function<void()>& Prepare) {
  int Errors[2];
  if (pipe(Errors) != 0) Fail("pipe");
  Program = fork();
  if (Program == 0) {
    close(Errors[0]);
    dup2(Errors[1], STDERR_FILENO);
    Prepare();
    execl(Path, Path, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(Errors[1]);
  return Errors[0];
}

// Waits for the program to end; its wait status, and what it wrote to standard error.
int WaitForTheEnd(int Errors, std::string& Said, const std::string& IfItGoesOn) {
  int WaitStatus = 0;
  pid_t Ended = 0;
  WaitFor([&] { return (Ended = waitpid(Program, &WaitStatus, WNOHANG)) != 0; }, 30);
  if (Ended != Program) Fail(IfItGoesOn);
  Program = -1;
  char Buffer[4096];
  for (ssize_t N; (N = read(Errors, Buffer, sizeof Buffer)) > 0;) Said.append(Buffer, static_cast<std::size_t>(N));
  close(Errors);
  std::fprintf(stderr, "%s", Said.c_str());
  return WaitStatus;
}

int ThreadLimit(const char* Xvfb, const char* Path) {
  const passwd* Nobody = getpwnam("nobody");
  if (geteuid() != 0 || !Nobody) {
    std::printf("x11_driver: skipped: running the program as another user needs root and the user nobody\n");
    return 77;
  }
  const uid_t Uid = Nobody->pw_uid;
  const gid_t Gid = Nobody->pw_gid;
  Display* D = StartServer(Xvfb, true);
  const int Errors = StartProgram(Path, [Uid, Gid] {
    // The limit counts the threads of the user: the program's first and one more.
    const rlimit Two{2, 2};
    if (setrlimit(RLIMIT_NPROC, &Two) != 0 || setgroups(0, nullptr) != 0 || setgid(Gid) != 0 || setuid(Uid) != 0)
      _exit(126);
    unsetenv("XAUTHORITY");
  });
  std::string Said;
  const int WaitStatus = WaitForTheEnd(Errors, Said, "the program went on waiting for threads it cannot have");
  XCloseDisplay(D);
  StopServer();
  if (WIFEXITED(WaitStatus) && (WEXITSTATUS(WaitStatus) == 126 || WEXITSTATUS(WaitStatus) == 127)) {
    std::printf("x11_driver: skipped: the program could not be started as nobody\n");
    return 77;
  }
  if (WIFSIGNALED(WaitStatus)) Fail("the program died of signal " + std::to_string(WTERMSIG(WaitStatus)));
  if (WEXITSTATUS(WaitStatus) != 1) Fail("exit status " + std::to_string(WEXITSTATUS(WaitStatus)) + ", expected 1");
  if (Said.find("Sanitizer") != std::string::npos) Fail("a sanitizer reported a fault");
  if (Said.find("cannot create its threads") == std::string::npos) Fail("no message about the threads");
  std::printf("x11_driver: without its threads the program ended with status 1 and a message\n");
  return 0;
}

int LoseDisplay(const char* Xvfb, const char* Path) {
  Display* D = StartServer(Xvfb);
  const int Errors = StartProgram(Path, [] {});
  WaitForTheWindow(D);
  XCloseDisplay(D);
  StopServer();
  std::string Said;
  const int WaitStatus = WaitForTheEnd(Errors, Said, "the program went on without its display");
  if (WIFSIGNALED(WaitStatus)) Fail("the program died of signal " + std::to_string(WTERMSIG(WaitStatus)));
  if (WEXITSTATUS(WaitStatus) != 1) Fail("exit status " + std::to_string(WEXITSTATUS(WaitStatus)) + ", expected 1");
  if (Said.find("Sanitizer") != std::string::npos || Said.find("runtime error") != std::string::npos)
    Fail("a sanitizer reported a fault");
  if (Said.find("X11 connection broke") == std::string::npos) Fail("no message about the lost display");
  std::printf("x11_driver: the display went, the program ended with status 1 and a message\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--lose-display") == 0) return LoseDisplay(argv[2], argv[3]);
  if (argc == 4 && std::strcmp(argv[1], "--thread-limit") == 0) return ThreadLimit(argv[2], argv[3]);
  if (argc < 3) Fail("usage: x11_driver XVFB PROGRAM [ARGUMENTS...]");
  Display* D = StartServer(argv[1]);

  Program = fork();
  if (Program == 0) {
    execv(argv[2], argv + 2);
    _exit(127);
  }

  WaitForTheWindow(D);
  std::vector<Window> Windows;
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Windows.clear();
  FindByName(D, DefaultRootWindow(D), "Morvane", Windows);
  if (Windows.size() != 1) Fail("expected one window \"Morvane\", found " + std::to_string(Windows.size()));
  const Window W = Windows[0];
  XWindowAttributes A;
  XGetWindowAttributes(D, W, &A);
  if (A.width != 635 || A.height != 299)
    Fail("client area " + std::to_string(A.width) + " x " + std::to_string(A.height) + ", expected 635 x 299");
  if (LowestTextRow(D, W) != -1) Fail("the log is not empty at start");

  XSetInputFocus(D, W, RevertToParent, CurrentTime);
  XSync(D, False);
  // The focus moves from one button to the other; a keyboard user must see where it went.
  const auto BeforeTab = Picture(D, W, A.width, A.height);
  Key(D, XK_Tab);
  if (!WaitFor([&] { return Picture(D, W, A.width, A.height) != BeforeTab; }, 10))
    Fail("Tab changed nothing in the window's picture: the focus is not shown");
  AltKey(D, XK_p);
  int FirstLine = -1;
  if (!WaitFor([&] { return (FirstLine = LowestTextRow(D, W)) >= 0 || !Alive(); }, 180) || FirstLine < 0)
    Fail("Alt+P painted no line into the log");
  // The pointer rests on the lower button; what it shows there when the window is idle.
  const TCursorImage Busy = BusyCursorOfThisDisplay(D);
  XWarpPointer(D, None, W, 0, 0, 0, 0, A.width / 2, A.height - 12);
  XSync(D, False);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const TCursorImage Idle = CursorShown(D);
  if (Busy.Width == 0 || Idle == Busy) Fail("cannot tell the busy cursor from the window's own here");
  XSetInputFocus(D, W, RevertToParent, CurrentTime);
  AltKey(D, XK_f);
  int SecondLine = -1;
  bool BusyShown = false;
  if (!WaitFor([&] {
        BusyShown = BusyShown || CursorShown(D) == Busy;
        return (SecondLine = LowestTextRow(D, W)) > FirstLine + 6 || !Alive();
      }, 300) ||
      SecondLine <= FirstLine + 6)
    Fail("Alt+F painted no second line below the first");
  if (!BusyShown) Fail("the window did not show the busy cursor while it counted");
  if (!WaitFor([&] { return CursorShown(D) == Idle; }, 10)) Fail("the busy cursor stayed after the run");
  if (!Alive()) Fail("the program ended on its own");

  // The title bar's close button: the window manager's request to close.
  XEvent Close{};
  Close.xclient.type = ClientMessage;
  Close.xclient.window = W;
  Close.xclient.message_type = XInternAtom(D, "WM_PROTOCOLS", False);
  Close.xclient.format = 32;
  Close.xclient.data.l[0] = static_cast<long>(XInternAtom(D, "WM_DELETE_WINDOW", False));
  Close.xclient.data.l[1] = CurrentTime;
  XSendEvent(D, W, False, NoEventMask, &Close);
  XFlush(D);

  int WaitStatus = 0;
  pid_t Ended = 0;
  WaitFor([&] { return (Ended = waitpid(Program, &WaitStatus, WNOHANG)) != 0; }, 30);
  if (Ended != Program) Fail("the program did not end when its window was closed");
  Program = -1;
  if (!WIFEXITED(WaitStatus)) Fail("the program ended by a signal");
  if (WEXITSTATUS(WaitStatus) != 0) Fail("exit status " + std::to_string(WEXITSTATUS(WaitStatus)));
  std::printf("x11_driver: one window, two lines, closed with exit status 0\n");
  XCloseDisplay(D);
  StopServer();
  return 0;
}
