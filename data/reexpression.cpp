#include "data/reexpression.h"

#include "run/state.h"

namespace wb {

void reexpression_dialogue(State&) {}
void reexpress_sample(State&) {}

}  // namespace wb
