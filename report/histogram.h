#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "numbers/number_kind.h"
#include "records/histogram_state.h"
#include "records/sample_buffer.h"

namespace wb {

struct State;

// The sample a histogram is drawn from, as it stood at the histogram's
// place in the sampling: N and X(0..) as far as the buffer held them
// within X(floor(N)); positions beyond read 0, as in the buffer.
struct HistogramSample {
  std::vector<float> held;
  float n = 0;

  float get(std::int64_t position) const {
    return position >= 0 && static_cast<std::size_t>(position) < held.size()
               ? held[static_cast<std::size_t>(position)]
               : 0.0f;
  }
};
HistogramSample histogram_sample(const SampleBuffer& sample);

// Statistic code 28: the 21-class percentage histogram of the sample with
// its re-partition dialogue. Screen only.
void draw_histogram(State& state, const HistogramSample& sample);

// The computing steps of the histogram, each on its own so it can be checked
// without a screen. Loops run over the integer part of N, the bar length
// divides by N as it is.

// lower and upper from X(1..N): X(1), then each later value that is greater
// than upper replaces upper, otherwise one smaller than lower replaces lower.
// A sample of no values leaves both NaN.
void scan_extremes(HistogramState& histogram, const HistogramSample& sample);
// spread, width and the twenty boundaries from lower and upper; spread and
// boundaries are rounded to `precision`, width to single.
void partition(HistogramState& histogram, NumberKind precision);
// The class 1..21 of one value under the current boundaries.
int class_of(const HistogramState& histogram, float value);
// count(1..21) from X(1..N) under the current boundaries.
void count_values(HistogramState& histogram, const HistogramSample& sample);
// The number of asterisks for a class: count * 100 / n + 0.5 rounded down,
// 0 when that is below 1 or not a number.
int bar_length(std::int64_t count, float n);

}  // namespace wb
