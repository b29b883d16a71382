#include "simulation/twenty_four_bit_generator.h"

#include "simulation/sample_loop.h"

namespace wb {

double TwentyFourBitGenerator::next_uniform() {
  // Unsigned arithmetic wraps modulo 2^32, a multiple of 2^24.
  s_ = (s_ * kMultiplier + kIncrement) & kStateMask;
  ++pass_draws_;
  return static_cast<double>(static_cast<float>(s_) * 0x1p-24f);
}

void TwentyFourBitGenerator::skip(std::uint64_t draws) {
  // s -> a s + c applied n times is s -> A s + C; a step composed with
  // itself is s -> a^2 s + (a c + c). All of it modulo 2^32, a multiple of
  // 2^24.
  std::uint32_t a = kMultiplier, c = kIncrement;
  std::uint32_t total_a = 1, total_c = 0;
  for (std::uint64_t n = draws; n > 0; n >>= 1) {
    if ((n & 1) != 0) {
      total_a = total_a * a;
      total_c = total_c * a + c;
    }
    c = a * c + c;
    a = a * a;
  }
  s_ = (total_a * s_ + total_c) & kStateMask;
  pass_draws_ = draws > UINT64_MAX - pass_draws_ ? UINT64_MAX : pass_draws_ + draws;
}

std::string TwentyFourBitGenerator::repeat_notice() const {
  if (pass_draws_ <= kPeriod) return {};
  return "rovin: this pass drew more than 16777216 uniforms, the whole cycle of the generator, "
         "so its later samples repeat earlier ones";
}

void TwentyFourBitGenerator::fill_sample(const SampleRequest& request, std::span<float> values) {
  sim::fill_sample_from(*this, request, values);
}

}  // namespace wb
