#pragma once

#include <span>

#include "platform/gui/icon.h"

// The program's icon compiled in from resources/icons (embed_icons.cmake),
// smallest first: what the program hands the application at start-up. Every
// size there is on Linux, where the toolkit takes pictures; none on Windows,
// where the executable's icon group is the windows' icon.
std::span<const TIconPng> MainIconPngs();
