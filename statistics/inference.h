#pragma once

namespace wb {

struct State;

// Asks the quantiles or degrees of freedom that the entered choice needs;
// compares the value as entered with 21, 23, 25 and 27.
void ask_inference_inputs(State& state, float entered_choice);

}  // namespace wb
