#pragma once

namespace wb {

struct State;

// Asks the re-expression kind and its constants.
void reexpression_dialogue(State& state);
// Transforms X(1..N) in place by the kind, rounded afresh at every call.
void reexpress_sample(State& state);

}  // namespace wb
