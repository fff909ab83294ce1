#pragma once

#include <exception>

#include "platform/rtl/unicode_string.h"

// The one who decides about the core's events: whether they may still run, and
// what becomes of an exception that escapes one. The application registers
// itself; without it the default runs every event and shows a failure in an
// error box captioned with the executable's name.
class TDispatchHandler {
public:
  // True once the program is ending: no event runs any more.
  virtual bool Stopped() const noexcept = 0;
  // Handles an exception that escaped an event's handler.
  virtual void Failed(std::exception_ptr Error) noexcept = 0;

protected:
  ~TDispatchHandler() = default;
};

// Registers Handler for every event from now on; null registers the default.
// Returns the handler registered before, null for the default.
TDispatchHandler* SetDispatchHandler(TDispatchHandler* Handler) noexcept;
TDispatchHandler& DispatchHandler() noexcept;

// How the core runs a handler for a native event (a click, a key, a resize, a
// close request): an exception never leaves it, it goes to the registered
// handler and the message loop goes on. Once the handler says the program is
// ending nothing runs: input queued behind the close request (a click during a
// long run, say) must not start work with no window.
template <class F>
void Dispatch(F&& Handler) noexcept {
  if (DispatchHandler().Stopped()) return;
  try {
    Handler();
  } catch (...) {
    DispatchHandler().Failed(std::current_exception());
  }
}

// Shows Text in a modal error box captioned Caption; where no box can be shown,
// writes "Caption: Text" to standard error instead.
void ShowErrorMessage(const UnicodeString& Caption, const UnicodeString& Text);
// Shows the exception Error as ShowErrorMessage does: EAbort not at all, an
// Exception by its message, running out of memory (std::bad_alloc) as "Out of
// memory", another standard exception by its what(), anything else with no text. A failure to show it is swallowed.
void ShowHandlerException(const UnicodeString& Caption, std::exception_ptr Error) noexcept;
