// Text at the backend's edge: wchar_t is a UTF-16 code unit on Windows, as the
// core's char16_t is.
#include <algorithm>
#include <utility>

#include "platform/gui/win32/win32_private.h"

namespace Win32Backend {

std::wstring ToWide(const UnicodeString& S) { return std::wstring(S.Data().begin(), S.Data().end()); }

UnicodeString FromWide(const wchar_t* S, std::size_t Length) {
  std::u16string Out(Length, u'\0');
  std::transform(S, S + Length, Out.begin(), [](wchar_t C) { return static_cast<char16_t>(C); });
  return UnicodeString(std::move(Out));
}

UnicodeString FromWide(const std::wstring& S) { return FromWide(S.data(), S.size()); }

}  // namespace Win32Backend
