#include "report/histogram.h"

#include "run/state.h"

namespace wb {

void draw_histogram(State&) {}

}  // namespace wb
