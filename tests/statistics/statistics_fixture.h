#pragma once

// A State for statistics tests: either edition (without a generator: the
// statistics draw nothing), a scripted console, and helpers to load a
// sample and run a code as the driver does.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "records/editions.h"
#include "records/rounding.h"
#include "records/state.h"
#include "statistics/statistic_catalogue.h"
#include "terminal/scripted_terminal.h"

namespace wb::stats_test {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kInf = std::numeric_limits<double>::infinity();

struct StatisticsBench {
  explicit StatisticsBench(const Edition& edition = kRovak, std::vector<std::string> answers = {})
      : terminal(std::move(answers)), console(terminal, edition.name), state(edition, console) {}

  // A new sample: the values in X(1..), and N, as a data source leaves
  // them. N defaults to the number of values; positions past the values
  // keep what they held.
  void load(const std::vector<float>& values, float n) {
    SampleChange sample = state.change_sample(SampleChange::Kind::new_sample);
    sample.set_sample_size(n);
    for (std::size_t i = 0; i < values.size(); ++i)
      sample.at(static_cast<std::int64_t>(i) + 1) = values[i];
  }
  void load(const std::vector<float>& values) { load(values, static_cast<float>(values.size())); }
  // One position written outside a sample (position 0, or past N).
  void poke(std::int64_t position, float value) { state.change_sample().at(position) = value; }

  // Runs a code's handler as the sampling loop does, and returns the result
  // the table holds for it.
  double run(int code) {
    const StatisticRow* row = statistic_row(code);
    if (row != nullptr && row->handler != nullptr)
      row->handler({state.sampling, state.inference, state.edition.precision, code});
    return state.sampling.results.value(code);
  }

  // X(1..count) as it stands.
  std::vector<float> buffer(std::int64_t count) const {
    std::vector<float> values;
    for (std::int64_t p = 1; p <= count; ++p) values.push_back(state.sample().get(p));
    return values;
  }
  std::vector<float> buffer() const {
    return buffer(round_half_even(state.sample().sample_size(), 0));
  }

  ScriptedTerminal terminal;
  Console console;
  State state;
};

inline constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();

// Bit for bit: NaN equals NaN, and the sign of zero counts.
template <typename T>
bool same_bits(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}
inline bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

// StatScratch field by field, bit for bit (its padding aside).
inline bool same_scratch(const StatScratch& a, const StatScratch& b) {
  return same_bits(a.sum, b.sum) && same_bits(a.mean, b.mean) && same_bits(a.median, b.median) &&
         same_bits(a.trimmed_mean, b.trimmed_mean) && same_bits(a.midmean, b.midmean) &&
         same_bits(a.lower_hinge, b.lower_hinge) && same_bits(a.upper_hinge, b.upper_hinge) &&
         same_bits(a.trimean, b.trimean) && same_bits(a.std_dev, b.std_dev) &&
         same_bits(a.range, b.range) && same_bits(a.hinge_width, b.hinge_width) &&
         same_bits(a.mean_abs_dev, b.mean_abs_dev) && same_bits(a.mad, b.mad) &&
         same_bits(a.biweight_weight_sum, b.biweight_weight_sum) &&
         same_bits(a.biweight_center, b.biweight_center) && same_bits(a.biweight, b.biweight) &&
         same_bits(a.first_group_mean, b.first_group_mean) &&
         same_bits(a.first_group_variance, b.first_group_variance) &&
         same_bits(a.f_ratio, b.f_ratio);
}

// Compares a stored result with a value worked out by hand: exactly when
// the tolerance is 0, NaN with NaN, infinities by sign.
inline ::testing::AssertionResult matches(double actual, double expected, double tolerance) {
  if (std::isnan(expected) ? std::isnan(actual)
                           : (tolerance == 0 ? actual == expected
                                             : std::fabs(actual - expected) <=
                                                   tolerance * std::fmax(1.0, std::fabs(expected))))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "got " << actual << ", expected " << expected << " (tolerance " << tolerance << ")";
}

}  // namespace wb::stats_test
