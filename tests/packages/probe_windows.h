#pragma once

// What the package tests' probes (package_probe, msi_ui_probe) share: the text
// and class of another program's window, and the JSON and handle notation they
// print windows in.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <string>

namespace ProbeWindows {

inline std::wstring TextOf(HWND W) {
  // Across processes only the messages give a control's text.
  DWORD_PTR Length = 0;
  if (!SendMessageTimeoutW(W, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &Length)) return L"";
  std::wstring Text(Length + 1, L'\0');
  DWORD_PTR Got = 0;
  if (!SendMessageTimeoutW(W, WM_GETTEXT, Length + 1, reinterpret_cast<LPARAM>(Text.data()), SMTO_ABORTIFHUNG, 5000,
                           &Got))
    return L"";
  Text.resize(Got);
  return Text;
}

inline std::wstring ClassOf(HWND W) {
  wchar_t Name[256] = L"";
  GetClassNameW(W, Name, 256);
  return Name;
}

// S as a JSON string: printable ASCII as it is, the rest as \uXXXX.
inline std::string Json(const std::wstring& S) {
  std::string Out = "\"";
  for (wchar_t C : S) {
    if (C == L'"' || C == L'\\') {
      Out += '\\';
      Out += static_cast<char>(C);
    } else if (C >= 0x20 && C < 0x7F) {
      Out += static_cast<char>(C);
    } else {
      char Escape[8];
      std::snprintf(Escape, sizeof Escape, "\\u%04x", static_cast<unsigned>(C));
      Out += Escape;
    }
  }
  return Out + "\"";
}

// A window's handle as the probes print it and take it back: a decimal number.
inline std::string Handle(HWND W) { return std::to_string(reinterpret_cast<std::uintptr_t>(W)); }

// The window that Text names, or nullptr when Text is no number or names no window.
inline HWND ParseHandle(const wchar_t* Text) {
  wchar_t* End = nullptr;
  const unsigned long long Value = std::wcstoull(Text, &End, 10);
  HWND W = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(Value));
  return End && !*End && IsWindow(W) ? W : nullptr;
}

}  // namespace ProbeWindows
