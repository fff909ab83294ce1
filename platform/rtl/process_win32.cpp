#include <windows.h>

#include <string>

#include "platform/rtl/process.h"

namespace {

// The executable's path, however long (beyond MAX_PATH too, as a \\?\ path may
// be); empty if the system gives none.
std::wstring ExecutablePath() {
  for (DWORD Size = MAX_PATH; Size <= (DWORD{1} << 20); Size *= 2) {
    std::wstring Path(Size, L'\0');
    const DWORD N = GetModuleFileNameW(nullptr, Path.data(), Size);
    if (N == 0) return {};
    // A result that fills the buffer has been cut short.
    if (N < Size) {
      Path.resize(N);
      return Path;
    }
  }
  return {};
}

}  // namespace

const char16_t PathSeparators[] = u"\\/";

UnicodeString ExecutableBaseName() {
  const std::wstring Path = ExecutablePath();
  return ProgramNameFromPaths({UnicodeString(std::u16string(Path.begin(), Path.end()))});
}

// A Windows program's stack is reserved as its executable's header says, and
// handles have no limit that a program could raise.
std::string RaiseStartLimits(const TStartNeeds&) { return {}; }

void EnsureStartLimits(const TStartNeeds&) {}
