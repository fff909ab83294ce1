#pragma once

#include <span>

#include "platform/gui/icon.h"

// The program's icon compiled in from resources/icons (embed_icons.cmake), every
// size there is, smallest first: what the program hands the application at
// start-up on Linux, where the toolkit takes pictures.
std::span<const TIconPng> MainIconPngs();
