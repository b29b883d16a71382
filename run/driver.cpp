#include "run/driver.h"

#include "run/state.h"

namespace wb {

int run_program(const Edition&, Terminal&) { return 0; }
bool run_pass(State&) { return false; }

}  // namespace wb
