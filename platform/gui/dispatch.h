#pragma once

#include <exception>

// Provided by the application object: whether it is terminating (or gone), and
// where a handler's exception goes.
bool DispatchStopped() noexcept;
void DispatchFailed(std::exception_ptr Error) noexcept;

// How the core runs a handler for a native event (a click, a key, a resize, a
// close request): an exception never leaves it, it goes to the application's
// exception handling and the message loop goes on. Once the application is
// terminating nothing runs: input queued behind the close request (a click
// during a long run, say) must not start work with no window.
template <class F>
void Dispatch(F&& Handler) noexcept {
  if (DispatchStopped()) return;
  try {
    Handler();
  } catch (...) {
    DispatchFailed(std::current_exception());
  }
}

