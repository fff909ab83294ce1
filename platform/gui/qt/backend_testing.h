#pragma once

// What the Qt backend's own tests read of it (the library
// morvane::gui_qt_testing, which the program never links).
#include <cstddef>

namespace QtBackendTesting {

// The address space held back for the error box while the toolkit is up and
// no box is shown: where it starts, or null while it is not held.
const void* HeldBoxReserve();
// Its size.
std::size_t BoxReserveSize();

}  // namespace QtBackendTesting
