// The real Morvane.exe as a screen reader meets it on Windows, through Active
// Accessibility (oleacc), from another process: the window named "Morvane",
// the two buttons by name and Alt key, the log as an editable text named
// "Results", and the line of a run read back as the log's value. Exit status 0
// when all held.
//
//   win32_accessibility PATH-TO-Morvane.exe
#include <windows.h>
// After windows.h, which it needs.
#include <oleacc.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tests/e2e/win32_e2e.h"
#include "tests/support/expected_counts.h"

namespace {

using namespace E2e;

// S in quotes, for a message; other than ASCII as "?".
std::string Quoted(const std::wstring& S) {
  std::string Out(1, '"');
  for (wchar_t C : S) Out += C < 0x80 ? static_cast<char>(C) : '?';
  Out += '"';
  return Out;
}

// What a screen reader reads of one object, itself (CHILDID_SELF).
struct TAccessibleView {
  long Role = 0;
  long State = 0;
  std::wstring Name, Shortcut, Value;
};

// The string a get_acc... call gave, freed; empty if it gave none.
std::wstring Take(HRESULT Result, BSTR& S) {
  std::wstring Out = SUCCEEDED(Result) && S ? std::wstring(S, SysStringLen(S)) : std::wstring();
  SysFreeString(S);
  S = nullptr;
  return Out;
}

VARIANT Self() {
  VARIANT V;
  VariantInit(&V);
  V.vt = VT_I4;
  V.lVal = CHILDID_SELF;
  return V;
}

// The object the accessibility layer gives for a window: its client area
// (OBJID_CLIENT), what a screen reader reads when the control takes the focus.
IAccessible* ObjectOf(HWND Window, LONG Id = OBJID_CLIENT) {
  IAccessible* Object = nullptr;
  const HRESULT Result = AccessibleObjectFromWindow(Window, static_cast<DWORD>(Id), __uuidof(IAccessible),
                                                    reinterpret_cast<void**>(&Object));
  Check(SUCCEEDED(Result) && Object, "AccessibleObjectFromWindow failed");
  return Object;
}

// What was read, for the log of the test.
void Print(const char* What, const TAccessibleView& View) {
  std::printf("  %s: role %ld, state 0x%lx, name %s, shortcut %s, value %s\n", What, View.Role, View.State,
              Quoted(View.Name).c_str(), Quoted(View.Shortcut).c_str(), Quoted(View.Value).c_str());
}

TAccessibleView Read(IAccessible& Object) {
  TAccessibleView View;
  VARIANT Role, State;
  VariantInit(&Role);
  VariantInit(&State);
  if (SUCCEEDED(Object.get_accRole(Self(), &Role)) && Role.vt == VT_I4) View.Role = Role.lVal;
  if (SUCCEEDED(Object.get_accState(Self(), &State)) && State.vt == VT_I4) View.State = State.lVal;
  VariantClear(&Role);
  VariantClear(&State);
  BSTR S = nullptr;
  HRESULT Result = Object.get_accName(Self(), &S);
  View.Name = Take(Result, S);
  Result = Object.get_accKeyboardShortcut(Self(), &S);
  View.Shortcut = Take(Result, S);
  Result = Object.get_accValue(Self(), &S);
  View.Value = Take(Result, S);
  return View;
}

bool IsParallelResult(const std::wstring& Line) {
  const std::wstring Head = L"Parallel For loop. Time (in milliseconds): ",
                     Tail = L", Primes found: " + std::to_wstring(PrimesUpToMaxNumber);
  if (Line.size() <= Head.size() + Tail.size() || Line.compare(0, Head.size(), Head) != 0 ||
      Line.compare(Line.size() - Tail.size(), Tail.size(), Tail) != 0)
    return false;
  for (std::size_t I = Head.size(); I < Line.size() - Tail.size(); ++I)
    if (Line[I] < L'0' || Line[I] > L'9') return false;
  return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  DriverName = "win32_accessibility";
  if (argc != 2) Fail("usage: win32_accessibility PATH-TO-Morvane.exe");
  Check(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)), "CoInitializeEx failed");
  StartProgram(argv[1]);
  HWND Form = nullptr;
  Check(WaitFor([&] { return (Form = FindWindowW(L"TfrmMain", L"Morvane")) != nullptr; }, 30'000),
        "no window \"Morvane\" appeared");
  WaitForInputIdle(Program.hProcess, 10'000);

  // The window: named by its caption, on the window's object where the layer
  // implements it (Wine's does not: E_NOTIMPL), and on its client area's.
  IAccessible* Window = ObjectOf(Form, OBJID_WINDOW);
  BSTR WindowName = nullptr;
  const HRESULT Named = Window->get_accName(Self(), &WindowName);
  const std::wstring WindowNameRead = Take(Named, WindowName);
  Window->Release();
  if (Named == E_NOTIMPL)
    std::printf("win32_accessibility: this accessibility layer gives no name for a window object\n");
  else
    Check(WindowNameRead == L"Morvane", "the window is named " + Quoted(WindowNameRead));
  IAccessible* Client = ObjectOf(Form);
  const TAccessibleView ClientView = Read(*Client);
  Client->Release();
  Print("its client area", ClientView);
  Check(ClientView.Name == L"Morvane", "the window's client area is named " + Quoted(ClientView.Name));

  // Its controls as a screen reader meets them; a hidden one is not shown.
  struct TSeen {
    HWND Window;
    TAccessibleView View;
  };
  std::vector<TSeen> Shown;
  for (HWND Child = GetWindow(Form, GW_CHILD); Child; Child = GetWindow(Child, GW_HWNDNEXT)) {
    IAccessible* Object = ObjectOf(Child);
    const TAccessibleView View = Read(*Object);
    Object->Release();
    wchar_t Class[64] = {};
    GetClassNameW(Child, Class, 64);
    Print(Quoted(Class).c_str(), View);
    if (!(View.State & STATE_SYSTEM_INVISIBLE)) Shown.push_back({Child, View});
  }
  Check(Shown.size() == 3, "the window shows " + std::to_string(Shown.size()) + " controls, expected 3");
  struct TExpected {
    const wchar_t* Name;
    const wchar_t* Shortcut;
    bool Text;
  };
  const TExpected Expected[] = {
      {L"For Loop", L"Alt+F", false}, {L"Parallel Loop", L"Alt+P", false}, {L"Results", L"", true}};
  HWND ParallelLoop = nullptr, Log = nullptr;
  for (const TExpected& E : Expected) {
    const TSeen* Found = nullptr;
    for (const TSeen& S : Shown)
      if (S.View.Name == E.Name) Found = &S;
    Check(Found != nullptr, "no control is named " + Quoted(E.Name));
    Check(Found->View.Shortcut == E.Shortcut, Quoted(E.Name) + " has the shortcut " + Quoted(Found->View.Shortcut));
    if (E.Text) {
      Check(Found->View.Role == ROLE_SYSTEM_TEXT, "the log's role is " + std::to_string(Found->View.Role));
      Check(!(Found->View.State & STATE_SYSTEM_READONLY), "the log is read-only");
      Check(Found->View.Value.empty(), "the log is not empty at start");
      Log = Found->Window;
    }
    if (std::wstring(E.Name) == L"Parallel Loop") ParallelLoop = Found->Window;
  }
  std::printf(
      "win32_accessibility: a window \"Morvane\", buttons \"For Loop\" (Alt+F) and \"Parallel Loop\" (Alt+P), "
      "a text \"Results\"\n");

  // A run, pressed through the accessibility layer where it can, and its line read back there.
  IAccessible* Button = ObjectOf(ParallelLoop);
  const HRESULT Pressed = Button->accDoDefaultAction(Self());
  Button->Release();
  if (Pressed == E_NOTIMPL) {
    std::printf("win32_accessibility: this accessibility layer cannot press a button: clicked with BM_CLICK\n");
    PostMessageW(ParallelLoop, BM_CLICK, 0, 0);
  } else {
    Check(SUCCEEDED(Pressed), "the button's default action failed");
  }
  IAccessible* LogObject = ObjectOf(Log);
  std::vector<std::wstring> Now;
  WaitFor([&] { return !(Now = Lines(Read(*LogObject).Value)).empty(); }, 300'000);
  LogObject->Release();
  Check(Now.size() == 1 && IsParallelResult(Now[0]),
        "the log's value reads " + Quoted(Now.empty() ? std::wstring() : Now[0]) + ", expected one parallel result");
  std::printf("win32_accessibility: read back: %s\n", Quoted(Now[0]).c_str());

  PostMessageW(Form, WM_SYSCOMMAND, SC_CLOSE, 0);
  Check(WaitForSingleObject(Program.hProcess, 30'000) == WAIT_OBJECT_0, "the program did not end when closed");
  CoUninitialize();
  return 0;
}
