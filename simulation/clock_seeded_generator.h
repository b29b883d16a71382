#pragma once

#include "simulation/uniform_source.h"

namespace wb {

// ROVAK's generator: u' = frac(24298 u + 99991/199017), stepped in the x87
// extended format, seeded from the time of day at every pass.
class ClockSeededGenerator final : public UniformSource {
 public:
  double next_uniform() override;
  void seed_for_pass() override;
  bool asks_seed() const override { return false; }
  void ask_seed(Console&) override {}

  double state() const { return u_; }
  void set_state(double u) { u_ = u; }

 private:
  double u_ = 0;
};

}  // namespace wb
