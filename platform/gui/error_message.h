#pragma once

// How the core shows a failure to the user: in an error box, or on standard
// error where no box can be shown.
#include <exception>

#include "platform/rtl/unicode_string.h"

// Shows Text in a modal error box captioned Caption; where no box can be shown,
// writes "Caption: Text" to standard error instead.
void ShowErrorMessage(const UnicodeString& Caption, const UnicodeString& Text);
// Shows the exception Error as ShowErrorMessage does: EAbort not at all, an
// Exception by its message, running out of memory (std::bad_alloc) as "Out of
// memory", another standard exception by its what(), anything else with no
// text. A failure to show it is swallowed.
void ShowHandlerException(const UnicodeString& Caption, const std::exception_ptr& Error) noexcept;
