#pragma once

namespace wb {

struct State;

// Statistic code 28: the 21-class percentage histogram of the current sample
// with its re-partition dialogue. Screen only.
void draw_histogram(State& state);

}  // namespace wb
