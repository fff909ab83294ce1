// Reads and drives the dialogs of Windows Installer for the dialog test
// (msi_ui_test.py), run under Wine beside msiexec.
//
//   msi_ui_probe windows            one JSON line per visible top-level window:
//                                   its handle, class, title and every control in
//                                   it (class, text, visible, enabled, checked; a
//                                   progress bar's position and its top)
//   msi_ui_probe press HWND KEY...  makes the window the active one and types the
//                                   keys, as a user would: Enter, Escape, Tab,
//                                   Space or Alt+LETTER
//   msi_ui_probe close HWND         asks a window to close
//   msi_ui_probe wait-file PATH     returns once PATH exists (at most 300 s): a
//                                   gate the test opens, run as a custom action
//
// Exit status 0, or 1 with a message on standard error.
#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <string>
#include <vector>

#include "tests/packages/probe_windows.h"

namespace {

using namespace ProbeWindows;

[[noreturn]] void Fail(const std::string& Message) {
  std::fprintf(stderr, "msi_ui_probe: %s (error %lu)\n", Message.c_str(), GetLastError());
  std::exit(1);
}

// The window the argument names; ends the probe when it names none.
HWND WindowNamed(const wchar_t* Text) {
  HWND W = ParseHandle(Text);
  if (!W) Fail("no such window");
  return W;
}

// Polls Condition for up to Ms milliseconds; whether it came to hold.
template <typename F>
bool WaitFor(F Condition, DWORD Ms) {
  const ULONGLONG Until = GetTickCount64() + Ms;
  while (GetTickCount64() < Until) {
    if (Condition()) return true;
    Sleep(50);
  }
  return Condition();
}

LRESULT Ask(HWND W, UINT Message, WPARAM Wp = 0) {
  DWORD_PTR Result = 0;
  SendMessageTimeoutW(W, Message, Wp, 0, SMTO_ABORTIFHUNG, 5000, &Result);
  return static_cast<LRESULT>(Result);
}

BOOL CALLBACK AddControl(HWND W, LPARAM Out) {
  auto& Line = *reinterpret_cast<std::string*>(Out);
  if (Line.back() != '[') Line += ",";
  const std::wstring Class = ClassOf(W);
  Line += "{\"hwnd\":" + Handle(W) + ",\"class\":" + Json(Class) + ",\"text\":" + Json(TextOf(W)) +
          ",\"visible\":" + (IsWindowVisible(W) ? "true" : "false") +
          ",\"enabled\":" + (IsWindowEnabled(W) ? "true" : "false");
  if (_wcsicmp(Class.c_str(), L"Button") == 0)
    Line += std::string(",\"checked\":") + (Ask(W, BM_GETCHECK) == BST_CHECKED ? "true" : "false");
  if (_wcsicmp(Class.c_str(), PROGRESS_CLASSW) == 0)
    Line += ",\"position\":" + std::to_string(Ask(W, PBM_GETPOS)) +
            ",\"top\":" + std::to_string(Ask(W, PBM_GETRANGE, FALSE));
  Line += "}";
  return TRUE;
}

BOOL CALLBACK ListWindow(HWND W, LPARAM) {
  if (!IsWindowVisible(W)) return TRUE;
  std::string Line =
      "{\"hwnd\":" + Handle(W) + ",\"class\":" + Json(ClassOf(W)) + ",\"title\":" + Json(TextOf(W)) + ",\"controls\":[";
  EnumChildWindows(W, AddControl, reinterpret_cast<LPARAM>(&Line));
  std::printf("%s]}\n", Line.c_str());
  return TRUE;
}

INPUT Key(WORD Vk, bool Up) {
  INPUT I{};
  I.type = INPUT_KEYBOARD;
  I.ki.wVk = Vk;
  I.ki.dwFlags = Up ? KEYEVENTF_KEYUP : 0;
  return I;
}

// The key presses (down and up) that type Name.
std::vector<INPUT> KeysOf(const std::wstring& Name) {
  const struct {
    const wchar_t* Name;
    WORD Vk;
  } Named[] = {{L"Enter", VK_RETURN}, {L"Escape", VK_ESCAPE}, {L"Tab", VK_TAB}, {L"Space", VK_SPACE}};
  for (const auto& K : Named)
    if (Name == K.Name) return {Key(K.Vk, false), Key(K.Vk, true)};
  if (Name.size() == 5 && Name.compare(0, 4, L"Alt+") == 0 && std::iswalpha(Name[4])) {
    const WORD Letter = static_cast<WORD>(std::towupper(Name[4]));
    return {Key(VK_MENU, false), Key(Letter, false), Key(Letter, true), Key(VK_MENU, true)};
  }
  Fail("no such key (Enter, Escape, Tab, Space, Alt+LETTER)");
}

void Press(HWND W, int Count, wchar_t** Names) {
  // The input goes to the active window's focus, as a user's keys do.
  if (!WaitFor(
          [&] {
            if (GetForegroundWindow() != W) SetForegroundWindow(W);
            return GetForegroundWindow() == W;
          },
          10'000))
    Fail("the window did not become active");
  for (int I = 0; I < Count; ++I) {
    std::vector<INPUT> Inputs = KeysOf(Names[I]);
    if (SendInput(static_cast<UINT>(Inputs.size()), Inputs.data(), sizeof(INPUT)) != Inputs.size())
      Fail("SendInput refused the keys");
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring Verb = argc > 1 ? argv[1] : L"";
  if (Verb == L"windows" && argc == 2) {
    EnumWindows(ListWindow, 0);
  } else if (Verb == L"press" && argc >= 4) {
    Press(WindowNamed(argv[2]), argc - 3, argv + 3);
  } else if (Verb == L"close" && argc == 3) {
    PostMessageW(WindowNamed(argv[2]), WM_CLOSE, 0, 0);
  } else if (Verb == L"wait-file" && argc == 3) {
    if (!WaitFor([&] { return GetFileAttributesW(argv[2]) != INVALID_FILE_ATTRIBUTES; }, 300'000))
      Fail("the file did not appear");
  } else {
    Fail("usage: msi_ui_probe windows | press HWND KEY... | close HWND | wait-file PATH");
  }
  return 0;
}
