#include "platform/gui/button.h"

// Out of line, as TMemo's: the objects of code that makes a button call the
// core only, never the backend.
std::unique_ptr<TControlPeer> TButton::CreatePeer(TControlPeer* ParentPeer) {
  return Backend::CreateButtonPeer(*this, *ParentPeer);
}
