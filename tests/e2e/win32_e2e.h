#pragma once

// What the Windows end-to-end drivers share: failing with a message, waiting,
// the log's lines, and starting the program under test as a process of its own.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace E2e {

// The driver's name, for its messages, and the program it started.
inline const char* DriverName = "e2e";
inline PROCESS_INFORMATION Program{};

// Ends the driver with status 1 and the message, and the program with it.
[[noreturn]] inline void Fail(const std::string& Message) {
  std::fprintf(stderr, "%s: %s\n", DriverName, Message.c_str());
  if (Program.hProcess) TerminateProcess(Program.hProcess, 99);
  std::exit(1);
}

inline void Check(bool Condition, const std::string& Message) {
  if (!Condition) Fail(Message);
}

// Polls Condition for up to Ms milliseconds; whether it came to hold.
inline bool WaitFor(const std::function<bool()>& Condition, DWORD Ms) {
  const ULONGLONG Until = GetTickCount64() + Ms;
  while (GetTickCount64() < Until) {
    if (Condition()) return true;
    Sleep(50);
  }
  return Condition();
}

// Lines of the log, "\r\n" between them.
inline std::vector<std::wstring> Lines(const std::wstring& Text) {
  std::vector<std::wstring> Out;
  std::size_t Start = 0;
  for (std::size_t At; (At = Text.find(L"\r\n", Start)) != std::wstring::npos; Start = At + 2)
    Out.push_back(Text.substr(Start, At - Start));
  if (Start < Text.size()) Out.push_back(Text.substr(Start));
  return Out;
}

// Starts the program at Path (a path of the machine Wine runs on is taken as
// one on drive Z:) with Arguments after its name, into Program.
inline void StartProgram(std::wstring Path, const std::wstring& Arguments = L"") {
  if (!Path.empty() && Path[0] == L'/') {
    for (wchar_t& C : Path)
      if (C == L'/') C = L'\\';
    Path = L"Z:" + Path;
  }
  std::wstring CommandLine = L"\"" + Path + L"\"" + Arguments;
  STARTUPINFOW Startup{};
  Startup.cb = sizeof Startup;
  Check(CreateProcessW(Path.c_str(), CommandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Startup,
                       &Program) != 0,
        "cannot start the program");
}

}  // namespace E2e
