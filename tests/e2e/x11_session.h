#pragma once

// What x11_driver's scenarios share: an X server of the driver's own and the
// program under test as children of this process, the program's window found
// and read back as pictures, keys sent through XTest, waiting, and the end of
// both. A check that does not hold ends the driver through Fail, which ends the
// program and the server with it.
#include <X11/Xlib.h>
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace X11Driver {

// The program under test and the X server, while they run; -1 otherwise.
extern pid_t Program;
extern pid_t Server;
// Removes what a test made on disk, if anything.
extern std::function<void()> Tidy;
// The read end of the program's standard error, where a failure shows what it said.
extern int ProgramErrors;
// The screen's dots per inch, and the device pixels of one of the window's
// layout pixels there.
extern int Dpi;
extern int Scale;
// The program's box that was last closed, if any: a failure says whether a box
// it finds up is that one again.
extern Window ClosedBox;

// Ends the driver with status 1 after "x11_driver: Message" on standard error:
// the program is killed, the server stopped, what the program said is copied
// out and Tidy runs.
[[noreturn]] void Fail(const std::string& Message);

// Polls Condition every 100 ms for up to Seconds; whether it held.
bool WaitFor(const std::function<bool()>& Condition, int Seconds);

// The viewable windows titled Name in the tree below W, appended to Found.
void FindByName(Display* D, Window W, const char* Name, std::vector<Window>& Found);
// The one viewable window captioned Caption, or 0.
Window Viewable(Display* D, const char* Caption);

// The highest and the lowest row of the log's area that hold dark (text)
// pixels; -1 for both if none.
std::pair<int, int> TextRows(Display* D, Window W);
// The lowest row of the log's area that holds dark (text) pixels; -1 if none.
int LowestTextRow(Display* D, Window W);
// The window's picture, as the server has it.
std::vector<unsigned long> Picture(Display* D, Window W, int Width, int Height);

// A key pressed and released, and a letter with Alt held, through XTest.
void Key(Display* D, KeySym Symbol);
void AltKey(Display* D, KeySym Letter);
// The character Symbol stands for typed, with Shift where its key needs it.
void TypeKey(Display* D, KeySym Symbol);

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
TCursorImage CursorShown(Display* D);

// The busy cursor as this display shows it: the cursor font's watch, which
// Xlib takes from the cursor theme where one is installed, as toolkits do. A
// theme's watch is often animated (the server steps through its frames), so
// every frame counts: they are gathered over a few seconds, longer than the
// themes' cycles.
class TBusyCursor {
public:
  explicit TBusyCursor(Display* D);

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

// Starts the X server on a free display and opens it; DISPLAY names it from here on.
// AnyLocalUser lets clients of other users in (no access control).
Display* StartServer(const char* Xvfb, bool AnyLocalUser = false);
void StopServer();

// Runs PROGRAM as the child Program with its standard error into the pipe
// whose read end is returned; Prepare runs in the child before the exec.
int StartProgram(const char* Path, const std::function<void()>& Prepare);
// Whether the program still runs.
bool Alive();
// Waits for the program to end; its wait status, and what it wrote to standard
// error. Fails with IfItGoesOn if it runs on for 30 s.
int WaitForTheEnd(int Errors, std::string& Said, const std::string& IfItGoesOn);
// Ends the program, if it has not ended, and forgets it.
void EndTheProgram(int Errors);

// The one viewable window captioned "Morvane", once it is there.
Window WaitForTheWindow(Display* D);
// The one window, once it has settled: its client size, and a log painted
// empty; 0 and why not where it is not so, or no window came.
Window SettledWindow(Display* D, XWindowAttributes& A, std::string& Why);
// The same, failing where it is not so.
Window TheWindowAsShown(Display* D, XWindowAttributes& A);

// Tab moves the focus from one button to the other; a keyboard user must see where it went.
void TabShowsTheFocus(Display* D, Window W, const XWindowAttributes& A, const std::string& Case = "");
// Presses Alt+Letter and waits for a line painted below row PastRow; returns its lowest row.
int RunPaintsALine(Display* D, Window W, KeySym Letter, int PastRow, int Seconds);
// The title bar's close button: the window manager's request to close. The
// program must end with status 0.
void CloseEndsWithStatus0(Display* D, Window W);
// An exit status of 1 and standard error that is exactly one line; the line.
std::string EndsWithOneLine(int WaitStatus, const std::string& Said, const std::string& Case);

}  // namespace X11Driver
