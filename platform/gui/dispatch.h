#pragma once

#include <exception>

#include "platform/gui/application_link.h"
#include "platform/rtl/unicode_string.h"

// How the core runs a handler for a native event (a click, a key, a resize, a
// close request): an exception never leaves it, it goes to the application's
// link (application_link.h) and the message loop goes on. Once the link says
// the program is ending nothing runs: input queued behind the close request (a
// click during a long run, say) must not start work with no window.
template <class F>
void Dispatch(F&& Handler) noexcept {
  if (ApplicationLink().Stopped()) return;
  try {
    Handler();
  } catch (...) {
    ApplicationLink().Failed(std::current_exception());
  }
}

// Shows Text in a modal error box captioned Caption; where no box can be shown,
// writes "Caption: Text" to standard error instead.
void ShowErrorMessage(const UnicodeString& Caption, const UnicodeString& Text);
// Shows the exception Error as ShowErrorMessage does: EAbort not at all, an
// Exception by its message, running out of memory (std::bad_alloc) as "Out of
// memory", another standard exception by its what(), anything else with no text. A failure to show it is swallowed.
void ShowHandlerException(const UnicodeString& Caption, std::exception_ptr Error) noexcept;
