#pragma once

// x11_driver's scenarios, one a mode of its command line. Each starts an X
// server of its own (XVFB, on a free display, stopped at the end) and the
// program under test (PROGRAM) on it, and returns the driver's exit status: 0
// when all held, 77 (skipped) where a scenario says so; one that does not hold
// ends the driver with status 1 and a message (X11Driver::Fail).
#include <sys/resource.h>

namespace X11Driver {

// Finds the program's one window, presses Tab and sees the focus drawn, presses
// Alt+P and then Alt+F, waits for each result line to be painted into the log
// (during the second run the pointer over the window shows the busy cursor, and
// the normal one again afterwards), and closes the window. ProgramAndArguments:
// PROGRAM and its arguments, null-terminated. (x11_keys_scenario.cpp)
int TakesKeysAndCloses(const char* Xvfb, char** ProgramAndArguments);

// Stops the server under the window instead and expects PROGRAM to end with
// status 1 and the toolkit's message, not a crash or a sanitizer's report.
// (x11_ending_scenarios.cpp)
int LoseDisplay(const char* Xvfb, const char* Path);

// As root only: PROGRAM runs as the unprivileged user nobody, allowed two
// threads, so that the toolkit cannot start its own: it must end at once with
// status 1 and a line that says so, not wait for them for ever. Status 77
// (skipped) where that cannot be set up. (x11_ending_scenarios.cpp)
int ThreadLimit(const char* Xvfb, const char* Path);

// PROGRAM starts under soft limits of Lowest to 7 file descriptors: with a hard
// limit as low, it must end with status 1 and one line about the descriptors
// (not blame the display, trap or hang); with room under the hard limit it must
// show its window, paint it, take Tab (and once run the parallel loop) and
// close as usual. Status 77 (skipped) if this driver's own hard limit is low.
// (x11_limit_scenarios.cpp)
int Descriptors(const char* Xvfb, const char* Path, rlim_t Lowest);

// PROGRAM starts under soft limits of 16 and 64 KiB on its stack: with a hard
// limit as low, it must end with status 1 and one line about the stack (not die
// of SIGSEGV); with room under the hard limit it must show its window, paint
// it, take Tab, run the parallel loop and close as usual. Under 16 KiB the
// environment is cut down to the display: the kernel puts it on the stack,
// below it a random gap of up to 8 KiB, and the dynamic loader needs the rest
// before the program's first line runs. Status 77 (skipped) if this driver's
// own hard limit is below 8 MiB. (x11_limit_scenarios.cpp)
int Stack(const char* Xvfb, const char* Path);

// PROGRAM starts under limits on its address space: the lowest the window
// starts under, found in MiB; that one and two MiB more, and from there to the
// page the lowest the parallel loop's pool starts under. Several limits are
// tried side by side, each on an X server of its own. Under each, Alt+P brings
// the box that says the pool cannot start, closed with Return, and then Alt+P
// the box again; or a line. After each the window must take Tab, paint it, and
// close with status 0. In the search to the page a limit where the pool's
// workers run the loop counts as a line without waiting for it; under the
// limit found, the whole run. With OnlyMiB (not 0), only under that limit.
// Status 77 (skipped) where the pool started wherever the window did.
// (x11_address_space_scenario.cpp)
int AddressSpace(const char* Xvfb, const char* Path, rlim_t OnlyMiB);

// A copy of PROGRAM named morvane-deep runs from a folder whose path is longer
// than PATH_MAX: its message about a display with no server and its window's
// WM_CLASS must carry that name. (x11_long_path_scenario.cpp)
int LongPath(const char* Xvfb, const char* Path);

// PROGRAM runs once on a screen of 96 dpi and once on one of 192 dpi whose
// Xft.dpi says so, as a desktop at 200 % sets it: there its window must be
// twice the size in device pixels (1270 x 598), and a line of its log twice as
// tall in the window's picture (its font 22 pixels high), as the toolkit's
// scaling gives. (x11_high_dpi_scenario.cpp)
int HighDpi(const char* Xvfb, const char* Path);

}  // namespace X11Driver
