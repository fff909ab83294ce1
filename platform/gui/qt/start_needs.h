#pragma once

#include "platform/rtl/process.h"

namespace QtBackend {

// What the toolkit needs of the limits. Descriptors: measured on an X server, it
// holds five at once at its peak (the display's connection, three event-loop
// wake-ups, a plug-in being loaded) and one more for a session bus; with fewer
// it fails in ways that blame the display, trap in GLib or paint nothing; this
// leaves room for an input method, an accessibility bus and the error box.
// Stack: the font library's configuration parser recurses on the main thread;
// measured, the window and both runs work in 96 KiB, and in 64 KiB the parser
// dies of SIGSEGV before any window; this leaves room for larger font
// configurations, input methods and accessibility.
// Address space: the toolkit does not survive running out of it as it starts;
// measured on X11 under limits a little lower than it needs, it hangs while it
// connects, dies of SIGSEGV, or shows a window it cannot paint. From this check
// up to a painted window it maps 30.5 MiB; this leaves 1.5 MiB more.
inline constexpr TStartNeeds ToolkitNeeds{32, 512 * 1024, std::size_t{32} << 20};

}  // namespace QtBackend
