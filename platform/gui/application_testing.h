#pragma once

// For tests only, which run many applications' lives in one process.

#include "platform/gui/application.h"

class TApplicationTesting {
public:
  // Destroys App's forms and makes it as it was made: not terminating, with no
  // main form and MainFormOnTaskBar false, and no quit left for the next loop.
  // The toolkit stays up.
  static void Reset(TApplication& App);
};
