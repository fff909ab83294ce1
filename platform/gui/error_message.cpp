#include "platform/gui/error_message.h"

#include <cstdio>
#include <new>

#include "platform/gui/peer.h"
#include "platform/rtl/exception.h"

void ShowErrorMessage(const UnicodeString& Caption, const UnicodeString& Text) {
  if (Backend::ShowErrorBox(Caption, Text)) return;
  std::fprintf(stderr, "%s: %s\n", Caption.ToUtf8().c_str(), Text.ToUtf8().c_str());
}

void ShowHandlerException(const UnicodeString& Caption, const std::exception_ptr& Error) noexcept {
  try {
    try {
      std::rethrow_exception(Error);
    } catch (const EAbort&) {
    } catch (const Exception& E) {
      ShowErrorMessage(Caption, E.Message);
    } catch (const std::bad_alloc&) {
      // what() names the class ("std::bad_alloc"): the user is told what happened.
      ShowErrorMessage(Caption, u"Out of memory");
    } catch (const std::exception& E) {
      ShowErrorMessage(Caption, UnicodeString::FromUtf8(E.what()));
    } catch (...) {
      ShowErrorMessage(Caption, u"");
    }
  } catch (...) {
    // Showing failed too (out of memory, say): nothing more can be done here.
  }
}
