// Drives the real Morvane.exe from outside, as a user or an automation tool
// would: finds its window, checks the layout and the tab order, runs both kinds
// of run from the keyboard, resizes, types into the log, runs again and closes.
// Exit status 0 when all held.
//
//   win32_driver PATH-TO-Morvane.exe
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <functional>
#include <string>
#include <vector>

#include "tests/e2e/win32_e2e.h"
#include "tests/support/expected_counts.h"

namespace {

using namespace E2e;

std::wstring TextOf(HWND W) {
  // Across processes only the messages work, not GetWindowTextW.
  const auto Length = static_cast<std::size_t>(SendMessageW(W, WM_GETTEXTLENGTH, 0, 0));
  // WM_GETTEXT counts the terminating null in the size it is given but not in the length it
  // returns. A text of 5 characters therefore needs a buffer of 6 and gives Got = 5.
  std::wstring Text(Length + 1, L'\0');
  const auto Got =
      static_cast<std::size_t>(SendMessageW(W, WM_GETTEXT, Length + 1, reinterpret_cast<LPARAM>(Text.data())));
  // Cuts off the null, and also any excess if the text became shorter between the two messages.
  Text.resize(Got);
  return Text;
}

// For messages only, where "résumé" becomes "r?sum?"; comparisons are made on the wide strings, so
// a replaced character cannot hide a difference.
std::string Narrow(const std::wstring& S) {
  std::string Out;
  for (wchar_t C : S) Out += C < 0x80 ? static_cast<char>(C) : '?';
  return Out;
}

// "<Kind> For loop. Time (in milliseconds): N, Primes found: PrimesUpToMaxNumber", N bare digits.
bool IsResultLine(const std::wstring& Line, const std::wstring& Kind) {
  const std::wstring Head = Kind + L" For loop. Time (in milliseconds): ";
  const std::wstring Tail = L", Primes found: " + std::to_wstring(PrimesUpToMaxNumber);
  // The line must be longer than both ends together, so at least one character is left for the
  // time. This also keeps the subtractions below from wrapping around and the two ends from
  // overlapping.
  if (Line.size() <= Head.size() + Tail.size() || Line.compare(0, Head.size(), Head) != 0 ||
      Line.compare(Line.size() - Tail.size(), Tail.size(), Tail) != 0)
    return false;
  const std::wstring Digits = Line.substr(Head.size(), Line.size() - Head.size() - Tail.size());
  // A lone "0" passes, as a run may take under a millisecond; "012" does not.
  if (Digits.size() > 1 && Digits[0] == L'0') return false;
  for (wchar_t C : Digits)
    if (C < L'0' || C > L'9') return false;
  return true;
}

// GetWindowRect answers in screen coordinates. Mapping the rectangle as two points, its corners,
// makes it relative to the parent's client area, so the result does not depend on where the window
// stands.
RECT ChildRect(HWND Parent, HWND Child) {
  RECT R;
  GetWindowRect(Child, &R);
  MapWindowPoints(nullptr, Parent, reinterpret_cast<POINT*>(&R), 2);
  return R;
}

// The right and bottom edges lie just outside the control, so plain differences give its width and
// height.
void ExpectRect(HWND Parent, HWND Child, int L, int T, int W, int H, const char* Name) {
  const RECT R = ChildRect(Parent, Child);
  char Buffer[200];
  std::snprintf(Buffer, sizeof Buffer, "%s at (%ld, %ld, %ld x %ld), expected (%d, %d, %d x %d)", Name, R.left, R.top,
                R.right - R.left, R.bottom - R.top, L, T, W, H);
  Check(R.left == L && R.top == T && R.right - R.left == W && R.bottom - R.top == H, Buffer);
}

// GetFocus would see only this process's own thread, so the program's first thread is asked
// instead. Null means that the call failed or that no window of that thread has the focus.
HWND Focused() {
  GUITHREADINFO Info{};
  Info.cbSize = sizeof Info;
  return GetGUIThreadInfo(Program.dwThreadId, &Info) ? Info.hwndFocus : nullptr;
}

// The events go in as one batch, so no other input can fall between a key's press and its release.
// They reach whichever window is active, so the form must be in the foreground first.
void Send(std::vector<INPUT> Inputs) {
  const auto Sent = SendInput(static_cast<UINT>(Inputs.size()), Inputs.data(), sizeof(INPUT));
  Check(Sent == Inputs.size(), "SendInput refused the input");
}

INPUT Key(WORD Vk, bool Up) {
  INPUT I{};
  I.type = INPUT_KEYBOARD;
  I.ki.wVk = Vk;
  I.ki.dwFlags = Up ? KEYEVENTF_KEYUP : 0;
  return I;
}

void Press(WORD Vk) { Send({Key(Vk, false), Key(Vk, true)}); }
// Alt is held around the whole key press and released last; a key left down would affect all later
// input.
void AltPress(WORD Vk) { Send({Key(VK_MENU, false), Key(Vk, false), Key(Vk, true), Key(VK_MENU, true)}); }
void Type(const std::wstring& Text) {
  std::vector<INPUT> Inputs;
  for (wchar_t C : Text)
    for (bool Up : {false, true}) {
      // With KEYEVENTF_UNICODE the virtual key stays 0 and the scan code carries the character, so
      // the text does not depend on the keyboard layout.
      INPUT I{};
      I.type = INPUT_KEYBOARD;
      I.ki.wScan = C;
      I.ki.dwFlags = KEYEVENTF_UNICODE | (Up ? KEYEVENTF_KEYUP : 0);
      Inputs.push_back(I);
    }
  Send(Inputs);
}

// Counts the program's visible top-level windows.
BOOL CALLBACK CountProgramWindows(HWND W, LPARAM Count) {
  DWORD Pid = 0;
  GetWindowThreadProcessId(W, &Pid);
  // Count carries the address of the caller's int; returning TRUE keeps the enumeration going.
  if (Pid == Program.dwProcessId && IsWindowVisible(W)) ++*reinterpret_cast<int*>(Count);
  return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  DriverName = "win32_driver";
  if (argc != 2) Fail("usage: win32_driver PATH-TO-Morvane.exe");
  // Arguments must change nothing.
  StartProgram(argv[1], L" /ignored --also-ignored");

  HWND Form = nullptr;
  Check(WaitFor([&] { return (Form = FindWindowW(L"TfrmMain", L"Morvane")) != nullptr; }, 30'000),
        "no window \"Morvane\" of class TfrmMain appeared");
  // The condition is never true, so this is a plain pause that gives a second window time to show
  // before they are counted.
  WaitFor([] { return false; }, 300);
  int Windows = 0;
  EnumWindows(CountProgramWindows, reinterpret_cast<LPARAM>(&Windows));
  Check(Windows == 1, "the program shows " + std::to_string(Windows) + " windows, expected one");
  Check(GetWindow(Form, GW_OWNER) == nullptr, "the window has an owner: no taskbar button of its own");

  RECT Client;
  GetClientRect(Form, &Client);
  Check(Client.right == 635 && Client.bottom == 299,
        "client area " + std::to_string(Client.right) + " x " + std::to_string(Client.bottom));

  // The caption is matched with its "&", which is part of the window text though drawn as an
  // underline.
  HWND ForLoop = FindWindowExW(Form, nullptr, L"Button", L"&For Loop");
  HWND ParallelLoop = FindWindowExW(Form, nullptr, L"Button", L"&Parallel Loop");
  HWND Log = FindWindowExW(Form, nullptr, L"Edit", nullptr);
  Check(ForLoop && ParallelLoop && Log, "the window lacks a button or the log");
  ExpectRect(Form, ForLoop, 0, 274, 635, 25, "For Loop");
  ExpectRect(Form, ParallelLoop, 0, 249, 635, 25, "Parallel Loop");
  // The log ends at 250, one pixel below the top of Parallel Loop at 249; the same overlap is
  // expected after resizing.
  ExpectRect(Form, Log, 0, 0, 635, 250, "the log");
  Check(TextOf(Log).empty(), "the log is not empty at start");

  // As a user would: the window is active first, then its focus is looked at.
  Check(WaitFor(
            [&] {
              // Windows may refuse a request for the foreground, so it is repeated at each poll.
              if (GetForegroundWindow() != Form) SetForegroundWindow(Form);
              return GetForegroundWindow() == Form;
            },
            10'000),
        "the window did not become active");
  Check(WaitFor([&] { return Focused() == ForLoop; }, 5'000), "the focus is not on For Loop at start");
  // Starting from For Loop, the three steps go once round and end there again.
  const HWND TabOrder[] = {ParallelLoop, Log, ForLoop};
  for (HWND Next : TabOrder) {
    Press(VK_TAB);
    Check(WaitFor([&] { return Focused() == Next; }, 5'000), "Tab did not move the focus in tab order");
  }

  AltPress('P');
  Check(WaitFor([&] { return Lines(TextOf(Log)).size() == 1; }, 300'000), "Alt+P added no line");
  // Sent only after the first line has arrived, which fixes the order of the two lines checked
  // below.
  AltPress('F');
  Check(WaitFor([&] { return Lines(TextOf(Log)).size() == 2; }, 300'000), "Alt+F added no line");
  auto Now = Lines(TextOf(Log));
  Check(IsResultLine(Now[0], L"Parallel"), "first line: " + Narrow(Now[0]));
  Check(IsResultLine(Now[1], L"Sequential"), "second line: " + Narrow(Now[1]));

  // A larger window: the buttons stay at the bottom, the log follows.
  RECT Frame{0, 0, 800, 500};
  // Turns the wanted client size into an outer size. Left and top become negative for the borders
  // and caption, hence the differences in the next call.
  AdjustWindowRectEx(&Frame, static_cast<DWORD>(GetWindowLongW(Form, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongW(Form, GWL_EXSTYLE)));
  SetWindowPos(Form, nullptr, 0, 0, Frame.right - Frame.left, Frame.bottom - Frame.top, SWP_NOMOVE | SWP_NOZORDER);
  GetClientRect(Form, &Client);
  Check(Client.right == 800 && Client.bottom == 500, "the window did not take the new size");
  // The outcome is ignored: this only allows time for the layout, and the checks below report the
  // actual positions. The expected tops are 500 - 25 = 475 and 475 - 25 = 450.
  WaitFor([&] { return ChildRect(Form, ForLoop).top == 475; }, 5'000);
  ExpectRect(Form, ForLoop, 0, 475, 800, 25, "For Loop after resizing");
  ExpectRect(Form, ParallelLoop, 0, 450, 800, 25, "Parallel Loop after resizing");
  ExpectRect(Form, Log, 0, 0, 800, 451, "the log after resizing");

  // What the user types stays; the next run's line follows it.
  SetForegroundWindow(Form);
  // From For Loop, the first Tab reaches Parallel Loop and the second the log.
  Press(VK_TAB);
  Press(VK_TAB);
  Check(WaitFor([&] { return Focused() == Log; }, 5'000), "Tab did not reach the log");
  // Text left selected on entering the log would be replaced by the Enter that follows.
  SendMessageW(Log, EM_SETSEL, static_cast<WPARAM>(-1), -1);  // the caret to the end
  Press(VK_RETURN);
  const std::wstring Typed = L"notes: r\u00e9sum\u00e9";
  Type(Typed);
  // The count can reach three at the first typed character; the rest still arrives before Alt+P,
  // since keyboard input is handled in order.
  Check(WaitFor([&] { return Lines(TextOf(Log)).size() == 3; }, 5'000), "the typed text did not reach the log");
  AltPress('P');
  Check(WaitFor([&] { return Lines(TextOf(Log)).size() == 4; }, 300'000), "Alt+P after typing added no line");
  Now = Lines(TextOf(Log));
  Check(IsResultLine(Now[0], L"Parallel") && IsResultLine(Now[1], L"Sequential"), "the earlier lines changed");
  Check(Now[2] == Typed, "the typed text changed: " + Narrow(Now[2]));
  Check(IsResultLine(Now[3], L"Parallel"), "the last line: " + Narrow(Now[3]));
  // The runs' lines, for the log: their times compare builds and machines.
  for (const std::wstring& Line : Now)
    if (Line != Typed) std::printf("win32_driver: %s\n", Narrow(Line).c_str());

  // The title bar's close button.
  PostMessageW(Form, WM_SYSCOMMAND, SC_CLOSE, 0);
  // The exit code is final only once the process has ended, so the wait comes first.
  Check(WaitForSingleObject(Program.hProcess, 30'000) == WAIT_OBJECT_0, "the program did not end when closed");
  DWORD ExitCode = 0;
  GetExitCodeProcess(Program.hProcess, &ExitCode);
  Check(ExitCode == 0, "exit status " + std::to_string(ExitCode));
  std::printf("win32_driver: layout, tab order, keys, typing, resizing and closing as expected\n");
  return 0;
}
