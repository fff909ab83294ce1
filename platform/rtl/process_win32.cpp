#include <windows.h>

#include <string>

#include "platform/rtl/process.h"

UnicodeString ExecutableBaseName() {
  std::wstring Path(32768, L'\0');
  const DWORD N = GetModuleFileNameW(nullptr, Path.data(), static_cast<DWORD>(Path.size()));
  Path.resize(N);
  std::wstring Name = Path.substr(Path.find_last_of(L"\\/") + 1);
  if (const auto Dot = Name.find_last_of(L'.'); Dot != std::wstring::npos && Dot > 0) Name.resize(Dot);
  return UnicodeString(std::u16string(Name.begin(), Name.end()));
}

unsigned AvailableProcessors() {
  DWORD_PTR Process = 0, System = 0;
  unsigned Count = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &Process, &System))
    for (; Process != 0; Process &= Process - 1) ++Count;
  return Count > 0 ? Count : 1;
}
