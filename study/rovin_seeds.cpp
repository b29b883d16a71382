#include "study/rovin_seeds.h"

#include <array>
#include <string>

#include "simulation/twenty_four_bit_generator.h"
#include "study/study_error.h"

namespace wb::study {

namespace {

// s -> a s + c (mod 2^24).
struct AffineStep {
  std::uint64_t a = 1;
  std::uint64_t c = 0;

  std::uint32_t apply(std::uint64_t s) const {
    return static_cast<std::uint32_t>((a * s + c) & TwentyFourBitGenerator::kStateMask);
  }
  // This step after `first`.
  AffineStep after(const AffineStep& first) const {
    return {(a * first.a) & TwentyFourBitGenerator::kStateMask,
            (a * first.c + c) & TwentyFourBitGenerator::kStateMask};
  }
};

constexpr AffineStep kOneDraw{TwentyFourBitGenerator::kMultiplier,
                              TwentyFourBitGenerator::kIncrement};

// The step of 256 draws, from one seed point to the next.
AffineStep seed_point_step() {
  AffineStep step;
  for (std::uint64_t i = 0; i < kRovinSeedSpacing; ++i) step = kOneDraw.after(step);
  return step;
}

// step applied `times` times, by squaring.
AffineStep power(AffineStep step, std::uint64_t times) {
  AffineStep result;
  while (times > 0) {
    if (times & 1) result = step.after(result);
    step = step.after(step);
    times >>= 1;
  }
  return result;
}

// slot_of_word[w]: the slot k whose state is 256 w.
const std::array<std::uint16_t, kRovinSeedPoints>& slot_of_word() {
  static const auto table = [] {
    std::array<std::uint16_t, kRovinSeedPoints> slots{};
    const AffineStep step = seed_point_step();
    std::uint32_t s = 0;
    for (std::uint32_t k = 0; k < kRovinSeedPoints; ++k) {
      slots[s >> 8] = static_cast<std::uint16_t>(k);
      s = step.apply(s);
    }
    return slots;
  }();
  return table;
}

}  // namespace

std::uint32_t rovin_first_pass_state(std::int16_t answer) {
  return std::uint32_t{static_cast<std::uint16_t>(answer)} << 8;
}

std::uint64_t rovin_cycle_position(std::int16_t answer) {
  return kRovinSeedSpacing * slot_of_word()[static_cast<std::uint16_t>(answer)];
}

std::int16_t rovin_answer_at_slot(std::uint32_t slot) {
  const std::uint32_t s = power(seed_point_step(), slot % kRovinSeedPoints).apply(0);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(s >> 8));
}

std::uint64_t rovin_streams_that_fit(std::uint64_t draws) {
  if (draws > kRovinCycle) return 0;
  const std::uint64_t slots_per_stream = (draws + kRovinSeedSpacing - 1) / kRovinSeedSpacing;
  return slots_per_stream == 0 ? kRovinSeedPoints : kRovinSeedPoints / slots_per_stream;
}

std::vector<std::int16_t> plan_rovin_seeds(std::size_t conditions, std::uint64_t draws,
                                           bool same_seed) {
  if (draws > kRovinCycle) {
    throw StudyError("a condition of " + std::to_string(draws) +
                     " draws needs more than ROVIN's whole cycle of 16777216 uniforms, so its "
                     "later samples would repeat its earlier ones: no seed fits");
  }
  if (same_seed) return std::vector<std::int16_t>(conditions, rovin_answer_at_slot(0));
  const std::uint64_t fit = rovin_streams_that_fit(draws);
  if (conditions > fit) {
    throw StudyError("the " + std::to_string(conditions) + " conditions of " +
                     std::to_string(draws) + " draws each do not fit on ROVIN's cycle of " +
                     "16777216 uniforms without overlap: at most " + std::to_string(fit) +
                     " such conditions do (or use --same-seed for common random numbers)");
  }
  std::vector<std::int16_t> answers;
  if (conditions == 0) return answers;
  const std::uint32_t gap = static_cast<std::uint32_t>(kRovinSeedPoints / conditions);
  for (std::size_t i = 0; i < conditions; ++i) {
    answers.push_back(rovin_answer_at_slot(static_cast<std::uint32_t>(i) * gap));
  }
  return answers;
}

}  // namespace wb::study
