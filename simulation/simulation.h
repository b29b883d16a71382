#pragma once

namespace wb {

struct State;

// The simulation source's set-up: N, M, the distribution and its parameters.
void simulation_dialogue(State& state);
// Fills X(1..N) from the chosen distribution.
void generate_sample(State& state);

}  // namespace wb
