#pragma once

#include <cstddef>
#include <span>

// The program's icon as PNG files (8-bit RGBA): the windows' icon where the
// toolkit takes pictures (Qt). The layer declares it and the program defines it,
// as it does its forms: a program built on the Qt backend links its icon.
struct TIconPng {
  int Pixels;                 // the width, and the height
  const unsigned char* Data;  // the whole file
  std::size_t Size;           // in bytes
};

// Every size there is, smallest first.
std::span<const TIconPng> MainIconPngs();
