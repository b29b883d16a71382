#include "simulation/twenty_four_bit_generator.h"

namespace wb {

double TwentyFourBitGenerator::next_uniform() { return 0; }
void TwentyFourBitGenerator::seed_for_pass() {}
void TwentyFourBitGenerator::ask_seed(Console&) {}

}  // namespace wb
