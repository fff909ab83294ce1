#pragma once

#include <cstddef>

// One size of the program's icon as a PNG file (8-bit RGBA). The program hands
// every size it has to the application at start-up; the backends whose toolkit
// takes pictures (Qt) make the windows' icon of them.
struct TIconPng {
  int Pixels;                 // the width, and the height
  const unsigned char* Data;  // the whole file
  std::size_t Size;           // in bytes
};
