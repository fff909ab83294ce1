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

UnicodeString ProgramNameFromPaths(const std::vector<UnicodeString>& Paths) {
  for (const UnicodeString& Path : Paths) {
    std::u16string Name = Path.Data().substr(Path.Data().find_last_of(u"\\/") + 1);
    if (const auto Dot = Name.find_last_of(u'.'); Dot != std::u16string::npos && Dot > 0) Name.resize(Dot);
    if (!Name.empty() && Name != u".") return Name;
  }
  return u"morvane";
}

UnicodeString ExecutableBaseName() {
  const std::wstring Path = ExecutablePath();
  return ProgramNameFromPaths({UnicodeString(std::u16string(Path.begin(), Path.end()))});
}
