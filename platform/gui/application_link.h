#pragma once

#include <exception>

#include "platform/gui/peer.h"

class TCustomForm;

// The application as the core sees it: the one place the core reaches up to.
// It decides whether events may still run and what becomes of an exception
// that escapes one (dispatch.h), names the main form, gives the role of a
// form's window when the window is made, and hears that a form closed or is
// being destroyed (form.h). The application registers itself for its whole
// life; without it, the core's default runs every event, shows a failure in an
// error box captioned with the executable's name, and has no main form. Called
// on the GUI thread only.
class TApplicationLink {
public:
  // True once the program is ending: no event runs any more.
  virtual bool Stopped() const noexcept = 0;
  // Handles an exception that escaped an event's handler.
  virtual void Failed(const std::exception_ptr& Error) noexcept = 0;

  // The main form, or null: the application's, which a backend asks for here
  // instead of keeping a copy.
  virtual TCustomForm* MainForm() const noexcept = 0;
  // The role of Form's window, asked as the window is made.
  virtual TFormWindowRole WindowRole(const TCustomForm& Form) const = 0;
  // Form has closed (it is hidden), or is being destroyed (its window is gone).
  virtual void FormClosed(TCustomForm& Form) = 0;
  virtual void FormDestroyed(TCustomForm& Form) = 0;

protected:
  ~TApplicationLink() = default;
};

// The link registered last of those still registered, or the core's default.
TApplicationLink& ApplicationLink() noexcept;
// The core's default: every event runs, a failure is shown under the
// executable's name, there is no main form, and a form's window has the
// default role.
TApplicationLink& DefaultApplicationLink() noexcept;

// Registers Link with the core for as long as the registration lives: from its
// construction, in place of the link registered then, to its destruction,
// which takes it out again, in whatever order registrations go. So a link that
// has gone is never reached, and the one it replaced comes back.
class TApplicationLinkRegistration {
public:
  explicit TApplicationLinkRegistration(TApplicationLink& Link) noexcept;
  ~TApplicationLinkRegistration();
  TApplicationLinkRegistration(const TApplicationLinkRegistration&) = delete;
  TApplicationLinkRegistration& operator=(const TApplicationLinkRegistration&) = delete;

private:
  friend TApplicationLink& ApplicationLink() noexcept;
  TApplicationLink& FLink;
  // The registration before this one, still registered.
  TApplicationLinkRegistration* FBefore;
};
