/*
 * Runs the driver's X server and the program under test as two child processes, finds the
 * program's window, sends it input and reads pixels back to judge what it painted. StartServer
 * comes first: it sets DISPLAY, which the program inherits when StartProgram forks it. The window
 * checks then work over the driver's own connection to that server. The globals hold the state all
 * of them share, and Fail uses them to end the children from wherever a check breaks off. Dpi and
 * Scale must be set before the server starts, because its resolution and the expected pixel sizes
 * follow from them.
 */
#include "tests/e2e/x11_session.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace X11Driver {

namespace {
using Clock = std::chrono::steady_clock;
}  // namespace

// Code that reaps the program puts -1 back here before its next check can fail, so that Fail,
// which signals only pids above 0, does not hit a pid that is no longer the driver's child.
pid_t Program = -1;
pid_t Server = -1;
std::function<void()> Tidy;
// StartProgram returns its pipe without storing it here; while this is -1, Fail copies nothing
// out.
int ProgramErrors = -1;
int Dpi = 96;
int Scale = 1;
Window ClosedBox = 0;

// The order matters: the program is killed and reaped before its pipe is read and before Tidy
// removes files it may be using. Tidy is needed because std::exit runs no destructors of local
// objects, such as a scenario's folder still on the stack.
[[noreturn]] void Fail(const std::string& Message) {
  std::fflush(stdout);
  std::fprintf(stderr, "x11_driver: %s\n", Message.c_str());
  if (Program > 0) kill(Program, SIGKILL);
  if (Server > 0) kill(Server, SIGTERM);
  if (Program > 0) waitpid(Program, nullptr, 0);
  if (ProgramErrors >= 0) {
    char Buffer[4096];
    // Reads to the end of the pipe, which comes once no process holds the write end; a program
    // still running would keep this loop waiting.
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
  // One last try after the deadline, for a condition that came true during the final sleep or a
  // slow call.
  return Condition();
}

// Searches the whole tree, since a window may sit several levels below the root. Matches are
// appended, parents before their children, so callers that poll clear Found first. The comparison
// is exact and case-sensitive: "Morvane" and "morvane" are different captions.
void FindByName(Display* D, Window W, const char* Name, std::vector<Window>& Found) {
  char* Title = nullptr;
  if (XFetchName(D, W, &Title) && Title) {
    if (std::strcmp(Title, Name) == 0) {
      XWindowAttributes A;
      // IsViewable means that the window and all its ancestors are mapped.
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

// Rows count from the top of the area read, which starts 2 layout pixels below the window's top,
// and are in device pixels. At Scale 2 a window of 1270 x 598 gives an area of 1200 x 480, so rows
// run from 0 to 479. The pair is also -1, -1 when the window is too small or cannot be read.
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
      // A weighted brightness from 0 to 255, taking the pixel as 8 bits each of red, green and
      // blue, as on the 24-bit screen StartServer asks for. White gives 255; a grey of 0x808080
      // gives 128 and is not text; pure red gives 76 and counts as dark.
      const unsigned long Luma = (((P >> 16) & 0xFF) * 3 + ((P >> 8) & 0xFF) * 6 + (P & 0xFF)) / 10;
      if (Luma < 100) {
        if (Highest < 0) Highest = Y;
        Lowest = Y;
        // One dark pixel settles the row; the rest of it need not be looked at.
        break;
      }
    }
  XDestroyImage(Image);
  return {Highest, Lowest};
}

int LowestTextRow(Display* D, Window W) { return TextRows(D, W).second; }

// Pixels row by row from the top left; empty if the server cannot give the image, for instance
// because the window has gone.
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

// XTest events go through the server like real input, to whichever window has the keyboard focus,
// so callers set the focus first. The flush is needed because no reply is awaited that would send
// the requests.
void Key(Display* D, KeySym Symbol) {
  const KeyCode Code = XKeysymToKeycode(D, Symbol);
  XTestFakeKeyEvent(D, Code, True, CurrentTime);
  XTestFakeKeyEvent(D, Code, False, CurrentTime);
  XFlush(D);
}

void TypeKey(Display* D, KeySym Symbol) {
  const KeyCode Code = XKeysymToKeycode(D, Symbol);
  // A symbol on a key's shifted level: Shift with it (Xvfb's map has every
  // character of a result line on the first or second level).
  const bool Shifted = XkbKeycodeToKeysym(D, Code, 0, 0) != Symbol;
  // For example, XK_A is found on the key whose first level is XK_a; the two differ, so Shift is
  // held around the key.
  const KeyCode Shift = XKeysymToKeycode(D, XK_Shift_L);
  if (Shifted) XTestFakeKeyEvent(D, Shift, True, CurrentTime);
  XTestFakeKeyEvent(D, Code, True, CurrentTime);
  XTestFakeKeyEvent(D, Code, False, CurrentTime);
  if (Shifted) XTestFakeKeyEvent(D, Shift, False, CurrentTime);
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

// This reaps a program that has ended, and its exit status is then gone. Later calls get -1 from
// waitpid, which also reads as not alive.
bool Alive() { return waitpid(Program, nullptr, WNOHANG) == 0; }

// A Width of 0 means that no cursor could be read. Pixels and name are copied because the image is
// freed here.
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

TBusyCursor::TBusyCursor(Display* D) {
  XSetWindowAttributes Attributes{};
  // Keeps a window manager from moving or framing the probe, so that the warp to its middle at 32,
  // 32 lands inside it.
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
  // Samples every 2 ms or so for 3 seconds and keeps each distinct picture once, so a still cursor
  // gives one frame and an animated one as many as differ.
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

// The wait also stops when the program ends, so as not to sit out the 30 seconds; that is why an
// empty list is tested as well as the result.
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

// The error handler set here holds for the whole driver process. The pipe's write end stays open
// across the exec, as the server is told its number.
Display* StartServer(const char* Xvfb, bool AnyLocalUser) {
  // The server picks a free display and writes its number to the pipe.
  int Numbers[2];
  if (pipe(Numbers) != 0) Fail("pipe");
  Server = fork();
  if (Server == 0) {
    close(Numbers[0]);
    const std::string Fd = std::to_string(Numbers[1]);
    // Room for the window at twice its size.
    const std::string DotsPerInch = std::to_string(Dpi);
    // Without AnyLocalUser the first null pointer already ends the argument list, and the last one
    // is not looked at.
    execl(Xvfb, Xvfb, "-displayfd", Fd.c_str(), "-screen", "0", "1600x1024x24", "-dpi", DotsPerInch.c_str(),
          "-nolisten", "tcp", AnyLocalUser ? "-ac" : static_cast<char*>(nullptr), static_cast<char*>(nullptr));
    _exit(127);
  }
  // With this copy closed, a server that exits without writing a number ends the read below,
  // instead of leaving it to wait for ever.
  close(Numbers[1]);
  std::string Number;
  char C;
  while (read(Numbers[0], &C, 1) == 1 && C != '\n') Number += C;
  close(Numbers[0]);
  if (Number.empty()) Fail("the X server did not start");
  // Set in the driver's own environment, so every program started later inherits it.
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
    // The property must be on the server before a program starts and reads it.
    XSync(D, False);
  }
  return D;
}

// Callers close their display first: Xlib's default handling of a lost connection ends the
// process.
void StopServer() {
  kill(Server, SIGTERM);
  waitpid(Server, nullptr, 0);
  Server = -1;
}

// Prepare runs while the driver's descriptors are still open, so it may use one, as a scenario
// does with fchdir to its folder. Path is resolved after that, so "./NAME" is looked up in the
// folder Prepare chose. Status 127 means the exec failed.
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
  // Otherwise the driver's own copy of the write end would keep reads of the pipe from ever
  // reaching its end.
  close(Errors[1]);
  return Errors[0];
}

// The pipe is read only after the program has ended, so this suits short output: a program that
// fills the pipe would block and count as going on. What is read is appended to Said.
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
  // Time for the window to reach its final size and for a second one to appear; the search is then
  // repeated, so the count and the handle are fresh.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Windows.clear();
  FindByName(D, DefaultRootWindow(D), "Morvane", Windows);
  if (Windows.size() != 1) {
    Why = "expected one window \"Morvane\", found " + std::to_string(Windows.size());
    return 0;
  }
  const Window W = Windows[0];
  XGetWindowAttributes(D, W, &A);
  // Scale 1 expects 635 x 299, Scale 2 expects 1270 x 598.
  if (A.width != 635 * Scale || A.height != 299 * Scale) {
    Why = "client area " + std::to_string(A.width) + " x " + std::to_string(A.height) + ", expected " +
          std::to_string(635 * Scale) + " x " + std::to_string(299 * Scale);
    return 0;
  }
  // An unpainted dark area shows up here as text rows, hence the two causes in the message.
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

namespace {

// What the program's GUI thread (its first) is doing: its state and, when it
// waits, where in the kernel.
std::string GuiThreadState() {
  // A process's first thread has the process id as its thread id.
  const std::string Task = "/proc/" + std::to_string(Program) + "/task/" + std::to_string(Program);
  std::FILE* Stat = std::fopen((Task + "/stat").c_str(), "r");
  if (!Stat) return "ended";
  char Line[1024] = {};
  const std::size_t Got = std::fread(Line, 1, sizeof Line - 1, Stat);
  std::fclose(Stat);
  // The line reads like "812 (name) S ...", and the name may itself hold a parenthesis, so the
  // last one is sought; the state letter is two characters on.
  const char* Name = std::strrchr(Line, ')');
  std::string State = Name && Name + 2 < Line + Got ? std::string(1, Name[2]) : "?";
  if (std::FILE* Channel = std::fopen((Task + "/wchan").c_str(), "r")) {
    char Where[128] = {};
    // The kernel gives "0" where there is no wait to name.
    if (std::fgets(Where, sizeof Where, Channel) && Where[0] != '0') State += std::string(" in ") + Where;
    std::fclose(Channel);
  }
  return State;
}

// Whether a box of the program's is up, and if so whether it is the one closed
// last, shown again, or another.
std::string BoxUp(Display* D) {
  const Window Box = Viewable(D, "morvane");
  if (!Box) return "";
  return Box == ClosedBox ? ", the box closed before is up again" : ", another box is up";
}

// Where the display's keyboard focus is, relative to the window W.
std::string FocusPlace(Display* D, Window W) {
  Window Focus = 0;
  int Revert = 0;
  XGetInputFocus(D, &Focus, &Revert);
  if (Focus == W) return "on the window";
  // None and PointerRoot are special values, not windows, so they are sorted out before the walk
  // up the tree.
  if (Focus == None) return "nowhere";
  if (Focus == PointerRoot) return "with the pointer";
  if (Focus == DefaultRootWindow(D)) return "on the root window";
  // Climbs from parent to parent until it meets W, because the focus may be on a window nested
  // inside it; reaching the root means it belongs elsewhere.
  for (Window Up = Focus;;) {
    Window Root = 0, Parent = 0, *Children = nullptr;
    unsigned Count = 0;
    if (!XQueryTree(D, Up, &Root, &Parent, &Children, &Count)) break;
    if (Children) XFree(Children);
    if (Parent == W) return "inside the window";
    if (Parent == Root || Parent == 0) break;
    Up = Parent;
  }
  return "on another window";
}

}  // namespace

// Any changed pixel counts as the focus shown. The second Tab only adds to the message and is
// compared with the same first picture; the check fails whatever it shows.
void TabShowsTheFocus(Display* D, Window W, const XWindowAttributes& A, const std::string& Case) {
  XSetInputFocus(D, W, RevertToParent, CurrentTime);
  XSync(D, False);
  const auto BeforeTab = Picture(D, W, A.width, A.height);
  Key(D, XK_Tab);
  if (WaitFor([&] { return Picture(D, W, A.width, A.height) != BeforeTab; }, 10)) return;
  // What there is to go on: the focus, a box, the GUI thread, and whether a
  // second Tab shows anything (the first lost) or not either (no painting).
  std::string Why = "Tab changed nothing in the window's picture: the focus is not shown (the keyboard focus " +
                    FocusPlace(D, W) + BoxUp(D) + ", the GUI thread " + GuiThreadState();
  Key(D, XK_Tab);
  Why += WaitFor([&] { return Picture(D, W, A.width, A.height) != BeforeTab; }, 5)
             ? "; a second Tab changed the picture)"
             : "; a second Tab changed nothing either)";
  Fail((Case.empty() ? "" : Case + ": ") + Why);
}

// Pass -1 as PastRow for the first line and the returned row for the next: after a first line
// ending at row 15, only a dark row from 16 on counts.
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

// Sends the program the message a window manager would send, so none has to run on the server.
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
  // Already reaped, so the failures below must not signal this pid.
  Program = -1;
  if (!WIFEXITED(WaitStatus)) Fail("the program ended by a signal");
  if (WEXITSTATUS(WaitStatus) != 0) Fail("exit status " + std::to_string(WEXITSTATUS(WaitStatus)));
}

std::string EndsWithOneLine(int WaitStatus, const std::string& Said, const std::string& Case) {
  if (WIFSIGNALED(WaitStatus)) Fail(Case + ": the program died of signal " + std::to_string(WTERMSIG(WaitStatus)));
  if (WEXITSTATUS(WaitStatus) != 1)
    Fail(Case + ": exit status " + std::to_string(WEXITSTATUS(WaitStatus)) + ", expected 1");
  // The first newline must also be the last character: "a\n" passes, while "a", "a\nb\n" and empty
  // output fail.
  if (Said.empty() || Said.find('\n') != Said.size() - 1) Fail(Case + ": standard error is not one line");
  return Said.substr(0, Said.size() - 1);
}

Window Viewable(Display* D, const char* Caption) {
  std::vector<Window> Windows;
  FindByName(D, DefaultRootWindow(D), Caption, Windows);
  return Windows.empty() ? 0 : Windows[0];
}

void EndTheProgram(int Errors) {
  // If the program had already ended, Alive has reaped it and there is nothing left to wait for.
  if (Alive()) {
    kill(Program, SIGKILL);
    waitpid(Program, nullptr, 0);
  }
  Program = -1;
  close(Errors);
}

}  // namespace X11Driver
