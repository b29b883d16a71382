#include "simulation/clock_seeded_generator.h"

namespace wb {

double ClockSeededGenerator::next_uniform() { return u_; }
void ClockSeededGenerator::seed_for_pass() {}

}  // namespace wb
