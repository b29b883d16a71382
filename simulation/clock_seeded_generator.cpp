/*
 * Draws uniforms by stepping one double, u_, through a fractional recurrence seeded from the local
 * time of day. seed_for_pass sets u_ and starts the watch on it, and the drawing calls, skip
 * included, all go through draw_in_line, which hands the watch every new state so that
 * repeat_notice can report a repeat. Clones and smallest_of_next step outside that watch. The two
 * free functions at the end run the same step with no generator object, to find where a stream
 * cycles.
 */
#include "simulation/clock_seeded_generator.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "simulation/cycle_watch.h"
#include "simulation/sample_loop.h"

namespace wb {

TimeOfDay local_time_of_day() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::tm local{};
  localtime_r(&now.tv_sec, &local);
  // Hundredths are cut, not rounded, to 0..99, so half a second reads as exactly 50, where
  // seconds_from starts to round up.
  return {local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(now.tv_nsec / 10'000'000)};
}

int ClockSeededGenerator::seconds_from(const TimeOfDay& time) {
  // 23:59:59 with 50 hundredths gives 86399 + 1 = 86400, while 23:59:60 with 70 gives 86401 and is
  // clamped to 86400.
  std::int64_t t = std::int64_t{3600} * time.hours + std::int64_t{60} * time.minutes +
                   time.seconds + (time.hundredths >= 50 ? 1 : 0);
  // A leap second (23:59:60) reads as the end of the day, not beyond it.
  return static_cast<int>(std::clamp<std::int64_t>(t, 0, kSecondsPerDay));
}

double ClockSeededGenerator::seed_from(const TimeOfDay& time) {
  return static_cast<double>(static_cast<long double>(seconds_from(time)) / kSecondsPerDay);
}

double ClockSeededGenerator::step(double u) {
  const long double x = kMultiplier * static_cast<long double>(u);
  const long double y = kIncrement / kModulus;
  const long double f = std::floor(x + y);
  // The floor comes off y before x is added; regrouping as (x + y) - f rounds differently and
  // would change the sequence.
  const long double d = y - f;
  const long double r = x + d;
  return static_cast<double>(r);
}

inline double ClockSeededGenerator::draw_in_line() {
  // The state is advanced and rounded to double first, since the watch compares the bits that the
  // next step starts from.
  u_ = step(u_);
  watch_.drew(key_of(u_));
  return u_;
}

double ClockSeededGenerator::next_uniform() { return draw_in_line(); }

void ClockSeededGenerator::skip(std::uint64_t draws) {
  for (std::uint64_t k = 0; k < draws; ++k) draw_in_line();
}

void ClockSeededGenerator::draw_uniforms(std::span<double> uniforms) {
  for (double& u : uniforms) u = draw_in_line();
}

// What the sample loops draw through: the generator itself, each draw in
// line.
class ClockSeededGenerator::Drawing {
 public:
  explicit Drawing(ClockSeededGenerator& generator) : generator_(generator) {}
  double next_uniform() { return generator_.draw_in_line(); }
  std::optional<std::uint64_t> state_key() const { return generator_.state_key(); }
  double smallest_uniform() const { return generator_.smallest_uniform(); }
  KnownCycle& known_cycle() { return generator_.known_cycle(); }
  double smallest_of_next(std::uint64_t count) { return generator_.smallest_of_next(count); }

 private:
  ClockSeededGenerator& generator_;
};

void ClockSeededGenerator::seed_for_pass() {
  // One reading serves both the seed and the time that repeat_notice prints, so the two cannot
  // disagree.
  const TimeOfDay reading = clock_();
  seed_seconds_ = seconds_from(reading);
  u_ = seed_from(reading);
  watch_.start(key_of(u_));
}

std::unique_ptr<UniformSource> ClockSeededGenerator::clone() const {
  auto copy = std::make_unique<ClockSeededGenerator>(clock_);
  copy->known_cycle() = known_cycle();
  copy->u_ = u_;
  copy->seed_seconds_ = seed_seconds_;
  copy->watch_.stop();
  return copy;
}

double ClockSeededGenerator::smallest_of_next(std::uint64_t count) {
  // Steps a local copy, so neither the stream nor its watch moves; a count of 0 gives 1.
  double u = u_;
  double smallest = 1;
  for (std::uint64_t k = 0; k < count; ++k) {
    u = step(u);
    smallest = std::min(smallest, u);
  }
  return smallest;
}

std::string ClockSeededGenerator::repeat_notice() const {
  const std::optional<FirstRepeat> repeat = watch_.first_repeat(key_of(u_));
  if (!repeat) return {};
  char text[200];
  std::snprintf(text, sizeof text,
                "rovak: the uniform stream of this pass (seed %02d:%02d:%02d) repeats from draw "
                "%llu on (sampling %lld), so its later samples repeat earlier ones",
                seed_seconds_ / 3600, seed_seconds_ / 60 % 60, seed_seconds_ % 60,
                static_cast<unsigned long long>(repeat->draw),
                static_cast<long long>(repeat->sampling));
  return text;
}

void ClockSeededGenerator::fill_sample(const SampleRequest& request, std::span<float> values) {
  Drawing drawing(*this);
  sim::fill_sample_from(drawing, request, values);
}

std::optional<StreamRepeat> stream_repeat_within(const TimeOfDay& reading, std::uint64_t draws) {
  return stream_repeat_from(ClockSeededGenerator::seed_from(reading), draws);
}

// The draw returned is where the test fires, which can be later than the first repeat: a cycle of
// 3 that holds the seed state repeats at draw 3 but is reported as draw 7, length 3.
std::optional<StreamRepeat> stream_repeat_from(double u, std::uint64_t draws) {
  CycleWatch<std::uint64_t> watch(ClockSeededGenerator::key_of(u));
  for (std::uint64_t n = 1; n <= draws; ++n) {
    u = ClockSeededGenerator::step(u);
    if (watch.comes_back(ClockSeededGenerator::key_of(u)))
      return StreamRepeat{n, watch.cycle_length()};
  }
  return std::nullopt;
}

}  // namespace wb
