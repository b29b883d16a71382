#include "study/rovin_seeds.h"

#include <array>

#include "simulation/twenty_four_bit_generator.h"

namespace wb::study {

namespace {

std::uint32_t state_at(std::uint64_t position) {
  TwentyFourBitGenerator generator;
  generator.set_state(0);
  generator.skip(position % kRovinCycle);
  return generator.state();
}

// slot_of_word[w]: the k whose seed point 256 k draws from state 0 is the
// state 256 w.
const std::array<std::uint16_t, kRovinSeedPoints>& slot_of_word() {
  static const auto table = [] {
    std::array<std::uint16_t, kRovinSeedPoints> slots{};
    TwentyFourBitGenerator generator;
    generator.set_state(0);
    for (std::uint32_t k = 0; k < kRovinSeedPoints; ++k) {
      slots[generator.state() >> 8] = static_cast<std::uint16_t>(k);
      generator.skip(kRovinSeedSpacing);
    }
    return slots;
  }();
  return table;
}

}  // namespace

std::uint32_t rovin_start_position(std::int16_t answer, std::uint64_t draws_before) {
  const auto offset = static_cast<std::uint32_t>(draws_before % kRovinSeedSpacing);
  const std::uint32_t low_byte = state_at(offset) & 0xFF;
  TwentyFourBitGenerator generator;
  generator.set_state(std::uint32_t{static_cast<std::uint16_t>(answer)} << 8 | low_byte);
  // Back over the offset (a whole cycle less it) to the seed point before.
  generator.skip(kRovinCycle - offset);
  return static_cast<std::uint32_t>(kRovinSeedSpacing * slot_of_word()[generator.state() >> 8]) +
         offset;
}

std::int16_t rovin_answer_at(std::uint32_t position) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(state_at(position) >> 8));
}

}  // namespace wb::study
