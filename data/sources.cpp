#include "data/sources.h"

#include "run/state.h"

namespace wb {

void file_source_setup(State&) {}
void keyboard_source_setup(State&) {}
void memory_source_setup(State&) {}
void acquire_sample(State&) {}

}  // namespace wb
