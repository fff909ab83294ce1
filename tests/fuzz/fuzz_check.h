#pragma once

#include <cstdio>
#include <cstdlib>

// Stops the program when a property of a fuzz target does not hold: libFuzzer
// keeps the input as a crash, and the corpus run fails.
#define FUZZ_CHECK(Condition, What)                                                                 \
  do {                                                                                              \
    if (!(Condition)) {                                                                             \
      std::fprintf(stderr, "%s:%d: %s (%s does not hold)\n", __FILE__, __LINE__, What, #Condition); \
      std::abort();                                                                                 \
    }                                                                                               \
  } while (false)
