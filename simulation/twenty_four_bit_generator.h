#pragma once

#include <cstdint>

#include "simulation/uniform_source.h"

namespace wb {

// ROVIN's generator: s' = (16598013 s + 12820163) mod 2^24, returned as
// s / 2^24 in single precision.
class TwentyFourBitGenerator final : public UniformSource {
 public:
  double next_uniform() override;
  void seed_for_pass() override;
  bool asks_seed() const override { return true; }
  void ask_seed(Console& console) override;

  std::uint32_t state() const { return s_; }
  void set_state(std::uint32_t s) { s_ = s; }

 private:
  std::uint32_t s_ = 0x050000;
};

}  // namespace wb
