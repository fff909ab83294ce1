// The window as a keyboard user meets it: Tab, Alt+P, Alt+F under the busy
// cursor, and the close button.
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "tests/e2e/x11_scenarios.h"
#include "tests/e2e/x11_session.h"

namespace X11Driver {

namespace {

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

}  // namespace

int TakesKeysAndCloses(const char* Xvfb, char** ProgramAndArguments) {
  Display* D = StartServer(Xvfb);

  Program = fork();
  if (Program == 0) {
    execv(ProgramAndArguments[0], ProgramAndArguments);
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

}  // namespace X11Driver
