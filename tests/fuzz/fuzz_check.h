#pragma once

#include <cstdio>
#include <cstdlib>

// A property that must hold for every input: a failure aborts, so libFuzzer
// keeps the input as a crash.
#define CHECK(condition)                                                                    \
  do {                                                                                      \
    if (!(condition)) {                                                                     \
      std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                         \
    }                                                                                       \
  } while (0)
