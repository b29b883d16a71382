#include "simulation/clock_seeded_generator.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>

#include "simulation/sample_loop.h"

namespace wb {

TimeOfDay local_time_of_day() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::tm local{};
  localtime_r(&now.tv_sec, &local);
  return {local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(now.tv_nsec / 10'000'000)};
}

double ClockSeededGenerator::seed_from(const TimeOfDay& time) {
  std::int64_t t = std::int64_t{3600} * time.hours + std::int64_t{60} * time.minutes +
                   time.seconds + (time.hundredths >= 50 ? 1 : 0);
  // A leap second (23:59:60) reads as the end of the day, not beyond it.
  t = std::clamp<std::int64_t>(t, 0, kSecondsPerDay);
  return static_cast<double>(static_cast<long double>(t) / kSecondsPerDay);
}

double ClockSeededGenerator::next_uniform() {
  const long double x = kMultiplier * static_cast<long double>(u_);
  const long double y = kIncrement / kModulus;
  const long double f = std::floor(x + y);
  const long double d = y - f;
  const long double r = x + d;
  u_ = static_cast<double>(r);
  return u_;
}

void ClockSeededGenerator::fill_sample(const SampleRequest& request, std::span<float> values) {
  sim::fill_sample_from(*this, request, values);
}

}  // namespace wb
