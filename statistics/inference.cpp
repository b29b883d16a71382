#include "statistics/inference.h"

#include "run/state.h"

namespace wb {

void ask_inference_inputs(State&, float) {}

}  // namespace wb
