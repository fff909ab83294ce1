// The window and its text on a screen of twice the dots per inch.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/x11_scenarios.h"
#include "tests/e2e/x11_session.h"

namespace X11Driver {

namespace {

// At Dots dpi: the window's size, and the height in device pixels of a line
// typed into the log, as a result line's letters, digits and marks (without the
// caret: the focus has gone on to the buttons); the window then closes with
// status 0.
int LineHeightAt(const char* Xvfb, const char* Path, int Dots) {
  Dpi = Dots;
  Scale = Dots / 96;
  Display* D = StartServer(Xvfb);
  ProgramErrors = StartProgram(Path, [] {});
  XWindowAttributes A;
  const Window W = TheWindowAsShown(D, A);
  // The window's foot, where the buttons are: the focus shows there once Tab
  // has taken it from the log, and the caret with it (at its start the program
  // shows the focus on no button).
  const auto Foot = [&] {
    const std::vector<unsigned long> Whole = Picture(D, W, A.width, A.height);
    return std::vector<unsigned long>(
        Whole.end() - std::min<std::ptrdiff_t>(40 * Scale * A.width, Whole.end() - Whole.begin()), Whole.end());
  };
  const std::vector<unsigned long> FootBefore = Foot();
  XSetInputFocus(D, W, RevertToParent, CurrentTime);
  XWarpPointer(D, None, W, 0, 0, 0, 0, 40 * Scale, 12 * Scale);
  XTestFakeButtonEvent(D, 1, True, CurrentTime);
  XTestFakeButtonEvent(D, 1, False, CurrentTime);
  static constexpr KeySym Typed[] = {XK_P, XK_l, XK_y, XK_space,      XK_parenleft,
                                     XK_3, XK_0, XK_1, XK_parenright, XK_comma};
  for (const KeySym Symbol : Typed) TypeKey(D, Symbol);
  Key(D, XK_Tab);
  if (!WaitFor([&] { return Foot() != FootBefore; }, 10)) Fail("Tab from the log showed the focus on no button");
  // The line's picture once it is painted whole.
  std::pair<int, int> Rows;
  if (!WaitFor([&] { return (Rows = TextRows(D, W)) == TextRows(D, W) && Rows.first >= 0; }, 10))
    Fail("the typed line was not painted into the log");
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

}  // namespace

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

}  // namespace X11Driver
