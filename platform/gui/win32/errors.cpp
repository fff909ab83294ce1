// The system's failures as the core's exceptions.
#include "platform/gui/win32/win32_private.h"
#include "platform/rtl/exception.h"

namespace Win32Backend {

UnicodeString ErrorText(DWORD Code) {
  wchar_t* Buffer = nullptr;
  const DWORD Length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, Code, 0, reinterpret_cast<LPWSTR>(&Buffer), 0, nullptr);
  UnicodeString Text;
  if (Length > 0 && Buffer) {
    std::wstring Message(Buffer, Length);
    while (!Message.empty() && (Message.back() == L'\r' || Message.back() == L'\n' || Message.back() == L' '))
      Message.pop_back();
    Text = FromWide(Message);
  } else {
    Text.sprintf(u"System error %u", static_cast<std::uint32_t>(Code));
  }
  if (Buffer) LocalFree(Buffer);
  return Text;
}

void RaiseLastError(const UnicodeString& What) {
  // Some failures set no error code (Wine's, where no display driver could be loaded).
  const DWORD Code = GetLastError();
  if (Code == ERROR_SUCCESS) throw Exception(What);
  throw Exception(What + u": " + ErrorText(Code));
}

}  // namespace Win32Backend
