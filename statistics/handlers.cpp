#include "statistics/handlers.h"

#include "run/state.h"

namespace wb {

StatisticHandler statistic_handler(int) { return nullptr; }
void sort_sample(State&) {}

}  // namespace wb
