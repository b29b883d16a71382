#pragma once

#include <bit>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "records/uniform_source.h"
#include "simulation/repeat_watch.h"
#include "simulation/time_of_day.h"

namespace wb {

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
//
// The step is many-to-one, so a stream falls into a cycle: from most
// seconds one of 22,356,978 draws (smallest uniform about 1.29e-8), from
// others a shorter one, from some a fixed point (from 09:28:24 every
// uniform from draw 84,629 on is 0.9181997). Every pass watches its stream
// with a RepeatWatch from the seed on, and a pass whose stream came back on
// itself ends with a line on standard error naming the first draw that
// repeated an earlier one.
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
  void seed_for_pass() override;
  void fill_sample(const SampleRequest& request, std::span<float> values) override;

  std::optional<std::uint64_t> state_key() const override { return key_of(u_); }
  // A copy standing where this one stands, its draws not watched.
  std::unique_ptr<UniformSource> clone() const override;
  // Steps the recurrence `draws` times through the pass's watch: there is
  // no shortcut over it.
  void skip(std::uint64_t draws) override;
  void draw_uniforms(std::span<double> uniforms) override;
  double smallest_of_next(std::uint64_t count) override;
  void sampling_starts(std::int64_t sampling) override { watch_.sampling_starts(sampling); }
  std::uint64_t pass_draws() const override { return watch_.draws(); }
  // "rovak: the uniform stream of this pass (seed HH:MM:SS) repeats from
  // draw D on (sampling J), so its later samples repeat earlier ones" when
  // a draw of the pass so far returned an earlier draw's value.
  std::string repeat_notice() const override;

  // The seconds of the day of a reading, rounded to the nearest second
  // (hundredths of 50 or more add one), 0..86400.
  static int seconds_from(const TimeOfDay& time);
  // u for a reading: seconds_from(time) / 86400.
  static double seed_from(const TimeOfDay& time);
  // One step of the recurrence from u.
  static double step(double u);
  static std::uint64_t key_of(double u) { return std::bit_cast<std::uint64_t>(u); }

  double state() const { return u_; }
  // Puts the stream on `u`; the watch starts again from here.
  void set_state(double u) {
    u_ = u;
    watch_.start(key_of(u_), watch_.draws());
  }

 private:
  // The step and its watch, in line in this generator's loops (the sample
  // loops draw through Drawing).
  [[gnu::always_inline]] double draw_in_line();
  class Drawing;

  Clock clock_;
  double u_ = 0;
  int seed_seconds_ = 0;  // the reading of this pass's seed
  struct Step {
    std::uint64_t operator()(std::uint64_t state) const {
      return key_of(step(std::bit_cast<double>(state)));
    }
  };
  RepeatWatch<Step> watch_;
};

// Where the stream seeded from `reading` first comes back to a state it
// met, by Brent's cycle test (CycleWatch) from the seed on: the number of
// the draw at which the test fires (counted from the seed) and the length
// of the cycle. Nothing when it does not fire within `draws` draws. Costs
// up to `draws` steps (about 14 ns each).
struct StreamRepeat {
  std::uint64_t draw = 0;
  std::uint64_t cycle_length = 0;
};
std::optional<StreamRepeat> stream_repeat_within(const TimeOfDay& reading, std::uint64_t draws);
// The same test on the stream that steps from the generator state `u`.
std::optional<StreamRepeat> stream_repeat_from(double u, std::uint64_t draws);

}  // namespace wb
