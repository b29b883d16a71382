#include "simulation/simulation.h"

#include "run/state.h"

namespace wb {

void simulation_dialogue(State&) {}
void generate_sample(State&) {}

}  // namespace wb
