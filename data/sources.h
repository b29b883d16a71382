#pragma once

#include <cstdint>

namespace wb {

struct State;

// Set-ups of the file, keyboard and memory sources: each leaves N and M set.
void file_source_setup(State& state);
void keyboard_source_setup(State& state);
void memory_source_setup(State& state);

// Sample j: acquired from the source, re-expressed when option 4 is "y",
// echoed to screen, printer and echo file; closes the source and echo files
// in the sampling whose index equals M.
void acquire_sample(State& state, std::int64_t sampling);

}  // namespace wb
