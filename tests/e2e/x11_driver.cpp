// Drives the real program on an X display from outside, as a user would: finds
// its one window, presses Alt+P and then Alt+F, waits for each result line to be
// painted into the log, and closes the window. Exit status 0 when all held.
//
//   x11_driver PROGRAM [ARGUMENTS...]   (DISPLAY names the display to use)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <signal.h>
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

[[noreturn]] void Fail(const std::string& Message) {
  std::fprintf(stderr, "x11_driver: %s\n", Message.c_str());
  if (Program > 0) kill(Program, SIGKILL);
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

void AltKey(Display* D, KeySym Letter) {
  const KeyCode Alt = XKeysymToKeycode(D, XK_Alt_L), Key = XKeysymToKeycode(D, Letter);
  XTestFakeKeyEvent(D, Alt, True, CurrentTime);
  XTestFakeKeyEvent(D, Key, True, CurrentTime);
  XTestFakeKeyEvent(D, Key, False, CurrentTime);
  XTestFakeKeyEvent(D, Alt, False, CurrentTime);
  XFlush(D);
}

bool Alive() { return waitpid(Program, nullptr, WNOHANG) == 0; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) Fail("usage: x11_driver PROGRAM [ARGUMENTS...]");
  Display* D = XOpenDisplay(nullptr);
  if (!D) Fail("cannot open the display");

  Program = fork();
  if (Program == 0) {
    execv(argv[1], argv + 1);
    _exit(127);
  }

  std::vector<Window> Windows;
  const bool Shown = WaitFor([&] {
    Windows.clear();
    FindByName(D, DefaultRootWindow(D), "Morvane", Windows);
    return !Windows.empty() || !Alive();
  }, 30);
  if (!Shown || Windows.empty()) Fail("no window captioned \"Morvane\" appeared");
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
  AltKey(D, XK_p);
  int FirstLine = -1;
  if (!WaitFor([&] { return (FirstLine = LowestTextRow(D, W)) >= 0 || !Alive(); }, 180) || FirstLine < 0)
    Fail("Alt+P painted no line into the log");
  XSetInputFocus(D, W, RevertToParent, CurrentTime);
  AltKey(D, XK_f);
  int SecondLine = -1;
  if (!WaitFor([&] { return (SecondLine = LowestTextRow(D, W)) > FirstLine + 6 || !Alive(); }, 300) ||
      SecondLine <= FirstLine + 6)
    Fail("Alt+F painted no second line below the first");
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
  return 0;
}
