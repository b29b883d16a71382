#pragma once

#include <cstdint>

#include "numbers/number_kind.h"
#include "records/histogram_state.h"
#include "records/sample_buffer.h"

namespace wb {

struct State;

// Statistic code 28: the 21-class percentage histogram of the current sample
// with its re-partition dialogue. Screen only.
void draw_histogram(State& state);

// The computing steps of the histogram, each on its own so it can be checked
// without a screen. Loops run over the integer part of N, the bar length
// divides by N as it is.

// lower and upper from X(1..N): X(1), then each later value that is greater
// than upper replaces upper, otherwise one smaller than lower replaces lower.
// A sample of no values leaves both NaN.
void scan_extremes(HistogramState& histogram, const SampleBuffer& sample);
// spread, width and the twenty boundaries from lower and upper; spread and
// boundaries are rounded to `precision`, width to single.
void partition(HistogramState& histogram, NumberKind precision);
// The class 1..21 of one value under the current boundaries.
int class_of(const HistogramState& histogram, float value);
// count(1..21) from X(1..N) under the current boundaries.
void count_values(HistogramState& histogram, const SampleBuffer& sample);
// The number of asterisks for a class: count * 100 / n + 0.5 rounded down,
// 0 when that is below 1 or not a number.
int bar_length(std::int64_t count, float n);

}  // namespace wb
