#pragma once

#include <cstddef>
#include <span>

// The program's icon as PNG files (8-bit RGBA), compiled in from
// resources/icons/hicolor: the window's icon on Linux.
struct TIconPng {
  int Pixels;                 // the width, and the height
  const unsigned char* Data;  // the whole file
  std::size_t Size;           // in bytes
};

// Every size there is, smallest first: 16, 24, 32, 48, 64, 128 and 256 px.
std::span<const TIconPng> MainIconPngs();
