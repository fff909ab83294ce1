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
//
// With --descriptors PROGRAM starts under soft limits of 4 to 7 file
// descriptors: with a hard limit as low, it must end with status 1 and one line
// about the descriptors (not blame the display, trap or hang); with room under
// the hard limit it must show its window, paint it, take Tab (and once run the
// parallel loop) and close as usual. Status 77 (skipped) if this driver's own
// hard limit is low.
//
//   x11_driver --descriptors XVFB PROGRAM [LOWEST]
//
// LOWEST (4 unless given) is the lowest soft limit tried.
//
// With --stack PROGRAM starts under soft limits of 16 and 64 KiB on its stack:
// with a hard limit as low, it must end with status 1 and one line about the
// stack (not die of SIGSEGV); with room under the hard limit it must show its
// window, paint it, take Tab, run the parallel loop and close as usual. Under
// 16 KiB the environment is cut down to the display: the kernel puts it on the
// stack, below it a random gap of up to 8 KiB, and the dynamic loader needs the
// rest before the program's first line runs. Status 77 (skipped) if this
// driver's own hard limit is below 8 MiB.
//
//   x11_driver --stack XVFB PROGRAM
//
// With --address-space PROGRAM starts under limits on its address space: the
// lowest the window starts under, found in MiB; that one and two MiB more, and
// from there to the page the lowest the parallel loop's pool starts under.
// Several limits are tried side by side, each on an X server of its own. Under
// each, Alt+P brings the box that says the pool cannot start, closed with
// Return, and then Alt+P the box again; or a line. After each the window must
// take Tab, paint it, and close with status 0. In the search to the page a
// limit where the pool's workers run the loop counts as a line without waiting
// for it; under the limit found, the whole run. With MIB, only under that limit.
// Status 77 (skipped) where the pool started wherever the window did.
//
//   x11_driver --address-space XVFB PROGRAM [MIB]
//
// With --long-path a copy of PROGRAM named morvane-deep runs from a folder
// whose path is longer than PATH_MAX: its message about a display with no
// server and its window's WM_CLASS must carry that name.
//
//   x11_driver --long-path XVFB PROGRAM
//
// With --high-dpi PROGRAM runs once on a screen of 96 dpi and once on one of
// 192 dpi whose Xft.dpi says so, as a desktop at 200 % sets it: there its
// window must be twice the size in device pixels (1270 x 598), and a line of
// its log twice as tall in the window's picture (its font 22 pixels high), as
// the toolkit's scaling gives.
//
//   x11_driver --high-dpi XVFB PROGRAM
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <X11/keysym.h>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
pid_t Program = -1;
pid_t Server = -1;
// Removes what a test made on disk, if anything.
std::function<void()> Tidy;
// The read end of the program's standard error, where a failure shows what it said.
int ProgramErrors = -1;
// The screen's dots per inch, and the device pixels of one of the window's
// layout pixels there.
int Dpi = 96;
int Scale = 1;

[[noreturn]] void Fail(const std::string& Message) {
  std::fflush(stdout);
  std::fprintf(stderr, "x11_driver: %s\n", Message.c_str());
  if (Program > 0) kill(Program, SIGKILL);
  if (Server > 0) kill(Server, SIGTERM);
  if (Program > 0) waitpid(Program, nullptr, 0);
  if (ProgramErrors >= 0) {
    char Buffer[4096];
    for (ssize_t N; (N = read(ProgramErrors, Buffer, sizeof Buffer)) > 0;)
      std::fwrite(Buffer, 1, static_cast<std::size_t>(N), stderr);
  }
  if (Tidy) Tidy();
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

// The highest and the lowest row of the log's area that hold dark (text)
// pixels; -1 for both if none.
std::pair<int, int> TextRows(Display* D, Window W) {
  XWindowAttributes A;
  if (!XGetWindowAttributes(D, W, &A) || A.width <= 4 * Scale || A.height <= 2 * Scale) return {-1, -1};
  XImage* Image =
      XGetImage(D, W, 4 * Scale, 2 * Scale, static_cast<unsigned>(std::min(600 * Scale, A.width - 4 * Scale)),
                static_cast<unsigned>(std::min(240 * Scale, A.height - 2 * Scale)), AllPlanes, ZPixmap);
  if (!Image) return {-1, -1};
  int Highest = -1, Lowest = -1;
  for (int Y = 0; Y < Image->height; ++Y)
    for (int X = 0; X < Image->width; ++X) {
      const unsigned long P = XGetPixel(Image, X, Y);
      const unsigned Luma = (((P >> 16) & 0xFF) * 3 + ((P >> 8) & 0xFF) * 6 + (P & 0xFF)) / 10;
      if (Luma < 100) {
        if (Highest < 0) Highest = Y;
        Lowest = Y;
        break;
      }
    }
  XDestroyImage(Image);
  return {Highest, Lowest};
}

// The lowest row of the log's area that holds dark (text) pixels; -1 if none.
int LowestTextRow(Display* D, Window W) { return TextRows(D, W).second; }

// The window's picture, as the server has it.
std::vector<unsigned long> Picture(Display* D, Window W, int Width, int Height) {
  std::vector<unsigned long> Pixels;
  XImage* Image =
      XGetImage(D, W, 0, 0, static_cast<unsigned>(Width), static_cast<unsigned>(Height), AllPlanes, ZPixmap);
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

// The cursor the server shows at the pointer, as XFixes reads it back: its
// pixels, and its name where whoever made it gave it one.
struct TCursorImage {
  unsigned Width = 0, Height = 0;
  std::vector<unsigned long> Pixels;
  std::string Name;
  bool operator==(const TCursorImage&) const = default;
  bool SamePicture(const TCursorImage& Other) const {
    return Width == Other.Width && Height == Other.Height && Pixels == Other.Pixels;
  }
};

TCursorImage CursorShown(Display* D) {
  TCursorImage Shown;
  if (XFixesCursorImage* Image = XFixesGetCursorImage(D)) {
    Shown.Width = Image->width;
    Shown.Height = Image->height;
    Shown.Pixels.assign(Image->pixels, Image->pixels + Image->width * Image->height);
    if (Image->name) Shown.Name = Image->name;
    XFree(Image);
  }
  return Shown;
}

// The busy cursor as this display shows it: the cursor font's watch, which
// Xlib takes from the cursor theme where one is installed, as toolkits do. A
// theme's watch is often animated (the server steps through its frames), so
// every frame counts: they are gathered over a few seconds, longer than the
// themes' cycles.
class TBusyCursor {
public:
  explicit TBusyCursor(Display* D) {
    XSetWindowAttributes Attributes{};
    Attributes.override_redirect = True;
    Attributes.cursor = XCreateFontCursor(D, XC_watch);
    const Window Probe = XCreateWindow(D, DefaultRootWindow(D), 0, 0, 64, 64, 0, CopyFromParent, InputOutput,
                                       CopyFromParent, CWOverrideRedirect | CWCursor, &Attributes);
    XMapRaised(D, Probe);
    XWarpPointer(D, None, Probe, 0, 0, 0, 0, 32, 32);
    XSync(D, False);
    TCursorImage First;
    WaitFor([&] { return (First = CursorShown(D)).Width > 0; }, 5);
    // The pointer's own cursor may still show for a moment after the warp.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto End = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < End) {
      const TCursorImage Frame = CursorShown(D);
      if (Frame.Width > 0 &&
          std::none_of(FFrames.begin(), FFrames.end(), [&](const TCursorImage& F) { return F.SamePicture(Frame); }))
        FFrames.push_back(Frame);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    XDestroyWindow(D, Probe);
    XFreeCursor(D, Attributes.cursor);
    XSync(D, False);
  }

  bool Known() const { return !FFrames.empty(); }
  std::size_t Frames() const { return FFrames.size(); }
  // A frame of the watch; or, where the server knows cursors by name, one of
  // the watch's name.
  bool Is(const TCursorImage& Shown) const {
    for (const TCursorImage& Frame : FFrames)
      if (Frame.SamePicture(Shown) || (!Frame.Name.empty() && Frame.Name == Shown.Name)) return true;
    return false;
  }

private:
  std::vector<TCursorImage> FFrames;
};

// The one viewable window captioned "Morvane", once it is there.
Window WaitForTheWindow(Display* D) {
  std::vector<Window> Windows;
  const bool Shown = WaitFor(
      [&] {
        Windows.clear();
        FindByName(D, DefaultRootWindow(D), "Morvane", Windows);
        return !Windows.empty() || !Alive();
      },
      30);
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
    // Room for the window at twice its size.
    const std::string DotsPerInch = std::to_string(Dpi);
    execl(Xvfb, Xvfb, "-displayfd", Fd.c_str(), "-screen", "0", "1600x1024x24", "-dpi", DotsPerInch.c_str(),
          "-nolisten", "tcp", AnyLocalUser ? "-ac" : static_cast<char*>(nullptr), static_cast<char*>(nullptr));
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
  // A window may go while it is read (the program ended): the call then fails
  // and the check says so, instead of Xlib's handler ending this driver with
  // the server and the program left running.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  if (Dpi != 96) {
    // The X resource that desktops set for their scale, and toolkits read.
    const std::string Resources = "Xft.dpi:\t" + std::to_string(Dpi) + "\n";
    XChangeProperty(D, DefaultRootWindow(D), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(Resources.data()), static_cast<int>(Resources.size()));
    XSync(D, False);
  }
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
    // The program gets the standard three descriptors and no other, whatever
    // this driver was given: the descriptor limits count from there.
    close_range(3, ~0U, 0);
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

// The one window, once it has settled: its client size, and a log painted
// empty; 0 and why not where it is not so, or no window came.
Window SettledWindow(Display* D, XWindowAttributes& A, std::string& Why) {
  std::vector<Window> Windows;
  WaitFor(
      [&] {
        Windows.clear();
        FindByName(D, DefaultRootWindow(D), "Morvane", Windows);
        return !Windows.empty() || !Alive();
      },
      30);
  if (Windows.empty()) {
    Why = "no window captioned \"Morvane\" appeared";
    return 0;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Windows.clear();
  FindByName(D, DefaultRootWindow(D), "Morvane", Windows);
  if (Windows.size() != 1) {
    Why = "expected one window \"Morvane\", found " + std::to_string(Windows.size());
    return 0;
  }
  const Window W = Windows[0];
  XGetWindowAttributes(D, W, &A);
  if (A.width != 635 * Scale || A.height != 299 * Scale) {
    Why = "client area " + std::to_string(A.width) + " x " + std::to_string(A.height) + ", expected " +
          std::to_string(635 * Scale) + " x " + std::to_string(299 * Scale);
    return 0;
  }
  if (LowestTextRow(D, W) != -1) {
    Why = "the log is not empty at start (or the window is not painted)";
    return 0;
  }
  return W;
}

Window TheWindowAsShown(Display* D, XWindowAttributes& A) {
  std::string Why;
  const Window W = SettledWindow(D, A, Why);
  if (!W) Fail(Why);
  return W;
}

// Tab moves the focus from one button to the other; a keyboard user must see where it went.
void TabShowsTheFocus(Display* D, Window W, const XWindowAttributes& A, const std::string& Case = "") {
  XSetInputFocus(D, W, RevertToParent, CurrentTime);
  XSync(D, False);
  const auto BeforeTab = Picture(D, W, A.width, A.height);
  Key(D, XK_Tab);
  if (!WaitFor([&] { return Picture(D, W, A.width, A.height) != BeforeTab; }, 10))
    Fail((Case.empty() ? "" : Case + ": ") + "Tab changed nothing in the window's picture: the focus is not shown");
}

// Presses Alt+Letter and waits for a line painted below row PastRow; returns its lowest row.
int RunPaintsALine(Display* D, Window W, KeySym Letter, int PastRow, int Seconds) {
  XSetInputFocus(D, W, RevertToParent, CurrentTime);
  AltKey(D, Letter);
  int Row = -1;
  if (!WaitFor([&] { return (Row = LowestTextRow(D, W)) > PastRow || !Alive(); }, Seconds) || Row <= PastRow)
    Fail(std::string("Alt+") + XKeysymToString(Letter) + " painted no line into the log" +
         (PastRow >= 0 ? " below the first" : ""));
  if (!Alive()) Fail("the program ended on its own");
  return Row;
}

// Alt+F with the pointer resting on the lower button: while the run counts, the
// pointer shows the busy cursor, and once its line is painted below PastRow,
// what it showed there before.
void SequentialRunShowsTheBusyCursor(Display* D, Window W, const XWindowAttributes& A, int PastRow) {
  const TBusyCursor Busy(D);
  XWarpPointer(D, None, W, 0, 0, 0, 0, A.width / 2, A.height - 12);
  XSync(D, False);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const TCursorImage Idle = CursorShown(D);
  if (!Busy.Known() || Busy.Is(Idle)) Fail("cannot tell the busy cursor from the window's own here");
  std::fprintf(stderr, "x11_driver: the busy cursor has %zu frames\n", Busy.Frames());
  XSetInputFocus(D, W, RevertToParent, CurrentTime);
  AltKey(D, XK_f);
  int Row = -1;
  bool BusyShown = false;
  if (!WaitFor(
          [&] {
            BusyShown = BusyShown || Busy.Is(CursorShown(D));
            return (Row = LowestTextRow(D, W)) > PastRow || !Alive();
          },
          300) ||
      Row <= PastRow)
    Fail("Alt+f painted no line into the log below the first");
  if (!Alive()) Fail("the program ended on its own");
  if (!BusyShown) Fail("the window did not show the busy cursor while it counted");
  if (!WaitFor([&] { return CursorShown(D).SamePicture(Idle); }, 10)) Fail("the busy cursor stayed after the run");
}

// The title bar's close button: the window manager's request to close. The
// program must end with status 0.
void CloseEndsWithStatus0(Display* D, Window W) {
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
}

// An exit status of 1 and standard error that is exactly one line; the line.
std::string EndsWithOneLine(int WaitStatus, const std::string& Said, const std::string& Case) {
  if (WIFSIGNALED(WaitStatus)) Fail(Case + ": the program died of signal " + std::to_string(WTERMSIG(WaitStatus)));
  if (WEXITSTATUS(WaitStatus) != 1)
    Fail(Case + ": exit status " + std::to_string(WEXITSTATUS(WaitStatus)) + ", expected 1");
  if (Said.empty() || Said.find('\n') != Said.size() - 1) Fail(Case + ": standard error is not one line");
  return Said.substr(0, Said.size() - 1);
}

int Descriptors(const char* Xvfb, const char* Path, rlim_t Lowest) {
  rlimit Own{};
  getrlimit(RLIMIT_NOFILE, &Own);
  if (Own.rlim_max < 256) {
    std::printf("x11_driver: skipped: this driver's own hard limit on descriptors is %llu\n",
                static_cast<unsigned long long>(Own.rlim_max));
    return 77;
  }
  Display* D = StartServer(Xvfb);
  for (rlim_t Soft = Lowest; Soft <= 7; ++Soft) {
    const std::string Case = "soft and hard limit " + std::to_string(Soft);
    const rlimit Low{Soft, Soft};
    int Errors = StartProgram(Path, [&Low] {
      if (setrlimit(RLIMIT_NOFILE, &Low) != 0) _exit(126);
    });
    std::string Said;
    const std::string Line = EndsWithOneLine(WaitForTheEnd(Errors, Said, Case + ": the program went on"), Said, Case);
    if (Line.find("too few file descriptors") == std::string::npos) Fail(Case + ": the line is not about descriptors");

    // With room under the hard limit the soft one is no obstacle.
    const rlimit Room{Soft, Own.rlim_max};
    Errors = StartProgram(Path, [&Room] {
      if (setrlimit(RLIMIT_NOFILE, &Room) != 0) _exit(126);
    });
    XWindowAttributes A;
    const Window W = TheWindowAsShown(D, A);
    TabShowsTheFocus(D, W, A);
    // One run is enough to see the program at work: it needs no descriptor.
    if (Soft == Lowest) RunPaintsALine(D, W, XK_f, -1, 300);
    CloseEndsWithStatus0(D, W);
    close(Errors);
    std::printf("x11_driver: soft limit %u: ends with one line under a hard limit as low, runs under a higher one\n",
                static_cast<unsigned>(Soft));
  }
  XCloseDisplay(D);
  StopServer();
  return 0;
}

// Leaves only the variables that name the display and the sanitizers' options.
void KeepOnlyTheDisplay() {
  std::vector<std::pair<std::string, std::string>> Kept;
  for (const char* Name : {"DISPLAY", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"})
    if (const char* Value = std::getenv(Name)) Kept.emplace_back(Name, Value);
  clearenv();
  for (const auto& [Name, Value] : Kept) setenv(Name.c_str(), Value.c_str(), 1);
}

int Stack(const char* Xvfb, const char* Path) {
  rlimit Own{};
  getrlimit(RLIMIT_STACK, &Own);
  if (Own.rlim_max != RLIM_INFINITY && Own.rlim_max < (rlim_t{8} << 20)) {
    std::printf("x11_driver: skipped: this driver's own hard limit on the stack is %llu KiB\n",
                static_cast<unsigned long long>(Own.rlim_max / 1024));
    return 77;
  }
  Display* D = StartServer(Xvfb);
  for (const rlim_t KiB : {16, 64}) {
    const std::string Case = "soft and hard stack limit " + std::to_string(KiB) + " KiB";
    const rlimit Low{KiB * 1024, KiB * 1024};
    const bool Cut = KiB <= 16;
    int Errors = StartProgram(Path, [&Low, Cut] {
      if (Cut) KeepOnlyTheDisplay();
      if (setrlimit(RLIMIT_STACK, &Low) != 0) _exit(126);
    });
    std::string Said;
    const std::string Line = EndsWithOneLine(WaitForTheEnd(Errors, Said, Case + ": the program went on"), Said, Case);
    if (Line.find("the stack is too small") == std::string::npos) Fail(Case + ": the line is not about the stack");

    // With room under the hard limit the soft one is no obstacle.
    const rlimit Room{KiB * 1024, Own.rlim_max};
    Errors = StartProgram(Path, [&Room, Cut] {
      if (Cut) KeepOnlyTheDisplay();
      if (setrlimit(RLIMIT_STACK, &Room) != 0) _exit(126);
    });
    XWindowAttributes A;
    const Window W = TheWindowAsShown(D, A);
    TabShowsTheFocus(D, W, A);
    RunPaintsALine(D, W, XK_p, -1, 180);
    CloseEndsWithStatus0(D, W);
    close(Errors);
    std::printf(
        "x11_driver: stack limit %u KiB: ends with one line under a hard limit as low, runs under a higher one\n",
        static_cast<unsigned>(KiB));
  }
  XCloseDisplay(D);
  StopServer();
  return 0;
}

// The one viewable window captioned Caption, or 0.
Window Viewable(Display* D, const char* Caption) {
  std::vector<Window> Windows;
  FindByName(D, DefaultRootWindow(D), Caption, Windows);
  return Windows.empty() ? 0 : Windows[0];
}

// Ends the program, if it has not ended, and forgets it.
void EndTheProgram(int Errors) {
  if (Alive()) {
    kill(Program, SIGKILL);
    waitpid(Program, nullptr, 0);
  }
  Program = -1;
  close(Errors);
}

// Starts PROGRAM under a limit of KiB on its address space.
int StartUnder(const char* Path, rlim_t KiB) {
  const rlimit Limit{KiB << 10, KiB << 10};
  return StartProgram(Path, [&Limit] {
    if (setrlimit(RLIMIT_AS, &Limit) != 0) _exit(126);
  });
}

// Whether the program shows its window and paints it under a limit of KiB.
bool StartsUnder(Display* D, const char* Path, rlim_t KiB) {
  const int Errors = StartUnder(Path, KiB);
  XWindowAttributes A;
  std::string Why;
  const bool Started = SettledWindow(D, A, Why) != 0;
  EndTheProgram(Errors);
  return Started;
}

enum class TOutcome { NoStart, Box, Line };

// The processor time of each of the program's threads so far, in clock ticks,
// by thread id; empty once it has ended.
std::map<pid_t, long> ThreadTicks() {
  std::map<pid_t, long> Ticks;
  const std::string Tasks = "/proc/" + std::to_string(Program) + "/task";
  DIR* Folder = opendir(Tasks.c_str());
  if (!Folder) return Ticks;
  while (const dirent* Entry = readdir(Folder)) {
    if (Entry->d_name[0] == '.') continue;
    std::ifstream Stat(Tasks + "/" + Entry->d_name + "/stat");
    std::string Line;
    std::getline(Stat, Line);
    // After the name in parentheses: the state, then fields 4 to 13, then utime and stime.
    const std::size_t Name = Line.rfind(')');
    if (Name == std::string::npos) continue;
    std::istringstream Fields(Line.substr(Name + 1));
    std::string Field;
    long User = 0, System = 0;
    for (int I = 3; I <= 13 && Fields >> Field; ++I) {
    }
    if (Fields >> User >> System) Ticks[static_cast<pid_t>(std::atol(Entry->d_name))] = User + System;
  }
  closedir(Folder);
  return Ticks;
}

// Whether the pool's workers run the loop: at least two threads that were not
// there before each spent a twentieth of a second on the processor. Workers
// that were started and stopped again (the room they left was too little) do
// not count.
bool PoolRuns(const std::map<pid_t, long>& Before) {
  const long Twentieth = sysconf(_SC_CLK_TCK) / 20;
  int Running = 0;
  for (const auto& [Thread, Ticks] : ThreadTicks())
    if (!Before.contains(Thread) && Ticks >= Twentieth) ++Running;
  return Running >= 2;
}

// Under a limit of KiB: Alt+P brings a line, or the box that says the pool
// cannot start, which Return closes, and then Alt+P again, which must bring the
// box again: the reserve the box gave back is held again, so the pool has no
// more room than the first time. After each the window takes Tab and paints
// it, and at last it closes with status 0. What the first Alt+P brought.
// Without WholeRun, once the pool's workers run the loop that is a line: the
// program is ended there, without the second or so of every processor that
// counting to the end takes (what a search of many limits needs).
TOutcome GoesOnAfterTheBox(Display* D, const char* Path, rlim_t KiB, bool WholeRun = true) {
  const std::string Case = std::to_string(KiB) + " KiB";
  const int Errors = StartUnder(Path, KiB);
  ProgramErrors = Errors;
  XWindowAttributes A;
  std::string Why;
  const Window W = SettledWindow(D, A, Why);
  if (!W) {
    ProgramErrors = -1;
    EndTheProgram(Errors);
    return TOutcome::NoStart;
  }
  // A second time only after the box: the pool tries to start again. Once it
  // has started, another run would only count again.
  TOutcome First = TOutcome::Line;
  for (int Press = 0; Press < 2 && (Press == 0 || First == TOutcome::Box); ++Press) {
    XSetInputFocus(D, W, RevertToParent, CurrentTime);
    const std::map<pid_t, long> Before = ThreadTicks();
    AltKey(D, XK_p);
    // The box is mapped before it paints anything over the log.
    Window Box = 0;
    bool Runs = false;
    if (!WaitFor(
            [&] {
              return (Box = Viewable(D, "morvane")) != 0 || LowestTextRow(D, W) >= 0 || !Alive() ||
                     (!WholeRun && (Runs = PoolRuns(Before)));
            },
            120))
      Fail(Case + ": Alt+p brought neither a line nor a box");
    if (!Alive()) Fail(Case + ": the program ended after Alt+p");
    if (Press == 0 && Box) First = TOutcome::Box;
    if (Press == 1 && !Box) Fail(Case + ": the second Alt+p started the pool that the first could not");
    if (Runs && !Box) {
      ProgramErrors = -1;
      EndTheProgram(Errors);
      std::printf("x11_driver: %llu KiB: the pool runs the loop (ended there)\n", static_cast<unsigned long long>(KiB));
      return TOutcome::Line;
    }
    if (Box) {
      // Its text painted, it is ready for the key.
      WaitFor([&] { return LowestTextRow(D, Box) >= 0; }, 10);
      XSetInputFocus(D, Box, RevertToParent, CurrentTime);
      Key(D, XK_Return);
      if (!WaitFor([&] { return Viewable(D, "morvane") == 0 || !Alive(); }, 30)) Fail(Case + ": Return left the box");
      if (!Alive()) Fail(Case + ": the program ended when its box was closed");
    }
    TabShowsTheFocus(D, W, A, Case);
  }
  CloseEndsWithStatus0(D, W);
  close(Errors);
  ProgramErrors = -1;
  std::printf("x11_driver: %llu KiB: %s, and the window went on\n", static_cast<unsigned long long>(KiB),
              First == TOutcome::Box ? "the box" : "a line");
  return First;
}

// Probes the program under each of Limits (KiB) side by side, each in a child
// of this driver with an X server of its own; what each brought, in order. A
// probe that fails has said why, and then this driver fails.
std::vector<TOutcome> SideBySide(const char* Xvfb, const std::vector<rlim_t>& Limits,
                                 const std::function<TOutcome(Display*, rlim_t)>& Probe) {
  std::vector<pid_t> Children;
  for (const rlim_t KiB : Limits) {
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t Child = fork();
    if (Child < 0) Fail("fork");
    if (Child == 0) {
      Display* D = StartServer(Xvfb);
      const TOutcome Outcome = Probe(D, KiB);
      XCloseDisplay(D);
      StopServer();
      std::fflush(stdout);
      _exit(10 + static_cast<int>(Outcome));
    }
    Children.push_back(Child);
  }
  std::vector<TOutcome> Outcomes;
  bool Failed = false;
  for (const pid_t Child : Children) {
    int WaitStatus = 0;
    waitpid(Child, &WaitStatus, 0);
    const int Code = WIFEXITED(WaitStatus) ? WEXITSTATUS(WaitStatus) : -1;
    Failed = Failed || Code < 10 || Code > 12;
    Outcomes.push_back(Code >= 10 && Code <= 12 ? static_cast<TOutcome>(Code - 10) : TOutcome::NoStart);
  }
  if (Failed) Fail("a probe failed (above)");
  return Outcomes;
}

// Probes at a time: the searches take as many rounds on any machine.
constexpr rlim_t ProbesAtOnce = 6;

// The lowest limit in (Low, High] under which Holds, Holds(High) and not
// Holds(Low) being known: each round probes ProbesAtOnce limits evenly spaced
// in between, side by side, and keeps the part between the highest that does
// not hold and the lowest that does.
rlim_t Lowest(rlim_t Low, rlim_t High, const std::function<std::vector<bool>(const std::vector<rlim_t>&)>& Holds) {
  while (High - Low > 1) {
    const rlim_t Count = std::min(ProbesAtOnce, High - Low - 1);
    std::vector<rlim_t> Limits;
    for (rlim_t I = 1; I <= Count; ++I) Limits.push_back(Low + (High - Low) * I / (Count + 1));
    const std::vector<bool> Held = Holds(Limits);
    // The lowest that holds, and the one below it.
    std::size_t I = 0;
    while (I < Limits.size() && !Held[I]) ++I;
    if (I > 0) Low = Limits[I - 1];
    if (I < Limits.size()) High = Limits[I];
  }
  return High;
}

int AddressSpace(const char* Xvfb, const char* Path, rlim_t OnlyMiB) {
  const auto Box = [Path](Display* D, rlim_t KiB) { return GoesOnAfterTheBox(D, Path, KiB); };
  if (OnlyMiB > 0) {
    if (SideBySide(Xvfb, {OnlyMiB << 10}, Box)[0] == TOutcome::NoStart)
      Fail(std::to_string(OnlyMiB) + " MiB: the window did not start");
    return 0;
  }
  // The window's start, in MiB: the loader alone needs more than 32.
  const auto Starts = [&](const std::vector<rlim_t>& MiBs) {
    std::vector<rlim_t> KiBs;
    for (const rlim_t MiB : MiBs) KiBs.push_back(MiB << 10);
    const std::vector<TOutcome> Outcomes = SideBySide(Xvfb, KiBs, [Path](Display* D, rlim_t KiB) {
      return StartsUnder(D, Path, KiB) ? TOutcome::Line : TOutcome::NoStart;
    });
    std::vector<bool> Started;
    for (const TOutcome Outcome : Outcomes) Started.push_back(Outcome != TOutcome::NoStart);
    return Started;
  };
  const std::vector<bool> Ends = Starts({32, 1024});
  if (Ends[0]) Fail("the window started under 32 MiB");
  if (!Ends[1]) Fail("the window did not start under 1024 MiB");
  const rlim_t First = Lowest(32, 1024, Starts);
  std::printf("x11_driver: the window starts under %u MiB, not under %u\n", static_cast<unsigned>(First),
              static_cast<unsigned>(First - 1));
  // From there, where the window has the least room, and a little above, up to
  // where the pool surely starts: the box under the lower limits, a line under
  // the highest, and the window going on after each.
  rlim_t Top = First + 64;
  std::vector<TOutcome> Near = SideBySide(Xvfb, {First << 10, (First + 1) << 10, (First + 2) << 10, Top << 10}, Box);
  // glibc reserves 64 MiB of address space for each further malloc arena, which
  // a thread gets when it finds the others' locked: more of them on a loaded
  // machine. Where they took the room, higher, up to a GiB above the window's.
  while (Near[3] != TOutcome::Line && Top < First + 1024) {
    std::printf("x11_driver: the pool did not start under %u MiB; trying %u\n", static_cast<unsigned>(Top),
                static_cast<unsigned>(First + (Top - First) * 2));
    Top = First + (Top - First) * 2;
    Near[3] = SideBySide(Xvfb, {Top << 10}, Box)[0];
  }
  if (Near[3] != TOutcome::Line) Fail("the pool did not start under " + std::to_string(Top) + " MiB");
  if (Near[0] == TOutcome::Line) {
    std::printf("x11_driver: skipped: the pool started wherever the window did\n");
    return 77;
  }
  // Then, to the page, the lowest limit the pool starts under, where it leaves
  // the least; every limit tried on the way shows the box or a line.
  const rlim_t Low = Near[2] == TOutcome::Line ? (Near[1] == TOutcome::Line ? First : First + 1) : First + 2;
  const rlim_t High = Near[2] == TOutcome::Line ? Low + 1 : Top;
  const auto Search = [Path](Display* D, rlim_t KiB) { return GoesOnAfterTheBox(D, Path, KiB, false); };
  const rlim_t PoolPages = Lowest(Low << 8, High << 8, [&](const std::vector<rlim_t>& Pages) {
    std::vector<rlim_t> KiBs;
    for (const rlim_t Page : Pages) KiBs.push_back(Page << 2);
    std::vector<bool> Started;
    for (const TOutcome Outcome : SideBySide(Xvfb, KiBs, Search)) Started.push_back(Outcome == TOutcome::Line);
    return Started;
  });
  std::printf("x11_driver: the pool starts under %llu KiB\n", static_cast<unsigned long long>(PoolPages << 2));
  // There, with the least room the pool starts in, the whole run: its line, and
  // the window going on. The address space's layout differs from start to
  // start, so the box is as right there now.
  SideBySide(Xvfb, {PoolPages << 2}, Box);
  return 0;
}

// A folder whose path is at least Length bytes long, made and left one level at
// a time (a path beyond PATH_MAX cannot be named to the system at once), with a
// copy of the program in it, and a symbolic link to the copy.
class TDeepFolder {
public:
  static constexpr const char* Name = "morvane-deep";
  static constexpr const char* Link = "morvane-link";

  TDeepFolder(const char* Program, std::size_t Length) {
    const char* Tmp = std::getenv("TMPDIR");
    std::string Base = std::string(Tmp && *Tmp ? Tmp : "/tmp") + "/morvane-e2e-XXXXXX";
    if (!mkdtemp(Base.data())) Fail("cannot make a folder under " + Base);
    FBase = Base;
    FLevels.push_back(open(FBase.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const std::string Level(200, 'd');
    for (std::size_t Made = FBase.size(); Made < Length; Made += Level.size() + 1) {
      if (mkdirat(FLevels.back(), Level.c_str(), 0700) != 0) Fail("mkdirat: " + std::string(std::strerror(errno)));
      FLevels.push_back(openat(FLevels.back(), Level.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      if (FLevels.back() < 0) Fail("openat: " + std::string(std::strerror(errno)));
    }
    const int From = open(Program, O_RDONLY | O_CLOEXEC);
    const int To = openat(FLevels.back(), Name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0755);
    if (From < 0 || To < 0) Fail("cannot copy the program");
    char Buffer[65536];
    for (ssize_t N; (N = read(From, Buffer, sizeof Buffer)) > 0;)
      if (write(To, Buffer, static_cast<std::size_t>(N)) != N) Fail("cannot copy the program");
    close(From);
    if (close(To) != 0) Fail("cannot copy the program");
    if (symlinkat(Name, FLevels.back(), Link) != 0) Fail("cannot make the link");
  }
  TDeepFolder(const TDeepFolder&) = delete;
  TDeepFolder& operator=(const TDeepFolder&) = delete;
  ~TDeepFolder() { Remove(); }

  // The deepest folder, open.
  int Deepest() const { return FLevels.back(); }

  void Remove() {
    if (FLevels.empty()) return;
    unlinkat(FLevels.back(), Link, 0);
    unlinkat(FLevels.back(), Name, 0);
    const std::string Level(200, 'd');
    for (std::size_t I = FLevels.size() - 1; I > 0; --I) {
      close(FLevels[I]);
      unlinkat(FLevels[I - 1], Level.c_str(), AT_REMOVEDIR);
    }
    close(FLevels[0]);
    rmdir(FBase.c_str());
    FLevels.clear();
  }

private:
  std::string FBase;
  std::vector<int> FLevels;
};

// Starts the copy in Folder by the name Run (./NAME) on a display with no
// server; its message must name the program Expected.
void NamedWithoutADisplay(const TDeepFolder& Folder, const char* Run, const char* Expected, const std::string& Case) {
  const int Deepest = Folder.Deepest();
  const int Errors = StartProgram(Run, [Deepest] {
    if (fchdir(Deepest) != 0) _exit(126);
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("QT_QPA_PLATFORM");
    setenv("DISPLAY", ":99999", 1);
  });
  std::string Said;
  const int WaitStatus = WaitForTheEnd(Errors, Said, Case + ": the program went on");
  // AddressSanitizer's own warning that it cannot read so long a path, in that build.
  const std::string Warning = "WARNING: reading executable name failed";
  for (std::size_t At; (At = Said.find(Warning)) != std::string::npos;) {
    const std::size_t Start = Said.rfind('\n', At) == std::string::npos ? 0 : Said.rfind('\n', At) + 1;
    const std::size_t End = Said.find('\n', At);
    Said.erase(Start, End == std::string::npos ? std::string::npos : End - Start + 1);
  }
  const std::string Line = EndsWithOneLine(WaitStatus, Said, Case);
  const std::string Message = std::string(Expected) + ": cannot open display \":99999\"";
  if (Line != Message) Fail(Case + ": the message is \"" + Line + "\", expected \"" + Message + "\"");
}

int LongPath(const char* Xvfb, const char* Path) {
  const std::string Copy = std::string("./") + TDeepFolder::Name;
  const std::string Link = std::string("./") + TDeepFolder::Link;
  {
    // Below PATH_MAX the system names the executable itself, not the link it
    // was started by, however long its path.
    TDeepFolder Folder(Path, 3000);
    Tidy = [&Folder] { Folder.Remove(); };
    NamedWithoutADisplay(Folder, Link.c_str(), TDeepFolder::Name, "a path of 3000 bytes, started by a link");
    Tidy = nullptr;
  }
  TDeepFolder Folder(Path, 5000);
  Tidy = [&Folder] { Folder.Remove(); };
  const int Deepest = Folder.Deepest();
  NamedWithoutADisplay(Folder, Copy.c_str(), TDeepFolder::Name, "a path of 5000 bytes");

  // On a display: the window's class names the program.
  Display* D = StartServer(Xvfb);
  const int Errors = StartProgram(Copy.c_str(), [Deepest] {
    if (fchdir(Deepest) != 0) _exit(126);
  });
  XWindowAttributes A;
  const Window W = TheWindowAsShown(D, A);
  XClassHint Class{};
  if (!XGetClassHint(D, W, &Class)) Fail("the window has no WM_CLASS");
  const std::string Instance = Class.res_name ? Class.res_name : "";
  const std::string ClassName = Class.res_class ? Class.res_class : "";
  XFree(Class.res_name);
  XFree(Class.res_class);
  if (Instance != TDeepFolder::Name || ClassName.empty())
    Fail("WM_CLASS is (\"" + Instance + "\", \"" + ClassName + "\"), expected (\"" + TDeepFolder::Name + "\", ...)");
  CloseEndsWithStatus0(D, W);
  close(Errors);
  XCloseDisplay(D);
  StopServer();
  Tidy = nullptr;
  std::printf("x11_driver: from a path beyond PATH_MAX the program is named %s\n", TDeepFolder::Name);
  return 0;
}

// At Dots dpi: the window's size, and the height in device pixels of the line
// that Alt+P paints into the log; the window then closes with status 0.
int LineHeightAt(const char* Xvfb, const char* Path, int Dots) {
  Dpi = Dots;
  Scale = Dots / 96;
  Display* D = StartServer(Xvfb);
  ProgramErrors = StartProgram(Path, [] {});
  XWindowAttributes A;
  const Window W = TheWindowAsShown(D, A);
  RunPaintsALine(D, W, XK_p, -1, 180);
  // The line's picture once it is painted whole.
  std::pair<int, int> Rows;
  WaitFor([&] { return (Rows = TextRows(D, W)) == TextRows(D, W) && Rows.first >= 0; }, 10);
  const int Height = Rows.second - Rows.first + 1;
  std::printf("x11_driver: at %d dpi the client area is %d x %d, a line of the log %d pixels high\n", Dots, A.width,
              A.height, Height);
  CloseEndsWithStatus0(D, W);
  close(ProgramErrors);
  ProgramErrors = -1;
  XCloseDisplay(D);
  StopServer();
  return Height;
}

int HighDpi(const char* Xvfb, const char* Path) {
  const int At96 = LineHeightAt(Xvfb, Path, 96);
  const int At192 = LineHeightAt(Xvfb, Path, 192);
  // The log's font is 11 pixels high at 96 dpi, 22 at 192. Its dark pixels
  // are fewer than its cell: hinted and smoothed at each size on its own, a
  // line's are at least twice as many rows at 192 dpi (a row less for rounding).
  if (At96 < 1 || At96 > 11 || At192 < 2 * At96 - 1 || At192 > 22)
    Fail("a line of the log is " + std::to_string(At192) + " pixels high at 192 dpi, " + std::to_string(At96) +
         " at 96 dpi: not twice the height, within the font's 22 pixels");
  std::printf("x11_driver: at 192 dpi the window is twice its size, and so is its text\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Each line as it comes, in order with standard error's.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (argc == 4 && std::strcmp(argv[1], "--lose-display") == 0) return LoseDisplay(argv[2], argv[3]);
  if (argc == 4 && std::strcmp(argv[1], "--thread-limit") == 0) return ThreadLimit(argv[2], argv[3]);
  if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "--descriptors") == 0)
    return Descriptors(argv[2], argv[3], argc == 5 ? std::strtoul(argv[4], nullptr, 10) : 4);
  if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "--address-space") == 0)
    return AddressSpace(argv[2], argv[3], argc == 5 ? std::strtoul(argv[4], nullptr, 10) : 0);
  if (argc == 4 && std::strcmp(argv[1], "--stack") == 0) return Stack(argv[2], argv[3]);
  if (argc == 4 && std::strcmp(argv[1], "--long-path") == 0) return LongPath(argv[2], argv[3]);
  if (argc == 4 && std::strcmp(argv[1], "--high-dpi") == 0) return HighDpi(argv[2], argv[3]);
  if (argc < 3) Fail("usage: x11_driver XVFB PROGRAM [ARGUMENTS...]");
  Display* D = StartServer(argv[1]);

  Program = fork();
  if (Program == 0) {
    execv(argv[2], argv + 2);
    _exit(127);
  }

  XWindowAttributes A;
  const Window W = TheWindowAsShown(D, A);
  TabShowsTheFocus(D, W, A);
  const int FirstLine = RunPaintsALine(D, W, XK_p, -1, 180);
  SequentialRunShowsTheBusyCursor(D, W, A, FirstLine + 6);
  CloseEndsWithStatus0(D, W);
  std::printf("x11_driver: one window, two lines, closed with exit status 0\n");
  XCloseDisplay(D);
  StopServer();
  return 0;
}
