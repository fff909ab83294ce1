/*
 * Destroys an application's forms and clears its ending state, so it can run again.
 */
#include "platform/gui/application_testing.h"

#include "platform/gui/peer.h"

void TApplicationTesting::Reset(TApplication& App) {
  App.DestroyComponents();
  if (Backend::Initialized()) Backend::ForgetQuit();
  App.FTerminated = false;
  App.MainFormOnTaskBar = false;
}
