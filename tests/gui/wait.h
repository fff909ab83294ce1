#pragma once

// How long the window's suites wait for the native windows to reach a state
// (the focus moved, a line shown), in milliseconds: ample on a loaded machine.
inline constexpr int WaitMs = 10'000;
