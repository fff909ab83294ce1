#pragma once

#include <exception>

#include "platform/gui/application_link.h"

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
