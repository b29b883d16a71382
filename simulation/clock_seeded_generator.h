#pragma once

#include <functional>
#include <utility>

#include "simulation/uniform_source.h"

namespace wb {

// A reading of the local time of day, 24-hour clock.
struct TimeOfDay {
  int hours = 0;
  int minutes = 0;
  int seconds = 0;
  int hundredths = 0;
};

// The system's local time of day.
TimeOfDay local_time_of_day();

// ROVAK's generator, a fractional congruential generator over doubles:
//   u' = frac(24298 u + 99991/199017)
// stepped in the x87 extended format exactly as
//   x = A u; y = C / M; f = floor(x + y); d = y - f; r = x + d; u = (double) r
// with each operation rounded to the 64-bit significand. The multiplier
// magnifies a difference in the last bits 24298 times a step, so the
// extended intermediates are what fix the sequence.
// Seeded at every pass from the time of day rounded to the second:
// u = t / 86400, t = 0..86400 (24:00:00 from half a second before midnight
// on, giving u = 1). From u = 0 the first number is 99991/199017 rounded to
// double, 0x1.013dc5e6e762ep-1; from u = 1 it is 0x1.013dc5e6e7630p-1.
class ClockSeededGenerator final : public UniformSource {
 public:
  static constexpr long double kMultiplier = 24298;  // A
  static constexpr long double kIncrement = 99991;   // C
  static constexpr long double kModulus = 199017;    // M
  static constexpr int kSecondsPerDay = 86400;

  using Clock = std::function<TimeOfDay()>;
  // The clock is read at every seed_for_pass; tests pass a fixed one.
  explicit ClockSeededGenerator(Clock clock = local_time_of_day) : clock_(std::move(clock)) {}

  double next_uniform() override;
  void seed_for_pass() override { u_ = seed_from(clock_()); }
  bool asks_seed() const override { return false; }
  void ask_seed(Console&) override {}
  void fill_sample(const SampleRequest& request, std::span<float> values) override;

  // u for a reading: the seconds of the day, rounded to the nearest second
  // (hundredths of 50 or more add one), over 86400.
  static double seed_from(const TimeOfDay& time);

  double state() const { return u_; }
  void set_state(double u) { u_ = u; }

 private:
  Clock clock_;
  double u_ = 0;
};

}  // namespace wb
